#include "Services/Execution/FileWriting.h"

#include "Utilities/DescriptorWriting.h"
#include "Utilities/FolderCreation.h"
#include "Utilities/WholeFileReplacement.h"
#include "Utilities/WrittenFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>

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

// Writes the bytes into a new file with a random hidden name beside `path`, created with `mode`
// under the umask. Returns the temporary file's encoded path.
Expected<QByteArray, FileError> writeTemporary(const QString &path, const QByteArray &bytes, mode_t mode)
{
    const QFileInfo target(path);
    const QString folder = target.path();
    for (int attempt = 0; attempt < 16; ++attempt) {
        const QString name = QStringLiteral(".%1.%2.tmp")
                                 .arg(target.fileName().left(64))
                                 .arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
        const QByteArray temporary = QFile::encodeName(QDir(folder).filePath(name));
        const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return unexpected(failure(path, errno));
        }
        WrittenFiles::recordTemporary(QFile::decodeName(temporary));
        const bool written = DescriptorWriting::writeAll(fd, bytes);
        const int writeError = errno;
        // The move into place keeps the inode and modification time: this is the file's identity.
        if (written)
            WrittenFiles::recordDescriptor(fd);
        if (::close(fd) != 0 || !written) {
            const int code = written ? errno : writeError;
            ::unlink(temporary.constData());
            return unexpected(failure(path, code));
        }
        return temporary;
    }
    return unexpected(failure(path, EEXIST));
}

} // namespace

Expected<void, FileError> createNew(const QString &path, const QByteArray &bytes, unsigned mode)
{
    auto temporary = writeTemporary(path, bytes, mode_t(mode));
    if (!temporary)
        return unexpected(std::move(temporary.error()));
    const QByteArray from = *temporary;
    const QByteArray to = QFile::encodeName(path);
    int code = 0;
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return {};
    code = errno;
    if (code == EINVAL || code == ENOSYS || code == ENOTSUP) {
        // File systems without the flag: a hard link never replaces either.
        if (::link(from.constData(), to.constData()) == 0) {
            ::unlink(from.constData());
            return {};
        }
        code = errno;
    }
    ::unlink(from.constData());
    return unexpected(failure(path, code));
}

Expected<void, FileError> replace(const QString &path, const QByteArray &bytes)
{
    if (auto replaced = WholeFileReplacement::replace(path, bytes); !replaced)
        return unexpected(FileError{path + QStringLiteral(": ") + replaced.error(), 0});
    return {};
}

Expected<void, FileError> appendToExisting(const QString &path, const QByteArray &bytes)
{
    const QByteArray encoded = QFile::encodeName(path);
    const int fd = ::open(encoded.constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0)
        return unexpected(failure(path, errno));
    const bool written = DescriptorWriting::writeAll(fd, bytes);
    const int writeError = errno;
    if (written)
        WrittenFiles::recordDescriptor(fd);
    if (::close(fd) != 0 || !written)
        return unexpected(failure(path, written ? errno : writeError));
    return {};
}

Expected<void, FileError> makeFolders(const QString &path)
{
    return FolderCreation::makePath(path, 0777);
}

} // namespace FileWriting
