#pragma once

// A library as the application keeps it: a SQLCipher file in a temporary folder, opened through the
// application's own opening sequence (key, write-ahead log, migrations, seeds), so that every read a
// benchmark times decrypts its pages as the user's reads do. The key is derived once per process,
// as the application derives it once per opening; each connection, a benchmark's bare ones
// included, is keyed with its raw form.
#include "Storage/AppDatabase.h"
#include "Storage/LibraryKey.h"
#include "Storage/Sql/DatabasePool.h"
#include "Utilities/SecureRandom.h"
#include "Utilities/UuidText.h"

#include <sqlite3.h>

#include <QString>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace bench {

// SQLCipher's raw key of a random passphrase under a random salt, derived once.
inline const QString &libraryKey()
{
    static const QString key = [] {
        const SecureRandom::Result salt = SecureRandom::bytes(LibraryKey::saltSize);
        const auto raw = salt.errorCode == 0
                             ? LibraryKey::rawKey(UuidText::format(UuidText::generate()), salt.bytes)
                             : std::nullopt;
        if (!raw) {
            std::fprintf(stderr, "no library key could be derived\n");
            std::abort();
        }
        return *raw;
    }();
    return key;
}

class EncryptedLibrary {
public:
    EncryptedLibrary()
    {
        AppDatabase::Environment environment;
        environment.temporaryFolder = m_folder.path();
        auto opened = AppDatabase::openWithPassphrase(m_folder.filePath(QStringLiteral("library.sqlite")),
                                                      libraryKey(), environment);
        if (!opened) {
            std::fprintf(stderr, "the library could not be opened: %s\n",
                         qPrintable(opened.error().description()));
            std::abort();
        }
        m_database = std::move(*opened);
    }

    const std::shared_ptr<DatabasePool> &pool() const { return m_database->pool(); }
    QString path() const { return m_database->path(); }
    QString folder() const { return m_folder.path(); }

private:
    QTemporaryDir m_folder;
    std::unique_ptr<AppDatabase> m_database;
};

// A connection of the bare SQLite C API on the library file at `path`, keyed as the library's own
// connections are. Ends the program when the file does not read under the key.
inline sqlite3 *openBare(const QString &path, int flags = SQLITE_OPEN_READONLY)
{
    sqlite3 *db = nullptr;
    const QByteArray key = libraryKey().toUtf8();
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, flags, nullptr) != SQLITE_OK ||
        sqlite3_key(db, key.constData(), int(key.size())) != SQLITE_OK ||
        sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "the bare connection could not read the library: %s\n", sqlite3_errmsg(db));
        std::abort();
    }
    return db;
}

} // namespace bench
