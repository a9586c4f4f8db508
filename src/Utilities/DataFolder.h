#pragma once

#include "Utilities/Expected.h"
#include "Utilities/FileError.h"
#include "Utilities/FileOperations.h"

#include <QString>
#include <QStringList>

// The application's folder for the user's data: the generic data location
// ($XDG_DATA_HOME, usually ~/.local/share) followed by "Vellumcraft". It holds the library file,
// its backups, the lock file and the attachment and artifact folders.
namespace DataFolder {

inline constexpr const char *folderName = "Vellumcraft";
// The library's file inside it.
inline constexpr const char *libraryFileName = "qjw.sqlite";

// The folder, created with any missing intermediate folders when it does not exist yet, and
// private to the user (0700), also when an earlier version made it wider.
Expected<QString, FileError> location(FileOperations &files = FileOperations::system());
// A folder inside it (for example "Attachments"), created and made private likewise.
Expected<QString, FileError> subfolder(const QString &name, FileOperations &files = FileOperations::system());
// Where the library lives: the folder (created as by location()) followed by "qjw.sqlite".
Expected<QString, FileError> libraryLocation(FileOperations &files = FileOperations::system());

// The application's folder for state kept between launches that is not the user's data (the
// fallback log, work left over at a quit): $XDG_STATE_HOME (~/.local/state when it is unset or not
// absolute) followed by "Vellumcraft". Not created here.
QString stateLocation();

// Every folder the application keeps its own files in, none created: the data and state folders,
// and "Vellumcraft" in the user's configuration folder (the settings) and in the cache folder.
QStringList applicationFolders();

} // namespace DataFolder
