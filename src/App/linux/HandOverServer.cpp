#include "App/HandOverServer.h"

#include "App/linux/UnixSocketAddress.h"
#include "Utilities/AppLog.h"

#include <QFile>
#include <QMetaMethod>
#include <QThread>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace HandOverDetail {

namespace {

using Clock = std::chrono::steady_clock;

// A client that connects and does not send its whole message within this is dropped.
constexpr std::chrono::milliseconds idleTimeout{5000};
constexpr int backlog = 50;

QString failure(const char *step, int code)
{
    return QStringLiteral("%1: %2").arg(QLatin1String(step), qt_error_string(code));
}

// A listening socket at `path` that only this user may connect to. It is bound in a private
// folder beside the path, made private, and only then renamed onto the path, so it is never
// reachable with the wider permissions bind gives it; the rename replaces a dead copy's file.
int bindPrivately(const QByteArray &path, QString &error)
{
    if (!unixSocketAddress(path)) {
        error = QStringLiteral("The socket path is too long.");
        return -1;
    }
    QByteArray folder = path + ".XXXXXX";
    if (!::mkdtemp(folder.data())) {
        error = failure("Could not make a folder for the socket", errno);
        return -1;
    }
    const QByteArray bound = folder + "/s";
    const auto address = unixSocketAddress(bound);
    int fd = -1;
    const auto fail = [&](const char *step) {
        error = failure(step, errno);
        if (fd >= 0)
            ::close(fd);
        ::unlink(bound.constData());
        ::rmdir(folder.constData());
        return -1;
    };
    if (!address) {
        errno = ENAMETOOLONG;
        return fail("Could not bind the socket");
    }
    fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return fail("Could not make the socket");
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&*address), sizeof *address) != 0)
        return fail("Could not bind the socket");
    if (::chmod(bound.constData(), S_IRWXU) != 0)
        return fail("Could not make the socket private");
    if (::listen(fd, backlog) != 0)
        return fail("Could not listen");
    if (::rename(bound.constData(), path.constData()) != 0)
        return fail("Could not put the socket in place");
    ::rmdir(folder.constData());
    return fd;
}

} // namespace

// Runs on the server's thread: accepts, reads whole messages, acknowledges them, until stopped.
class Listener {
public:
    using Taken = std::function<void(const std::optional<QString> &)>;

    Listener(int socket, int wake, Taken taken) : m_socket(socket), m_wake(wake), m_taken(std::move(taken)) {}
    ~Listener()
    {
        for (const Client &client : m_clients)
            ::close(client.fd);
        ::close(m_socket);
        ::close(m_wake);
    }
    Listener(const Listener &) = delete;
    Listener &operator=(const Listener &) = delete;

    static std::unique_ptr<Listener> listen(const QString &socketPath, Taken taken, QString &error)
    {
        const int socket = bindPrivately(QFile::encodeName(socketPath), error);
        if (socket < 0)
            return nullptr;
        const int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (wake < 0) {
            error = failure("Could not make the server's wake-up", errno);
            ::close(socket);
            ::unlink(QFile::encodeName(socketPath).constData());
            return nullptr;
        }
        return std::make_unique<Listener>(socket, wake, std::move(taken));
    }

    // Any thread: run() returns soon after.
    void stop()
    {
        const quint64 one = 1;
        (void)!::write(m_wake, &one, sizeof one);
    }

    void run()
    {
        std::vector<pollfd> watched;
        for (;;) {
            watched.clear();
            watched.push_back({m_wake, POLLIN, 0});
            watched.push_back({m_socket, POLLIN, 0});
            for (const Client &client : m_clients)
                watched.push_back({client.fd, POLLIN, 0});
            if (::poll(watched.data(), nfds_t(watched.size()), pollTimeout()) < 0) {
                if (errno == EINTR)
                    continue;
                AppLog::error(AppLog::shell(), "Later launches cannot reach this copy: %1",
                              failure("Waiting for them failed", errno));
                return;
            }
            if (watched[0].revents != 0)
                return;
            // Clients first: the list changes below, and their entries follow the first two.
            std::vector<Client> open;
            open.reserve(m_clients.size());
            const Clock::time_point now = Clock::now();
            for (size_t i = 0; i < m_clients.size(); ++i) {
                Client &client = m_clients[i];
                const bool keep = (watched[i + 2].revents == 0 || serve(client)) && client.deadline > now;
                if (keep)
                    open.push_back(std::move(client));
                else
                    ::close(client.fd);
            }
            m_clients.swap(open);
            if (watched[1].revents != 0)
                accept();
        }
    }

private:
    struct Client {
        int fd = -1;
        QByteArray bytes;
        Clock::time_point deadline;
    };

