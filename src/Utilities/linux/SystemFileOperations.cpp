#include "Utilities/linux/SystemFileOperations.h"

#include "Utilities/WrittenFiles.h"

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

bool isFolder(const QByteArray &path)
{
    struct stat info {};
    return ::stat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

} // namespace

bool SystemFileOperations::exists(const QString &path)
{
    struct stat info {};
    return ::lstat(encoded(path).constData(), &info) == 0;
}

Expected<void, FileError> SystemFileOperations::makeFolder(const QString &path)
{
    const QString clean = QDir::cleanPath(QDir(path).absolutePath());
    const auto what = [&] { return QStringLiteral("Could not create the folder %1").arg(clean); };
    // Each component in turn, so that the failing one gives its own reason.
    qsizetype next = 1;
    while (next <= clean.size()) {
        qsizetype end = clean.indexOf(QLatin1Char('/'), next);
        if (end < 0)
            end = clean.size();
        const QByteArray prefix = encoded(clean.left(end));
        next = end + 1;
        if (isFolder(prefix))
            continue;
        if (::mkdir(prefix.constData(), 0777) == 0)
            continue;
        const int code = errno;
        if (code == EEXIST && isFolder(prefix))
            continue; // created by someone else in the meantime
        return unexpected(FileError::fromErrno(what(), code == EEXIST ? ENOTDIR : code));
    }
    return {};
}

Expected<void, FileError> SystemFileOperations::move(const QString &source, const QString &destination)
{
    const QByteArray from = encoded(source);
    const QByteArray to = encoded(destination);
    const auto what = [&] { return QStringLiteral("Could not move %1 to %2").arg(source, destination); };
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return {};
    const int code = errno;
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
    const int input = ::open(encoded(source).constData(), O_RDONLY | O_CLOEXEC);
    if (input < 0)
        return unexpected(FileError::fromErrno(what(), errno));
    // O_EXCL: the copy never replaces what is there.
    const QByteArray target = encoded(destination);
    const int output = ::open(target.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (output < 0) {
        const int code = errno;
        ::close(input);
        return unexpected(FileError::fromErrno(what(), code));
    }
    int failure = 0;
    char buffer[1 << 16];
    for (;;) {
        const ssize_t count = ::read(input, buffer, sizeof buffer);
        if (count == 0)
            break;
        if (count < 0) {
            if (errno == EINTR)
                continue;
            failure = errno;
            break;
        }
        for (ssize_t written = 0; written < count;) {
            const ssize_t step = ::write(output, buffer + written, size_t(count - written));
            if (step < 0 && errno == EINTR)
                continue;
            if (step < 0) {
                failure = errno;
                break;
            }
            written += step;
        }
        if (failure != 0)
            break;
    }
    // Copies are the application's own writes (attachments, dropped and pasted files).
    if (failure == 0)
        WrittenFiles::recordDescriptor(output);
    if (::close(output) != 0 && failure == 0)
        failure = errno;
    ::close(input);
    if (failure != 0) {
        ::unlink(target.constData());
        return unexpected(FileError::fromErrno(what(), failure));
    }
    return {};
}

Expected<void, FileError> SystemFileOperations::remove(const QString &path)
{
    if (::unlink(encoded(path).constData()) != 0)
        return unexpected(FileError::fromErrno(QStringLiteral("Could not remove %1").arg(path), errno));
    return {};
}

Expected<void, FileError> SystemFileOperations::removeFolder(const QString &path)
{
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
    if (::setxattr(encoded(path).constData(), name, value, sizeof value - 1, 0) != 0) {
        const int code = errno;
        return unexpected(FileError{qt_error_string(code), code});
    }
    return {};
}

FileOperations &FileOperations::system()
{
    static SystemFileOperations operations;
    return operations;
}
