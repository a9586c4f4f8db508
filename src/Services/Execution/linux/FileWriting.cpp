#include "Services/Execution/FileWriting.h"

#include "Services/Execution/FileNames.h"
#include "Utilities/DescriptorWriting.h"
#include "Utilities/FolderCreation.h"
#include "Utilities/WrittenFiles.h"
#include "Utilities/linux/NoFollowWalk.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QStringList>

#include <cerrno>
#include <optional>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace FileWriting {

namespace {

FileError failure(const QString &path, int code)
{
    return FileError::fromErrno(path, code);
}

// "<path>: [<link> ]is a symbolic link to <target>; …", naming the link when it is a folder on the way.
FileError linkRefused(int folder, const QByteArray &name, const QString &link, const QString &path)
{
    const QString target = NoFollowWalk::linkTarget(folder, name);
    const QString to = target.isEmpty() ? QString() : QStringLiteral(" to ") + target;
    const QString what = link == path ? QString() : link + u' ';
    return FileError{path + QStringLiteral(": ") + what + QStringLiteral("is a symbolic link") + to +
                         QStringLiteral("; files are not written through a link"),
                     ELOOP};
}

using Folder = NoFollowWalk::Folder;

// Opens `folder`: the anchor as the system finds it, then each folder below it without following a
// link, made with `mode` when missing if `make`. A folder outside the anchor (a way out the user
// wrote) is its own anchor. A failure names `path`, the file the folder is opened for.
Expected<Folder, FileError> openFolder(const QString &folder, const QString &anchor, bool make,
                                       const QString &path, mode_t mode = 0777)
{
    const QString cleanFolder = QDir::cleanPath(folder);
    QString start = anchor.isEmpty() ? cleanFolder : QDir::cleanPath(anchor);
    QStringList below = NoFollowWalk::componentsBelow(cleanFolder, start).value_or(QStringList());
    if (below.isEmpty())
        start = cleanFolder;

    if (make) {
        if (auto made = FolderCreation::makePath(start, mode); !made)
            return unexpected(std::move(made.error()));
    }
    Folder current{NoFollowWalk::openAnchor(start), start};
    if (!current.fd.isValid())
        return unexpected(failure(path, errno));
    for (const QString &component : std::as_const(below)) {
        const QByteArray name = QFile::encodeName(component);
        const QString next = FileNames::join(current.path, component);
        int fd = NoFollowWalk::openFolderAt(current.fd.get(), name);
        if (fd < 0 && errno == ENOENT && make) {
            if (::mkdirat(current.fd.get(), name.constData(), mode) == 0) {
                WrittenFiles::recordFolder(next);
            } else if (errno != EEXIST) {
                return unexpected(failure(path, errno));
            }
            fd = NoFollowWalk::openFolderAt(current.fd.get(), name);
        }
        if (fd < 0) {
            const int code = errno;
            if (NoFollowWalk::isLinkAt(current.fd.get(), name))
                return unexpected(linkRefused(current.fd.get(), name, next, path));
            return unexpected(failure(path, code));
        }
        current.fd.reset(fd);
        current.path = next;
    }
    return current;
}

// The folder that holds `path`, opened below the anchor, and the file's name in it.
struct Place {
    Folder folder;
    QByteArray name;
};

Expected<Place, FileError> placeOf(const QString &path, const QString &anchor)
{
    const QString clean = QDir::cleanPath(path);
    const qsizetype slash = clean.lastIndexOf(QLatin1Char('/'));
    const QString name = clean.mid(slash + 1);
    if (name.isEmpty() || name == u"." || name == u"..")
        return unexpected(failure(path, EISDIR));
    auto folder = openFolder(FileNames::containingFolder(clean), anchor, false, path);
    if (!folder)
        return unexpected(std::move(folder.error()));
    return Place{std::move(*folder), QFile::encodeName(name)};
}

// Writes the bytes into a new file with a random hidden name in the place's folder, created with
// `mode` under the umask, or given exactly `kept` (a replaced file's permissions) through its own
// descriptor. Returns the temporary file's name in that folder.
Expected<QByteArray, FileError> writeTemporary(const Place &place, const QString &path,
                                               const QByteArray &bytes, mode_t mode, bool synced,
                                               std::optional<mode_t> kept = std::nullopt)
{
    const QString fileName = QFile::decodeName(place.name);
    for (int attempt = 0; attempt < 16; ++attempt) {
        const QString name = QStringLiteral(".%1.%2.tmp")
                                 .arg(fileName.left(64))
                                 .arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
        const QByteArray temporary = QFile::encodeName(name);
        const int fd = ::openat(place.folder.fd.get(), temporary.constData(),
                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return unexpected(failure(path, errno));
        }
        WrittenFiles::recordTemporary(FileNames::join(place.folder.path, name));
        bool written = !kept || ::fchmod(fd, *kept) == 0;
        written = written && DescriptorWriting::writeAll(fd, bytes);
        if (written && synced)
            written = ::fdatasync(fd) == 0;
        const int writeError = errno;
        // The move into place keeps the inode and modification time: this is the file's identity.
        if (written)
            WrittenFiles::recordDescriptor(fd);
        if (::close(fd) != 0 || !written) {
            const int code = written ? errno : writeError;
            ::unlinkat(place.folder.fd.get(), temporary.constData(), 0);
            return unexpected(failure(path, code));
        }
        return temporary;
    }
    return unexpected(failure(path, EEXIST));
}

} // namespace

