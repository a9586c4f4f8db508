/*
 * Compares paths as text to get the folder names below an anchor, then works on one name at a time
 * relative to an open folder descriptor, so no step looks the whole path up again.
 */
#include "Utilities/linux/NoFollowWalk.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace NoFollowWalk {

std::optional<QStringList> componentsBelow(const QString &path, const QString &anchor)
{
    const QString cleanPath = QDir::cleanPath(path);
    const QString cleanAnchor = QDir::cleanPath(anchor);
    if (cleanPath == cleanAnchor)
        return QStringList();
    // The closing slash keeps siblings out: below /a/b, /a/b/c/d gives c and d, but /a/bc is
    // refused.
    const QString prefix = cleanAnchor.endsWith(u'/') ? cleanAnchor : cleanAnchor + u'/';
    if (!cleanPath.startsWith(prefix) || cleanPath.size() == prefix.size())
        return std::nullopt;
    return cleanPath.mid(prefix.size()).split(u'/');
}

UniqueFd openAnchor(const QString &path)
{
    return UniqueFd(::open(QFile::encodeName(path).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
}

int openFolderAt(int folder, const QByteArray &name)
{
    // With O_PATH, O_NOFOLLOW alone would open the link itself; O_DIRECTORY makes that fail.
    return ::openat(folder, name.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

bool isLinkAt(int folder, const QByteArray &name)
{
    struct stat info {};
    // A failed lookup also gives false.
    return ::fstatat(folder, name.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode);
}

QString linkTarget(int folder, const QByteArray &name)
{
    QByteArray target(4096, Qt::Uninitialized);
    const ssize_t length = ::readlinkat(folder, name.constData(), target.data(), size_t(target.size()));
    // readlinkat adds no terminating null, so its count sets the length.
    target.truncate(length < 0 ? 0 : length);
    return QFile::decodeName(target);
}

} // namespace NoFollowWalk
