#include "support/InMemoryKeychainStore.h"
#include "Utilities/KeychainStore.h"

#include <QProcess>
#include <QTest>
#include <QUuid>

// One contract, checked against the real Secret Service on the test bus and against the fake
// that other tests use in its place: the fake must not drift from the real thing.
class tst_KeychainStore : public QObject {
    Q_OBJECT

private:
    InMemoryKeychainStore m_memory;

    KeychainStore &store()
    {
        QFETCH_GLOBAL(bool, real);
        return real ? KeychainStore::system() : static_cast<KeychainStore &>(m_memory);
    }
    static QString freshService()
    {
        return QStringLiteral("app.vellumcraft.Vellumcraft.test.") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    }

private Q_SLOTS:
    void initTestCase_data()
    {
        QTest::addColumn<bool>("real");
        QTest::newRow("secret service") << true;
        QTest::newRow("in memory") << false;
    }

    void missingItemReadsAsNothing()
    {
        auto result = store().read(freshService(), QStringLiteral("nobody"));
        QVERIFY2(result.hasValue(), qPrintable(result ? QString() : result.error().description()));
        QVERIFY(!result->has_value());
    }

    void roundTripKeepsTheValueByteForByte_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("plain") << QStringLiteral("s3cret");
        QTest::newRow("trailing line break") << QStringLiteral("passphrase\n");
        QTest::newRow("surrounding spaces") << QStringLiteral("  padded  ");
        QTest::newRow("empty") << QString(QLatin1String(""));
        QTest::newRow("non-ascii") << QStringLiteral("naïve ✓ 鍵");
    }
    void roundTripKeepsTheValueByteForByte()
    {
        QFETCH(QString, value);
        const QString service = freshService();
        QVERIFY(store().save(value, service, QStringLiteral("account"), false).hasValue());
        auto result = store().read(service, QStringLiteral("account"));
        QVERIFY(result.hasValue());
        QVERIFY2(result->has_value(), "an empty value must read as empty text, not as nothing");
        QCOMPARE(**result, value);
    }

    void savingTwiceKeepsOneItemWithTheLatestValue()
    {
        const QString service = freshService();
        QVERIFY(store().save(QStringLiteral("first"), service, QStringLiteral("a"), false).hasValue());
        QVERIFY(store().save(QStringLiteral("second"), service, QStringLiteral("a"), true).hasValue());
        QCOMPARE(**store().read(service, QStringLiteral("a")), QStringLiteral("second"));

        QFETCH_GLOBAL(bool, real);
        if (real) {
            QProcess tool;
            tool.start(QStringLiteral("secret-tool"), {QStringLiteral("search"), QStringLiteral("--all"),
                                                       QStringLiteral("service"), service});
            QVERIFY(tool.waitForFinished(10000));
            const QByteArray listing = tool.readAllStandardOutput() + tool.readAllStandardError();
            QCOMPARE(listing.count("secret = "), 1);
        }
    }

    void accountsAndServicesAreSeparateItems()
    {
        const QString service = freshService();
        QVERIFY(store().save(QStringLiteral("one"), service, QStringLiteral("a"), false).hasValue());
        QVERIFY(store().save(QStringLiteral("two"), service, QStringLiteral("b"), false).hasValue());
        QCOMPARE(**store().read(service, QStringLiteral("a")), QStringLiteral("one"));
        QCOMPARE(**store().read(service, QStringLiteral("b")), QStringLiteral("two"));
        QVERIFY(!store().read(freshService(), QStringLiteral("a"))->has_value());
    }

    void removeDeletesAndReportsMissingItems()
    {
        const QString service = freshService();
        QVERIFY(store().save(QStringLiteral("gone soon"), service, QStringLiteral("a"), true).hasValue());
        QVERIFY(store().remove(service, QStringLiteral("a")).hasValue());
        QVERIFY(!store().read(service, QStringLiteral("a"))->has_value());
        auto again = store().remove(service, QStringLiteral("a"));
        QVERIFY(!again.hasValue());
        QCOMPARE(again.error(), KeychainStoreError::unexpectedStatus(KeychainStatus::itemNotFound));
    }
};

// Error texts and the fake's failure modes do not depend on the backend.
class tst_KeychainStoreErrors : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void descriptions()
    {
        QCOMPARE(KeychainStoreError::unexpectedStatus(-25308).description(),
                 QStringLiteral("Keychain operation failed with status -25308."));
        QCOMPARE(KeychainStoreError::unexpectedStatus(7).description(),
                 QStringLiteral("Keychain operation failed with status 7."));
        QCOMPARE(KeychainStoreError::invalidData().description(),
                 QStringLiteral("Keychain item data was not valid UTF-8."));
    }

    void invalidUtf8IsAnErrorAndSavingReplacesIt()
    {
        InMemoryKeychainStore store;
        store.setRawBytes(QStringLiteral("s"), QStringLiteral("a"), QByteArray("\xff\xfe", 2));
        auto broken = store.read(QStringLiteral("s"), QStringLiteral("a"));
        QVERIFY(!broken.hasValue());
        QCOMPARE(broken.error(), KeychainStoreError::invalidData());
        QVERIFY(store.save(QStringLiteral("fixed"), QStringLiteral("s"), QStringLiteral("a"), false).hasValue());
        QCOMPARE(**store.read(QStringLiteral("s"), QStringLiteral("a")), QStringLiteral("fixed"));
    }

    void unavailableKeyringIsAnErrorNotNothing()
    {
        InMemoryKeychainStore store;
        store.failAllWith(KeychainStatus::notAvailable);
        auto result = store.read(QStringLiteral("s"), QStringLiteral("a"));
        QVERIFY(!result.hasValue());
        QCOMPARE(result.error().status, KeychainStatus::notAvailable);
    }
};

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    int status = 0;
    {
        tst_KeychainStore contract;
        status |= QTest::qExec(&contract, argc, argv);
    }
    {
        tst_KeychainStoreErrors errors;
        status |= QTest::qExec(&errors, argc, argv);
    }
    return status;
}

#include "tst_KeychainStore.moc"
