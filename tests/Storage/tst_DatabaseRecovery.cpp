/*
 * Puts a library into a bad state, opens it through LibraryOpening::openShared and checks the
 * outcome: a fresh library with the old files in a backup folder, a temporary library with the old
 * files left in place, or no library and the last error. init() builds the folder, keyring and
 * scripted file operations anew and ties them together in m_environment, which a test adjusts
 * before opening. Folder snapshots, counted keyring saves and recorded log lines show what was
 * touched. Two tests call the removal and backup functions directly, and two start this program
 * again as a child process, which main() recognises by a flag.
 */
#include "LibraryFiles.h"
#include "Storage/AppDatabase.h"
#include "Storage/DatabaseRecovery.h"
#include "Storage/LibraryOpening.h"
#include "Storage/TemporaryLibraries.h"
#include "Utilities/AppLog.h"
#include "Utilities/UuidText.h"
#include "support/CountingKeychainStore.h"
#include "support/InMemoryKeychainStore.h"
#include "support/LogRecorder.h"
#include "support/ScriptedFileOperations.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstdio>

#include <unistd.h>

using namespace LibraryFiles;
using Operation = ScriptedFileOperations::Operation;

namespace {

// The passphrase the tests put into the keyring. A library made under it is readable; one made
// under another key is not.
const QString libraryKey = QStringLiteral("the library's own key");

// The fixed seed gives the same bytes in every run, so a failure can be repeated. bounded(256)
// yields 0 to 255, the whole range of a byte.
QByteArray randomBytes(int size)
{
    QByteArray bytes(size, '\0');
    QRandomGenerator generator(7);
    for (char &byte : bytes)
        byte = char(generator.bounded(256));
    return bytes;
}

} // namespace

// The shared opening when the normal opening fails: which failures move the library aside, which
// leave every file where it is, and what the issue and the log say.
class tst_DatabaseRecovery : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    // m_keychain works on this store, and m_environment holds plain pointers to m_keychain and
    // m_files. init() therefore creates them in this order and fills m_environment last.
    std::unique_ptr<InMemoryKeychainStore> m_memory;
    std::unique_ptr<CountingKeychainStore> m_keychain;
    std::unique_ptr<ScriptedFileOperations> m_files;
    AppDatabase::Environment m_environment;
    QString m_folder;
    QString m_path;

    QString service() const { return AppDatabase::keychainService(); }
    QString account() const { return QString::fromLatin1(AppDatabase::keychainAccount); }
    // Writes to the inner store and not through m_keychain, so the key a test prepares is not
    // counted and saves() shows only what the opening did.
    void storeKey(const QString &key) { m_memory->setRawBytes(service(), account(), key.toUtf8()); }

    // The storage log as "<level> <message>", leaving out backup-exclusion lines (a temporary
    // folder on tmpfs cannot take the mark).
    static QStringList storageLog(const LogRecorder &log)
    {
        // Other categories are dropped, because the tests compare the whole list and one foreign
        // line would break them.
        const QString category = QString::fromUtf8(AppLog::storage().categoryName());
        QStringList lines;
        for (const LogRecorder::Entry &entry : log.entries()) {
            if (entry.category != category || entry.message.startsWith(QStringLiteral("Failed to exclude")))
                continue;
            // A critical message becomes "fault", a warning "error" and the remaining types
            // "default", so a critical "Failed to open primary database: x" reads "fault Failed to
            // open primary database: x".
            const char *level = entry.type == QtCriticalMsg  ? "fault"
                                : entry.type == QtWarningMsg ? "error"
                                                             : "default";
            lines.append(QLatin1String(level) + QLatin1Char(' ') + entry.message);
        }
        return lines;
    }

    // Makes a complete library under `key` at the path and closes it.
    bool makeFullLibrary(const QString &key)
    {
        // The opened library is a temporary object that is destroyed at the end of this statement,
        // which closes the file before the test damages or reopens it. The keyring gets no key
        // from this, so callers that need one there call storeKey().
        return AppDatabase::openWithPassphrase(m_path, key, m_environment).hasValue();
    }

    // Checks the temporary library that recovery opened: where it is and that it works.
    void verifyTemporaryLibrary(const AppDatabase &database)
    {
        // The folder is escaped because a path may contain characters with a meaning in a regular
        // expression. The identifier must be in upper case, the form that the removal of temporary
        // libraries also looks for.
        const QRegularExpression form(
            QStringLiteral("^%1/Vellumcraft-Recovered-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-"
                           "[0-9A-F]{4}-[0-9A-F]{12}/qjw\\.sqlite$")
                .arg(QRegularExpression::escape(m_environment.temporaryFolder)));
        QVERIFY2(form.match(database.path()).hasMatch(), qPrintable(database.path()));
        // Nothing that earlier processes left for the user's own library is settled against it.
        QCOMPARE(database.kind(), AppDatabase::Kind::temporary);
        // One default project shows that the tables were created and the first data written, not
        // merely that a file could be opened.
        auto projects = database.pool()->read([](DatabaseConnection &db) {
            return db.fetchInteger(QStringLiteral("SELECT COUNT(*) FROM projects WHERE isDefault = 1"));
        });
        QVERIFY(projects);
        QCOMPARE(projects->value_or(0), 1);
    }

