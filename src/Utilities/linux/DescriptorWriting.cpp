#include "Utilities/DescriptorWriting.h"

#include "Utilities/WrittenFiles.h"
#include "Utilities/linux/UniqueFd.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

bool DescriptorWriting::writeAll(int fd, QByteArrayView bytes)
{
    const char *data = bytes.data();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, size_t(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        left -= written;
    }
    return true;
}

Expected<void, DescriptorWriting::CopyFailure>
DescriptorWriting::copyToNewFile(int input, const QByteArray &destination,
                                 const std::function<bool(QByteArrayView)> &piece)
{
    using Step = CopyFailure::Step;
    // O_EXCL: the copy never replaces what is there. The user's alone: copies are kept in the
    // application's store.
    UniqueFd output(::open(destination.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!output.isValid())
        return unexpected(CopyFailure{Step::create, errno});
    // The copy adds a name to its folder and a failed one takes it away again: both change the folder.
    const QString folder = QFileInfo(QFile::decodeName(destination)).absolutePath();
    const auto fail = [&](Step step, int code) -> Expected<void, CopyFailure> {
        output.reset();
        ::unlink(destination.constData());
        WrittenFiles::recordChangeIn(folder);
        return unexpected(CopyFailure{step, code});
    };

    char buffer[1 << 16];
    for (;;) {
        const ssize_t count = ::read(input, buffer, sizeof buffer);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return fail(Step::read, errno);
        }
        if (count == 0)
            break;
        const QByteArrayView bytes(buffer, count);
        if (!writeAll(output.get(), bytes))
            return fail(Step::write, errno);
        if (piece && !piece(bytes))
            return fail(Step::stopped, ECANCELED);
    }
    // Copies are the application's own writes (attachments, dropped and pasted files).
    WrittenFiles::recordDescriptor(output.get());
    if (::close(output.release()) != 0)
        return fail(Step::write, errno);
    WrittenFiles::recordChangeIn(folder);
    return {};
}
