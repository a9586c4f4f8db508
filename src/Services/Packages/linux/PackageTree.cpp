#include "Services/Packages/PackageLayout.h"
#include "Services/Packages/ProjectPackageService.h"
#include "Utilities/linux/UniqueFd.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

constexpr int folderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// The names in the folder, in byte order, hidden ones included.
Expected<QList<QByteArray>, int> namesIn(int folder)
{
    // A description of its own: the caller's descriptor keeps its place.
    UniqueFd reading(::openat(folder, ".", folderFlags));
    if (!reading.isValid())
        return unexpected(errno);
    DIR *directory = ::fdopendir(reading.get());
    if (!directory)
        return unexpected(errno);
    (void)reading.release();
    QList<QByteArray> names;
    errno = 0;
    while (const dirent *entry = ::readdir(directory)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names.append(name);
        errno = 0;
    }
    const int error = errno;
    ::closedir(directory);
    if (error != 0)
        return unexpected(error);
    std::sort(names.begin(), names.end());
    return names;
}

class TreeCheck {
public:
    TreeCheck(QString root, const PackageLimits &limits, const CancellationToken &cancellation)
        : m_root(std::move(root)), m_limits(limits), m_cancellation(cancellation)
    {
    }

    // Depth first, names in order. Each item is looked at through its folder's descriptor, so the
    // cost of an item does not grow with its depth; links are checked and never entered.
    Expected<void, PackageFailure> checkFolder(int folder, const QString &relativeFolder, qint64 depth)
    {
        using namespace PackageLayout;
        auto names = namesIn(folder);
        if (!names)
            return unexpected(FileError::fromErrno(
                QStringLiteral("Could not list %1").arg(shown(relativeFolder)), names.error()));
        for (const QByteArray &name : *names) {
            if (m_cancellation.isCancelled())
                return unexpected(CancellationError());
            const QString item = QFile::decodeName(name);
            const QString relative = relativeFolder.isEmpty() ? item : QString(relativeFolder + u'/' + item);
            struct stat status;
            if (::fstatat(folder, name.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0)
                return unexpected(
                    FileError::fromErrno(QStringLiteral("Could not inspect %1").arg(shown(relative)), errno));
            // A path deeper than any entry may name is not one the extraction made.
            if (depth + 1 > m_limits.maximumNameDepth)
                return unexpected(nameTooDeep(m_limits.maximumNameDepth));
            if (S_ISLNK(status.st_mode))
                return unexpected(pointsInside(relative) ? symbolicLink() : outsideImportFolder());
            if (!isExpectedItem(relative))
                return unexpected(unexpectedFile(relative));
            if (auto safe = ProjectPackageService::validatePackagePath(relative, requiredRoot(relative));
                !safe)
                return unexpected(safe.error());
            if (S_ISDIR(status.st_mode)) {
                // A document is read as a file.
                if (isDocument(relative))
                    return unexpected(unexpectedFile(relative));
                const UniqueFd inner(::openat(folder, name.constData(), folderFlags));
                if (!inner.isValid())
                    return unexpected(FileError::fromErrno(
                        QStringLiteral("Could not open %1").arg(shown(relative)), errno));
                if (auto checked = checkFolder(inner.get(), relative, depth + 1); !checked)
                    return checked;
            } else if (!S_ISREG(status.st_mode)) {
                return unexpected(unsupportedItem());
            }
        }
        return {};
    }

private:
    static QString shown(const QString &relative)
    {
        return relative.isEmpty() ? QStringLiteral("the import folder") : PackageLayout::shownName(relative);
    }

    // Only a link is resolved, by its full path: whatever it points at, a dangling link included,
    // it is refused; the message says whether it leads out of the folder.
    bool pointsInside(const QString &relative) const
    {
        const QString resolved = QFileInfo(m_root + u'/' + relative).canonicalFilePath();
        return !resolved.isEmpty() && (resolved == m_root || resolved.startsWith(m_root + u'/'));
    }

    QString m_root;
    const PackageLimits &m_limits;
    const CancellationToken &m_cancellation;
};

} // namespace

Expected<void, PackageFailure>
ProjectPackageService::validatePackageTree(const QString &importFolder, const PackageLimits &limits,
                                           const CancellationToken &cancellation)
{
    // The temporary folder may itself lie behind a link: links inside are compared with its
    // resolved path.
    const QString root = QFileInfo(importFolder).canonicalFilePath();
    const UniqueFd folder(
        ::open(QFile::encodeName(importFolder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (root.isEmpty() || !folder.isValid())
        return unexpected(FileError::fromErrno(QStringLiteral("Could not open the import folder"),
                                               root.isEmpty() ? ENOENT : errno));
    return TreeCheck(root, limits, cancellation).checkFolder(folder.get(), QString(), 0);
}
