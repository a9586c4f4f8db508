/*
 * Reads a whole regular file of limited size into memory, checking kind and size on the descriptor
 * it then reads from, so both checks concern the same file. Links, other kinds of file and
 * oversized files are refused with a reason.
 */
#include "Utilities/RegularFileReading.h"

#include "Utilities/linux/UniqueFd.h"

#include <QFile>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace RegularFileReading {

Expected<std::optional<QByteArray>, QString> read(const QString &path, qint64 maximumBytes)
{
    const UniqueFd fd(::open(QFile::encodeName(path).constData(),
                             O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd.isValid()) {
        // A missing file is an empty optional, not an error; an existing file of zero bytes gives
        // an optional holding an empty array.
        if (errno == ENOENT)
            return std::optional<QByteArray>();
        if (errno == ELOOP)
            return unexpected(QStringLiteral("it is a symbolic link"));
        return unexpected(qt_error_string(errno));
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0)
        return unexpected(qt_error_string(errno));
    if (!S_ISREG(info.st_mode))
        return unexpected(QStringLiteral("it is not a regular file"));
    if (info.st_size > maximumBytes)
        return unexpected(QStringLiteral("it holds %1 bytes, more than the %2 it may")
                              .arg(qint64(info.st_size))
                              .arg(maximumBytes));
    // The size read is the bound too: a file that grows meanwhile is cut there and fails to parse.
    QByteArray bytes(qsizetype(info.st_size), Qt::Uninitialized);
    // read may deliver less than asked: of 10 bytes, a first 6 leave the next call asking for 4 at
    // offset 6.
    qsizetype filled = 0;
    while (filled < bytes.size()) {
        const ssize_t count = ::read(fd.get(), bytes.data() + filled, size_t(bytes.size() - filled));
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return unexpected(qt_error_string(errno));
        if (count == 0)
            break;
        filled += count;
    }
    // A file that shrank meanwhile ends early; this cuts off the uninitialized tail.
    bytes.truncate(filled);
    return std::optional<QByteArray>(std::move(bytes));
}

} // namespace RegularFileReading
