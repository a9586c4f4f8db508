#include "Storage/AppDatabase.h"

#include "Storage/DatabaseFileFamily.h"
#include "Storage/DatabaseSeeds.h"
#include "Storage/LibraryKey.h"
#include "Storage/LibraryMigrations.h"
#include "Storage/PlaintextDatabaseConversion.h"
#include "Storage/TemporaryLibraries.h"
#include "Utilities/AppInfo.h"
#include "Utilities/AppLog.h"
#include "Utilities/SecureRandom.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

DatabaseMigrator AppDatabase::migrator()
{
    return LibraryMigrations::migrator();
}

namespace {

using Stage = AppDatabaseError::Stage;

// Whether something at the path may be a library encrypted under a passphrase the keyring no longer
// has: a non-empty file that is not plaintext, or, beside an empty or missing file, a non-empty
// write-ahead log (whose pages would be lost with a new key).
Expected<bool, FileError> mayHoldEncryptedLibrary(const QString &path)
{
    // A library this process has open is in use under a key, and its file is not to be read here.
    if (DatabaseConnection::isFileOpenInProcess(path))
        return true;
    const QFileInfo file(path);
    if (file.exists() && file.size() > 0) {
        auto plaintext = PlaintextDatabaseConversion::isPlaintextDatabase(path);
        if (!plaintext)
            return unexpected(std::move(plaintext.error()));
        return !*plaintext;
    }
    const QFileInfo log(path + QStringLiteral("-wal"));
    return log.exists() && log.size() > 0;
}

// The write-ahead log's companions beside a library file as an opening attempt found them, so that
// an attempt that finds the file unreadable can leave them that way. The log needs no copy: such an
// attempt stops at its first read and closes without a checkpoint. The index ("-shm") does: SQLite
// truncates and rebuilds it whenever a first connection opens the log, and the rebuilt one, though
// it describes the same log, differs in its counters. It is small (about 1/128 of the log).
// While a connection of this process holds the library, its companions are SQLite's alone and are
// neither read nor written back (see DatabaseConnection::isFileOpenInProcess).
struct FoundCompanions {
    bool index = false;
    std::optional<QByteArray> indexBytes;
    bool log = false;
    bool held = false;

    static FoundCompanions read(const QString &path, FileOperations &files)
    {
        FoundCompanions found;
        if (DatabaseConnection::isFileOpenInProcess(path)) {
            found.held = true;
            return found;
        }
        found.index = files.exists(path + QStringLiteral("-shm"));
        found.log = files.exists(path + QStringLiteral("-wal"));
        QFile index(path + QStringLiteral("-shm"));
        if (found.index && index.open(QIODevice::ReadOnly))
            found.indexBytes = index.readAll();
        return found;
    }

