/*
 * Hands one request to a running copy over a Unix stream socket, and succeeds only when the exact
 * acknowledgement has come back. send() connects in blocking mode under a send time-out, then
 * makes the socket non-blocking and alternates between trying a write or read and sleeping in
 * waitFor(). One deadline spans all these steps, so a slow connect leaves less time for the
 * answer. The stop descriptor is polled but not read here, so it stays readable for later checks.
 */
#include "App/HandOverClient.h"

#include "App/linux/UnixSocketAddress.h"

#include <QDeadlineTimer>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/time.h>
#include <unistd.h>

namespace HandOverClient {

namespace {

// Waits for `events` on `fd` until `deadline`; false on a timeout, an error, or when `stop`
// (ignored if -1) became readable.
bool waitFor(int fd, short events, int stop, const QDeadlineTimer &deadline)
{
    // poll() skips a negative descriptor and leaves its revents at 0, which is what makes a stop
    // of -1 harmless.
    pollfd watched[2] = {{fd, events, 0}, {stop, POLLIN, 0}};
    for (;;) {
        // A negative time would make poll() wait without limit, so it is raised to 0.
        const int ready = ::poll(watched, 2, int(std::max<qint64>(deadline.remainingTime(), 0)));
        if (ready < 0 && errno == EINTR)
            continue;
        // If both are ready, the stop wins. An error or hang-up on the socket counts as ready, and
        // the caller's next send or read then reports it.
        return ready > 0 && watched[1].revents == 0;
    }
}

bool isReadable(int fd)
{
    if (fd < 0)
        return false;
    pollfd watched{fd, POLLIN, 0};
    return ::poll(&watched, 1, 0) > 0;
}

// Closes the socket on every way out of send(). A copy would close the same descriptor twice, so
// keep just one.
struct Descriptor {
    int fd;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

Expected<void, HandOverRequest::Error> send(const QString &socketPath, const HandOverRequest &request,
                                            std::chrono::milliseconds timeout, int stopDescriptor)
{
    const QDeadlineTimer deadline(timeout);
    const auto remaining = [&deadline] { return int(std::max<qint64>(deadline.remainingTime(), 0)); };
    const auto fail = [](const QString &message) { return unexpected(HandOverRequest::Error{message}); };

    if (!request.fitsLimit())
        return fail(
            QStringLiteral("The link is longer than %1 KiB.").arg(HandOverRequest::maximumLinkSize / 1024));
    if (socketPath.isEmpty())
        return fail(QStringLiteral("There is no socket to reach a running copy."));
    const auto stopped = [&] { return fail(QStringLiteral("This launch was asked to stop.")); };
    if (isReadable(stopDescriptor))
        return stopped();
    const auto notAnswering = [&](const QString &why) {
        return fail(QStringLiteral("No running copy answers at %1: %2").arg(socketPath, why));
    };
    const auto address = unixSocketAddress(QFile::encodeName(socketPath));
    if (!address)
        return notAnswering(QStringLiteral("The socket path is too long."));

    const Descriptor socket{::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)};
    if (socket.fd < 0)
        return notAnswering(qt_error_string(errno));
    // A server whose queue of new connections is full is waited for, as long as the time allows;
    // the attempt is made even when no time is left.
    const int connectMs = std::max(remaining(), 1);
    // 2500 ms becomes 2 s and 500000 µs. The minimum of 1 ms above matters because a zero time-out
    // means no time-out at all.
    const timeval connectTimeout{connectMs / 1000, (connectMs % 1000) * 1000};
    ::setsockopt(socket.fd, SOL_SOCKET, SO_SNDTIMEO, &connectTimeout, sizeof connectTimeout);
    // With a send time-out set, a caught signal ends a waiting connect() with EINTR.
    while (::connect(socket.fd, reinterpret_cast<const sockaddr *>(&*address), sizeof *address) != 0) {
        if (errno == EINTR && isReadable(stopDescriptor))
            return stopped();
        if (errno == EINTR)
            continue;
        // EAGAIN is how connect() reports that the send time-out ran out.
        return notAnswering(errno == EAGAIN ? QStringLiteral("The connection timed out.")
                                            : qt_error_string(errno));
    }
    ::fcntl(socket.fd, F_SETFL, ::fcntl(socket.fd, F_GETFL) | O_NONBLOCK);

    const QByteArray message = request.encode();
    for (qsizetype sent = 0; sent < message.size();) {
        // The socket may take only part of the message, so each turn continues from what was sent.
        // MSG_NOSIGNAL turns a closed peer into an EPIPE error instead of a SIGPIPE that would end
        // the process.
        const ssize_t written =
            ::send(socket.fd, message.constData() + sent, size_t(message.size() - sent), MSG_NOSIGNAL);
        if (written >= 0) {
            sent += written;
            continue;
        }
        const int code = errno;
        if (code == EINTR)
            continue;
        const bool full = code == EAGAIN || code == EWOULDBLOCK;
        if (full && waitFor(socket.fd, POLLOUT, stopDescriptor, deadline))
            continue;
        // waitFor() gives the same false for a stop and for a time-out, so the stop is looked at
        // again to choose the message.
        if (full && isReadable(stopDescriptor))
            return stopped();
        return fail(QStringLiteral("The running copy did not take the request: %1")
                        .arg(full ? QStringLiteral("The write timed out.") : qt_error_string(code)));
    }

    const QByteArray expected = HandOverRequest::acknowledgement();
    QByteArray answer;
    while (!answer.contains('\n') && answer.size() < expected.size()) {
        char bytes[8];
        // Asks for no more than is still missing: if 1 byte of a 3-byte acknowledgement has come,
        // the next read asks for 2. The acknowledgement must fit the 8-byte buffer.
        const ssize_t got = ::read(socket.fd, bytes, size_t(expected.size() - answer.size()));
        if (got > 0) {
            answer.append(bytes, got);
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        // The test for 0 comes first because errno means nothing after an end of file.
        if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
            break;
        if (!waitFor(socket.fd, POLLIN, stopDescriptor, deadline)) {
            if (isReadable(stopDescriptor))
                return stopped();
            break;
        }
    }
    // A time-out, an early close and wrong bytes all end here. The running copy may still have
    // taken the request, as only its answer is known to be missing.
    if (answer != expected)
        return fail(QStringLiteral("The running copy did not confirm the request in time."));
    return {};
}

} // namespace HandOverClient
