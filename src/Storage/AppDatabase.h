#pragma once

#include "Storage/AppDatabaseEnvironment.h"
#include "Storage/AppDatabaseError.h"
#include "Storage/Sql/DatabaseConnection.h"
#include "Storage/Sql/DatabaseError.h"
#include "Storage/Sql/DatabaseMigrator.h"
#include "Storage/Sql/DatabasePool.h"
#include "Utilities/Expected.h"
#include "Utilities/FileError.h"
#include "Utilities/FileOperations.h"
#include "Utilities/KeychainStore.h"

#include <QString>

#include <memory>
#include <optional>

// The library database: one SQLCipher file in the data folder, keyed with a passphrase from the
// keyring, reached through its connection pool. Opening it runs a fixed sequence: folder, key,
// conversion of a plaintext file, pool, migrations, re-index of the localized indexes, backup
// exclusion and seeds. The pool is never replaced or closed while the database lives.
//
// Locations ("URLs") are absolute local file paths.
class AppDatabase {
public:
    using Environment = AppDatabaseEnvironment;

    static constexpr const char *keychainAccount = "qjw.sqlite.key";
    // The keyring service of the passphrase: the bundle identifier followed by ".database".
    static QString keychainService();

    // The library's schema migrations, in the order they run (LibraryMigrations).
    static DatabaseMigrator migrator();

    // The passphrase of the library at `databaseURL`: the stored text exactly as stored when it is
    // not blank. A new one is made and saved only when the keyring answered that it has none (or a
    // blank one) and there is no library at the path that could need the old one: no file, an
    // empty one, or a plaintext one. Otherwise the missing key is an error.
    static Expected<QString, AppDatabaseError> databaseKey(const QString &databaseURL,
                                                           const Environment &environment = {});
    // 32 random bytes in standard Base64 (44 characters).
    static Expected<QString, KeychainStoreError> newPassphrase();

    // Runs the whole opening sequence; `databaseURL` defaults to the environment's location. Fails with the
    // first failing step's error, unchanged.
    static Expected<std::unique_ptr<AppDatabase>, AppDatabaseError>
    open(const std::optional<QString> &databaseURL = std::nullopt, const Environment &environment = {});
    // The same sequence with a given passphrase instead of the keyring's (the temporary library).
    static Expected<std::unique_ptr<AppDatabase>, AppDatabaseError>
    openWithPassphrase(const QString &databaseURL, const QString &passphrase,
                       const Environment &environment = {});

    // Run on every new connection of the library: the key, then foreign-key enforcement.
    static Expected<void, DatabaseError> prepareConnection(DatabaseConnection &connection,
                                                           const QString &passphrase);

    // Marks each existing member of the file family as excluded from backups. Never fails: a member
    // that cannot be marked gives one error line in the log.
    static void excludeDatabaseFromBackup(const QString &databaseURL,
                                          FileOperations &files = FileOperations::system());

    // A library for this process only (TemporaryLibraries), under a new passphrase that never
    // leaves memory (the keyring item belongs to the real library). Its folder goes when the
    // database does.
    static Expected<std::unique_ptr<AppDatabase>, AppDatabaseError>
    openTemporary(const QString &databaseURL, const Environment &environment = {});
    // The whole opening sequence at a path whose unreadable files recovery has just set aside: a
    // library made anew under the keyring's passphrase.
    static Expected<std::unique_ptr<AppDatabase>, AppDatabaseError>
    openFresh(const QString &databaseURL, const Environment &environment = {});

    // What the opening made of the library. Only the user's own library, opened as it was left,
    // knows what earlier processes wrote for it (the attachments a killed import staged, for one);
    // a fresh one made in place of an unreadable file, or a temporary one, knows none of it.
    enum class Kind { own, fresh, temporary };
    Kind kind() const { return m_kind; }

    // A temporary library (see openTemporary) removes its folder here, after closing its pool.
    ~AppDatabase();
    AppDatabase(const AppDatabase &) = delete;
    AppDatabase &operator=(const AppDatabase &) = delete;

    const std::shared_ptr<DatabasePool> &pool() const { return m_pool; }
    QString path() const { return m_pool->path(); }

private:
    explicit AppDatabase(std::shared_ptr<DatabasePool> pool) : m_pool(std::move(pool)) {}

    static Expected<std::unique_ptr<AppDatabase>, AppDatabaseError>
    openKeyed(const QString &path, const QString &passphrase, const Environment &environment);

    std::shared_ptr<DatabasePool> m_pool;
    Kind m_kind = Kind::own;
    std::optional<QString> m_temporaryFolder;
};
