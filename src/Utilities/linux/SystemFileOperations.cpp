/*
 * Carries out file operations through Linux system calls, with Qt doing the recursive removal, and
 * returns failures as FileError values that pair a readable message with an error code. Direct
 * system calls get their paths through encoded(). The class keeps no state of its own, which lets
 * system() hand the same instance to every caller.
 */
#include "Utilities/linux/SystemFileOperations.h"

#include "Utilities/DescriptorWriting.h"
#include "Utilities/FolderCreation.h"
#include "Utilities/linux/UniqueFd.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

QByteArray encoded(const QString &path)
{
    return QFile::encodeName(path);
}

} // namespace

bool SystemFileOperations::exists(const QString &path)
{
    // lstat does not follow links, so a dangling link counts as existing; the fallback in move()
    // relies on this to avoid replacing one.
    struct stat info {};
    return ::lstat(encoded(path).constData(), &info) == 0;
}

Expected<void, FileError> SystemFileOperations::makeFolder(const QString &path)
{
    // The user's alone, as everything in the data folder is.
    return FolderCreation::makePath(path, 0700);
}

Expected<void, FileError> SystemFileOperations::move(const QString &source, const QString &destination)
{
    const QByteArray from = encoded(source);
    const QByteArray to = encoded(destination);
    const auto what = [&] { return QStringLiteral("Could not move %1 to %2").arg(source, destination); };
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return {};
    // Saved first, because building the message could change errno.
    const int code = errno;
    // EINVAL and ENOSYS can mean the flag or the call is not supported, so only they lead to the
    // fallback; EEXIST, for instance, is a final answer.
    if (code != EINVAL && code != ENOSYS)
        return unexpected(FileError::fromErrno(what(), code));
    // File systems without RENAME_NOREPLACE: test first, then rename.
    if (exists(destination))
        return unexpected(FileError::fromErrno(what(), EEXIST));
    if (std::rename(from.constData(), to.constData()) != 0)
        return unexpected(FileError::fromErrno(what(), errno));
    return {};
}

Expected<void, FileError> SystemFileOperations::copyFile(const QString &source, const QString &destination)
{
    const auto what = [&] { return QStringLiteral("Could not copy %1 to %2").arg(source, destination); };
    const UniqueFd input(::open(encoded(source).constData(), O_RDONLY | O_CLOEXEC));
    if (!input.isValid())
        return unexpected(FileError::fromErrno(what(), errno));
    if (auto copied = DescriptorWriting::copyToNewFile(input.get(), encoded(destination)); !copied)
        return unexpected(FileError::fromErrno(what(), copied.error().code));
    return {};
}

Expected<void, FileError> SystemFileOperations::remove(const QString &path)
{
    // Removes a link itself, not its target, and fails on a folder.
    if (::unlink(encoded(path).constData()) != 0)
        return unexpected(FileError::fromErrno(QStringLiteral("Could not remove %1").arg(path), errno));
    return {};
}

Expected<void, FileError> SystemFileOperations::removeFolder(const QString &path)
{
    // A link in the folder's place is not the folder: emptying it would delete what it leads to.
    struct stat there {};
    if (::lstat(encoded(path).constData(), &there) == 0 && S_ISLNK(there.st_mode))
        return unexpected(FileError{
            QStringLiteral("Could not remove the folder %1: it is a symbolic link").arg(path), ELOOP});
    // A folder that does not exist counts as removed. On failure Qt gives no errno, hence the code
    // 0 below.
    if (QDir(path).removeRecursively())
        return {};
    return unexpected(FileError{
        QStringLiteral("Could not remove the folder %1: some of its contents could not be removed").arg(path),
        0});
}

Expected<void, FileError> SystemFileOperations::setExcludedFromBackup(const QString &path)
{
    static constexpr char name[] = "user.xdg.robots.backup";
    static constexpr char value[] = "false";
    // The size leaves out the terminating null, so 5 bytes are stored; flags of 0 create the
    // attribute or replace an earlier value.
    if (::setxattr(encoded(path).constData(), name, value, sizeof value - 1, 0) != 0) {
        const int code = errno;
        return unexpected(FileError{qt_error_string(code), code});
    }
    return {};
}

FileOperations &FileOperations::system()
{
    // Built on the first call; the language makes that initialisation safe across threads.
    static SystemFileOperations operations;
    return operations;
}
