/*
 * Turns one statx call into a FileStatus, for a path, a link itself or an open descriptor. The
 * three public lookups differ only in the arguments they give statusAt, which passes the kernel's
 * answer to statusOf. A failed call gives nullopt, whatever the reason.
 */
#include "Utilities/FileStatus.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

FileStatus statusOf(const struct statx &info)
{
    FileStatus status;
    // Sockets, pipes and devices match no branch and keep the type a new FileStatus starts with.
    if (S_ISREG(info.stx_mode))
        status.type = FileStatus::Type::regularFile;
    else if (S_ISDIR(info.stx_mode))
        status.type = FileStatus::Type::folder;
    else if (S_ISLNK(info.stx_mode))
        status.type = FileStatus::Type::symbolicLink;
    status.size = qint64(info.stx_size);
    status.device = quint64(makedev(info.stx_dev_major, info.stx_dev_minor));
    status.inode = quint64(info.stx_ino);
    status.modifiedSeconds = qint64(info.stx_mtime.tv_sec);
    status.modifiedNanoseconds = qint64(info.stx_mtime.tv_nsec);
    status.changedSeconds = qint64(info.stx_ctime.tv_sec);
    status.changedNanoseconds = qint64(info.stx_ctime.tv_nsec);
    // The kernel sets this bit only when it filled in stx_btime; some file systems keep no birth
    // time.
    if (info.stx_mask & STATX_BTIME) {
        status.hasBirthTime = true;
        status.bornSeconds = qint64(info.stx_btime.tv_sec);
        status.bornNanoseconds = qint64(info.stx_btime.tv_nsec);
    }
    status.ownedByThisUser = info.stx_uid == ::geteuid();
    return status;
}

std::optional<FileStatus> statusAt(int folder, const char *path, int flags)
{
    struct statx info {};
    if (::statx(folder, path, flags, STATX_BASIC_STATS | STATX_BTIME, &info) != 0)
        return std::nullopt;
    return statusOf(info);
}

} // namespace

std::optional<FileStatus> FileStatus::of(const QString &path)
{
    return statusAt(AT_FDCWD, QFile::encodeName(path).constData(), 0);
}

std::optional<FileStatus> FileStatus::ofLink(const QString &path)
{
    // Not following the link lets a dangling one still have a status, where of() gives nullopt.
    return statusAt(AT_FDCWD, QFile::encodeName(path).constData(), AT_SYMLINK_NOFOLLOW);
}

std::optional<FileStatus> FileStatus::ofDescriptor(int descriptor)
{
    // The flag makes statx describe the descriptor itself, so a file renamed or unlinked since
    // opening is still found.
    return statusAt(descriptor, "", AT_EMPTY_PATH);
}
