#include "Storage/DatabaseRecovery.h"

#include "Storage/PlaintextDatabaseConversion.h"
#include "Utilities/AppLog.h"
#include "Utilities/UuidText.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

namespace DatabaseRecovery {

namespace {

// A library for this process only, in a new folder of the temporary folder. Its passphrase is
// random and never leaves memory: the keyring item belongs to the real library.
AppDatabase::SharedOpening openTemporaryDatabase(AppDatabase::SharedOpenIssue issue,
                                                 const AppDatabase::Environment &environment)
{
    const QString folder =
        QDir(environment.temporaryLocation())
            .filePath(QLatin1String(temporaryFolderPrefix) + UuidText::format(UuidText::generate()));
    const QString path = QDir(folder).filePath(QLatin1String(AppDatabase::databaseFileName));

    QString failure;
    if (auto passphrase = AppDatabase::newPassphrase(); !passphrase) {
        failure = passphrase.error().description();
    } else if (auto database = AppDatabase::openWithPassphrase(path, *passphrase, environment); !database) {
        failure = database.error().description();
    } else {
        AppLog::info(AppLog::storage(), "Recovered by opening a temporary database at %1", path);
        return {std::move(*database), std::move(issue)};
    }
    AppLog::fault(AppLog::storage(), "Failed to open temporary recovery database: %1", failure);
    // Nothing to run on: the issue carries the last error for the shell's message.
    issue.errorDescription = failure;
    return {nullptr, std::move(issue)};
}

} // namespace

QString leftInPlaceDescription(const QString &databaseURL, const AppDatabaseError &error)
{
    QString reason =
        error.isMissingKey() ? QStringLiteral("its key is missing from the keyring") : error.description();
    // The reason sits inside a sentence: no full stop of its own.
    while (reason.endsWith(QLatin1Char('.')))
        reason.chop(1);
    return QStringLiteral("The library at %1 could not be unlocked and was left in place: %2. "
                          "Until the next start, a temporary library is used.")
        .arg(databaseURL, reason);
}

AppDatabase::SharedOpening recoverDatabase(const AppDatabaseError &error,
                                           const AppDatabase::Environment &environment)
{
    auto location = environment.databaseLocation();
    if (!location) {
        // The error of working out the location is dropped; the issue describes the first one.
        return openTemporaryDatabase({std::nullopt, std::nullopt, error.description()}, environment);
    }

    if (!error.showsUnreadableLibrary()) {
        return openTemporaryDatabase({*location, std::nullopt, leftInPlaceDescription(*location, error)},
                                     environment);
    }

    const std::optional<QString> backup = backupDatabaseFiles(*location, environment.fileOperations());
    AppDatabase::SharedOpenIssue issue{*location, backup, error.description()};
    auto fresh = AppDatabase::open(*location, environment);
    if (fresh) {
        AppLog::info(AppLog::storage(), "Recovered by opening a fresh database at %1", *location);
        return {std::move(*fresh), std::move(issue)};
    }
    AppLog::fault(AppLog::storage(), "Failed to open fresh database at %1: %2", *location,
                  fresh.error().description());
    return openTemporaryDatabase(std::move(issue), environment);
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
    if (auto made = files.makeFolder(folder); !made)
        return failed(made.error());
    if (auto moved = PlaintextDatabaseConversion::moveDatabaseFiles(databaseURL, folder, files); !moved)
        return failed(moved.error());
    return folder;
}

} // namespace DatabaseRecovery
