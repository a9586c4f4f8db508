/*
 * Holds the keychain store to one contract on two backends, the real Secret Service and the
 * in-memory fake, then checks error texts and the behaviour only the real service can show.
 * Results are nested: the outer one says whether the store could answer, the optional inside it
 * whether an item exists. The real service is also driven from outside, through secret-tool and
 * D-Bus, so that the store is not its own only witness. Tests work under random service names,
 * which keeps items of other tests and runs out of their answers. The test classes run one after
 * another from main and add up to one exit status.
 */
#include "Utilities/KeychainStore.h"
#include "support/InMemoryKeychainStore.h"
#include "support/SecretServiceCollection.h"

#include <QDBusInterface>
#include <QProcess>
#include <QTest>
#include <QUuid>

#include <thread>

namespace {

// Runs secret-tool with the arguments (and `input` on standard input); its standard output, or
// nothing when it failed.
std::optional<QByteArray> secretTool(const QStringList &arguments, const QByteArray &input = {})
{
    // Started directly, without a shell, so arguments with spaces or dots need no quoting.
    QProcess tool;
    tool.start(QStringLiteral("secret-tool"), arguments);
    if (!tool.waitForStarted(10000))
        return std::nullopt;
    tool.write(input);
    // Marks the end of the secret: the tool reads its input to the end, so with the channel left
    // open it would wait until the time limit below.
    tool.closeWriteChannel();
    // The exit code means something only after a normal exit, so a crash is ruled out before it is
    // read.
    if (!tool.waitForFinished(10000) || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0)
        return std::nullopt;
    return tool.readAllStandardOutput();
}

// The collection's "Locked" property, asked of the service directly.
std::optional<bool> collectionLocked(const QString &path)
{
    QDBusInterface collection(QStringLiteral("org.freedesktop.secrets"), path,
                              QStringLiteral("org.freedesktop.Secret.Collection"));
    const QVariant locked = collection.property("Locked");
    // An invalid value would turn into false and pass for "unlocked", so a failed query has to
    // stay distinct.
    if (!locked.isValid())
        return std::nullopt;
    return locked.toBool();
}

// Gives a service name no other test or run has used, so a test can count items or expect none
// without clearing the keyring first.
QString freshService()
{
    return QStringLiteral("app.vellumcraft.Vellumcraft.test.") +
           QUuid::createUuid().toString(QUuid::WithoutBraces);
}

} // namespace

// One contract, checked against the real Secret Service on the test bus and against the fake
// that other tests use in its place: the fake must not drift from the real thing.
class tst_KeychainStore : public QObject {
    Q_OBJECT

private:
    // Lives as long as the test object, so the fake keeps its items between tests just as the real
    // keyring does.
    InMemoryKeychainStore m_memory;

    // Picks the backend of the current global row. It works only inside a running test, because
    // the row is fetched from Qt Test's global data.
    KeychainStore &store()
    {
        QFETCH_GLOBAL(bool, real);
        return real ? KeychainStore::system() : static_cast<KeychainStore &>(m_memory);
    }

private Q_SLOTS:
    void initTestCase_data()
    {
        // Global data: the tests of this class run once per row, on top of their own rows. The
        // five values of the round trip thus make ten runs.
        QTest::addColumn<bool>("real");
        QTest::newRow("secret service") << true;
        QTest::newRow("in memory") << false;
    }

    void missingItemReadsAsNothing()
    {
        auto result = store().read(freshService(), QStringLiteral("nobody"));
        // A missing item is a successful answer with nothing in it. The error text is built only
        // when there is an error to describe.
        QVERIFY2(result.hasValue(), qPrintable(result ? QString() : result.error().description()));
        QVERIFY(!result->has_value());
    }

