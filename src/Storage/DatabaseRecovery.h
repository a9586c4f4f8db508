#pragma once

#include "Storage/AppDatabase.h"
#include "Storage/AppDatabaseError.h"
#include "Utilities/FileOperations.h"

#include <QString>

#include <optional>

// What the shared opening does when the library cannot be opened normally, so that the application
// still gets a working library:
//   - only when the library file itself proved unreadable under its passphrase (not a database, or
//     corrupt), its files are moved to "Database Backup <stamp>" beside it and a fresh library is
//     opened in their place;
//   - for every other failure (keyring, missing key, busy, I/O, full disk, a failing migration or
//     conversion) every file stays where it is, and so does the keyring item;
//   - when no library can be opened at the location, a temporary one is opened in a new folder of
//     the temporary folder, under a random passphrase held in memory only.
namespace DatabaseRecovery {

inline constexpr const char *backupFolderPrefix = "Database Backup ";
inline constexpr const char *temporaryFolderPrefix = "Vellumcraft-Recovered-";

AppDatabase::SharedOpening recoverDatabase(const AppDatabaseError &error,
                                           const AppDatabase::Environment &environment = {});

// Moves the existing members of the file family into a new "Database Backup <stamp>" folder beside
// the file. Returns the folder, or nothing when a step failed (logged; members already moved stay
// in the folder).
std::optional<QString> backupDatabaseFiles(const QString &databaseURL,
                                           FileOperations &files = FileOperations::system());

// The text when the library was left in place.
QString leftInPlaceDescription(const QString &databaseURL, const AppDatabaseError &error);

} // namespace DatabaseRecovery
