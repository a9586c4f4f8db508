#include "Storage/DatabaseRecovery.h"

#include "Storage/PlaintextDatabaseConversion.h"
#include "Storage/Sql/DatabaseConnection.h"
#include "Storage/TemporaryLibraries.h"
#include "Utilities/AppLog.h"
#include "Utilities/DataFolder.h"
#include "Utilities/OwnerOnlyAccess.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <cerrno>

namespace DatabaseRecovery {

namespace {

// A library for this process only, in a new folder of the temporary folder.
SharedOpenIssue openTemporaryDatabase(SharedOpenIssue issue, const Resources &resources)
{
    const QString folder = TemporaryLibraries::newFolder(resources.temporaryFolder);
    const QString path = QDir(folder).filePath(QLatin1String(DataFolder::libraryFileName));

    auto database = resources.openTemporaryLibrary(path);
    if (database) {
        AppLog::info(AppLog::storage(), "Recovered by opening a temporary database at %1", path);
        return issue;
    }
    const QString failure = database.error().description();
    AppLog::fault(AppLog::storage(), "Failed to open temporary recovery database: %1", failure);
    // Nothing to run on: the issue carries the last error for the shell's message.
    issue.errorDescription = failure;
    return issue;
}

bool showsLockedKeyring(const AppDatabaseError &error)
{
    const KeychainStoreError *keychain = error.keychainError();
    return keychain && keychain->kind == KeychainStoreError::Kind::unexpectedStatus &&
           keychain->status == KeychainStatus::keyringLocked;
}

} // namespace

QString leftInPlaceDescription(const QString &databaseURL, const AppDatabaseError &error)
{
    QString reason = error.isMissingKey()        ? QStringLiteral("its key is missing from the keyring")
                     : showsLockedKeyring(error) ? QStringLiteral("the keyring is locked")
                                                 : error.description();
    // The reason sits inside a sentence: no full stop of its own.
    while (reason.endsWith(QLatin1Char('.')))
        reason.chop(1);
    return QStringLiteral("The library at %1 could not be unlocked and was left in place: %2. "
                          "Until the next start, a temporary library is used.")
        .arg(databaseURL, reason);
}

SharedOpenIssue recoverDatabase(const AppDatabaseError &error, const Resources &resources)
{
    auto location = resources.databaseLocation();
    if (!location) {
        // The error of working out the location is dropped; the issue describes the first one.
        return openTemporaryDatabase({std::nullopt, std::nullopt, error.description()}, resources);
    }

    if (!error.showsUnreadableLibrary()) {
        return openTemporaryDatabase({*location, std::nullopt, leftInPlaceDescription(*location, error)},
                                     resources);
    }

    const std::optional<QString> backup = backupDatabaseFiles(*location, *resources.files);
    SharedOpenIssue issue{*location, backup, error.description()};
    auto fresh = resources.openLibrary(*location);
    if (fresh) {
        AppLog::info(AppLog::storage(), "Recovered by opening a fresh database at %1", *location);
        return issue;
    }
    AppLog::fault(AppLog::storage(), "Failed to open fresh database at %1: %2", *location,
                  fresh.error().description());
    return openTemporaryDatabase(std::move(issue), resources);
}

std::optional<QString> backupDatabaseFiles(const QString &databaseURL, FileOperations &files)
{
    const QString folder =
        QFileInfo(databaseURL)
            .absoluteDir()
            .filePath(QLatin1String(backupFolderPrefix) +
                      QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")));
    const auto failed = [&](const FileError &error) {
        AppLog::error(AppLog::storage(), "Failed to back up database files at %1: %2", databaseURL,
                      error.description());
        return std::nullopt;
    };
    // Moved from under a connection of this process, the files would go on being written where
    // nobody looks for them, and the move would take SQLite's files from it.
    if (DatabaseConnection::isFileOpenInProcess(databaseURL))
        return failed(FileError{QStringLiteral("this program still has the library open; quit and start it "
                                               "again to set the library aside"),
                                EBUSY});
    if (auto made = files.makeFolder(folder); !made)
        return failed(made.error());
    if (auto moved = PlaintextDatabaseConversion::moveDatabaseFiles(databaseURL, folder, files); !moved)
        return failed(moved.error());
    // Files of an earlier version may have been readable by others.
    if (auto restricted = OwnerOnlyAccess::restrictWithContents(folder); !restricted)
        AppLog::error(AppLog::storage(), "%1", restricted.error().description());
    return folder;
}

} // namespace DatabaseRecovery
