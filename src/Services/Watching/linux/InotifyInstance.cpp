/*
 * Turns one kernel event queue into calls on the attached streams. open() has to succeed before
 * addWatch() can; from then on the notifier runs readEvents() when the descriptor is readable,
 * which drains the queue through dispatch() and then tells the attached streams that the read is
 * over. m_holders routes an event by its descriptor, while m_streams serves the two notices that
 * belong to no single folder: lost events and the end of a read.
 */
#include "Services/Watching/linux/InotifyInstance.h"

#include "Services/Watching/linux/InotifyEventStream.h"

#include <QFile>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <sys/inotify.h>
#include <unistd.h>

namespace {

// IN_EXCL_UNLINK silences files that are unlinked but still held open, and IN_ONLYDIR makes the
// add fail for anything but a folder.
constexpr quint32 watchMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_MODIFY | IN_ATTRIB |
                              IN_DELETE_SELF | IN_MOVE_SELF | IN_EXCL_UNLINK | IN_ONLYDIR;

} // namespace

InotifyInstance::InotifyInstance() = default;

InotifyInstance::~InotifyInstance()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

int InotifyInstance::open()
{
    if (m_fd >= 0)
        return 0;
    // Without IN_NONBLOCK the loop in readEvents() would block the thread once the queue is empty.
    // IN_CLOEXEC keeps the descriptor out of programs this process starts.
    const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0)
        return errno;
    m_fd = fd;
    m_notifier = new QSocketNotifier(qintptr(fd), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &InotifyInstance::readEvents);
    return 0;
}

void InotifyInstance::attach(InotifyEventStream *stream)
{
    m_streams.insert(stream);
}

void InotifyInstance::detach(InotifyEventStream *stream)
{
    m_streams.remove(stream);
}

int InotifyInstance::addWatch(const QString &path, bool followLink, InotifyEventStream *stream)
{
    if (m_fd < 0)
        return -EBADF;
    const QByteArray encoded = QFile::encodeName(path);
    const int descriptor = ::inotify_add_watch(m_fd, encoded.constData(),
                                               watchMask | (followLink ? 0u : quint32(IN_DONT_FOLLOW)));
    if (descriptor < 0)
        return -errno;
    QList<InotifyEventStream *> &holders = m_holders[descriptor];
    // Two paths to the same folder give one descriptor. A stream is listed once however often it
    // asks, so a single releaseWatch() lets go of it.
    if (!holders.contains(stream))
        holders.append(stream);
    return descriptor;
}

void InotifyInstance::releaseWatch(int descriptor, InotifyEventStream *stream)
{
    const auto it = m_holders.find(descriptor);
    // Also the case after dispatch() has handled IN_IGNORED: the entry is gone and the kernel
    // needs no call.
    if (it == m_holders.end())
        return;
    it->removeOne(stream);
    if (!it->isEmpty())
        return;
    m_holders.erase(it);
    ::inotify_rm_watch(m_fd, descriptor);
}

void InotifyInstance::readEvents()
{
    alignas(struct inotify_event) char buffer[64 * 1024];
    for (;;) {
        const ssize_t length = ::read(m_fd, buffer, sizeof buffer);
        if (length < 0 && errno == EINTR)
            continue;
        if (length <= 0)
            break;
        for (const char *p = buffer; p < buffer + length;) {
            const auto *event = reinterpret_cast<const struct inotify_event *>(p);
            QString name;
            // The kernel pads the name with null bytes up to len: "a.txt" may come with len 16,
            // and only 5 bytes are decoded. An event on the watched folder itself has len 0 and
            // leaves the name empty.
            if (event->len > 0)
                name =
                    QFile::decodeName(QByteArray(event->name, qsizetype(::strnlen(event->name, event->len))));
            dispatch(event->wd, event->mask, event->cookie, name);
            // The padding counts towards the step: a 16-byte header with len 16 puts the next
            // record 32 bytes on.
            p += sizeof(struct inotify_event) + event->len;
        }
    }
    // Streams may stop, and so detach, while they are told.
    const QList<InotifyEventStream *> streams(m_streams.cbegin(), m_streams.cend());
    for (InotifyEventStream *stream : streams) {
        if (m_streams.contains(stream))
            stream->finishRead();
    }
}

void InotifyInstance::dispatch(int descriptor, quint32 mask, quint32 cookie, const QString &name)
{
    // An overflow record carries descriptor -1, so no holder could be looked up for it.
    if (mask & IN_Q_OVERFLOW) {
        const QList<InotifyEventStream *> streams(m_streams.cbegin(), m_streams.cend());
        for (InotifyEventStream *stream : streams) {
            if (m_streams.contains(stream))
                stream->handleOverflow();
        }
        return;
    }
    // A stream may add or release watches while it handles the event.
    const QList<InotifyEventStream *> holders = m_holders.value(descriptor);
    for (InotifyEventStream *stream : holders) {
        // Looked up again for each stream, as an earlier one may have made this one release the
        // watch.
        if (m_holders.value(descriptor).contains(stream))
            stream->handleEvent(descriptor, mask, cookie, name);
    }
    // The kernel has dropped the watch (its folder is gone, or it was removed).
    if (mask & IN_IGNORED)
        m_holders.remove(descriptor);
}