    void roundTripKeepsTheValueByteForByte_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("plain") << QStringLiteral("s3cret");
        // A final line break is what a line-based reader or a trimming step would lose.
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
        // The outer result cannot tell these cases apart: an empty value and a missing item both
        // succeed, and only the inner optional differs.
        QVERIFY2(result->has_value(), "an empty value must read as empty text, not as nothing");
        QCOMPARE(**result, value);
    }

    void savingTwiceKeepsOneItemWithTheLatestValue()
    {
        const QString service = freshService();
        QVERIFY(store().save(QStringLiteral("first"), service, QStringLiteral("a"), false).hasValue());
        // The last argument changes from false to true between the saves, yet the same item must
        // be updated: that flag is no part of an item's identity.
        QVERIFY(store().save(QStringLiteral("second"), service, QStringLiteral("a"), true).hasValue());
        // The first star opens the result, the second the optional inside it.
        QCOMPARE(**store().read(service, QStringLiteral("a")), QStringLiteral("second"));

        QFETCH_GLOBAL(bool, real);
        if (real) {
            // Reading back cannot reveal a duplicate, so the real keyring is asked for the full
            // list of items under this service.
            QProcess tool;
            tool.start(QStringLiteral("secret-tool"), {QStringLiteral("search"), QStringLiteral("--all"),
                                                       QStringLiteral("service"), service});
            QVERIFY(tool.waitForFinished(10000));
            // Both streams are joined, so the count does not depend on which of them the tool
            // prints a line to.
            const QByteArray listing = tool.readAllStandardOutput() + tool.readAllStandardError();
            // One such line is printed per item; a second item beside the first would make it 2.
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
        // Account "a" exists, but under another service: both parts together identify an item.
        QVERIFY(!store().read(freshService(), QStringLiteral("a"))->has_value());
    }

    void removeDeletesAndReportsMissingItems()
    {
        const QString service = freshService();
        QVERIFY(store().save(QStringLiteral("gone soon"), service, QStringLiteral("a"), true).hasValue());
        QVERIFY(store().remove(service, QStringLiteral("a")).hasValue());
        QVERIFY(!store().read(service, QStringLiteral("a"))->has_value());
        // Removing differs from reading here: a missing item is an error with its own status, so a
        // caller for whom "already gone" is fine has to accept itemNotFound.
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
        // A store of its own, so the bytes and failures set here do not reach the contract tests.
        InMemoryKeychainStore store;
        // Goes around save, which takes text and so could not store these bytes: 0xff and 0xfe
        // occur nowhere in valid UTF-8. The length is given explicitly.
        store.setRawBytes(QStringLiteral("s"), QStringLiteral("a"), QByteArray("\xff\xfe", 2));
        auto broken = store.read(QStringLiteral("s"), QStringLiteral("a"));
        QVERIFY(!broken.hasValue());
        QCOMPARE(broken.error(), KeychainStoreError::invalidData());
        // Saving must not depend on decoding the old value, or a broken item could never be
        // replaced.
        QVERIFY(
            store.save(QStringLiteral("fixed"), QStringLiteral("s"), QStringLiteral("a"), false).hasValue());
        QCOMPARE(**store.read(QStringLiteral("s"), QStringLiteral("a")), QStringLiteral("fixed"));
    }

    void unavailableKeyringIsAnErrorNotNothing()
    {
        InMemoryKeychainStore store;
        store.failAllWith(KeychainStatus::noSecretService);
        // Nothing was stored, so without the forced failure this read would succeed with nothing.
        // The error has to win over the empty store.
        auto result = store.read(QStringLiteral("s"), QStringLiteral("a"));
        QVERIFY(!result.hasValue());
        QCOMPARE(result.error().status, KeychainStatus::noSecretService);
    }
};

// What only the real Secret Service shows: items other programs wrote, and locked collections.
class tst_SecretServiceItems : public QObject {
    Q_OBJECT

private:
    KeychainStore &store() { return KeychainStore::system(); }

private Q_SLOTS:
    // A user restoring a key by hand writes "service" and "account" without this store's schema name.
    void itemsWrittenBySecretToolAreFoundUpdatedAndRemoved()
    {
        const QString service = freshService();
        const QString account = QStringLiteral("qjw.sqlite.key");
        QVERIFY(secretTool({QStringLiteral("store"), QStringLiteral("--label=restored by hand"),
                            QStringLiteral("service"), service, QStringLiteral("account"), account},
                           "restored"));
        auto read = store().read(service, account);
        // The outer check covers errors, the inner one a missing item; only then may the value be
        // opened twice.
        QVERIFY(read && *read);
        QCOMPARE(**read, QStringLiteral("restored"));

        // Saving gives that item the new value instead of adding a second one beside it.
        QVERIFY(store().save(QStringLiteral("replaced"), service, account, false));
        QCOMPARE(**store().read(service, account), QStringLiteral("replaced"));
        auto listing = secretTool({QStringLiteral("search"), QStringLiteral("--all"),
                                   QStringLiteral("service"), service, QStringLiteral("account"), account});
        QVERIFY(listing);
        // Each item in the listing is headed by its path in brackets, so counting "[/" counts
        // items, whatever their labels and secrets say.
        QCOMPARE(listing->count("[/"), 1);

        QVERIFY(store().remove(service, account));
        QVERIFY(!store().read(service, account)->has_value());
        // Searches by service alone, wider than before, so an item left under any account would
        // show. A search that ends without output or with a failure status counts as 0.
        QCOMPARE(secretTool(
                     {QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("service"), service})
                     .value_or(QByteArray())
                     .count("[/"),
                 0);
    }

