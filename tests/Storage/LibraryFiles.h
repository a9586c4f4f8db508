#pragma once

#include "Storage/Sql/DatabaseConnection.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>

#include <sqlite3.h>

// Small helpers that make and inspect library files for the opening, conversion and recovery tests.
namespace LibraryFiles {

inline bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

inline QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every file below the folder, by path relative to it, with its bytes.
inline QMap<QString, QByteArray> snapshot(const QString &folder)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    const QDir base(folder);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(base.relativeFilePath(path), readBytes(path));
    }
    return files;
}

// Folders directly inside `folder` whose names start with `prefix`.
inline QStringList foldersStartingWith(const QString &folder, const QString &prefix)
{
    return QDir(folder).entryList({prefix + QLatin1Char('*')}, QDir::Dirs | QDir::NoDotAndDotDot);
}

// A table of notes: `committed` rows in the file itself and `logged` more rows only in its
// write-ahead log, which is left beside it. Without a passphrase the file is plaintext.
inline bool makeLibrary(const QString &path, const std::optional<QString> &passphrase, int committed,
                        int logged)
{
    auto db = DatabaseConnection::open(path);
    if (!db || (passphrase && !(*db)->setKey(*passphrase)))
        return false;
    if (!(*db)->execute(QStringLiteral("PRAGMA journal_mode = WAL; "
                                       "CREATE TABLE notes (id INTEGER PRIMARY KEY, text TEXT NOT NULL); "
                                       "CREATE INDEX notes_text ON notes(text)")))
        return false;
    for (int i = 0; i < committed + logged; ++i) {
        if (i == committed && !(*db)->execute(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")))
            return false;
        if (!(*db)->execute(QStringLiteral("INSERT INTO notes (text) VALUES (?)"),
                            {QStringLiteral("note %1").arg(i)}))
            return false;
    }
    // Closing would otherwise copy the log into the file and delete it.
    return sqlite3_db_config((*db)->handle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr) == SQLITE_OK;
}

// The notes of a library file, read under the passphrase (none: plaintext).
inline Expected<QStringList, DatabaseError> notes(const QString &path,
                                                  const std::optional<QString> &passphrase)
{
    auto db = DatabaseConnection::open(path, DatabaseConnection::OpenMode::readWrite);
    if (!db)
        return unexpected(std::move(db.error()));
    if (auto prepared = DatabaseConnection::prepare(**db, passphrase); !prepared)
        return unexpected(std::move(prepared.error()));
    return (*db)->fetchTexts(QStringLiteral("SELECT text FROM notes ORDER BY id"));
}

// The schema as stored: type, name and SQL of every entry.
inline QStringList schema(const QString &path, const std::optional<QString> &passphrase)
{
    auto db = DatabaseConnection::open(path, DatabaseConnection::OpenMode::readWrite);
    if (!db || !DatabaseConnection::prepare(**db, passphrase))
        return {};
    auto rows = (*db)->fetchTexts(QStringLiteral(
        "SELECT type || ' ' || name || ' ' || IFNULL(sql, '') FROM sqlite_master ORDER BY type, name"));
    return rows ? *rows : QStringList();
}

} // namespace LibraryFiles
