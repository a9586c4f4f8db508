#include "Utilities/OpenedFile.h"

#include "Utilities/linux/NoFollowWalk.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// As many links as the kernel follows in one path.
constexpr int maximumLinks = 40;

FileError failure(const QString &path, int code)
{
    return FileError::fromErrno(path, code);
}

// "<path>: [<link> ]is a symbolic link to <target>, outside <folder>", naming the link when it is a
// folder on the way.
FileError linkLeadsOut(const QString &path, const QString &link, const QString &target, const QString &folder)
{
    const QString what = QDir::cleanPath(path) == link ? QString() : link + u' ';
    const QString to = target.isEmpty() ? QString() : QStringLiteral(" to ") + target;
    return FileError{path + QStringLiteral(": ") + what + QStringLiteral("is a symbolic link") + to +
                         QStringLiteral(", outside ") + folder,
                     EXDEV};
}

// The descriptor, or why it is no file to read: a folder never is, and with `regularOnly` neither is
// a named pipe or a device.
Expected<UniqueFd, FileError> readable(UniqueFd fd, const QString &path, bool regularOnly)
{
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0)
        return unexpected(failure(path, errno));
    // As a file the user picks has always been refused.
    if (S_ISDIR(info.st_mode))
        return unexpected(FileError{path + QStringLiteral(": file to open is a directory"), EISDIR});
    if (regularOnly && !S_ISREG(info.st_mode))
        return unexpected(FileError{path + QStringLiteral(": is not a regular file"), EINVAL});
    return fd;
}

} // namespace

Expected<OpenedFile, FileError> OpenedFile::open(const QString &path)
{
    UniqueFd fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOCTTY | O_CLOEXEC));
    if (!fd.isValid())
        return unexpected(failure(path, errno));
    auto file = readable(std::move(fd), path, false);
    if (!file)
        return unexpected(std::move(file.error()));
    return OpenedFile(file->release(), path);
}

Expected<OpenedFile, FileError> OpenedFile::openBelow(const QString &path, const QString &folder)
{
    const QString anchor = QDir::cleanPath(folder);
    QString current = QDir::cleanPath(path);
    for (int links = 0; links <= maximumLinks; ++links) {
        const std::optional<QStringList> below = NoFollowWalk::componentsBelow(current, anchor);
        if (!below)
            return unexpected(FileError{path + QStringLiteral(": is outside ") + anchor, EXDEV});
        if (below->isEmpty())
            return unexpected(failure(path, EISDIR));
        NoFollowWalk::Folder at{NoFollowWalk::openAnchor(anchor), anchor};
        if (!at.fd.isValid())
            return unexpected(failure(path, errno));
        std::optional<QString> next;
        for (qsizetype i = 0; i < below->size() && !next; ++i) {
            const QString &component = below->at(i);
            const QByteArray name = QFile::encodeName(component);
            const bool last = i + 1 == below->size();
            // A named pipe opens without waiting for a writer, and is then refused as no file.
            const int fd = last ? ::openat(at.fd.get(), name.constData(),
                                           O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)
                                : NoFollowWalk::openFolderAt(at.fd.get(), name);
            const QString place = at.path.endsWith(u'/') ? at.path + component : at.path + u'/' + component;
            if (fd >= 0 && !last) {
                at.fd.reset(fd);
                at.path = place;
                continue;
            }
            if (fd >= 0) {
                auto file = readable(UniqueFd(fd), path, true);
                if (!file)
                    return unexpected(std::move(file.error()));
                return OpenedFile(file->release(), current);
            }
            const int code = errno;
            if (!NoFollowWalk::isLinkAt(at.fd.get(), name))
                return unexpected(failure(path, code));
            // The link is followed only to a place inside the folder, which is then walked from the
            // folder again: the target may hold links of its own.
            const QString target = NoFollowWalk::linkTarget(at.fd.get(), name);
            const QString resolved =
                QDir::cleanPath(target.startsWith(u'/') ? target : at.path + u'/' + target);
            if (target.isEmpty() || !NoFollowWalk::componentsBelow(resolved, anchor))
                return unexpected(linkLeadsOut(path, place, target, anchor));
            const QStringList rest = below->mid(i + 1);
            next = rest.isEmpty() ? resolved : resolved + u'/' + rest.join(u'/');
        }
        current = *next;
    }
    return unexpected(failure(path, ELOOP));
}

Expected<QByteArray, FileError> OpenedFile::readAll() const
{
    struct stat info {};
    QByteArray bytes;
    if (::fstat(m_fd, &info) == 0 && info.st_size > 0)
        bytes.reserve(qsizetype(info.st_size));
    char buffer[65536];
    off_t offset = 0;
    // From the start whoever read before; a pipe the user chose is read as it comes.
    bool seekable = true;
    for (;;) {
        const ssize_t got =
            seekable ? ::pread(m_fd, buffer, sizeof buffer, offset) : ::read(m_fd, buffer, sizeof buffer);
        if (got < 0 && errno == ESPIPE && seekable) {
            seekable = false;
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return unexpected(failure(m_path, errno));
        if (got == 0)
            return bytes;
        bytes.append(buffer, got);
        offset += got;
    }
}

OpenedFile::OpenedFile(OpenedFile &&other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_path(std::move(other.m_path))
{
}

OpenedFile &OpenedFile::operator=(OpenedFile &&other) noexcept
{
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
        m_path = std::move(other.m_path);
    }
    return *this;
}

OpenedFile::~OpenedFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}
