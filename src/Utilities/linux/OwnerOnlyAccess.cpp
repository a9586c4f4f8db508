/*
 * Narrows files and folders to owner-only access and creates new ones that way, reporting failures
 * as FileError values. restrict does the work for one path through an open descriptor, and
 * restrictWithContents applies it to a folder and then to its direct entries. createFile and
 * ensurePrivateFolder make what is missing, but neither changes the mode of something that was
 * already there; that takes a call to restrict.
 */
#include "Utilities/OwnerOnlyAccess.h"

#include "Utilities/FolderCreation.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace OwnerOnlyAccess {

// A missing path and a symbolic link both count as success with nothing changed, so callers can
// pass paths that may not exist.
Expected<void, FileError> restrict(const QString &path)
{
    const auto failure = [&](int code) {
        return unexpected(
            FileError::fromErrno(QStringLiteral("Could not make %1 private to the user").arg(path), code));
    };
    // O_NOFOLLOW: a link in the last place fails with ELOOP, and the mode change goes through the
    // descriptor, so nothing put there in the meantime is changed instead.
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT || errno == ELOOP)
            return {};
        return failure(errno);
    }
    struct stat info {};
    // close() can overwrite errno, so the error is kept here until the descriptor is closed.
    int code = 0;
    // Clears the group and other bits and keeps the owner's: 0755 & 077 is 055, so the mode
    // becomes 0700, while 0600 & 077 is 0 and fchmod is skipped. Other kinds, such as a named
    // pipe, are left alone without an error.
    if (::fstat(fd, &info) != 0)
        code = errno;
    else if ((S_ISDIR(info.st_mode) || S_ISREG(info.st_mode)) && (info.st_mode & 077) != 0 &&
             ::fchmod(fd, info.st_mode & 07700) != 0)
        code = errno;
    ::close(fd);
    if (code != 0)
        return failure(code);
    return {};
}

// Not recursive: a subfolder is restricted but its own entries are not visited. The first failure
// ends the run, and entries already done stay restricted.
Expected<void, FileError> restrictWithContents(const QString &folder)
{
    if (auto done = restrict(folder); !done)
        return done;
    const QStringList names =
        QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        if (auto done = restrict(QDir(folder).filePath(name)); !done)
            return done;
    }
    return {};
}

// O_EXCL makes an existing entry fail with EEXIST, which is reported as success with its contents
// and mode untouched.
Expected<void, FileError> createFile(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0) {
        if (errno == EEXIST)
            return {};
        return unexpected(FileError::fromErrno(QStringLiteral("Could not create %1").arg(path), errno));
    }
    ::close(fd);
    return {};
}

Expected<void, FileError> ensurePrivateFolder(const QString &path)
{
    const auto failure = [&](const QString &reason, int code) {
        return unexpected(
            FileError{QStringLiteral("Could not use %1 as a private folder: %2").arg(path, reason), code});
    };
    const auto systemFailure = [&](int code) {
        return unexpected(
            FileError::fromErrno(QStringLiteral("Could not use %1 as a private folder").arg(path), code));
    };
    if (!FolderCreation::makePath(QFileInfo(path).path(), 0777))
        return failure(QStringLiteral("its parent folder could not be created"), ENOENT);
    // Something other than a folder in the way is told below, as what it is.
    if (auto made = FolderCreation::makePath(path, S_IRWXU); !made && made.error().code != ENOTDIR)
        return systemFailure(made.error().code);
    const QByteArray encoded = QFile::encodeName(path);
    struct stat info {};
    // lstat describes the entry itself; stat would follow a link and describe its target, so the
    // link check below could not work.
    if (::lstat(encoded.constData(), &info) != 0)
        return systemFailure(errno);
    if (S_ISLNK(info.st_mode))
        return failure(QStringLiteral("it is a symbolic link"), ELOOP);
    if (!S_ISDIR(info.st_mode))
        return failure(QStringLiteral("it is not a folder"), ENOTDIR);
    if (info.st_uid != ::geteuid())
        return failure(QStringLiteral("it belongs to another user"), EPERM);
    return {};
}

} // namespace OwnerOnlyAccess
