/*
 * Opens the app's library three times in one process and checks what each start stores, reads and
 * derives. The slots depend on their order: the set-up fixes the identity and the home folder, the
 * first start creates key and file, the second opens them again, and the last goes through the
 * process-wide opening from several threads. The path and the first key are kept in members for
 * later slots to compare with. Key derivations are checked as differences, because the counter
 * keeps running between slots.
 */
#include "Storage/AppDatabase.h"
#include "Storage/LibraryKey.h"
#include "Storage/LibraryOpening.h"
#include "Storage/PlaintextDatabaseConversion.h"
#include "Utilities/AppInfo.h"
#include "Utilities/DataFolder.h"
#include "support/CountingKeychainStore.h"

#include <QCoreApplication>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QUuid>

#include <latch>

namespace {

// Gives -1 if the read fails or yields no value. COUNT(*) can't return that, so the comparison in
// the test fails instead of an empty result being dereferenced.
qint64 count(AppDatabase &database, const QString &sql)
{
    auto value = database.pool()->read([&](DatabaseConnection &db) { return db.fetchInteger(sql); });
    return value && *value ? **value : -1;
}

} // namespace

// First and second start against the real Secret Service on the test bus, and the process-wide
// shared library. The application identity is made unique first, so the keyring item used here can
// never be the user's own; the data folder lies under a throw-away home.
class tst_SharedAppDatabase : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_home;
    QString m_expectedPath;
    // Set by the first start and compared by the second.
    std::optional<QString> m_firstKey;

    static QString account() { return QString::fromLatin1(AppDatabase::keychainAccount); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        // HOME and the application identity have to be in place before the first path or keyring
        // lookup, since both are built from them.
        qputenv("HOME", QFile::encodeName(m_home.path()));
        QStandardPaths::setTestModeEnabled(true);
        QCoreApplication::setOrganizationDomain(QStringLiteral("test.vellumcraft.app"));
        QCoreApplication::setApplicationName(QStringLiteral("Shared") +
                                             QUuid::createUuid().toString(QUuid::Id128));
        // The identifier is the domain reversed plus the application name: "test.vellumcraft.app"
        // and "Shared…" give "app.vellumcraft.test.Shared…".
        QVERIFY(AppInfo::bundleIdentifier().startsWith(QStringLiteral("app.vellumcraft.test.Shared")));
        auto folder = DataFolder::location();
        QVERIFY(folder && folder->startsWith(m_home.path()));
        m_expectedPath = *folder + QStringLiteral("/qjw.sqlite");
        // With a file already there, the next slot would not be testing a first start.
        QVERIFY(!QFileInfo::exists(m_expectedPath));
    }

    void firstStartCreatesKeyAndLibrary()
    {
        // Wraps the real store and counts the calls going through it.
        CountingKeychainStore keychain(KeychainStore::system());
        AppDatabase::Environment environment;
        environment.keychain = &keychain;

        SharedOpening opening = LibraryOpening::openShared(environment);
        QVERIFY(opening.database);
        QVERIFY2(!opening.issue, qPrintable(opening.issue ? opening.issue->errorDescription : QString()));
        QCOMPARE(opening.database->path(), m_expectedPath);

        // Read from the system store directly, which shows that the key arrived there and leaves
        // the wrapper's counts alone.
        auto stored = KeychainStore::system().read(AppDatabase::keychainService(), account());
        QVERIFY(stored && *stored);
        QCOMPARE((*stored)->size(), 44);
        QCOMPARE(keychain.saves(), 1);
        m_firstKey = *stored;

        QVERIFY(!*PlaintextDatabaseConversion::isPlaintextDatabase(m_expectedPath));
        // One row is expected for each migration the migrator knows.
        QCOMPARE(count(*opening.database, QStringLiteral("SELECT COUNT(*) FROM schema_migrations")),
                 qint64(AppDatabase::migrator().identifiers().size()));
        QCOMPARE(
            count(*opening.database, QStringLiteral("SELECT COUNT(*) FROM projects WHERE isDefault = 1")), 1);
        QCOMPARE(
            count(*opening.database, QStringLiteral("SELECT COUNT(*) FROM snippets WHERE isBuiltIn = 1")), 4);
    }

    void secondStartReusesTheStoredKey()
    {
        CountingKeychainStore keychain(KeychainStore::system());
        AppDatabase::Environment environment;
        environment.keychain = &keychain;

        const int derivations = LibraryKey::derivationCount();
        SharedOpening opening = LibraryOpening::openShared(environment);
        QVERIFY(opening.database);
        QVERIFY(!opening.issue);
        // The stored key is found with a single read, and nothing is written back.
        QCOMPARE(keychain.saves(), 0);
        QCOMPARE(keychain.reads(), 1);
        QCOMPARE(*KeychainStore::system().read(AppDatabase::keychainService(), account()), m_firstKey);
        // The default project and the built-in snippets are not added a second time.
        QCOMPARE(count(*opening.database, QStringLiteral("SELECT COUNT(*) FROM projects")), 1);
        QCOMPARE(
            count(*opening.database, QStringLiteral("SELECT COUNT(*) FROM snippets WHERE isBuiltIn = 1")), 4);
        // The writer and the readers above share one derivation.
        QVERIFY(opening.database->pool()->openedReaderCount() > 0);
        QCOMPARE(LibraryKey::derivationCount() - derivations, 1);
    }

    // The opening started in the background, as at launch, and first callers racing it from the
    // moment it starts: they wait for it, and none of them derives the key on its own thread.
    void concurrentFirstCallsShareOneOpening()
    {
        // The slots before this one use openShared, so the process-wide library is first asked for
        // here.
        const int derivations = LibraryKey::derivationCount();
        constexpr int callers = 6;
        // Six callers plus this thread. No caller gets past the latch until startShared has been
        // called.
        std::latch start(callers + 1);
        AppDatabase *seen[callers] = {};
        bool issues[callers] = {};
        int ownDerivations[callers] = {};
        QList<QThread *> threads;
        for (int i = 0; i < callers; ++i) {
            threads.append(QThread::create([&, i] {
                start.arrive_and_wait();
                // Even callers ask for the library first, odd ones for the issue, so both ways in
                // are raced. The odd ones fetch the library afterwards.
                seen[i] = (i % 2 == 0) ? LibraryOpening::shared() : nullptr;
                issues[i] = LibraryOpening::sharedOpenIssue().has_value();
                if (!seen[i])
                    seen[i] = LibraryOpening::shared();
                ownDerivations[i] = LibraryKey::derivationCountOnThisThread();
            }));
            threads.last()->start();
        }
        // As at launch: the starter asks for the library right away.
        const int ownBefore = LibraryKey::derivationCountOnThisThread();
        LibraryOpening::startShared();
        // Counts down without blocking, unlike the arrive_and_wait of the callers.
        start.count_down();
        QVERIFY(LibraryOpening::shared());
        QCOMPARE(LibraryKey::derivationCountOnThisThread(), ownBefore);
        for (QThread *thread : std::as_const(threads)) {
            // The threads write into local arrays of this function, so these are read only after
            // each thread has ended.
            QVERIFY(thread->wait(60000));
            delete thread;
        }
        for (int i = 0; i < callers; ++i)
            QCOMPARE(ownDerivations[i], 0);
        // Without this check, null results would compare equal to each other below.
        QVERIFY(seen[0]);
        for (int i = 0; i < callers; ++i) {
            QCOMPARE(seen[i], seen[0]);
            QVERIFY(!issues[i]);
        }
        QCOMPARE(LibraryOpening::shared(), seen[0]);
        QCOMPARE(seen[0]->path(), m_expectedPath);
        QCOMPARE(LibraryKey::derivationCount() - derivations, 1);
    }

    // Qt Test calls this even after a failed slot. The keyring item lies outside the temporary
    // home and would otherwise remain when that folder is deleted.
    void cleanupTestCase()
    {
        (void)KeychainStore::system().remove(AppDatabase::keychainService(), account());
    }
};

QTEST_GUILESS_MAIN(tst_SharedAppDatabase)
#include "tst_SharedAppDatabase.moc"