Expected<void, FileError> createNew(const QString &path, const QByteArray &bytes, unsigned mode,
                                    const QString &anchor)
{
    auto place = placeOf(path, anchor);
    if (!place)
        return unexpected(std::move(place.error()));
    auto temporary = writeTemporary(*place, path, bytes, mode_t(mode), false);
    if (!temporary)
        return unexpected(std::move(temporary.error()));
    const int folder = place->folder.fd.get();
    const QByteArray &from = *temporary;
    const QByteArray &to = place->name;
    // Neither way of moving into place follows a link that is there: the path is taken.
    int code = 0;
    if (::renameat2(folder, from.constData(), folder, to.constData(), RENAME_NOREPLACE) == 0) {
        WrittenFiles::recordChangeIn(place->folder.path);
        return {};
    }
    code = errno;
    if (code == EINVAL || code == ENOSYS || code == ENOTSUP) {
        // File systems without the flag: a hard link never replaces either.
        if (::linkat(folder, from.constData(), folder, to.constData(), 0) == 0) {
            ::unlinkat(folder, from.constData(), 0);
            WrittenFiles::recordChangeIn(place->folder.path);
            return {};
        }
        code = errno;
    }
    ::unlinkat(folder, from.constData(), 0);
    WrittenFiles::recordChangeIn(place->folder.path);
    return unexpected(failure(path, code));
}

Expected<void, FileError> replace(const QString &path, const QByteArray &bytes, const QString &anchor)
{
    auto place = placeOf(path, anchor);
    if (!place)
        return unexpected(std::move(place.error()));
    const int folder = place->folder.fd.get();
    struct stat there {};
    std::optional<mode_t> kept;
    if (::fstatat(folder, place->name.constData(), &there, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISLNK(there.st_mode))
            return unexpected(linkRefused(folder, place->name, path, path));
        if (S_ISREG(there.st_mode))
            kept = there.st_mode & 07777;
    } else if (errno != ENOENT) {
        return unexpected(failure(path, errno));
    }
    // Private until it has the replaced file's permissions.
    auto temporary = writeTemporary(*place, path, bytes, kept ? 0600 : 0666, true, kept);
    if (!temporary)
        return unexpected(std::move(temporary.error()));
    const QByteArray &from = *temporary;
    // A link put in the place meanwhile is replaced, never followed.
    if (::renameat(folder, from.constData(), folder, place->name.constData()) == 0) {
        WrittenFiles::recordChangeIn(place->folder.path);
        return {};
    }
    const int code = errno;
    ::unlinkat(folder, from.constData(), 0);
    WrittenFiles::recordChangeIn(place->folder.path);
    return unexpected(failure(path, code));
}

Expected<void, FileError> appendToExisting(const QString &path, const QByteArray &bytes,
                                           const QString &anchor)
{
    auto place = placeOf(path, anchor);
    if (!place)
        return unexpected(std::move(place.error()));
    const int folder = place->folder.fd.get();
    const auto notAFile = [&] { return FileError{path + QStringLiteral(": is not a regular file"), EINVAL}; };
    struct stat info {};
    if (::fstatat(folder, place->name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return unexpected(failure(path, errno));
    if (S_ISLNK(info.st_mode))
        return unexpected(linkRefused(folder, place->name, path, path));
    if (!S_ISREG(info.st_mode))
        return unexpected(notAFile());
    // Whatever takes the place meanwhile: a link fails to open, and a named pipe does not hold the
    // run (a regular file ignores O_NONBLOCK).
    UniqueFd fd(
        ::openat(folder, place->name.constData(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd.isValid())
        return unexpected(failure(path, errno));
    if (::fstat(fd.get(), &info) != 0)
        return unexpected(failure(path, errno));
    if (!S_ISREG(info.st_mode))
        return unexpected(notAFile());
    const off_t before = info.st_size;
    const bool written = DescriptorWriting::writeAll(fd.get(), bytes);
    const int writeError = errno;
    // Half an answer must not stay at the end of the user's file: cut back to where it ended.
    if (!written)
        (void)::ftruncate(fd.get(), before);
    WrittenFiles::recordDescriptor(fd.get());
    if (::close(fd.release()) != 0 || !written)
        return unexpected(failure(path, written ? errno : writeError));
    return {};
}

Expected<void, FileError> makeFolders(const QString &path, const QString &anchor, unsigned mode)
{
    if (anchor.isEmpty())
        return FolderCreation::makePath(path, mode_t(mode));
    auto folder = openFolder(path, anchor, true, path, mode_t(mode));
    if (!folder)
        return unexpected(std::move(folder.error()));
    return {};
}

} // namespace FileWriting
