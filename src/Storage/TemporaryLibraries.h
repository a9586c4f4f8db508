#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// Libraries for one process only, which recovery opens when no library can be opened at the normal
// location: each lives in a new folder "Vellumcraft-Recovered-<UUID>" of the temporary folder, which
// goes when its library closes, or at a later start when the process that used it died.
namespace TemporaryLibraries {

inline constexpr const char *folderPrefix = "Vellumcraft-Recovered-";

// A new folder's path inside `temporaryFolder` (not created).
QString newFolder(const QString &temporaryFolder);

// Removes temporary libraries from `temporaryFolder`: real folders (not links) named
// "Vellumcraft-Recovered-<UUID>" that belong to this user and that `isHeldByRunningCopy`, given a
// folder's path, does not claim. Returns the paths of the folders removed.
QStringList remove(const QString &temporaryFolder,
                   const std::function<bool(const QString &folder)> &isHeldByRunningCopy);

} // namespace TemporaryLibraries