    int pollTimeout() const
    {
        if (m_clients.empty())
            return -1;
        Clock::time_point first = m_clients.front().deadline;
        for (const Client &client : m_clients)
            first = std::min(first, client.deadline);
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(first - Clock::now());
        return int(std::max<qint64>(left.count(), 0));
    }

    void accept()
    {
        for (;;) {
            const int fd = ::accept4(m_socket, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (fd < 0) {
                if (errno == EINTR || errno == ECONNABORTED)
                    continue;
                return; // EAGAIN: none left; anything else: try again at the next wake-up
            }
            m_clients.push_back({fd, {}, Clock::now() + idleTimeout});
        }
    }

    // Reads what the client sent, never more than one message; false once it is done with.
    bool serve(Client &client)
    {
        for (;;) {
            qsizetype wanted = HandOverRequest::headerSize;
            if (client.bytes.size() >= HandOverRequest::headerSize) {
                const std::optional<qsizetype> length =
                    HandOverRequest::messageLength(client.bytes.first(HandOverRequest::headerSize));
                if (!length) {
                    AppLog::error(AppLog::shell(),
                                  "A hand-over request was dropped: its length is not acceptable.");
                    return false;
                }
                wanted += *length;
            }
            if (client.bytes.size() == wanted)
                return answer(client);
            const qsizetype had = client.bytes.size();
            client.bytes.resize(wanted);
            const ssize_t got = ::read(client.fd, client.bytes.data() + had, size_t(wanted - had));
            client.bytes.resize(had + std::max<ssize_t>(got, 0));
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                return errno == EAGAIN || errno == EWOULDBLOCK;
            if (got == 0)
                return false; // gone before its message was whole
        }
    }

    bool answer(const Client &client)
    {
        const auto request = HandOverRequest::decode(client.bytes.sliced(HandOverRequest::headerSize));
        if (!request) {
            AppLog::error(AppLog::shell(), "A hand-over request was dropped: %1",
                          request.error().description());
            return false;
        }
        // Acknowledged before the GUI thread sees it: the launch that sent it may quit now. The
        // answer is three bytes into an empty socket; a launch that has gone just misses it.
        const QByteArray acknowledgement = HandOverRequest::acknowledgement();
        (void)::send(client.fd, acknowledgement.constData(), size_t(acknowledgement.size()), MSG_NOSIGNAL);
        m_taken(request->url);
        return false;
    }

    int m_socket;
    int m_wake;
    Taken m_taken;
    std::vector<Client> m_clients;
};

} // namespace HandOverDetail

HandOverServer::HandOverServer(QObject *parent) : QObject(parent) {}

HandOverServer::~HandOverServer()
{
    close();
}

bool HandOverServer::listen(const QString &socketPath)
{
    if (socketPath.isEmpty() || m_thread)
        return false;
    QString error;
    m_listener = HandOverDetail::Listener::listen(
        socketPath, [this](const std::optional<QString> &url) { enqueue(url); }, error);
    if (!m_listener) {
        m_errorString = error;
        AppLog::error(AppLog::shell(), "Later launches cannot reach this copy: listening at %1 failed: %2",
                      socketPath, error);
        return false;
    }
    m_socketPath = socketPath;
    m_thread = QThread::create([listener = m_listener.get()] { listener->run(); });
    m_thread->setObjectName(QStringLiteral("Hand-over"));
    m_thread->start();
    return true;
}

void HandOverServer::close()
{
    if (!m_thread)
        return;
    // The socket file goes before this returns: a later launch no longer finds this copy.
    QFile::remove(m_socketPath);
    m_listener->stop();
    m_thread->wait();
    delete m_thread;
    m_thread = nullptr;
    m_listener.reset();
}

bool HandOverServer::isListening() const
{
    return m_thread != nullptr;
}

QString HandOverServer::errorString() const
{
    return m_errorString;
}

void HandOverServer::enqueue(const std::optional<QString> &url)
{
    {
        QMutexLocker lock(&m_mutex);
        m_pending.append(url);
    }
    QMetaObject::invokeMethod(this, &HandOverServer::deliver, Qt::QueuedConnection);
}

void HandOverServer::connectNotify(const QMetaMethod &signal)
{
    if (signal == QMetaMethod::fromSignal(&HandOverServer::activationRequested))
        QMetaObject::invokeMethod(this, &HandOverServer::deliver, Qt::QueuedConnection);
}

void HandOverServer::deliver()
{
    // Held until someone listens: the shell connects once its window exists.
    if (!isSignalConnected(QMetaMethod::fromSignal(&HandOverServer::activationRequested)))
        return;
    QList<std::optional<QString>> taken;
    {
        QMutexLocker lock(&m_mutex);
        taken.swap(m_pending);
    }
    for (const std::optional<QString> &url : taken)
        Q_EMIT activationRequested(url);
}