private Q_SLOTS:
    // Qt Test calls this before each test function and again before each data row, so every kind
    // in the tables below starts with an empty folder and an empty keyring.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_memory = std::make_unique<InMemoryKeychainStore>();
        m_keychain = std::make_unique<CountingKeychainStore>(*m_memory);
        m_files = std::make_unique<ScriptedFileOperations>();
        m_folder = m_dir->filePath(QStringLiteral("Vellumcraft"));
        m_path = m_folder + QStringLiteral("/qjw.sqlite");
        // Only the folder is created. A test that writes nothing to m_path starts without a
        // library.
        QVERIFY(QDir().mkpath(m_folder));
        // The location is a function that is asked during the opening, which lets a test replace
        // it with one that fails.
        m_environment = {m_keychain.get(),
                         m_files.get(),
                         [this]() -> Expected<QString, FileError> { return m_path; },
                         m_dir->filePath(QStringLiteral("tmp")),
                         {}};
    }

    // Only a library file that is unreadable under the passphrase the keyring gave is moved aside.
    void unreadableLibraryIsMovedAsideAndReplaced_data()
    {
        // SQLite reports 26 when the first page is not that of a database, which is also how a
        // wrong key looks, and 11 when a later page is malformed. Both count as unreadable and
        // lead to a backup.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("errorStart");
        QTest::newRow("random bytes") << "random"
                                      << "SQLite error 26: ";
        QTest::newRow("encrypted under another key") << "otherKey"
                                                     << "SQLite error 26: ";
        QTest::newRow("pages damaged beyond the first") << "damaged"
                                                        << "SQLite error 11: ";
    }
    void unreadableLibraryIsMovedAsideAndReplaced()
    {
        QFETCH(QString, kind);
        QFETCH(QString, errorStart);
        storeKey(libraryKey);
        if (kind == QLatin1String("random")) {
            QVERIFY(writeBytes(m_path, randomBytes(8192)));
        } else if (kind == QLatin1String("otherKey")) {
            // The two counts add up to the four notes that are read back from the backup below.
            QVERIFY(makeLibrary(m_path, QStringLiteral("a key that was lost"), 2, 2));
        } else {
            QVERIFY(makeFullLibrary(libraryKey));
            QByteArray bytes = readBytes(m_path);
            // Ensures that there are several pages of 4096 bytes after the first one to damage.
            QVERIFY(bytes.size() > 3 * 4096);
            // Keeps the first page, so the key is still accepted, and replaces the rest with as
            // many random bytes. A file of 40960 bytes keeps 4096, loses 36864 and stays the same
            // size.
            bytes.replace(4096, bytes.size() - 4096, randomBytes(int(bytes.size()) - 4096));
            QVERIFY(writeBytes(m_path, bytes));
        }
        // Taken after the damage and before the opening, so it is the exact state the backup has
        // to match.
        const auto family = snapshot(m_folder);

        // Created after the preparation, so messages from making the library do not enter the list
        // compared below.
        LogRecorder log;
        SharedOpening opening = LibraryOpening::openShared(m_environment);
        QVERIFY(opening.database);
        QCOMPARE(opening.database->path(), m_path);
        QCOMPARE(opening.database->kind(), AppDatabase::Kind::fresh);
        // The opening succeeded, yet the issue is set: it is how the caller learns that the
        // library in use is not the old one.
        QVERIFY(opening.issue);
        QCOMPARE(opening.issue->originalDatabaseURL, std::optional<QString>(m_path));
        QVERIFY(opening.issue->errorDescription.startsWith(errorStart));

        const QStringList backups = foldersStartingWith(m_folder, QStringLiteral("Database Backup "));
        QCOMPARE(backups.size(), 1);
        QVERIFY(QRegularExpression(QStringLiteral("^Database Backup \\d{8}-\\d{6}$"))
                    .match(backups.first())
                    .hasMatch());
        const QString backup = m_folder + QLatin1Char('/') + backups.first();
        QCOMPARE(opening.issue->backupDirectoryURL, std::optional<QString>(backup));
        // The family as it was found, its write-ahead log included.
        QCOMPARE(snapshot(backup), family);
        if (kind == QLatin1String("otherKey")) {
            // The snapshot is compared before this read, since opening a database can itself
            // change its files, for example by folding in a write-ahead log.
            auto rows = notes(backup + QStringLiteral("/qjw.sqlite"), QStringLiteral("a key that was lost"));
            QVERIFY(rows);
            QCOMPARE(rows->size(), 4);
        }

        // The fresh library is complete and uses the same keyring item.
        QCOMPARE(**m_memory->read(service(), account()), libraryKey);
        QCOMPARE(m_keychain->saves(), 0);
        auto projects = opening.database->pool()->read([](DatabaseConnection &db) {
            return db.fetchInteger(QStringLiteral("SELECT COUNT(*) FROM projects WHERE isDefault = 1"));
        });
        QCOMPARE(projects->value_or(0), 1);

        // The whole list is compared, so an additional storage message would fail the test too.
        const QStringList expected = {
            QStringLiteral("fault Failed to open primary database: ") + opening.issue->errorDescription,
            QStringLiteral("default Recovered by opening a fresh database at ") + m_path};
        QCOMPARE(storageLog(log), expected);

        // The fresh file got its own salt, and the keyring's passphrase alone opens it.
        opening.database.reset();
        auto fresh = DatabaseConnection::open(m_path, DatabaseConnection::OpenMode::readWrite);
        QVERIFY(fresh && DatabaseConnection::prepare(**fresh, libraryKey));
        auto freshProjects = (*fresh)->fetchInteger(QStringLiteral("SELECT COUNT(*) FROM projects"));
        QVERIFY(freshProjects);
        QCOMPARE(freshProjects->value_or(0), 1);
    }

    // Everything else leaves the files where they are, the keyring untouched, and runs this process
    // on a temporary library.
    void otherFailuresLeaveTheLibraryInPlace_data()
    {
        // byteIdentical is true for the rows that fail at the keyring. The others get as far as
        // the database or its conversion, which may touch the files beside it, so for them the
        // content is checked instead of the bytes. Each reason is only the start of the text.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<bool>("byteIdentical");
        QTest::newRow("keyring locked") << "locked"
                                        << "the keyring is locked" << true;
        QTest::newRow("no Secret Service") << "unavailable"
                                           << "Keychain operation failed with status -25291" << true;
        QTest::newRow("key missing beside an encrypted library")
            << "missing"
            << "its key is missing from the keyring" << true;
        QTest::newRow("blank key beside an encrypted library")
            << "blank"
            << "its key is missing from the keyring" << true;
        QTest::newRow("new key cannot be saved") << "saveRefused"
                                                 << "Keychain operation failed with status -25293" << true;
        QTest::newRow("file system error") << "io"
                                           << "SQLite error " << false;
        QTest::newRow("migration fails") << "migration"
                                         << "SQLite error 1: table projects already exists" << false;
        QTest::newRow("conversion fails") << "conversion"
                                          << "Scripted failure at " << false;
        // An unreadable encrypted copy at the path says nothing about the library it was made from.
        QTest::newRow("converted copy unreadable in place") << "conversionCheck"
                                                            << "SQLite error 26: " << false;
        QTest::newRow("library busy") << "busy"
                                      << "SQLite error 5: " << false;
    }
    void otherFailuresLeaveTheLibraryInPlace()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        QFETCH(bool, byteIdentical);
        // Keeps the locking connection of the "busy" kind open during the attempt; it stays null
        // for the other kinds.
        std::unique_ptr<DatabaseConnection> holder;
        // The key under which notes() reads the original afterwards, with no value meaning a
        // plaintext library. Only the migration and conversion kinds use it.
        std::optional<QString> readableUnder = libraryKey;
        if (kind == QLatin1String("locked") || kind == QLatin1String("unavailable")) {
            QVERIFY(makeFullLibrary(libraryKey));
            storeKey(libraryKey);
            // Set after the library and its key exist, so the key is present but cannot be
            // fetched. This must not be taken for a missing key.
            m_memory->failAllWith(kind == QLatin1String("locked") ? KeychainStatus::keyringLocked
                                                                  : KeychainStatus::noSecretService);
        } else if (kind == QLatin1String("missing") || kind == QLatin1String("blank")) {
            QVERIFY(makeFullLibrary(libraryKey));
            // Only white space, which has to count as no key at all and give the same reason as
            // the "missing" row.
            if (kind == QLatin1String("blank"))
                storeKey(QStringLiteral("  \n"));
        } else if (kind == QLatin1String("saveRefused")) {
            // There is neither a library nor a key, so a new key is needed and the keyring refuses
            // to save it. No library may then appear at the path, since its key would be lost with
            // the process.
            readableUnder.reset();
            m_keychain->failSavesWith(KeychainStatus::accessDenied);
        } else if (kind == QLatin1String("io")) {
            QVERIFY(makeFullLibrary(libraryKey));
            storeKey(libraryKey);
            QVERIFY(QDir().mkpath(m_path + QStringLiteral("-shm"))); // a folder where the index file belongs
        } else if (kind == QLatin1String("migration")) {
            // The key fits and the file is readable, but it already has a projects table, so the
            // migration that creates one fails. An error of that sort must not move the library
            // aside.
            storeKey(libraryKey);
            auto db = DatabaseConnection::open(m_path);
            QVERIFY(db && (*db)->setKey(libraryKey));
            QVERIFY((*db)->execute(QStringLiteral("CREATE TABLE projects (legacy TEXT); "
                                                  "CREATE TABLE notes (id INTEGER PRIMARY KEY, text TEXT); "
                                                  "INSERT INTO notes (text) VALUES ('kept')")));
        } else if (kind == QLatin1String("conversion")) {
            // No key means a plaintext library, and the counts 1 and 1 give the notes "note 0" and
            // "note 1" expected below.
            QVERIFY(makeLibrary(m_path, std::nullopt, 1, 1));
            storeKey(libraryKey);
            readableUnder = std::nullopt;
            // The conversion is stopped where it makes the folder for the plaintext backup. The
            // original must then still be plaintext, hence the empty readableUnder.
            m_files->failWhen(
                Operation::makeFolder,
                ScriptedFileOperations::fileNameStartsWith(QStringLiteral("Plaintext Database Backup")),
                EACCES);
        } else if (kind == QLatin1String("conversionCheck")) {
            QVERIFY(makeLibrary(m_path, std::nullopt, 1, 1));
            storeKey(libraryKey);
            readableUnder = std::nullopt;
            // Overwrites the encrypted copy just after it has been moved, so the conversion meets
            // a file it cannot read. The error is 26, as for a damaged library, but the plaintext
            // original has to be back at the path with its notes.
            m_files->damageAfterMove(
                [](const QString &path) {
                    return QFileInfo(path).fileName().startsWith(QStringLiteral("qjw-encrypted-")) &&
                           path.endsWith(QStringLiteral(".sqlite"));
                },
                randomBytes(8192));
        } else if (kind == QLatin1String("busy")) {
            QVERIFY(makeLibrary(m_path, libraryKey, 2, 0));
            storeKey(libraryKey);
            auto db = DatabaseConnection::open(m_path);
            QVERIFY(db && (*db)->setKey(libraryKey));
            // The rollback journal is needed for the lock to work: under a write-ahead log,
            // readers could still get in during an exclusive transaction. In DELETE mode the
            // opening is shut out and gets error 5.
            QVERIFY((*db)->execute(QStringLiteral("PRAGMA journal_mode = DELETE; BEGIN EXCLUSIVE")));
            // Moved out of this block, because the lock would end with the connection.
            holder = std::move(*db);
        }
        // Both values are taken once the preparation is complete, so a later difference comes from
        // the opening alone.
        const auto before = snapshot(m_folder);
        const int keyringItems = m_memory->itemCount();

        LogRecorder log;
        SharedOpening opening = LibraryOpening::openShared(m_environment);
        // The lock and the keyring failure have to end here, because the checks below open the
        // original library again and read the keyring.
        holder.reset();
        m_memory->failAllWith(std::nullopt);

        QVERIFY(opening.database);
        verifyTemporaryLibrary(*opening.database);
        QVERIFY(opening.issue);
        QCOMPARE(opening.issue->originalDatabaseURL, std::optional<QString>(m_path));
        QCOMPARE(opening.issue->backupDirectoryURL, std::optional<QString>());
        // The sentence with the path and the start of the reason. For "locked" it ends in "left in
        // place: the keyring is locked".
        const QString start =
            QStringLiteral("The library at %1 could not be unlocked and was left in place: %2")
                .arg(m_path, reason);
        QVERIFY2(opening.issue->errorDescription.startsWith(start),
                 qPrintable(opening.issue->errorDescription));
        QVERIFY(opening.issue->errorDescription.endsWith(
            QStringLiteral(". Until the next start, a temporary library is used.")));
        // A reason may bring its own full stop, and joined to ". Until" it would show two.
        QVERIFY(!opening.issue->errorDescription.contains(QStringLiteral("..")));

        // No backup folder may appear, since moving the files would take a library away that opens
        // again once the cause is gone.
        QCOMPARE(foldersStartingWith(m_folder, QStringLiteral("Database Backup")), QStringList());
        if (byteIdentical)
            QCOMPARE(snapshot(m_folder), before);
        // Shows for each kind that the original is still usable: no file was made where none
        // existed, the notes are readable after a failed migration or conversion, and the others
        // open again under their key. For "io" the folder in place of the index file has to be
        // removed first.
        if (kind == QLatin1String("saveRefused"))
            QVERIFY(!QFileInfo::exists(m_path));
        else if (kind == QLatin1String("migration") || kind.startsWith(QLatin1String("conversion"))) {
            const QStringList kept = kind == QLatin1String("migration")
                                         ? QStringList{QStringLiteral("kept")}
                                         : QStringList{QStringLiteral("note 0"), QStringLiteral("note 1")};
            auto rows = notes(m_path, readableUnder);
            QVERIFY(rows);
            QCOMPARE(*rows, kept);
        } else if (kind != QLatin1String("io") || QDir().rmdir(m_path + QStringLiteral("-shm")))
            QVERIFY(AppDatabase::openWithPassphrase(m_path, libraryKey, m_environment));

        // The temporary library's passphrase never reached the keyring.
        QCOMPARE(m_memory->itemCount(), keyringItems);
        // The refused attempt is counted too, so "saveRefused" gives 1. A second attempt, for the
        // temporary library's key, would make it 2.
        QCOMPARE(m_keychain->saves(), kind == QLatin1String("saveRefused") ? 1 : 0);

        // A conversion logs its start first, and "conversionCheck" also the failed swap. Taking
        // those off leaves the same two lines for every kind; "conversionCheck" goes from four to
        // two.
        QStringList lines = storageLog(log);
        if (kind.startsWith(QLatin1String("conversion")))
            QCOMPARE(lines.takeFirst(), QStringLiteral("default Encrypting plaintext database at ") + m_path);
        if (kind == QLatin1String("conversionCheck"))
            QVERIFY(lines.takeFirst().startsWith(QStringLiteral("error Database encryption swap failed: ")));
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines.at(0).startsWith(QStringLiteral("fault Failed to open primary database: ")));
        QCOMPARE(lines.at(1), QStringLiteral("default Recovered by opening a temporary database at ") +
                                  opening.database->path());
    }

    void unknownLocationGivesATemporaryLibraryWithoutURLs()
    {
        const QString text = QStringLiteral("The folder for application data could not be found.");
        // The path is not known at all, so there is nothing to leave in place or move aside.
        m_environment.defaultDatabaseURL = [text]() -> Expected<QString, FileError> {
            return unexpected(FileError{text, 0});
        };
        LogRecorder log;
        SharedOpening opening = LibraryOpening::openShared(m_environment);
        QVERIFY(opening.database);
        verifyTemporaryLibrary(*opening.database);
        // Both URLs are empty and the description is the bare error, without the sentence about a
        // library left in place, as no path could be named in it.
        const SharedOpenIssue expected{std::nullopt, std::nullopt, text};
        QCOMPARE(opening.issue, std::optional<SharedOpenIssue>(expected));
        QCOMPARE(storageLog(log),
                 QStringList({QStringLiteral("fault Failed to open primary database: ") + text,
                              QStringLiteral("default Recovered by opening a temporary database at ") +
                                  opening.database->path()}));
        // The temporary library's passphrase was not saved in the keyring.
        QCOMPARE(m_memory->itemCount(), 0);
    }

    void failedBackupAndFreshAttemptEndInATemporaryLibrary()
    {
        storeKey(libraryKey);
        QVERIFY(writeBytes(m_path, randomBytes(8192)));
        const QByteArray corrupt = readBytes(m_path);
        // Moving the main file into the backup folder fails, so the random bytes stay at the path
        // and the attempt to make a fresh library there meets the same unreadable file.
        m_files->failWhen(Operation::move, ScriptedFileOperations::endsWith(QStringLiteral("/qjw.sqlite")),
                          EACCES);

        LogRecorder log;
        SharedOpening opening = LibraryOpening::openShared(m_environment);
        QVERIFY(opening.database);
        verifyTemporaryLibrary(*opening.database);
        QVERIFY(opening.issue);
        QCOMPARE(opening.issue->originalDatabaseURL, std::optional<QString>(m_path));
        QCOMPARE(opening.issue->backupDirectoryURL, std::optional<QString>());
        // The issue reports why the original could not be opened. The failed backup and the failed
        // fresh attempt appear only in the log.
        QVERIFY(opening.issue->errorDescription.startsWith(QStringLiteral("SQLite error 26: ")));
        QCOMPARE(readBytes(m_path), corrupt);
        // The backup folder was made before the move failed; it stays, empty.
        QCOMPARE(foldersStartingWith(m_folder, QStringLiteral("Database Backup ")).size(), 1);

        const QStringList lines = storageLog(log);
        // One line for each stage in turn: the original fails with error 26, the backup fails at
        // the move, the fresh attempt fails with 26 again, and the temporary library opens.
        QCOMPARE(lines.size(), 4);
        QCOMPARE(lines.at(0),
                 QStringLiteral("fault Failed to open primary database: ") + opening.issue->errorDescription);
        QVERIFY(lines.at(1).startsWith(
            QStringLiteral("error Failed to back up database files at %1: Scripted failure at ")
                .arg(m_path)));
        QVERIFY(lines.at(2).startsWith(
            QStringLiteral("fault Failed to open fresh database at %1: SQLite error 26: ").arg(m_path)));
        QCOMPARE(lines.at(3), QStringLiteral("default Recovered by opening a temporary database at ") +
                                  opening.database->path());
    }

    void noLibraryAtAllLeavesTheLastError()
    {
        m_environment.defaultDatabaseURL = []() -> Expected<QString, FileError> {
            return unexpected(FileError{QStringLiteral("no data folder"), 0});
        };
        // A plain file takes the place of the temporary folder, so no folder can be created
        // beneath it and the last resort fails as well.
        QVERIFY(writeBytes(m_dir->filePath(QStringLiteral("blocked")),
                           "a file where the temporary folder belongs"));
        m_environment.temporaryFolder = m_dir->filePath(QStringLiteral("blocked"));

        LogRecorder log;
        SharedOpening opening = LibraryOpening::openShared(m_environment);
        QVERIFY(!opening.database);
        QVERIFY(opening.issue);
        QVERIFY(!opening.issue->originalDatabaseURL);
        // The later error replaces "no data folder" in the issue, because it explains why there is
        // no library at all.
        QVERIFY(opening.issue->errorDescription.startsWith(QStringLiteral("Could not create the folder ")));
        const QStringList lines = storageLog(log);
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines.at(1), QStringLiteral("fault Failed to open temporary recovery database: ") +
                                  opening.issue->errorDescription);
    }

    // A process killed after committed writes leaves its write-ahead log and index beside the file.
    // When the file is then damaged, the attempt to open it must not fold the log into it on the
    // way out: the backup holds the three files byte for byte as they were found.
    void libraryLeftByAKilledWriterIsSetAsideAsFound()
    {
        storeKey(libraryKey);
        QVERIFY(makeFullLibrary(libraryKey));
        QProcess writer;
        // The child is this same program, and main() turns the flag into writeAndWait(). The path
        // is passed as an argument, the key through standard input.
        writer.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--write-and-wait"), m_path});
        QVERIFY(writer.waitForStarted());
        writer.write(libraryKey.toUtf8() + '\n');
        writer.closeWriteChannel();
        // Waits for a whole line, because output can arrive in pieces. Each wait may take 30
        // seconds, and the child's error output is shown if nothing comes. Once the line is here,
        // the rows are committed and the kill may follow.
        while (!writer.canReadLine())
            QVERIFY2(writer.waitForReadyRead(30000), writer.readAllStandardError().constData());
        QCOMPARE(writer.readLine().trimmed(), QByteArray("written"));
        writer.kill(); // SIGKILL: nothing closes, nothing is checkpointed
        QVERIFY(writer.waitForFinished(10000));
        QCOMPARE(writer.exitStatus(), QProcess::CrashExit);
        // A normal close of the last connection folds the log into the file and removes it. A log
        // with content proves that the kill left the state this test needs.
        QVERIFY(QFileInfo(m_path + QStringLiteral("-wal")).size() > 0);

        QByteArray bytes = readBytes(m_path);
        QVERIFY(bytes.size() > 8192);
        // Destroys the first two pages, so the file can no longer be recognised and the opening
        // fails with error 26. The size check above ensures that bytes are replaced without making
        // the file longer.
        bytes.replace(0, 8192, randomBytes(8192));
        QVERIFY(writeBytes(m_path, bytes));
        const auto family = snapshot(m_folder);
        // All three files have to be there beforehand, or the comparison with the backup would
        // prove less than it should.
        QCOMPARE(family.keys(), QStringList({QStringLiteral("qjw.sqlite"), QStringLiteral("qjw.sqlite-shm"),
                                             QStringLiteral("qjw.sqlite-wal")}));

        SharedOpening opening = LibraryOpening::openShared(m_environment);
        QVERIFY(opening.database);
        QVERIFY(opening.issue);
        QVERIFY(opening.issue->errorDescription.startsWith(QStringLiteral("SQLite error 26: ")));
        QVERIFY(opening.issue->backupDirectoryURL);
        QCOMPARE(snapshot(*opening.issue->backupDirectoryURL), family);
    }

    // A temporary library's key lived only in its process's memory: its folder goes when the process
    // ends normally. Another folder of that form may belong to a running copy and stays.
    void temporaryLibraryGoesWhenTheProcessEnds()
    {
        const QString temporary = m_dir->filePath(QStringLiteral("tmp"));
        // Has the exact form of a temporary library's folder but belongs to no process this test
        // starts, so the child must not remove it.
        const QString other =
            temporary + QStringLiteral("/Vellumcraft-Recovered-") + UuidText::format(UuidText::generate());
        QVERIFY(QDir().mkpath(other));
        QVERIFY(writeBytes(other + QStringLiteral("/qjw.sqlite"), "another copy's library"));

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The child finds its folders through the environment: TMPDIR leads it to the temporary
        // folder of this test, while HOME and XDG_DATA_HOME keep it away from the user's real
        // data.
        environment.insert(QStringLiteral("TMPDIR"), temporary);
        environment.insert(QStringLiteral("HOME"), m_dir->path());
        environment.insert(QStringLiteral("XDG_DATA_HOME"), m_dir->filePath(QStringLiteral("data")));
        // No keyring: the library cannot be unlocked, so this process runs on a temporary one.
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                           QStringLiteral("unix:path=") + m_dir->filePath(QStringLiteral("no-bus")));
        QProcess app;
        app.setProcessEnvironment(environment);
        app.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--open-shared")});
        QVERIFY(app.waitForFinished(60000));
        // openShared() returns 2 when there is no library or its file is absent, so exit code 0
        // means that the file existed while the child ran.
        QVERIFY2(app.exitStatus() == QProcess::NormalExit && app.exitCode() == 0,
                 app.readAllStandardError().constData());
        const QString path = QString::fromUtf8(app.readAllStandardOutput()).trimmed();
        QVERIFY2(path.startsWith(temporary + QStringLiteral("/Vellumcraft-Recovered-")), qPrintable(path));
        // The path was valid inside the child and its folder is gone now, so the removal happened
        // between the printing and the end of the process.
        QVERIFY(!QFileInfo::exists(QFileInfo(path).absolutePath()));
        QCOMPARE(readBytes(other + QStringLiteral("/qjw.sqlite")), QByteArray("another copy's library"));
    }

    void removingTemporaryLibrariesSparesWhatIsNotOneOrIsHeld()
    {
        const QString temporary = m_dir->filePath(QStringLiteral("tmp"));
        const QString prefix = temporary + QStringLiteral("/Vellumcraft-Recovered-");
        const auto id = [] { return UuidText::format(UuidText::generate()); };
        // Only the first two are folders with a proper name. The others each miss one condition:
        // the identifier is in lower case, is no identifier, or names a file or a symbolic link
        // instead of a folder.
        const QString unheld = prefix + id();
        const QString held = prefix + id();
        const QString lowerCase = prefix + id().toLower();
        const QString otherName = prefix + QStringLiteral("notes");
        const QString file = prefix + id();
        const QString link = prefix + id();
        const QString linkTarget = m_dir->filePath(QStringLiteral("precious"));
        for (const QString &folder : {unheld, held, lowerCase, otherName, linkTarget}) {
            QVERIFY(QDir().mkpath(folder));
            QVERIFY(writeBytes(folder + QStringLiteral("/qjw.sqlite"), "library"));
        }
        QVERIFY(writeBytes(file, "a file, not a folder"));
        QVERIFY(QFile::link(linkTarget, link));

        QStringList asked;
        // The callback answers whether a folder is in use, and true keeps it. Recording its
        // arguments shows which entries were considered at all.
        const QStringList removed = TemporaryLibraries::remove(temporary, [&](const QString &folder) {
            asked.append(folder);
            return folder == held;
        });
        QCOMPARE(removed, QStringList{unheld});
        // Both lists are sorted because the identifiers are random, so the order in which the
        // folders are visited changes from run to run.
        asked.sort();
        QStringList expectedAsked{unheld, held};
        expectedAsked.sort();
        QCOMPARE(asked, expectedAsked);
        QVERIFY(!QFileInfo::exists(unheld));
        // The link's target is among them: following the link would have deleted a library outside
        // the temporary folder.
        for (const QString &kept : {held, lowerCase, otherName, linkTarget})
            QVERIFY2(QFileInfo::exists(kept + QStringLiteral("/qjw.sqlite")), qPrintable(kept));
        QVERIFY(QFileInfo(link).isSymLink());
        QVERIFY(QFileInfo::exists(file));
    }

    void backupMovesTheExistingMembersInOrder()
    {
        QVERIFY(writeBytes(m_path, "file"));
        // There is a log but no index file, so the backup has two members to move and must pass
        // over the third without failing.
        QVERIFY(writeBytes(m_path + QStringLiteral("-wal"), "log"));
        const std::optional<QString> backup = DatabaseRecovery::backupDatabaseFiles(m_path, *m_files);
        QVERIFY(backup);
        QStringList moves;
        // The recorder lists other operations too, such as making the folder, so only the moves
        // are kept.
        for (const QString &call : m_files->calls()) {
            if (call.startsWith(QStringLiteral("move ")))
                moves.append(call);
        }
        // The order is part of the check: the main file goes first and its log second, each
        // keeping its name in the backup folder.
        QCOMPARE(moves,
                 QStringList({QStringLiteral("move %1 -> %2/qjw.sqlite").arg(m_path, *backup),
                              QStringLiteral("move %1-wal -> %2/qjw.sqlite-wal").arg(m_path, *backup)}));
        QCOMPARE(readBytes(*backup + QStringLiteral("/qjw.sqlite-wal")), QByteArray("log"));
        QVERIFY(!QFileInfo::exists(m_path));
    }
};

