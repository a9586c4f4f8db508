#include "Utilities/PrivateFileReplacement.h"

#include "Utilities/DescriptorWriting.h"
#include "Utilities/WrittenFiles.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

PrivateFileReplacement::PrivateFileReplacement(QString path) : m_path(std::move(path)) {}

PrivateFileReplacement::~PrivateFileReplacement()
{
    discard();
}

Expected<void, QString> PrivateFileReplacement::open()
{
    const QFileInfo destination(m_path);
    // Hidden and beside the destination: the rename stays on one file system.
    QByteArray name = QFile::encodeName(destination.absolutePath() + QStringLiteral("/.") +
                                        destination.fileName() + QStringLiteral(".XXXXXX"));
    // mkostemp creates the file exclusively, with mode 0600.
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0)
        return unexpected(qt_error_string(errno));
    m_fd = fd;
    m_temporary = name;
    WrittenFiles::recordTemporary(QFile::decodeName(m_temporary));
    return {};
}

Expected<void, QString> PrivateFileReplacement::write(QByteArrayView bytes)
{
    if (m_fd < 0)
        return unexpected(QStringLiteral("the file is not open"));
    if (!DescriptorWriting::writeAll(m_fd, bytes))
        return fail(errno);
    return {};
}

Expected<void, QString> PrivateFileReplacement::commit()
{
    if (m_fd < 0)
        return unexpected(QStringLiteral("the file is not open"));
    // On disk before it takes the name: a crash must not leave an empty or partial file there.
    if (::fsync(m_fd) != 0)
        return fail(errno);
    WrittenFiles::recordDescriptor(m_fd);
    if (::close(std::exchange(m_fd, -1)) != 0)
        return fail(errno);
    if (std::rename(m_temporary.constData(), QFile::encodeName(m_path).constData()) != 0)
        return fail(errno);
    m_temporary.clear();
    return {};
}

Expected<void, QString> PrivateFileReplacement::fail(int code)
{
    discard();
    return unexpected(qt_error_string(code));
}

void PrivateFileReplacement::discard()
{
    if (m_fd >= 0)
        ::close(std::exchange(m_fd, -1));
    if (!m_temporary.isEmpty()) {
        ::unlink(m_temporary.constData());
        m_temporary.clear();
    }
}
