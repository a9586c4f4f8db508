/*
 * Runs AppDatabase against real SQLCipher files in a temporary folder and checks what an opening
 * does to the keyring, the file and its companions. A fresh set of doubles is built before each
 * test: a counting keyring wraps the in-memory one, and scripted file operations record their
 * calls and fail on demand. These reach the code under test as raw pointers in the environment, so
 * the fixture has to outlive every library it opens. Tests take one of two ways in: open() goes
 * through the keyring, while openWithPassphrase skips it. Many then close the library and read the
 * file again through a separate connection, so that the result on disk is judged and not the state
 * of the pool.
 */
#include "LibraryFiles.h"
#include "Storage/AppDatabase.h"
#include "Storage/DatabaseFileFamily.h"
#include "Storage/DatabaseSeeds.h"
#include "Storage/LibraryKey.h"
#include "Storage/PlaintextDatabaseConversion.h"
#include "Utilities/AppLog.h"
#include "support/CountingKeychainStore.h"
#include "support/InMemoryKeychainStore.h"
#include "support/LogRecorder.h"
#include "support/ScriptedFileOperations.h"

#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <cerrno>
#include <latch>
#include <thread>
#include <vector>

#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/xattr.h>

using namespace LibraryFiles;
using Operation = ScriptedFileOperations::Operation;

namespace {

// The permission bits of what is at the path, the link itself for a symbolic link; -1 for nothing.
int modeOf(const QString &path)
{
    struct stat info {};
    // lstat reports on a link and not on its target. The mask drops the file type: a regular
    // file's 0100644 becomes 0644. As -1 is no possible mode, a missing file fails a comparison
    // with 0600 instead of passing unnoticed.
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

// Unlike modeOf, chmod follows a symbolic link, and the umask has no effect on it, so the mode set
// is exactly the one given.
bool setMode(const QString &path, int mode)
{
    return ::chmod(QFile::encodeName(path).constData(), mode_t(mode)) == 0;
}

// Orders text backwards, to stand for the collation of another locale.
int reversedCompare(void *, int leftLength, const void *left, int rightLength, const void *right)
{
    const QString a = QString::fromUtf8(static_cast<const char *>(left), leftLength);
    const QString b = QString::fromUtf8(static_cast<const char *>(right), rightLength);
    // Negating the result swaps less and greater but keeps 0 as 0, so names that differ only in
    // case still compare as equal and the order stays consistent, as SQLite requires of a
    // collation.
    return -QString::compare(a, b, Qt::CaseInsensitive);
}

// Runs a query for one integer on a reader of the pool. A failed read and a missing value both
// give -1, which no COUNT can return, so an error fails the caller's comparison.
qint64 count(AppDatabase &database, const QString &sql)
{
    auto value = database.pool()->read([&](DatabaseConnection &db) { return db.fetchInteger(sql); });
    return value && *value ? **value : -1;
}

QStringList appliedMigrations(AppDatabase &database)
{
    auto applied = database.pool()->read(
        [](DatabaseConnection &db) { return DatabaseMigrator::appliedIdentifiers(db); });
    // The placeholder matches no migration identifier, so a failed read shows up as a difference
    // in the compared lists and not as a library without migrations.
    return applied ? *applied : QStringList{QStringLiteral("<unreadable>")};
}

} // namespace

// Opening a library at an explicit path: its key, the sequence of steps and their effects on disk.
// The keyring is the in-memory store; keyring and file failures are injected.
class tst_AppDatabaseOpening : public QObject {
    Q_OBJECT

private:
    // Deleting this object removes the folder and all that the test left in it. Paths of the tests
    // lie below it, which lets a snapshot of the folder stand for everything an opening could have
    // touched there.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<InMemoryKeychainStore> m_memory;
    // Forwards to m_memory, which it holds by reference, and counts the reads and saves made
    // through it. Looking at m_memory directly therefore leaves the counts alone.
    std::unique_ptr<CountingKeychainStore> m_keychain;
    std::unique_ptr<ScriptedFileOperations> m_files;
    // Borrows the keyring and the file operations without owning them. A test may change it before
    // it calls open(), for example to add a callback.
    AppDatabase::Environment m_environment;
    QString m_path;

