#pragma once

#include "Storage/AppDatabaseError.h"
#include "Storage/Sql/DatabaseConnection.h"
#include "Storage/Sql/DatabaseError.h"
#include "Utilities/Expected.h"
#include "Utilities/FileError.h"
#include "Utilities/FileOperations.h"

#include <QString>
#include <QStringList>

// Encrypts a plaintext library in place, before the pool opens it: export into a new encrypted
// file beside it, check that file, swap it with the plaintext family (which waits in a backup
// folder), check it again in place, then drop the backup. A failed swap is undone, so the
// plaintext family is back at the path when the error is reported.
namespace PlaintextDatabaseConversion {

inline constexpr const char *temporaryFilePrefix = "qjw-encrypted-";
inline constexpr const char *backupFolderPrefix = "Plaintext Database Backup ";

// The first 16 bytes of an unencrypted SQLite file: "SQLite format 3" and a zero byte.
QByteArray plaintextHeader();

// Whether the file begins with the plaintext header. Empty and shorter files are not plaintext.
// Fails when the file cannot be opened or read.
Expected<bool, FileError> isPlaintextDatabase(const QString &path);

// Does nothing when there is no file at the path or it is not plaintext. `key` is what sqlite3_key
// takes: the passphrase, or the raw key derived from it (LibraryKey), whose salt the new file gets.
Expected<void, AppDatabaseError>
encryptPlaintextDatabaseIfNeeded(const QString &databaseURL, const QString &key,
                                 FileOperations &files = FileOperations::system());

// Checkpoints the plain connection's write-ahead log into its file, then copies the whole library
// into the file at `encryptedPath` under the key. Runs outside any transaction.
Expected<void, DatabaseError> exportToEncryptedDatabase(DatabaseConnection &plain,
                                                        const QString &encryptedPath, const QString &key);

// A real read, so that a wrong key or an unreadable file shows.
Expected<void, DatabaseError> verifyDatabaseReadable(DatabaseConnection &connection);

// The family operations below take the members in order (file, "-shm", "-wal"), skip missing ones
// and stop at the first failure.
Expected<void, FileError> removeDatabaseFiles(const QString &databaseURL, FileOperations &files);
// Moves each member into the folder under its own name; `moved` receives the suffix of each member
// once it is there.
Expected<void, FileError> moveDatabaseFiles(const QString &databaseURL, const QString &folder,
                                            FileOperations &files, QStringList *moved = nullptr);
// Moves each member of the temporary family to the database path with the member's suffix;
// `placed` receives each suffix once its member is in place.
Expected<void, FileError> moveEncryptedFilesIntoPlace(const QString &temporaryURL, const QString &databaseURL,
                                                      FileOperations &files, QStringList *placed = nullptr);
// Moves the members with the given suffixes from the backup folder back to the database path. When
// all are back and the folder is empty it is deleted (a failure to delete is ignored); after a
// failed move the rest stay in the folder.
Expected<void, FileError> restorePlaintextBackup(const QString &backupFolder, const QString &databaseURL,
                                                 FileOperations &files, const QStringList &suffixes);

} // namespace PlaintextDatabaseConversion
