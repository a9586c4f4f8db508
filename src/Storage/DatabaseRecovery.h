#pragma once

#include "Storage/AppDatabaseError.h"
#include "Storage/SharedOpenIssue.h"
#include "Utilities/Expected.h"
#include "Utilities/FileError.h"
#include "Utilities/FileOperations.h"

#include <QString>

#include <functional>
#include <optional>

// What the shared opening does when the library cannot be opened normally, so that the application
// still gets a working library:
//   - only when the library file itself proved unreadable under its passphrase (not a database, or
//     corrupt), its files are moved to "Database Backup <stamp>" beside it and a fresh library is
//     opened in their place;
//   - for every other failure (keyring, missing key, busy, I/O, full disk, a failing migration or
//     conversion) every file stays where it is, and so does the keyring item;
//   - when no library can be opened at the location, a temporary one (TemporaryLibraries) is
//     opened for this process only.
namespace DatabaseRecovery {

inline constexpr const char *backupFolderPrefix = "Database Backup ";

// An opening attempt. The library it opens stays with the caller that hands it in.
using Attempt = std::function<Expected<void, AppDatabaseError>(const QString &databaseURL)>;

// What recovery works with. The opening hands it in, so that recovery never calls back into it.
struct Resources {
    // Works out (and creates) the folder of the normal location and returns the file's path.
    std::function<Expected<QString, FileError>()> databaseLocation;
    // The whole opening sequence at a path, with the keyring's passphrase: the fresh library made
    // once the unreadable one is set aside.
    Attempt openLibrary;
    // The opening sequence at a path under a new passphrase held in memory only.
    Attempt openTemporaryLibrary;
    FileOperations *files = nullptr;
    // Where temporary libraries are made.
    QString temporaryFolder;
};

// Recovers from the normal opening's `error` with the attempts above and returns the issue to show.
// Whether a library opened, and which, only the attempts' caller knows: when none of them opened
// one, the issue carries the last error.
SharedOpenIssue recoverDatabase(const AppDatabaseError &error, const Resources &resources);

// Moves the existing members of the file family into a new "Database Backup <stamp>" folder beside
// the file. Returns the folder, or nothing when a step failed (logged; members already moved stay
// in the folder). Moves nothing while a connection of this process has the library open.
std::optional<QString> backupDatabaseFiles(const QString &databaseURL,
                                           FileOperations &files = FileOperations::system());

// The issue's text when the library was left in place.
QString leftInPlaceDescription(const QString &databaseURL, const AppDatabaseError &error);

} // namespace DatabaseRecovery