    QString account() const { return QString::fromLatin1(AppDatabase::keychainAccount); }
    // Asks the store underneath the counting one, so that checking the key does not add to the
    // reads being counted. A read error looks the same as no item here.
    std::optional<QString> storedKey()
    {
        auto stored = m_memory->read(AppDatabase::keychainService(), account());
        return stored ? *stored : std::nullopt;
    }

    // Opens through the keyring with the path and environment as they are at the time of the call,
    // so changes to m_path or m_environment must come first.
    Expected<std::unique_ptr<AppDatabase>, AppDatabaseError> open()
    {
        return AppDatabase::open(m_path, m_environment);
    }

private Q_SLOTS:
    // Qt Test calls this before each test function and again before each data row, so no key,
    // file, count or scripted failure carries over from one row to the next.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_memory = std::make_unique<InMemoryKeychainStore>();
        m_keychain = std::make_unique<CountingKeychainStore>(*m_memory);
        m_files = std::make_unique<ScriptedFileOperations>();
        m_environment = {m_keychain.get(), m_files.get(), {}, m_dir->filePath(QStringLiteral("tmp")), {}};
        // The parent folder does not exist yet. An opening has to make it, while a test that puts
        // a file there beforehand must call mkpath itself.
        m_path = m_dir->filePath(QStringLiteral("Vellumcraft/qjw.sqlite"));
    }

    void firstOpeningMakesAKeyedMigratedSeededLibrary()
    {
        // Several levels are missing here, so the opening passes only if it creates the whole
        // chain of folders.
        m_path = m_dir->filePath(QStringLiteral("deep/inside/Vellumcraft/qjw.sqlite"));
        auto database = open();
        QVERIFY2(database, qPrintable(database ? QString() : database.error().description()));
        QCOMPARE((*database)->path(), m_path);

        const std::optional<QString> key = storedKey();
        QVERIFY(key);
        // Base64 turns each group of 3 bytes into 4 characters: 32 bytes make 11 groups, the last
        // one padded, and 11 times 4 is 44.
        QCOMPARE(key->size(), 44);
        // With this option, invalid text decodes to an empty array, so a stray character gives
        // size 0 instead of being skipped.
        QCOMPARE(QByteArray::fromBase64(key->toLatin1(), QByteArray::AbortOnBase64DecodingErrors).size(), 32);
        QCOMPARE(m_memory->itemCount(), 1);
        QCOMPARE(m_keychain->saves(), 1);

        QVERIFY(!*PlaintextDatabaseConversion::isPlaintextDatabase(m_path));
        QCOMPARE(appliedMigrations(**database), AppDatabase::migrator().identifiers());
        QCOMPARE(count(**database, QStringLiteral("SELECT COUNT(*) FROM projects WHERE isDefault = 1")), 1);
        QCOMPARE(count(**database, QStringLiteral("SELECT COUNT(*) FROM snippets WHERE isBuiltIn = 1")), 4);
        QVERIFY(count(**database, QStringLiteral("SELECT COUNT(*) FROM prompts")) > 0);
        QCOMPARE(count(**database, QStringLiteral("SELECT COUNT(*) FROM app_metadata WHERE key = '%1'")
                                       .arg(QLatin1String(DatabaseSeeds::promptSeedCatalogVersionKey))),
                 1);
        auto mode = (*database)->pool()->read(
            [](DatabaseConnection &db) { return db.fetchText(QStringLiteral("PRAGMA journal_mode")); });
        QCOMPARE(mode->value_or(QString()), QStringLiteral("wal"));
        QCOMPARE(count(**database, QStringLiteral("PRAGMA foreign_keys")), 1);

        // Only its own passphrase reads the file.
        auto other = DatabaseConnection::open(m_path, DatabaseConnection::OpenMode::readWrite);
        QVERIFY(other);
        // Succeeds in spite of the wrong passphrase: SQLCipher does not test a key when it is set.
        // The mismatch appears only when the first page is read, which is why the query below is
        // needed.
        QVERIFY(AppDatabase::prepareConnection(**other, *key + QLatin1Char('x')));
        auto refused = (*other)->fetchInteger(QStringLiteral("SELECT COUNT(*) FROM sqlite_master"));
        QVERIFY(!refused);
        QVERIFY(refused.error().isNotADatabase());
    }

