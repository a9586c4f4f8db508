#include "Utilities/DataFolder.h"

#include <QDir>
#include <QStandardPaths>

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
    return folder;
}

Expected<QString, FileError> subfolder(const QString &name, FileOperations &files)
{
    auto base = location(files);
    if (!base)
        return base;
    const QString folder = QDir(*base).filePath(name);
    if (auto made = files.makeFolder(folder); !made)
        return unexpected(std::move(made.error()));
    return folder;
}

} // namespace DataFolder
