/*
 * Checks a PBKDF2-HMAC-SHA512 derivation in two ways: against fixed expected outputs, and against
 * OpenSSL's own function over a range of input and output sizes. Each data function fills rows
 * that the test of the same name runs one by one. Both derivations go through small helpers that
 * return an empty array on failure, so a failed call shows as a mismatch with the expected bytes.
 * A last test covers the refusal of zero rounds.
 */
#include "Utilities/Pbkdf2Sha512.h"

#include <QTest>

#include <openssl/evp.h>

// The library key is derived with our own PBKDF2 rounds; a wrong byte would make every library
// unopenable (or openable only by us), so the output must be OpenSSL's to the byte.
class tst_Pbkdf2Sha512 : public QObject {
    Q_OBJECT

    static QByteArray derived(const QByteArray &secret, const QByteArray &salt, int rounds, int size)
    {
        // Filled with 0xee rather than zeros, so that bytes the derivation leaves unwritten are
        // unlikely to pass for output.
        QByteArray out(size, '\xee');
        if (!Pbkdf2Sha512::derive(secret, salt, rounds, reinterpret_cast<unsigned char *>(out.data()),
                                  std::size_t(size)))
            return {};
        return out;
    }

    static QByteArray openssl(const QByteArray &secret, const QByteArray &salt, int rounds, int size)
    {
        QByteArray out(size, '\0');
        if (PKCS5_PBKDF2_HMAC(secret.constData(), int(secret.size()),
                              reinterpret_cast<const unsigned char *>(salt.constData()), int(salt.size()),
                              rounds, EVP_sha512(), size, reinterpret_cast<unsigned char *>(out.data())) != 1)
            return {};
        return out;
    }

    // Repeatable test bytes: byte i is i * 31 + seed * 7 + 1, cut to eight bits. Seed 1 gives 8,
    // 39, 70 and seed 2 gives 15, 46, 77, so a secret and a salt differ even at equal sizes. A
    // size of 0 gives an empty array.
    static QByteArray pattern(int size, int seed)
    {
        QByteArray bytes(size, '\0');
        for (int i = 0; i < size; ++i)
            bytes[i] = char(i * 31 + seed * 7 + 1);
        return bytes;
    }

private Q_SLOTS:
    void publishedVectors_data()
    {
        QTest::addColumn<QByteArray>("secret");
        QTest::addColumn<QByteArray>("salt");
        QTest::addColumn<int>("rounds");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("one round") << QByteArray("password") << QByteArray("salt") << 1
                                   << QByteArray::fromHex(
                                          "867f70cf1ade02cff3752599a3a53dc4af34c7a669815ae5d513554e1c8cf252"
                                          "c02d470a285a0501bad999bfe943c08f050235d7d68b1da55e63f73b60a57fce");
        QTest::newRow("4096 rounds, longer inputs")
            << QByteArray("passwordPASSWORDpassword") << QByteArray("saltSALTsaltSALTsaltSALTsaltSALTsalt")
            << 4096
            << QByteArray::fromHex("8c0511f4c6e597c6ac6315d8f0362e225f3c501495ba23b868c005174dc4ee71"
                                   "115b59f9e60cd9532fa33e0f75aefe30225c583a186cd82bd4daea9724a3d3b8");
    }

    void publishedVectors()
    {
        QFETCH(QByteArray, secret);
        QFETCH(QByteArray, salt);
        QFETCH(int, rounds);
        QFETCH(QByteArray, expected);
        // The expected value sets the output length, 64 bytes in both rows. Hex keeps a mismatch
        // readable in the test log.
        QCOMPARE(derived(secret, salt, rounds, int(expected.size())).toHex(), expected.toHex());
    }

    // Secrets around the hash's 128-byte block (longer ones are hashed first), empty inputs, one to
    // three output blocks with a partial last one, and the library's own shape: a 44-character
    // passphrase, a 16-byte salt and a 32-byte key.
    void matchesOpenSsl_data()
    {
        QTest::addColumn<int>("secretSize");
        QTest::addColumn<int>("saltSize");
        QTest::addColumn<int>("rounds");
        QTest::addColumn<int>("outSize");
        QTest::newRow("library key") << 44 << 16 << 1000 << 32;
        QTest::newRow("empty secret and salt") << 0 << 0 << 3 << 64;
        QTest::newRow("secret one short of a block") << 127 << 16 << 2 << 32;
        QTest::newRow("secret of a whole block") << 128 << 16 << 2 << 32;
        QTest::newRow("secret longer than a block") << 129 << 16 << 2 << 32;
        QTest::newRow("long secret and salt") << 300 << 200 << 5 << 64;
        QTest::newRow("one byte out") << 44 << 16 << 7 << 1;
        QTest::newRow("one byte past a block") << 44 << 16 << 7 << 65;
        // 130 bytes are two full 64-byte blocks and 2 bytes of a third.
        QTest::newRow("three blocks") << 44 << 16 << 9 << 130;
    }

    void matchesOpenSsl()
    {
        QFETCH(int, secretSize);
        QFETCH(int, saltSize);
        QFETCH(int, rounds);
        QFETCH(int, outSize);
        const QByteArray secret = pattern(secretSize, 1);
        const QByteArray salt = pattern(saltSize, 2);
        const QByteArray expected = openssl(secret, salt, rounds, outSize);
        // Without this, a failure on both sides would compare two empty arrays and pass.
        QCOMPARE(expected.size(), outSize);
        QCOMPARE(derived(secret, salt, rounds, outSize).toHex(), expected.toHex());
    }

    void noRoundsIsRefusedAndLeavesNothing()
    {
        // The buffer starts as 0xee so that the zeros expected below can only come from the call:
        // a refusal must clear the output as well as return false.
        QByteArray out(32, '\xee');
        QVERIFY(
            !Pbkdf2Sha512::derive("secret", "salt", 0, reinterpret_cast<unsigned char *>(out.data()), 32));
        QCOMPARE(out, QByteArray(32, '\0'));
    }
};

QTEST_GUILESS_MAIN(tst_Pbkdf2Sha512)
#include "tst_Pbkdf2Sha512.moc"
