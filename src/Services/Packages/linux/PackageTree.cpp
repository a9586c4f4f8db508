#include "Services/Packages/PackageLayout.h"
#include "Services/Packages/ProjectPackageService.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <sys/stat.h>

namespace {

// Depth first, names in order, hidden items and dangling links included; links are checked and
// never entered.
Expected<void, PackageFailure> checkFolder(const QString &root, const QString &folder)
{
    using namespace PackageLayout;
    const QStringList names = QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &name : names) {
        const QString item = folder + u'/' + name;
        // A dangling link resolves to nothing, which is outside too.
        const QString resolved = QFileInfo(item).canonicalFilePath();
        if (resolved != root && !resolved.startsWith(root + u'/'))
            return unexpected(outsideImportFolder());
        QString relative = resolved.mid(root.size());
        while (relative.startsWith(u'/'))
            relative.remove(0, 1);
        while (relative.endsWith(u'/'))
            relative.chop(1);
        if (!isExpectedItem(relative))
            return unexpected(unexpectedFile(relative));
        if (auto safe = ProjectPackageService::validatePackagePath(relative, requiredRoot(relative)); !safe)
            return unexpected(safe.error());

        struct stat status;
        if (::lstat(QFile::encodeName(item).constData(), &status) != 0)
            return unexpected(FileError::fromErrno(QStringLiteral("Could not inspect %1").arg(item), errno));
        if (S_ISLNK(status.st_mode))
            return unexpected(symbolicLink());
        if (S_ISDIR(status.st_mode)) {
            if (auto inner = checkFolder(root, item); !inner)
                return inner;
        } else if (!S_ISREG(status.st_mode)) {
            return unexpected(unsupportedItem());
        }
    }
    return {};
}

} // namespace

Expected<void, PackageFailure> ProjectPackageService::validatePackageTree(const QString &importFolder)
{
    // The temporary folder may itself lie behind a link: compare resolved paths.
    const QString root = QFileInfo(importFolder).canonicalFilePath();
    if (root.isEmpty())
        return unexpected(
            FileError{QStringLiteral("Could not find the import folder %1").arg(importFolder), ENOENT});
    return checkFolder(root, root);
}
