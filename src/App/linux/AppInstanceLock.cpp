#include "App/AppInstanceLock.h"

#include <QByteArray>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

QString AppInstanceLock::Error::description() const
{
    return QStringLiteral("The lock file %1 could not be taken: %2.").arg(path, systemMessage);
}

Expected<std::unique_ptr<AppInstanceLock>, AppInstanceLock::Error>
AppInstanceLock::acquire(const QString &path)
{
    const auto failure = [&path](Error::Kind kind, int code) {
        return unexpected(Error{kind, path, qt_error_string(code), code});
    };

    const QByteArray nativePath = QFile::encodeName(path);
    // Close-on-exec: a child that outlived the application would otherwise keep the lock. No
    // symbolic links: the lock is the application's own file.
    const int fd =
        ::open(nativePath.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, S_IRUSR | S_IWUSR);
    if (fd < 0)
        return failure(Error::Kind::failed, errno);

    int locked;
    do {
        locked = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        const int code = errno;
        ::close(fd);
        return failure(code == EWOULDBLOCK ? Error::Kind::heldByAnotherProcess : Error::Kind::failed, code);
    }

    // The file may have been made by hand or by an older build with other permissions.
    (void)::fchmod(fd, S_IRUSR | S_IWUSR);
    const QByteArray text = QByteArray::number(qint64(::getpid())) + '\n';
    (void)::ftruncate(fd, 0);
    (void)::lseek(fd, 0, SEEK_SET);
    (void)!::write(fd, text.constData(), size_t(text.size()));
    return std::unique_ptr<AppInstanceLock>(new AppInstanceLock(fd, path));
}

AppInstanceLock::~AppInstanceLock()
{
    ::flock(m_fileDescriptor, LOCK_UN);
    ::close(m_fileDescriptor);
}