    // The library and its "-wal" and "-shm" are 0600 whatever the umask; those of an earlier
    // version are tightened before the first connection opens them, and never through a symbolic
    // link. Once open, the files are SQLite's alone: a connection that closed a descriptor of its
    // own on them would drop the process's locks.
    void libraryFilesArePrivateToTheUser()
    {
        // Under 022 a file created as 0644 keeps that mode, so finding 0600 proves that the
        // library code set it and that the user's own mask did not.
        const mode_t previousMask = ::umask(022);
        const QStringList family{m_path, m_path + QStringLiteral("-wal"), m_path + QStringLiteral("-shm")};
        {
            auto database = open();
            QVERIFY2(database, qPrintable(database ? QString() : database.error().description()));
            for (const QString &file : family)
                QCOMPARE(modeOf(file), 0600);

            // Widened behind the open library's back: a further connection leaves them alone.
            for (const QString &file : family)
                QVERIFY(setMode(file, 0644));
            // A second connection in the same process, opened while the pool still has the files
            // open. This is the case in which touching the files through another descriptor would
            // release SQLite's locks.
            auto another = DatabaseConnection::open(m_path, DatabaseConnection::OpenMode::readWrite);
            QVERIFY(another);
            for (const QString &file : family)
                QCOMPARE(modeOf(file), 0644);
            // Closed without a checkpoint, the log and its index stay, as a crash leaves them.
            QVERIFY((*another)->setCheckpointOnClose(false));
            (*database)->pool()->setCheckpointOnClose(false);
        }
        // An earlier version's library with its companions, reopened.
        for (const QString &file : family)
            QCOMPARE(modeOf(file), 0644);
        {
            auto database = open();
            QVERIFY(database);
            for (const QString &file : family)
                QCOMPARE(modeOf(file), 0600);
        }

        const QString target = m_dir->filePath(QStringLiteral("elsewhere.sqlite"));
        // The temporary QFile closes at the end of the statement and leaves an empty file, which
        // SQLite accepts as a new database.
        QVERIFY(QFile(target).open(QIODevice::WriteOnly));
        QVERIFY(setMode(target, 0644));
        const QString link = m_dir->filePath(QStringLiteral("linked.sqlite"));
        QVERIFY(QFile::link(target, link));
        auto linked = DatabaseConnection::open(link, DatabaseConnection::OpenMode::readWriteCreate);
        ::umask(previousMask);
        QVERIFY(linked);
        // Looks at the target and not at the link, since the target is what a chmod through the
        // link would have changed.
        QCOMPARE(modeOf(target), 0644);
    }

    void secondOpeningReusesKeySchemaAndSeeds()
    {
        QStringList migrations;
        qint64 prompts = 0;
        {
            // The inner scope closes the first library before the second opening, so the second
            // one starts from the file alone.
            auto first = open();
            QVERIFY(first);
            migrations = appliedMigrations(**first);
            prompts = count(**first, QStringLiteral("SELECT COUNT(*) FROM prompts"));
            // A seeded prompt that the user deleted must not come back.
            QVERIFY((*first)->pool()->write([](DatabaseConnection &db) {
                // Removes exactly one row, the one with the lowest rowid. If seeding ran again the
                // count would return to its old value, whereas prompts - 1 is expected below.
                return db.execute(
                    QStringLiteral("DELETE FROM prompts WHERE rowid = (SELECT MIN(rowid) FROM prompts)"));
            }));
        }
        const std::optional<QString> key = storedKey();

        // Only an opening that migrates says it is updating the library: a second one has nothing
        // to bring up to date.
        int updates = 0;
        // The callback stays in the environment, so it also counts for the third opening at the
        // end; updates is a running total of both.
        m_environment.updatingLibrary = [&updates] { ++updates; };
        auto second = open();
        QVERIFY(second);
        QCOMPARE(updates, 0);
        QCOMPARE(storedKey(), key);
        QCOMPARE(m_keychain->saves(), 1);
        QCOMPARE(appliedMigrations(**second), migrations);
        QCOMPARE(count(**second, QStringLiteral("SELECT COUNT(*) FROM prompts")), prompts - 1);
        QCOMPARE(count(**second, QStringLiteral("SELECT COUNT(*) FROM projects")), 1);

        // A file one release behind has.
        QVERIFY((*second)->pool()->write([](DatabaseConnection &db) {
            // Only the record of the migration goes, not what it did to the schema. The migrator
            // takes it as still to be applied, so it must be able to run over its own result.
            return db.execute(QStringLiteral("DELETE FROM schema_migrations WHERE identifier = "
                                             "'v34_run_session_index'"));
        }));
        // Resets the pointer inside the result, which closes the library before the same file is
        // opened again.
        second->reset();
        QVERIFY(open());
        QCOMPARE(updates, 1);
    }