    // A locked item is there: reading says so instead of answering that there is none, and asks the
    // user nothing. Once unlocked it reads as usual.
    void lockedItemReadsAsLockedNotMissing()
    {
        QString error;
        // Works in a collection of its own, so locking it does not lock away the items of the
        // other tests.
        auto collection = SecretServiceCollection::create(QStringLiteral("Vellumcraft test"), &error);
        QVERIFY2(collection, qPrintable(error));
        const QString service = freshService();
        QVERIFY(secretTool({QStringLiteral("store"), QStringLiteral("--label=in a lockable collection"),
                            QStringLiteral("--collection=") + collection->path(), QStringLiteral("service"),
                            service, QStringLiteral("account"), QStringLiteral("a")},
                           "kept safe"));
        // Read once while unlocked, so that the refusal further down can only come from the lock.
        QCOMPARE(**store().read(service, QStringLiteral("a")), QStringLiteral("kept safe"));

        QVERIFY2(collection->lock(&error), qPrintable(error));
        auto locked = store().read(service, QStringLiteral("a"));
        QVERIFY(!locked.hasValue());
        // The status is compared as well, since any other error would hide from the caller that
        // unlocking helps.
        QCOMPARE(locked.error(), KeychainStoreError::unexpectedStatus(KeychainStatus::keyringLocked));
        // No item under another account, locked or not: still nothing, without an error.
        auto absent = store().read(service, QStringLiteral("b"));
        QVERIFY(absent && !absent->has_value());

        QVERIFY2(collection->unlock(&error), qPrintable(error));
        QCOMPARE(**store().read(service, QStringLiteral("a")), QStringLiteral("kept safe"));
        // The item lives in this collection and goes with it, so it is not removed separately.
        QVERIFY2(collection->remove(&error), qPrintable(error));
    }

    // Reads never unlock: the collection is still locked afterwards. Beside an unlocked copy of the
    // item, the unlocked one is read.
    void readsLeaveLockedCollectionsLocked()
    {
        QString error;
        auto collection = SecretServiceCollection::create(QStringLiteral("Vellumcraft test"), &error);
        QVERIFY2(collection, qPrintable(error));
        const QString service = freshService();
        QVERIFY(secretTool({QStringLiteral("store"), QStringLiteral("--label=locked copy"),
                            QStringLiteral("--collection=") + collection->path(), QStringLiteral("service"),
                            service, QStringLiteral("account"), QStringLiteral("a")},
                           "locked copy"));
        QVERIFY2(collection->lock(&error), qPrintable(error));

        // With the locked copy as the only match, the read has to fail; the next check shows that
        // it did not unlock the collection on the way.
        QVERIFY(!store().read(service, QStringLiteral("a")).hasValue());
        // Asked over D-Bus rather than through the store, whose behaviour is what is being tested.
        QCOMPARE(collectionLocked(collection->path()), std::optional<bool>(true));

        // Names no collection, so this copy goes to the default one, with the same service and
        // account as the locked copy.
        QVERIFY(
            secretTool({QStringLiteral("store"), QStringLiteral("--label=unlocked copy"),
                        QStringLiteral("service"), service, QStringLiteral("account"), QStringLiteral("a")},
                       "unlocked copy"));
        auto read = store().read(service, QStringLiteral("a"));
        QVERIFY(read && *read);
        QCOMPARE(**read, QStringLiteral("unlocked copy"));
        // Checked again because this read met both copies and might have unlocked one to compare
        // them.
        QCOMPARE(collectionLocked(collection->path()), std::optional<bool>(true));

        QVERIFY(store().remove(service, QStringLiteral("a")));
        QVERIFY2(collection->remove(&error), qPrintable(error));
    }