    // Removes the companions the attempt made and writes the index back as it was.
    void restore(const QString &path, FileOperations &files) const
    {
        if (held || DatabaseConnection::isFileOpenInProcess(path))
            return;
        const QString indexPath = path + QStringLiteral("-shm");
        const QString logPath = path + QStringLiteral("-wal");
        if (indexBytes) {
            QFile file(indexPath);
            if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
                (void)file.write(*indexBytes);
        } else if (!index && files.exists(indexPath)) {
            (void)files.remove(indexPath);
        }
        if (!log && files.exists(logPath))
            (void)files.remove(logPath);
    }
};

QString absolutePath(const QString &path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

} // namespace

QString AppDatabase::keychainService()
{
    return AppInfo::bundleIdentifier() + QStringLiteral(".database");
}

Expected<QString, KeychainStoreError> AppDatabase::newPassphrase()
{
    const SecureRandom::Result random = SecureRandom::bytes(32);
    if (random.errorCode != 0)
        return unexpected(KeychainStoreError::unexpectedStatus(KeychainStatus::otherFailure));
    return QString::fromLatin1(random.bytes.toBase64());
}

Expected<QString, AppDatabaseError> AppDatabase::databaseKey(const QString &databaseURL,
                                                             const Environment &environment)
{
    KeychainStore &keychain = environment.keychainStore();
    const QString service = keychainService();
    const QString account = QString::fromLatin1(keychainAccount);

    auto stored = keychain.read(service, account);
    if (!stored)
        return unexpected(AppDatabaseError(Stage::key, std::move(stored.error())));
    // Blank means none, but a usable value is the key exactly as stored, untrimmed.
    if (stored->has_value() && !(**stored).trimmed().isEmpty())
        return **stored;

    // A new key would lock out a library made under the lost one for good: only when there is none.
    auto mayNeedOldKey = mayHoldEncryptedLibrary(databaseURL);
    if (!mayNeedOldKey)
        return unexpected(AppDatabaseError(Stage::key, std::move(mayNeedOldKey.error())));
    if (*mayNeedOldKey)
        return unexpected(AppDatabaseError(Stage::key, AppDatabaseError::MissingKey{}));

    auto passphrase = newPassphrase();
    if (!passphrase)
        return unexpected(AppDatabaseError(Stage::key, std::move(passphrase.error())));
    // Used only once it is safely stored, or the library would be lost at the next start.
    if (auto saved = keychain.save(*passphrase, service, account, false); !saved)
        return unexpected(AppDatabaseError(Stage::key, std::move(saved.error())));
    return *passphrase;
}

Expected<std::unique_ptr<AppDatabase>, AppDatabaseError>
AppDatabase::open(const std::optional<QString> &databaseURL, const Environment &environment)
{
    QString path;
    if (databaseURL) {
        path = absolutePath(*databaseURL);
    } else {
        auto location = environment.databaseLocation();
        if (!location)
            return unexpected(AppDatabaseError(Stage::location, std::move(location.error())));
        path = *location;
    }
    if (auto made = environment.fileOperations().makeFolder(QFileInfo(path).absolutePath()); !made)
        return unexpected(AppDatabaseError(Stage::location, std::move(made.error())));

    auto passphrase = databaseKey(path, environment);
    if (!passphrase)
        return unexpected(std::move(passphrase.error()));
    return openKeyed(path, *passphrase, environment);
}

Expected<std::unique_ptr<AppDatabase>, AppDatabaseError>
AppDatabase::openWithPassphrase(const QString &databaseURL, const QString &passphrase,
                                const Environment &environment)
{
    const QString path = absolutePath(databaseURL);
    if (auto made = environment.fileOperations().makeFolder(QFileInfo(path).absolutePath()); !made)
        return unexpected(AppDatabaseError(Stage::location, std::move(made.error())));
    return openKeyed(path, passphrase, environment);
}

Expected<std::unique_ptr<AppDatabase>, AppDatabaseError>
AppDatabase::openKeyed(const QString &path, const QString &passphrase, const Environment &environment)
{
    FileOperations &files = environment.fileOperations();
    // Derived once here; every connection of the opening, the conversion's too, is keyed with it.
    const QString key = LibraryKey::connectionKey(path, passphrase);
    if (auto converted = PlaintextDatabaseConversion::encryptPlaintextDatabaseIfNeeded(path, key, files);
        !converted)
        return unexpected(std::move(converted.error()));

    // The companions as found, before any connection could add or rebuild one.
    const FoundCompanions found = FoundCompanions::read(path, files);
    std::shared_ptr<DatabasePool> pool;
    const auto libraryFailure = [&](DatabaseError error) {
        AppDatabaseError failure(Stage::library, std::move(error));
        if (!failure.showsUnreadableLibrary()) {
            // The file stays where it is and is readable: close it as SQLite normally does.
            if (pool)
                pool->setCheckpointOnClose(true);
            pool.reset();
            return unexpected(std::move(failure));
        }
        // Recovery sets these files aside as they were found: the connections close without a
        // checkpoint, and the companions go back to what was there.
        pool.reset();
        found.restore(path, files);
        return unexpected(std::move(failure));
    };

    DatabasePool::Configuration configuration;
    configuration.prepare = [key](DatabaseConnection &connection) {
        return prepareConnection(connection, key);
    };
    // Until the whole sequence has gone through, the file may be one that recovery must set aside
    // as it was found: a failed attempt closes without copying the write-ahead log into it.
    configuration.checkpointOnClose = false;
    auto opened = DatabasePool::open(path, std::move(configuration));
    if (!opened)
        return libraryFailure(std::move(opened.error()));
    pool = std::move(*opened);
    DatabaseMigrator migrations = migrator();
    migrations.setBeforeFirstPending(environment.updatingLibrary);
    if (auto migrated = migrations.migrate(*pool); !migrated)
        return libraryFailure(std::move(migrated.error()));
    // The localized indexes are ordered by the collation of the locale at the time they were
    // written; after a change of locale their order is stale until they are rebuilt.
    auto reindexed = pool->write([](DatabaseConnection &db) {
        return db.execute(QStringLiteral("REINDEX ") +
                          QLatin1String(DatabaseConnection::localizedCollationName));
    });
    if (!reindexed)
        return libraryFailure(std::move(reindexed.error()));
    excludeDatabaseFromBackup(path, files);
    if (auto seeded = pool->write([](DatabaseConnection &db) { return seedDatabase(db); }); !seeded)
        return libraryFailure(std::move(seeded.error()));
    pool->setCheckpointOnClose(true);
    return std::unique_ptr<AppDatabase>(new AppDatabase(std::move(pool)));
}

Expected<std::unique_ptr<AppDatabase>, AppDatabaseError>
AppDatabase::openTemporary(const QString &databaseURL, const Environment &environment)
{
    auto passphrase = newPassphrase();
    if (!passphrase)
        return unexpected(AppDatabaseError(Stage::key, std::move(passphrase.error())));
    auto database = openWithPassphrase(databaseURL, *passphrase, environment);
    if (database) {
        (*database)->m_kind = Kind::temporary;
        (*database)->m_temporaryFolder = QFileInfo((*database)->path()).absolutePath();
    }
    return database;
}

Expected<std::unique_ptr<AppDatabase>, AppDatabaseError>
AppDatabase::openFresh(const QString &databaseURL, const Environment &environment)
{
    auto database = open(databaseURL, environment);
    if (database)
        (*database)->m_kind = Kind::fresh;
    return database;
}

AppDatabase::~AppDatabase()
{
    if (!m_temporaryFolder)
        return;
    // Its passphrase lived only in this process's memory: once closed, nobody can open it again.
    m_pool.reset();
    const QString own = *m_temporaryFolder;
    // Other copies' folders stay: nothing here can tell yet whether a running copy still uses one.
    (void)TemporaryLibraries::remove(QFileInfo(own).absolutePath(),
                                     [&own](const QString &folder) { return folder != own; });
}

Expected<void, DatabaseError> AppDatabase::prepareConnection(DatabaseConnection &connection,
                                                             const QString &passphrase)
{
    return DatabaseConnection::prepare(connection, passphrase);
}

void AppDatabase::excludeDatabaseFromBackup(const QString &databaseURL, FileOperations &files)
{
    for (const QString &member : DatabaseFileFamily::memberPaths(databaseURL)) {
        if (!files.exists(member))
            continue;
        if (auto marked = files.setExcludedFromBackup(member); !marked)
            AppLog::error(AppLog::storage(), "Failed to exclude database file from backup at %1: %2", member,
                          marked.error().description());
    }
}
