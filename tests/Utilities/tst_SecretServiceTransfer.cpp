// The keyring's transfer encryption, on the values a service (or anyone on the bus) could send.
#include "Utilities/linux/SecretServiceTransfer.h"

#include <QTest>

#include <openssl/bn.h>

namespace {

QByteArray bytesOf(const BIGNUM *number)
{
    QByteArray bytes(BN_num_bytes(number), Qt::Uninitialized);
    BN_bn2bin(number, reinterpret_cast<unsigned char *>(bytes.data()));
    return bytes;
}

QByteArray primeMinus(BN_ULONG amount)
{
    BIGNUM *prime = BN_get_rfc2409_prime_1024(nullptr);
    BN_sub_word(prime, amount);
    QByteArray bytes = bytesOf(prime);
    BN_free(prime);
    return bytes;
}

} // namespace

class tst_SecretServiceTransfer : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Public values whose shared result anyone could guess, or that are not in the group at all,
    // are refused rather than used for a key.
    void weakServiceKeysAreRefused_data()
    {
        QTest::addColumn<QByteArray>("serviceKey");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("empty") << QByteArray() << false;
        QTest::newRow("zero") << QByteArray(1, '\0') << false;
        QTest::newRow("one") << QByteArray(1, '\1') << false;
        QTest::newRow("one, zero-padded") << QByteArray(127, '\0') + '\1' << false;
        QTest::newRow("p - 1") << primeMinus(1) << false;
        QTest::newRow("p") << primeMinus(0) << false;
        QTest::newRow("longer than the prime") << QByteArray(129, '\x7f') << false;
        QTest::newRow("two") << QByteArray(1, '\2') << true;
        QTest::newRow("p - 2") << primeMinus(2) << true;
    }
    void weakServiceKeysAreRefused()
    {
        QFETCH(QByteArray, serviceKey);
        QFETCH(bool, accepted);
        auto transfer = SecretServiceTransfer::create();
        QVERIFY(transfer);
        QCOMPARE(transfer->agree(serviceKey), accepted);
    }

    void publicKeysAreFreshAndInTheGroup()
    {
        auto first = SecretServiceTransfer::create();
        auto second = SecretServiceTransfer::create();
        QVERIFY(first && second);
        QVERIFY(first->publicKey() != second->publicKey());
        QVERIFY(first->publicKey().size() <= 128);
        // Each side's public value is acceptable to the other.
        QVERIFY(first->agree(second->publicKey()));
        QVERIFY(second->agree(first->publicKey()));
    }

    // Malformed secrets are refused, never read past; nothing decrypts before a key is agreed.
    void malformedSecretsDoNotDecrypt()
    {
        auto transfer = SecretServiceTransfer::create();
        QVERIFY(transfer);
        const QByteArray iv(16, 'i');
        QVERIFY(!transfer->decrypt(iv, QByteArray(16, 'x')));
        QVERIFY(transfer->agree(QByteArray(1, '\2')));
        QVERIFY(!transfer->decrypt(QByteArray(15, 'i'), QByteArray(16, 'x')));
        QVERIFY(!transfer->decrypt(iv, QByteArray()));
        QVERIFY(!transfer->decrypt(iv, QByteArray(17, 'x')));
    }
};

QTEST_GUILESS_MAIN(tst_SecretServiceTransfer)
#include "tst_SecretServiceTransfer.moc"
