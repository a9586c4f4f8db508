#include "Utilities/AttachmentsFolder.h"

#include <QDir>
#include <QStandardPaths>

namespace AttachmentsFolder {

namespace {

// The application's data folder: the generic data location + "Vellumcraft".
Expected<QString, QString> dataFolder()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        return unexpected(QStringLiteral("The folder for application data could not be found."));
    return QDir(base).filePath(QStringLiteral("Vellumcraft"));
}

} // namespace

Expected<QString, QString> location()
{
    auto base = dataFolder();
    if (!base)
        return base;
    const QString folder = QDir(*base).filePath(QLatin1String(folderName));
    if (!QDir().mkpath(folder))
        return unexpected(QStringLiteral("Could not create the folder %1.").arg(folder));
    return folder;
}

} // namespace AttachmentsFolder