    // Which passphrase the opening uses, by what the keyring holds and what lies at the path.
    void keyChoice_data()
    {
        // Null and blank are different cases: null puts no item in the keyring, while a blank item
        // exists but holds nothing usable as a key.
        QTest::addColumn<QByteArray>("stored"); // null: no item
        QTest::addColumn<QString>("file");      // none, empty, plaintext, encrypted, logOnly
        QTest::addColumn<QString>("outcome");   // stored, new, missing

        const QByteArray none;
        const QByteArray blank(" \n\t ");
        QTest::newRow("stored text with a line break, used as stored")
            << QByteArray("s3cret passphrase\n") << "none"
            << "stored";
        QTest::newRow("stored text, encrypted library") << QByteArray("library-key") << "encrypted"
                                                        << "stored";
        QTest::newRow("no item, no file") << none << "none"
                                          << "new";
        QTest::newRow("no item, empty file") << none << "empty"
                                             << "new";
        QTest::newRow("no item, plaintext library") << none << "plaintext"
                                                    << "new";
        QTest::newRow("blank item, no file") << blank << "none"
                                             << "new";
        // A new key could not open a file encrypted with another one, so the opening must report
        // the missing key and not make one up.
        QTest::newRow("no item, encrypted library") << none << "encrypted"
                                                    << "missing";
        QTest::newRow("blank item, encrypted library") << blank << "encrypted"
                                                       << "missing";
        // A log left without its main file counts as a sign of an existing library, so it is
        // handled like an encrypted one and not like an empty place.
        QTest::newRow("no item, a log without its file") << none << "logOnly"
                                                         << "missing";
    }
    void keyChoice()
    {
        QFETCH(QByteArray, stored);
        QFETCH(QString, file);
        QFETCH(QString, outcome);
        const QString service = AppDatabase::keychainService();
        if (!stored.isNull())
            m_memory->setRawBytes(service, account(), stored);
        QVERIFY(QDir().mkpath(QFileInfo(m_path).path()));
        if (file == QLatin1String("empty"))
            QVERIFY(writeBytes(m_path, {}));
        else if (file == QLatin1String("plaintext"))
            QVERIFY(makeLibrary(m_path, std::nullopt, 2, 1));
        else if (file == QLatin1String("encrypted"))
            QVERIFY(makeLibrary(m_path, QStringLiteral("library-key"), 2, 1));
        else if (file == QLatin1String("logOnly"))
            QVERIFY(writeBytes(m_path + QStringLiteral("-wal"), QByteArray(64, 'w')));
        // Taken after the setup and before the key is chosen, so any difference later is the work
        // of databaseKey.
        const auto filesBefore = snapshot(m_dir->path());

        // Called on its own before open(), so that the choice of key and its effect on the keyring
        // are checked apart from the rest of the opening.
        auto key = AppDatabase::databaseKey(m_path, m_environment);
        if (outcome == QLatin1String("missing")) {
            QVERIFY(!key);
            QCOMPARE(key.error().stage, AppDatabaseError::Stage::key);
            QVERIFY(key.error().isMissingKey());
            QCOMPARE(m_keychain->saves(), 0);
            // A blank item is neither deleted nor replaced when the key is missing: one item
            // before, one item after.
            QCOMPARE(m_memory->itemCount(), stored.isNull() ? 0 : 1);
            QCOMPARE(snapshot(m_dir->path()), filesBefore);
            return;
        }
        QVERIFY2(key, qPrintable(key ? QString() : key.error().description()));
        if (outcome == QLatin1String("stored")) {
            // The comparison includes the final line break. Trimming the stored text would give a
            // different passphrase and lock the user out of the file it made.
            QCOMPARE(*key, QString::fromUtf8(stored));
            QCOMPARE(m_keychain->saves(), 0);
        } else {
            QCOMPARE(key->size(), 44);
            // A generated key must already be in the keyring when it is returned. Otherwise a file
            // could be encrypted under a key that nothing has kept. For the blank item this also
            // shows that its text was replaced.
            QCOMPARE(storedKey(), std::optional<QString>(*key));
            QCOMPARE(m_keychain->saves(), 1);
        }

        // The opening itself goes on with that key.
        auto database = open();
        QVERIFY2(database, qPrintable(database ? QString() : database.error().description()));
        // Closes the library first, so that notes() reads what the opening left on disk.
        database->reset();
        auto underKey = notes(m_path, *key);
        if (file == QLatin1String("plaintext") || file == QLatin1String("encrypted")) {
            QVERIFY(underKey);
            // The three notes made during setup must still be there, so a conversion that lost
            // rows, or replaced the file with a fresh one, fails. The other rows start without a
            // notes table and are not checked.
            QCOMPARE(underKey->size(), 3);
        }
        const QString trimmed = key->trimmed();
        // Only the passphrase with a line break gets here, as Base64 text has no white space to
        // trim. The shortened passphrase must be refused, which proves that the file was really
        // keyed with the full text.
        if (trimmed != *key) {
            auto underTrimmed = notes(m_path, trimmed);
            QVERIFY(!underTrimmed);
            QVERIFY(underTrimmed.error().isNotADatabase());
        }
    }

