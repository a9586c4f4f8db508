/*
 * Replaces a file's contents by writing a hidden temporary beside it and renaming that over the
 * destination, so a reader of the path sees either the old contents or the new. The calls go open,
 * write as often as needed, then commit. A system error in write or commit goes through fail,
 * which removes the temporary. The descriptor, the temporary's name and the unfinished note
 * together record what discard still has to clean up.
 */
#include "Utilities/PrivateFileReplacement.h"

#include "Utilities/DescriptorWriting.h"
#include "Utilities/OwnerOnlyAccess.h"
#include "Utilities/UnfinishedExport.h"
#include "Utilities/UuidText.h"
#include "Utilities/WrittenFiles.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

PrivateFileReplacement::PrivateFileReplacement(QString path) : m_path(std::move(path)) {}

// Destroying the object without a successful commit drops the temporary and leaves the destination
// as it was.
PrivateFileReplacement::~PrivateFileReplacement()
{
    discard();
}

Expected<void, QString> PrivateFileReplacement::open()
{
    const QFileInfo destination(m_path);
    // Hidden and beside the destination: the rename stays on one file system.
    const QString id = UuidText::format(UuidText::generate());
    // For "/data/keys.json" this gives "/data/.keys.json.<id>.part".
    const QString temporary = destination.absolutePath() + QStringLiteral("/.") + destination.fileName() +
                              u'.' + id + QStringLiteral(".part");
    // Noted before the file exists: a process killed while writing leaves it for the next start.
    m_unfinished = std::make_unique<UnfinishedExport>(temporary, id);
    const QByteArray name = QFile::encodeName(temporary);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        // errno is copied first, since dropping the note may run calls that change it.
        const int code = errno;
        m_unfinished.reset();
        return unexpected(qt_error_string(code));
    }
    m_fd = fd;
    m_temporary = name;
    WrittenFiles::recordTemporary(temporary);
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
    // m_fd becomes -1 before the result is known, so that discard does not close the same
    // descriptor again when close reports an error.
    if (::close(std::exchange(m_fd, -1)) != 0)
        return fail(errno);
    if (std::rename(m_temporary.constData(), QFile::encodeName(m_path).constData()) != 0)
        return fail(errno);
    WrittenFiles::recordChangeIn(QFileInfo(m_path).absolutePath());
    // From here the temporary's name no longer belongs to this object; clearing it keeps discard
    // from unlinking anything at that name.
    m_temporary.clear();
    m_unfinished.reset();
    return {};
}

Expected<void, QString> PrivateFileReplacement::writeInPrivateFolder(const QString &path,
                                                                     QByteArrayView bytes)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (auto made = OwnerOnlyAccess::ensurePrivateFolder(folder); !made)
        return unexpected(made.error().description());
    // ensurePrivateFolder accepts an existing folder whatever its mode, so the mode is narrowed
    // here before any bytes are written.
    if (auto restricted = OwnerOnlyAccess::restrict(folder); !restricted)
        return unexpected(restricted.error().description());
    PrivateFileReplacement file(path);
    Expected<void, QString> written = file.open();
    if (written)
        written = file.write(bytes);
    if (written)
        written = file.commit();
    return written;
}

// The code arrives by value, so the calls discard makes cannot change which error is reported.
Expected<void, QString> PrivateFileReplacement::fail(int code)
{
    discard();
    return unexpected(qt_error_string(code));
}

// Can run repeatedly: each step checks or resets its own state, so after a commit or an earlier
// failure it finds nothing to do.
void PrivateFileReplacement::discard()
{
    if (m_fd >= 0)
        ::close(std::exchange(m_fd, -1));
    if (!m_temporary.isEmpty()) {
        ::unlink(m_temporary.constData());
        m_temporary.clear();
    }
    m_unfinished.reset();
}
