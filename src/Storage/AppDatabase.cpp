#include "Storage/AppDatabase.h"

#include "Storage/DatabaseFileFamily.h"
#include "Storage/DatabaseRecovery.h"
#include "Storage/DatabaseSeeds.h"
#include "Storage/LibraryMigrations.h"
#include "Storage/PlaintextDatabaseConversion.h"
#include "Utilities/AppInfo.h"
#include "Utilities/AppLog.h"
#include "Utilities/DataFolder.h"
#include "Utilities/SecureRandom.h"

#include <QDir>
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

QString absolutePath(const QString &path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

} // namespace

QString AppDatabase::keychainService()
{
    return AppInfo::bundleIdentifier() + QStringLiteral(".database");
}

Expected<QString, FileError> AppDatabase::defaultDatabaseURL(FileOperations &files)
{
    auto folder = DataFolder::location(files);
    if (!folder)
        return folder;
    return QDir(*folder).filePath(QLatin1String(databaseFileName));
}

Expected<QString, KeychainStoreError> AppDatabase::newPassphrase()
{
    const SecureRandom::Result random = SecureRandom::bytes(32);
    if (random.errorCode != 0)
        return unexpected(KeychainStoreError::unexpectedStatus(KeychainStatus::internalComponent));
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
    if (auto converted =
            PlaintextDatabaseConversion::encryptPlaintextDatabaseIfNeeded(path, passphrase, files);
        !converted)
        return unexpected(std::move(converted.error()));

    const auto libraryFailure = [](DatabaseError error) {
        return unexpected(AppDatabaseError(Stage::library, std::move(error)));
    };

    DatabasePool::Configuration configuration;
    configuration.prepare = [passphrase](DatabaseConnection &connection) {
        return prepareConnection(connection, passphrase);
    };
    auto pool = DatabasePool::open(path, std::move(configuration));
    if (!pool)
        return libraryFailure(std::move(pool.error()));
    if (auto migrated = migrator().migrate(**pool); !migrated)
        return libraryFailure(std::move(migrated.error()));
    // The localized indexes are ordered by the collation of the locale at the time they were
    // written; after a change of locale their order is stale until they are rebuilt.
    auto reindexed = (*pool)->write([](DatabaseConnection &db) {
        return db.execute(QStringLiteral("REINDEX ") +
                          QLatin1String(DatabaseConnection::localizedCollationName));
    });
    if (!reindexed)
        return libraryFailure(std::move(reindexed.error()));
    excludeDatabaseFromBackup(path, files);
    if (auto seeded = (*pool)->write([](DatabaseConnection &db) { return seedDatabase(db); }); !seeded)
        return libraryFailure(std::move(seeded.error()));
    return std::unique_ptr<AppDatabase>(new AppDatabase(std::move(*pool)));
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

AppDatabase::SharedOpening AppDatabase::openSharedDatabase(const Environment &environment)
{
    auto database = open(std::nullopt, environment);
    if (database)
        return {std::move(*database), std::nullopt};
    AppLog::fault(AppLog::storage(), "Failed to open primary database: %1", database.error().description());
    return DatabaseRecovery::recoverDatabase(database.error(), environment);
}

namespace {

const AppDatabase::SharedOpening &sharedOpening()
{
    // A function-local static: opened once, on the first caller's thread; other callers wait.
    static const AppDatabase::SharedOpening opening = AppDatabase::openSharedDatabase();
    return opening;
}

} // namespace

AppDatabase *AppDatabase::shared()
{
    return sharedOpening().database.get();
}

std::optional<AppDatabase::SharedOpenIssue> AppDatabase::sharedOpenIssue()
{
    return sharedOpening().issue;
}