    // Bytes another program stored that are not UTF-8 are broken data, not a key and not "no item".
    void invalidUtf8ReadsAsInvalidData()
    {
        const QString service = freshService();
        // The value starts with the valid text "ok", so the store must reject it as a whole
        // instead of returning the part before the bad bytes.
        QVERIFY(
            secretTool({QStringLiteral("store"), QStringLiteral("--label=not text"),
                        QStringLiteral("service"), service, QStringLiteral("account"), QStringLiteral("a")},
                       QByteArray("ok\xff\xfe", 4)));
        auto read = store().read(service, QStringLiteral("a"));
        QVERIFY(!read.hasValue());
        QCOMPARE(read.error(), KeychainStoreError::invalidData());
        // A value that cannot be read must still be removable.
        QVERIFY(store().remove(service, QStringLiteral("a")));
    }

    // Secrets travel encrypted in 16-byte blocks with padding: lengths on and around a block
    // boundary, and a multi-byte character across one, must come back exactly.
    void valuesAroundTheCipherBlockSizeRoundTrip_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("15 bytes") << QStringLiteral("fifteen bytes!!");
        // Padding takes at least one byte, so 16 bytes need a second block where 15 fit into one.
        QTest::newRow("16 bytes") << QStringLiteral("sixteen bytes!!!");
        QTest::newRow("17 bytes") << QStringLiteral("seventeen bytes!!");
        QTest::newRow("32 bytes") << QString(32, u'k');
        // Fourteen bytes come first, so the three bytes of the character take offsets 14 to 16,
        // and the last one falls into the second block.
        QTest::newRow("character across a block edge") << QStringLiteral("fourteen bytes鍵 and more");
        // 1002 bytes in UTF-8: the final character takes two.
        QTest::newRow("long key") << QString(1000, u'x') + QStringLiteral("ü");
    }
    void valuesAroundTheCipherBlockSizeRoundTrip()
    {
        QFETCH(QString, value);
        const QString service = freshService();
        QVERIFY(store().save(value, service, QStringLiteral("a"), false));
        auto read = store().read(service, QStringLiteral("a"));
        // The message separates the two ways to fail: an answer without an item, or an error with
        // its description.
        QVERIFY2(read && *read, read ? "no item" : qPrintable(read.error().description()));
        QCOMPARE((*read)->toUtf8(), value.toUtf8());
        QVERIFY(store().remove(service, QStringLiteral("a")));
    }

    // The launch reads the key on a worker thread.
    void readsFromAnotherThread()
    {
        const QString service = freshService();
        QVERIFY(store().save(QStringLiteral("from a worker"), service, QStringLiteral("a"), false));
        std::optional<QString> seen;
        // The worker only records what it read. The check stays on the test's own thread, because
        // a failing Qt Test macro merely returns from the function it stands in.
        std::thread worker([&] {
            auto read = KeychainStore::system().read(service, QStringLiteral("a"));
            if (read)
                seen = *read;
        });
        // Joining first makes the worker's write to `seen` visible here without a lock.
        worker.join();
        QCOMPARE(seen, std::optional<QString>(QStringLiteral("from a worker")));
        QVERIFY(store().remove(service, QStringLiteral("a")));
    }
};

int main(int argc, char *argv[])
{
    // One application object serves the test objects below and outlives them.
    QCoreApplication app(argc, argv);
    int status = 0;
    {
        tst_KeychainStore contract;
        // qExec returns the number of failures; combining with OR keeps the status nonzero once a
        // run has failed, as in 0 | 2 | 0 = 2. Each test object is gone before the next is made.
        status |= QTest::qExec(&contract, argc, argv);
    }
    {
        tst_KeychainStoreErrors errors;
        status |= QTest::qExec(&errors, argc, argv);
    }
    {
        tst_SecretServiceItems items;
        status |= QTest::qExec(&items, argc, argv);
    }
    return status;
}

#include "tst_KeychainStore.moc"
