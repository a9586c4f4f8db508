#include "Storage/TemporaryLibraries.h"

#include "Utilities/FileStatus.h"
#include "Utilities/UuidText.h"

#include <QDir>
#include <QFile>

namespace TemporaryLibraries {

QString newFolder(const QString &temporaryFolder)
{
    return QDir(temporaryFolder)
        .filePath(QLatin1String(folderPrefix) + UuidText::format(UuidText::generate()));
}

QStringList remove(const QString &temporaryFolder,
                   const std::function<bool(const QString &folder)> &isHeldByRunningCopy)
{
    QStringList removed;
    const QDir parent(temporaryFolder);
    const QString prefix = QLatin1String(folderPrefix);
    const QStringList names = parent.entryList(
        {prefix + QLatin1Char('*')}, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QString &name : names) {
        // Exactly the form made above, so nothing else that happens to share the prefix is touched.
        const QStringView id = QStringView(name).mid(prefix.size());
        const std::optional<QUuid> parsed = UuidText::parse(id);
        if (!parsed || UuidText::format(*parsed) != id)
            continue;
        const QString folder = parent.filePath(name);
        // A link could lead anywhere (the temporary folder is shared by every user): only a real
        // folder of our own, and only when no running copy claims it.
        const std::optional<FileStatus> status = FileStatus::ofLink(folder);
        if (!status || status->type != FileStatus::Type::folder || !status->ownedByThisUser)
            continue;
        if (isHeldByRunningCopy(folder))
            continue;
        if (QDir(folder).removeRecursively())
            removed.append(folder);
    }
    return removed;
}

} // namespace TemporaryLibraries