namespace {

// Child of libraryLeftByAKilledWriterIsSetAsideAsFound: opens the library (key on standard input),
// commits rows, says so and waits to be killed.
int writeAndWait(const QString &path)
{
    // Each failure has its own exit code: 2 for the input, 3 for the opening and 4 for the
    // writing.
    QFile input;
    if (!input.open(stdin, QIODevice::ReadOnly))
        return 2;
    // The parent ends the key with a line feed, which must not become part of it: "abc" arrives as
    // "abc" and a line feed, and the last character is cut off.
    const QString key = QString::fromUtf8(input.readLine()).chopped(1);
    auto database = AppDatabase::openWithPassphrase(path, key);
    if (!database)
        return 3;
    auto written = (*database)->pool()->write([](DatabaseConnection &db) -> Expected<void, DatabaseError> {
        for (int i = 0; i < 20; ++i) {
            // The loop number goes into the key, so the twenty rows run from written-0 to
            // written-19 and none repeats another.
            if (auto done =
                    db.execute(QStringLiteral("INSERT INTO app_metadata (key, value) VALUES (?, ?)"),
                               {QStringLiteral("written-%1").arg(i), QStringLiteral("before the kill")});
                !done)
                return done;
        }
        return {};
    });
    if (!written)
        return 4;
    std::fputs("written\n", stdout);
    // Output to a pipe is buffered, so without the flush the line would stay here and the parent
    // would wait until its time ran out.
    std::fflush(stdout);
    // Must not return, since that would close the database and tidy up its log. pause() comes back
    // after a handled signal, hence the loop.
    for (;;)
        ::pause();
}

// Child of temporaryLibraryGoesWhenTheProcessEnds: opens the shared library as the application does,
// prints where it is and ends normally.
int openShared()
{
    // The pointer is not deleted here. The removal of the temporary folder is left to the normal
    // end of the process, which is what the parent tests.
    AppDatabase *database = LibraryOpening::shared();
    if (!database || !QFileInfo::exists(database->path()))
        return 2;
    // The path is the only thing written to standard output, where the parent reads it.
    std::fputs(qPrintable(database->path() + QLatin1Char('\n')), stdout);
    return 0;
}

} // namespace

// Written out instead of using a Qt Test macro, because the flags have to be handled before any
// test runs. A child that went on to the tests would start children of its own.
int main(int argc, char *argv[])
{
    // Comes first because applicationFilePath(), which the tests use to start the children, needs
    // an application object.
    QCoreApplication app(argc, argv);
    // Asks for more than two arguments because the path follows the flag. Anything else falls
    // through to Qt Test with the arguments unchanged, so its own options still work.
    if (argc > 2 && qstrcmp(argv[1], "--write-and-wait") == 0)
        return writeAndWait(QString::fromLocal8Bit(argv[2]));
    if (argc > 1 && qstrcmp(argv[1], "--open-shared") == 0)
        return openShared();
    tst_DatabaseRecovery test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_DatabaseRecovery.moc"
