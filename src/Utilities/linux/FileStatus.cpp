#include "Utilities/FileStatus.h"

#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

namespace {

FileStatus statusOf(const struct stat &info)
{
    FileStatus status;
    if (S_ISREG(info.st_mode))
        status.type = FileStatus::Type::regularFile;
    else if (S_ISDIR(info.st_mode))
        status.type = FileStatus::Type::folder;
    else if (S_ISLNK(info.st_mode))
        status.type = FileStatus::Type::symbolicLink;
    status.size = qint64(info.st_size);
    status.device = quint64(info.st_dev);
    status.inode = quint64(info.st_ino);
    status.modifiedSeconds = qint64(info.st_mtim.tv_sec);
    status.modifiedNanoseconds = qint64(info.st_mtim.tv_nsec);
    status.ownedByThisUser = info.st_uid == ::geteuid();
    return status;
}

} // namespace

std::optional<FileStatus> FileStatus::of(const QString &path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return statusOf(info);
}

std::optional<FileStatus> FileStatus::ofLink(const QString &path)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return statusOf(info);
}

std::optional<FileStatus> FileStatus::ofDescriptor(int descriptor)
{
    struct stat info {};
    if (::fstat(descriptor, &info) != 0)
        return std::nullopt;
    return statusOf(info);
}
