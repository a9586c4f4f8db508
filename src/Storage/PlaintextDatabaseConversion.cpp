/*
 * Replaces an unencrypted SQLite library with an encrypted copy at the same path. The work is done
 * on file families, the main file together with its suffixed companions, and nothing leaves the
 * original path until the copy has been reopened under the key and read. The swap records the
 * suffixes it moved and placed, and the undo works from those two lists. Connections are closed
 * before the files beneath them are moved. Database and file errors alike reach the caller of the
 * conversion as an AppDatabaseError of the conversion stage.
 */
#include "Storage/PlaintextDatabaseConversion.h"

#include "Storage/DatabaseFileFamily.h"
#include "Utilities/AppLog.h"
#include "Utilities/OwnerOnlyAccess.h"
#include "Utilities/UuidText.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace PlaintextDatabaseConversion {

namespace {

using Stage = AppDatabaseError::Stage;

// A template because both DatabaseError and FileError pass through here. The result converts to
// any Expected whose error type is AppDatabaseError, whatever its value type.
template <class E> Unexpected<AppDatabaseError> failure(E error)
{
    return unexpected(AppDatabaseError(Stage::conversion, std::move(error)));
}

// Opens the file under the key, reads it and closes it again.
Expected<void, DatabaseError> verifyDatabaseFile(const QString &path, const QString &key)
{
    auto connection = DatabaseConnection::open(path, DatabaseConnection::OpenMode::readWrite);
    if (!connection)
        return unexpected(std::move(connection.error()));
    // The key must be set before the first read, as SQLCipher needs it to decrypt even the first
    // page.
    if (auto prepared = DatabaseConnection::prepare(**connection, key); !prepared)
        return prepared;
    // The connection is local and closes on return, so the caller may move or delete the file
    // straight afterwards.
    return verifyDatabaseReadable(**connection);
}

// Steps before the swap: the plaintext family is only read. Returns the first error.
Expected<void, AppDatabaseError> writeEncryptedCopy(const QString &path, const QString &temporary,
                                                    const QString &key)
{
    // Write access is needed although no content changes: exportToEncryptedDatabase checkpoints
    // the write-ahead log into the main file.
    auto plain = DatabaseConnection::open(path, DatabaseConnection::OpenMode::readWrite);
    if (!plain)
        return failure(std::move(plain.error()));
    auto encrypted = DatabaseConnection::open(temporary, DatabaseConnection::OpenMode::readWriteCreate);
    if (!encrypted)
        return failure(std::move(encrypted.error()));
    if (auto prepared = DatabaseConnection::prepare(**encrypted, key); !prepared)
        return failure(std::move(prepared.error()));
    auto exported = exportToEncryptedDatabase(**plain, temporary, key);
    // Both connections close here, before any file is moved.
    plain->reset();
    encrypted->reset();
    if (!exported)
        return failure(std::move(exported.error()));
    // A fresh connection reads the finished file, so the check does not lean on pages or a key
    // still held by the connections that wrote it.
    if (auto checked = verifyDatabaseFile(temporary, key); !checked)
        return failure(std::move(checked.error()));
    return {};
}

} // namespace

QByteArray plaintextHeader()
{
    // The explicit length keeps the zero byte. Without it QByteArray would stop at 15 bytes, and
    // the comparison with the 16 bytes read from a file would never match.
    return QByteArray("SQLite format 3\0", 16);
}

Expected<bool, FileError> isPlaintextDatabase(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return unexpected(
            FileError{QStringLiteral("Could not open %1: %2").arg(path, file.errorString()), 0});
    // A short file yields fewer than 16 bytes without an error, so the error state is asked for
    // separately below.
    const QByteArray head = file.read(16);
    if (file.error() != QFileDevice::NoError)
        return unexpected(
            FileError{QStringLiteral("Could not read %1: %2").arg(path, file.errorString()), 0});
    return head == plaintextHeader();
}