    // A keyring that cannot be read or written gives its error; nothing is created or changed.
    void keyringFailures_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<int>("status");
        QTest::newRow("locked keyring") << "read" << int(KeychainStatus::keyringLocked);
        QTest::newRow("no Secret Service") << "read" << int(KeychainStatus::noSecretService);
        QTest::newRow("save refused") << "save" << int(KeychainStatus::accessDenied);
        // The status is unused in this row: the read itself succeeds, and the error comes from
        // bytes that are not valid UTF-8.
        QTest::newRow("item not UTF-8") << "data" << 0;
    }
    void keyringFailures()
    {
        QFETCH(QString, failure);
        QFETCH(int, status);
        if (failure == QLatin1String("read"))
            m_memory->failAllWith(status);
        else if (failure == QLatin1String("save"))
            m_keychain->failSavesWith(status);
        else
            m_memory->setRawBytes(AppDatabase::keychainService(), account(), QByteArray("\xff\xfe", 2));

        auto database = open();
        QVERIFY(!database);
        QCOMPARE(database.error().stage, AppDatabaseError::Stage::key);
        const KeychainStoreError *error = database.error().keychainError();
        QVERIFY(error);
        QCOMPARE(*error, failure == QLatin1String("data") ? KeychainStoreError::invalidData()
                                                          : KeychainStoreError::unexpectedStatus(status));
        QVERIFY(!QFileInfo::exists(m_path));
        m_memory->failAllWith(std::nullopt);
        // The unreadable item is still in place and was not overwritten with a new key. In the
        // other rows nothing was stored.
        QCOMPARE(m_memory->itemCount(), failure == QLatin1String("data") ? 1 : 0);
    }

    void everyExistingMemberIsExcludedFromBackup()
    {
        auto database = open();
        QVERIFY(database);
        QStringList excluded;
        for (const QString &call : m_files->calls()) {
            // The prefix "exclude " is 8 characters long, so mid(8) leaves just the path.
            if (call.startsWith(QStringLiteral("exclude ")))
                excluded.append(call.mid(8));
        }
        // The pool holds the file open in write-ahead-log mode, so all three members exist.
        QCOMPARE(excluded, DatabaseFileFamily::memberPaths(m_path));
        for (const QString &member : std::as_const(excluded)) {
            char value[8] = {};
            const ssize_t length = getxattr(QFile::encodeName(member).constData(), "user.xdg.robots.backup",
                                            value, sizeof value);
            // Only a file system without user attributes skips the test. After any other error the
            // length is -1, the zeroed buffer is read as an empty string, and the comparison below
            // fails.
            if (length < 0 && errno == ENOTSUP)
                QSKIP("the temporary folder's file system has no user extended attributes");
            QCOMPARE(QByteArray(value, int(length)), QByteArray("false"));
        }
    }

    void missingCompanionsAreSkippedSilently()
    {
        const QString lone = m_dir->filePath(QStringLiteral("lone.sqlite"));
        QVERIFY(writeBytes(lone, "x"));
        LogRecorder log;
        AppDatabase::excludeDatabaseFromBackup(lone, *m_files);
        // The whole list of calls is compared, so the companions must not even be attempted: a
        // call that failed quietly would show up here.
        QCOMPARE(m_files->calls(), QStringList{QStringLiteral("exclude ") + lone});
        // On tmpfs the file itself cannot take the mark; the missing companions never give a line.
        for (const LogRecorder::Entry &entry : log.entries())
            QVERIFY2(entry.message.startsWith(
                         QStringLiteral("Failed to exclude database file from backup at %1: ").arg(lone)),
                     qPrintable(entry.message));
    }

    void marksThatFailAreLoggedAndTheOpeningGoesOn()
    {
        // Matches the main file only, because the companions' names end in "-wal" and "-shm". Each
        // member gets its own error code, so a message that pairs a path with the wrong code is
        // noticed.
        m_files->failWhen(Operation::exclude, ScriptedFileOperations::endsWith(QStringLiteral(".sqlite")),
                          EPERM);
        m_files->failWhen(Operation::exclude, ScriptedFileOperations::endsWith(QStringLiteral("-shm")),
                          ENOTSUP);
        m_files->failWhen(Operation::exclude, ScriptedFileOperations::endsWith(QStringLiteral("-wal")), EIO);
        LogRecorder log;
        auto database = open();
        QVERIFY(database);
        const QStringList errors = log.messages(AppLog::storage(), AppLog::Level::Error);
        QStringList expected;
        // The order matters, since the two lists are compared as a whole: main file, then "-shm",
        // then "-wal". An additional error line would fail the comparison as well.
        const std::pair<const char *, int> members[] = {{"", EPERM}, {"-shm", ENOTSUP}, {"-wal", EIO}};
        for (const auto &[suffix, code] : members) {
            const QString member = m_path + QLatin1String(suffix);
            // The path fills both places marked %1, once from the caller's message and once from
            // the scripted error. Passing both values in one arg call keeps a percent sign in the
            // path from being taken for a place to fill.
            expected.append(
                QStringLiteral(
                    "Failed to exclude database file from backup at %1: Scripted failure at %1: %2")
                    .arg(member, qt_error_string(code)));
        }
        QCOMPARE(errors, expected);
        QCOMPARE(count(**database, QStringLiteral("SELECT COUNT(*) FROM projects WHERE isDefault = 1")), 1);
    }

    // The localized indexes are rebuilt at every opening, so an order written under another
    // locale's collation does not survive.
    void openingRebuildsLocalizedIndexes()
    {
        const QString key = QStringLiteral("reindex-key");
        // The returned library is a temporary that closes with this statement. It leaves a
        // migrated file whose indexes are in the proper order.
        QVERIFY(AppDatabase::openWithPassphrase(m_path, key, m_environment));
        {
            auto db = DatabaseConnection::open(m_path);
            // Sets only the key and leaves out prepareConnection, since this connection is about
            // to register its own collation under the localized name.
            QVERIFY(db && (*db)->setKey(key));
            QCOMPARE(sqlite3_create_collation_v2((*db)->handle(), DatabaseConnection::localizedCollationName,
                                                 SQLITE_UTF8, nullptr, &reversedCompare, nullptr),
                     SQLITE_OK);
            // Under the reversed collation these names sort as gamma, epsilon, Delta, Beta, alpha,
            // so the entries written here are in the wrong order for a connection that uses the
            // real one.
            for (const char *name : {"alpha", "Beta", "gamma", "Delta", "epsilon"}) {
                QVERIFY((*db)->execute(
                    QStringLiteral("INSERT INTO projects (id, name, createdAt, updatedAt) "
                                   "VALUES (?, ?, '2026-01-01 00:00:00.000', '2026-01-01 00:00:00.000')"),
                    {QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(), name}));
            }
        }
        const auto integrity = [&](DatabaseConnection &db) {
            // SQLite answers with the single row "ok" for a sound database and with a row for each
            // problem otherwise, so callers compare the whole list.
            return db.fetchTexts(QStringLiteral("PRAGMA integrity_check"));
        };
        {
            auto db = DatabaseConnection::open(m_path);
            QVERIFY(db && AppDatabase::prepareConnection(**db, key));
            auto before = integrity(**db);
            QVERIFY(before);
            // Proves that the damage is really there. Without this check, the "ok" at the end
            // would also pass if the insertions had disturbed nothing.
            QVERIFY2(*before != QStringList{QStringLiteral("ok")},
                     "the index should be out of order before the opening");
        }
        auto database = AppDatabase::openWithPassphrase(m_path, key, m_environment);
        QVERIFY(database);
        auto after = (*database)->pool()->read(integrity);
        QVERIFY(after);
        QCOMPARE(*after, QStringList{QStringLiteral("ok")});
    }

    void passphraseGivenDirectlyNeverTouchesTheKeyring()
    {
        auto database =
            AppDatabase::openWithPassphrase(m_path, QStringLiteral("in-memory only"), m_environment);
        QVERIFY(database);
        QCOMPARE(m_keychain->reads(), 0);
        QCOMPARE(m_keychain->saves(), 0);
        database->reset();
        // A missing table is the right error here: the library has no notes table, and SQLite
        // could only find that out after the passphrase had decrypted the schema. A wrong
        // passphrase would fail earlier, as not a database.
        QVERIFY(notes(m_path, QStringLiteral("in-memory only"))
                    .error()
                    .message.contains(QStringLiteral("no such table")));
    }

    // Every opening derives the key once, however many connections it makes, and leaves a file that
    // the passphrase alone opens: a new one, an empty one, one that the passphrase made, a plaintext
    // one it converts.
    void oneDerivationPerOpeningAndThePassphraseStillOpensTheFile_data()
    {
        QTest::addColumn<QString>("file"); // none, empty, passphrase, plaintext
        QTest::newRow("new library") << "none";
        QTest::newRow("empty file") << "empty";
        QTest::newRow("library keyed with the passphrase") << "passphrase";
        QTest::newRow("plaintext library") << "plaintext";
    }
    void oneDerivationPerOpeningAndThePassphraseStillOpensTheFile()
    {
        QFETCH(QString, file);
        // Letters outside ASCII make the test depend on the text being encoded the same way when
        // the library is opened and when the file is read again below.
        const QString passphrase = QStringLiteral("ünïcode passphrase");
        QVERIFY(QDir().mkpath(QFileInfo(m_path).path()));
        if (file == QLatin1String("empty"))
            QVERIFY(writeBytes(m_path, {}));
        else if (file == QLatin1String("passphrase"))
            QVERIFY(makeLibrary(m_path, passphrase, 2, 1));
        else if (file == QLatin1String("plaintext"))
            QVERIFY(makeLibrary(m_path, std::nullopt, 2, 1));
        // SQLCipher keeps the salt in the first bytes of the file. Only in the "passphrase" row
        // are these bytes a salt, which is why only that row compares them later.
        const QByteArray saltBefore = readBytes(m_path).left(LibraryKey::saltSize);

        // The counter runs on across tests and setup, so only the difference counts: 4 before and
        // 5 after would mean one derivation.
        const int derivationsBefore = LibraryKey::derivationCount();
        {
            auto database = AppDatabase::openWithPassphrase(m_path, passphrase, m_environment);
            QVERIFY2(database, qPrintable(database ? QString() : database.error().description()));
            // Three readers at once, each a new connection.
            constexpr int readers = 3;
            std::latch together(readers);
            std::vector<std::thread> threads;
            std::atomic<int> read{0};
            for (int i = 0; i < readers; ++i) {
                // The threads capture locals by reference, which holds because they are joined
                // before the scope ends. They report through the atomic counter, as a QCOMPARE
                // failing in a lambda would return only from the lambda.
                threads.emplace_back([&] {
                    auto projects = (*database)->pool()->read([&](DatabaseConnection &db) {
                        // Keeps each reader inside its read until all three have arrived, so the
                        // pool cannot hand one connection to two of them in turn. A pool that
                        // allowed fewer than three readers at once would wait here without end.
                        together.arrive_and_wait();
                        return db.fetchInteger(QStringLiteral("SELECT COUNT(*) FROM projects"));
                    });
                    if (projects && projects->value_or(0) == 1)
                        ++read;
                });
            }
            for (std::thread &thread : threads)
                thread.join();
            QCOMPARE(read.load(), readers);
            QCOMPARE((*database)->pool()->openedReaderCount(), readers);
        }
        // Measured after the library has closed, so it covers the opening, the three readers and
        // the closing together.
        QCOMPARE(LibraryKey::derivationCount() - derivationsBefore, 1);

        // An existing file keeps its salt; a new one got one.
        const QByteArray saltAfter = readBytes(m_path).left(LibraryKey::saltSize);
        QCOMPARE(saltAfter.size(), LibraryKey::saltSize);
        if (file == QLatin1String("passphrase"))
            QCOMPARE(saltAfter, saltBefore);
        auto db = DatabaseConnection::open(m_path, DatabaseConnection::OpenMode::readWrite);
        // Uses the passphrase itself, without the key derived for the opening, to show that the
        // file does not depend on how its connections were keyed.
        QVERIFY(db && DatabaseConnection::prepare(**db, passphrase));
        QCOMPARE((*db)->fetchInteger(QStringLiteral("SELECT COUNT(*) FROM projects"))->value_or(0), 1);
        if (file == QLatin1String("passphrase") || file == QLatin1String("plaintext"))
            QCOMPARE((*db)->fetchTexts(QStringLiteral("SELECT text FROM notes ORDER BY id"))->size(), 3);
    }

    // The raw key is the passphrase's key only under the file's own salt: under another one the
    // file is refused and left as it was.
    void rawKeyWorksOnlyUnderTheFilesSalt()
    {
        const QString passphrase = QStringLiteral("library-key");
        QVERIFY(QDir().mkpath(QFileInfo(m_path).path()));
        QVERIFY(makeLibrary(m_path, passphrase, 2, 1));

        const std::optional<QByteArray> salt = LibraryKey::fileSalt(m_path);
        QVERIFY(salt);
        const std::optional<QString> key = LibraryKey::rawKey(passphrase, *salt);
        QVERIFY(key);
        // For an existing file, connectionKey must read the salt from the file and arrive at the
        // same raw key as the two separate steps above.
        QCOMPARE(LibraryKey::connectionKey(m_path, passphrase), *key);
        auto good = notes(m_path, *key);
        QVERIFY2(good, qPrintable(good ? QString() : good.error().description()));
        QCOMPARE(good->size(), 3);

        const auto before = snapshot(m_dir->path());
        QByteArray otherSalt = *salt;
        // Flipping the lowest bit of the first byte is sure to give a different salt of the same
        // length: 0x21 would become 0x20, and 0x20 would become 0x21.
        otherSalt[0] = char(otherSalt.at(0) ^ 1);
        auto refused = notes(m_path, LibraryKey::rawKey(passphrase, otherSalt).value_or(QString()));
        QVERIFY(!refused);
        QVERIFY(refused.error().isNotADatabase());
        QCOMPARE(snapshot(m_dir->path()), before);
        // The original passphrase still opens the file after the refused attempt, so the refusal
        // came from the salt and not from damage to the file.
        QVERIFY(notes(m_path, passphrase));
    }

    // A key already in SQLCipher's raw form keys the connections as it is, as SQLCipher itself
    // would take it: nothing is derived, and the new file is what its passphrase makes.
    void aKeyInRawFormIsUsedAsItIs()
    {
        const QString passphrase = QStringLiteral("library-key");
        // A fixed salt chosen by the test. The raw form carries it along with the key, so it can
        // be looked for in the new file afterwards.
        const QByteArray salt(LibraryKey::saltSize, '\x21');
        const std::optional<QString> key = LibraryKey::rawKey(passphrase, salt);
        QVERIFY(key);
        QVERIFY(QDir().mkpath(QFileInfo(m_path).path()));
        // Read after rawKey has done its own derivation above, so that only work done by the
        // opening is counted.
        const int derivationsBefore = LibraryKey::derivationCount();
        {
            auto database = AppDatabase::openWithPassphrase(m_path, *key, m_environment);
            QVERIFY2(database, qPrintable(database ? QString() : database.error().description()));
        }
        QCOMPARE(LibraryKey::derivationCount() - derivationsBefore, 0);
        // The new file must take over the salt from the raw key. With another salt in its header,
        // the passphrase would derive a different key and the last check would fail.
        QCOMPARE(LibraryKey::fileSalt(m_path), std::optional(salt));
        auto db = DatabaseConnection::open(m_path, DatabaseConnection::OpenMode::readWrite);
        QVERIFY(db && DatabaseConnection::prepare(**db, passphrase));
        QCOMPARE((*db)->fetchInteger(QStringLiteral("SELECT COUNT(*) FROM projects"))->value_or(0), 1);
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The include after it is
// required because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(tst_AppDatabaseOpening)
#include "tst_AppDatabaseOpening.moc"
