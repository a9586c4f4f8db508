/*
 * Works out the per-user folders the application uses and creates those for data on demand.
 * subfolder and libraryLocation both start from location, so the data folder exists before either
 * returns a path. Failing to find or create a folder goes back to the caller as an error, while
 * failing to restrict one is only logged.
 */
#include "Utilities/DataFolder.h"

#include "Utilities/AppLog.h"
#include "Utilities/OwnerOnlyAccess.h"

#include <QDir>
#include <QStandardPaths>

namespace {

// Made under the umask, or by an earlier version: tightened each time. A folder that cannot be
// tightened (someone else's) is still used, as before.
void makePrivate(const QString &folder)
{
    if (auto restricted = OwnerOnlyAccess::restrict(folder); !restricted)
        AppLog::error(AppLog::storage(), "%1", restricted.error().description());
}

} // namespace

namespace DataFolder {

Expected<QString, FileError> location(FileOperations &files)
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        return unexpected(
            FileError{QStringLiteral("The folder for application data could not be found."), 0});
    const QString folder = QDir(base).filePath(QLatin1String(folderName));
    if (auto made = files.makeFolder(folder); !made)
        return unexpected(std::move(made.error()));
    // Has to follow makeFolder, since there may be no folder to restrict before it.
    makePrivate(folder);
    return folder;
}

Expected<QString, FileError> subfolder(const QString &name, FileOperations &files)
{
    auto base = location(files);
    if (!base)
        return base;
    // QDir::filePath returns an absolute name unchanged and keeps "..", so the result lies inside
    // the data folder only for a plain relative name.
    const QString folder = QDir(*base).filePath(name);
    if (auto made = files.makeFolder(folder); !made)
        return unexpected(std::move(made.error()));
    makePrivate(folder);
    return folder;
}

Expected<QString, FileError> libraryLocation(FileOperations &files)
{
    auto folder = location(files);
    if (!folder)
        return folder;
    // Only the path is built; the file itself may not exist yet.
    return QDir(*folder).filePath(QLatin1String(libraryFileName));
}

QString stateLocation()
{
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    // XDG says a relative XDG_STATE_HOME is invalid and is to be ignored.
    if (state.isEmpty() || QDir::isRelativePath(state))
        state = QDir::home().filePath(QStringLiteral(".local/state"));
    // XDG_STATE_HOME=/srv/state gives /srv/state/Vellumcraft; unset or "state" gives
    // ~/.local/state/Vellumcraft.
    return QDir(state).filePath(QLatin1String(folderName));
}

QStringList applicationFolders()
{
    QStringList folders{stateLocation()};
    // A location without a writable path is left out, so the list holds one to four entries, state
    // folder first. Duplicates stay when two locations share a base.
    for (const QStandardPaths::StandardLocation location :
         {QStandardPaths::GenericDataLocation, QStandardPaths::GenericConfigLocation,
          QStandardPaths::GenericCacheLocation}) {
        const QString base = QStandardPaths::writableLocation(location);
        if (!base.isEmpty())
            folders.append(QDir(base).filePath(QLatin1String(folderName)));
    }
    return folders;
}

} // namespace DataFolder