// Success does not mean that a conversion took place: a missing file, a file already open in this
// process and a file without the plaintext header also return it. After a conversion the header no
// longer matches, so a further call ends at that test.
Expected<void, AppDatabaseError> encryptPlaintextDatabaseIfNeeded(const QString &databaseURL,
                                                                  const QString &key, FileOperations &files)
{
    if (!files.exists(databaseURL))
        return {};
    // A file this process has open is in use as it is: neither read here nor moved from under its
    // connections (see DatabaseConnection::isFileOpenInProcess).
    if (DatabaseConnection::isFileOpenInProcess(databaseURL))
        return {};
    auto plaintext = isPlaintextDatabase(databaseURL);
    if (!plaintext)
        return failure(std::move(plaintext.error()));
    if (!*plaintext)
        return {};

    AppLog::info(AppLog::storage(), "Encrypting plaintext database at %1", databaseURL);
    // Both working paths lie beside the database, so the moves of the swap stay under one parent
    // folder. The backup name is exact to the second: 5 March 2024, 14:07:09 gives 20240305-140709
    // after the prefix.
    const QDir folder = QFileInfo(databaseURL).absoluteDir();
    const QString temporary =
        folder.filePath(QLatin1String(temporaryFilePrefix) + UuidText::format(UuidText::generate()) +
                        QStringLiteral(".sqlite"));
    // Local time, ASCII digits (QDateTime formats with the C locale).
    const QString backupFolder =
        folder.filePath(QLatin1String(backupFolderPrefix) +
                        QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")));
    // Its own failure is ignored, because by the time it runs the result to be returned is already
    // settled.
    const auto discardTemporary = [&] { (void)removeDatabaseFiles(temporary, files); };

    // The export must start from a new file, so anything already at the temporary path is cleared
    // or the conversion stops.
    if (auto removed = removeDatabaseFiles(temporary, files); !removed)
        return failure(std::move(removed.error()));
    // Until the swap begins, the original family is still at its path, so a failure here or at the
    // backup folder needs only the temporary files removed.
    if (auto copied = writeEncryptedCopy(databaseURL, temporary, key); !copied) {
        discardTemporary();
        return copied;
    }
    if (auto made = files.makeFolder(backupFolder); !made) {
        discardTemporary();
        return failure(std::move(made.error()));
    }
    // It holds the plaintext library for a moment, or for good when the swap cannot be undone.
    if (auto restricted = OwnerOnlyAccess::restrict(backupFolder); !restricted)
        AppLog::error(AppLog::storage(), "%1", restricted.error().description());

    // The swap. What it moved and placed is tracked, so that the undo restores exactly what left
    // the path and removes only what the swap put there.
    QStringList moved;
    QStringList placed;
    std::optional<AppDatabaseError> swapError;
    // Each step runs only if the one before it succeeded, so nothing is placed while part of the
    // original may still be at the path. If the main file moves and "-shm" then fails, `moved`
    // holds just the main file's suffix and `placed` is empty: the undo brings back that one file
    // and leaves the others where they are.
    if (auto done = moveDatabaseFiles(databaseURL, backupFolder, files, &moved); !done)
        swapError.emplace(Stage::conversion, std::move(done.error()));
    else if (auto done = moveEncryptedFilesIntoPlace(temporary, databaseURL, files, &placed); !done)
        swapError.emplace(Stage::conversion, std::move(done.error()));
    else if (auto checked = verifyDatabaseFile(databaseURL, key); !checked)
        swapError.emplace(Stage::conversion, std::move(checked.error()));

    if (swapError) {
        AppLog::error(AppLog::storage(), "Database encryption swap failed: %1", swapError->description());
        // Placed files go first because the restore moves the plaintext members back to the same
        // paths. Errors during the undo are dropped in favour of the one that caused it.
        for (const QString &suffix : std::as_const(placed))
            (void)files.remove(databaseURL + suffix);
        (void)restorePlaintextBackup(backupFolder, databaseURL, files, moved);
        discardTemporary();
        return unexpected(std::move(*swapError));
    }

    // The encrypted library has passed its check in place; a backup that will not go away is left
    // for the user rather than undoing a good conversion.
    if (auto removed = files.removeFolder(backupFolder); !removed)
        AppLog::error(AppLog::storage(), "Failed to remove plaintext backup at %1: %2", backupFolder,
                      removed.error().description());
    AppLog::info(AppLog::storage(), "Encrypted database at %1", databaseURL);
    discardTemporary();
    return {};
}

Expected<void, DatabaseError> exportToEncryptedDatabase(DatabaseConnection &plain,
                                                        const QString &encryptedPath, const QString &key)
{
    // The main file must hold the whole library before it is copied.
    if (auto done = plain.execute(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")); !done)
        return done;
    // Path and key are bound as parameters, so neither needs quoting. SQLite refuses ATTACH and
    // DETACH inside a transaction.
    if (auto done =
            plain.execute(QStringLiteral("ATTACH DATABASE ? AS encrypted KEY ?"), {encryptedPath, key});
        !done)
        return done;
    // sqlcipher_export copies from the main database into the attached one. If it fails the
    // attachment remains, and writeEncryptedCopy ends it by closing the connection.
    if (auto done = plain.execute(QStringLiteral("SELECT sqlcipher_export('encrypted')")); !done)
        return done;
    return plain.execute(QStringLiteral("DETACH DATABASE encrypted"));
}

// Setting a key does not show whether it is right; the first page read does. The schema table
// starts on that page, so counting it is enough for this test, and a count of zero passes as well.
// Other pages are not checked.
Expected<void, DatabaseError> verifyDatabaseReadable(DatabaseConnection &connection)
{
    auto count = connection.fetchInteger(QStringLiteral("SELECT COUNT(*) FROM sqlite_master"));
    if (!count)
        return unexpected(std::move(count.error()));
    return {};
}

// A failure partway leaves the earlier members deleted. A second call skips those and goes on with
// the rest.
Expected<void, FileError> removeDatabaseFiles(const QString &databaseURL, FileOperations &files)
{
    for (const QString &member : DatabaseFileFamily::memberPaths(databaseURL)) {
        if (!files.exists(member))
            continue;
        if (auto removed = files.remove(member); !removed)
            return removed;
    }
    return {};
}

Expected<void, FileError> moveDatabaseFiles(const QString &databaseURL, const QString &folder,
                                            FileOperations &files, QStringList *moved)
{
    const QDir destination(folder);
    for (const QString &suffix : DatabaseFileFamily::suffixes()) {
        const QString member = databaseURL + suffix;
        if (!files.exists(member))
            continue;
        // The file name is kept: library.sqlite-wal arrives as library.sqlite-wal in the folder,
        // the name restorePlaintextBackup puts together again.
        if (auto done = files.move(member, destination.filePath(QFileInfo(member).fileName())); !done)
            return done;
        if (moved)
            moved->append(suffix);
    }
    return {};
}

Expected<void, FileError> moveEncryptedFilesIntoPlace(const QString &temporaryURL, const QString &databaseURL,
                                                      FileOperations &files, QStringList *placed)
{
    for (const QString &suffix : DatabaseFileFamily::suffixes()) {
        const QString member = temporaryURL + suffix;
        if (!files.exists(member))
            continue;
        // The member takes the database's name but keeps its suffix, because SQLite finds the
        // write-ahead log by the name of the main file.
        if (auto done = files.move(member, databaseURL + suffix); !done)
            return done;
        if (placed)
            placed->append(suffix);
    }
    return {};
}

Expected<void, FileError> restorePlaintextBackup(const QString &backupFolder, const QString &databaseURL,
                                                 FileOperations &files, const QStringList &suffixes)
{
    const QDir folder(backupFolder);
    const QString name = QFileInfo(databaseURL).fileName();
    // The family order decides, not the order of `suffixes`; an entry there that is no family
    // suffix has no effect.
    for (const QString &suffix : DatabaseFileFamily::suffixes()) {
        if (!suffixes.contains(suffix))
            continue;
        const QString source = folder.filePath(name + suffix);
        // A listed member that is not in the folder is passed over and does not count as a
        // failure.
        if (!files.exists(source))
            continue;
        if (auto done = files.move(source, databaseURL + suffix); !done)
            return done;
    }
    // Only a folder that the restore has emptied goes: anything else in it is not ours to delete.
    if (folder.isEmpty())
        (void)files.removeFolder(backupFolder);
    return {};
}

} // namespace PlaintextDatabaseConversion
