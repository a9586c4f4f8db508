#include "App/HandOverServer.h"

#include "Utilities/AppLog.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QMetaMethod>
#include <QThread>
#include <QTimer>

#include <functional>

namespace HandOverDetail {

namespace {

// A client that connects and does not send its whole message within this is dropped.
constexpr int idleTimeoutMs = 5000;

} // namespace

// Lives on the server's thread: accepts, reads whole messages, acknowledges them.
class Listener : public QObject {
public:
    explicit Listener(std::function<void(const std::optional<QString> &)> taken) : m_taken(std::move(taken))
    {
    }

    bool listen(const QString &socketPath, QString &error)
    {
        m_server = new QLocalServer(this);
        // Only this user may connect.
        m_server->setSocketOptions(QLocalServer::UserAccessOption);
        connect(m_server, &QLocalServer::newConnection, this, &Listener::onNewConnection);
        QLocalServer::removeServer(socketPath);
        if (m_server->listen(socketPath))
            return true;
        error = m_server->errorString();
        return false;
    }

    void close()
    {
        if (m_server && m_server->isListening())
            m_server->close();
    }

private:
    void onNewConnection()
    {
        while (QLocalSocket *socket = m_server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
            QTimer::singleShot(idleTimeoutMs, socket, [socket] { socket->abort(); });
            // Data may have arrived with the connection.
            if (socket->bytesAvailable() > 0)
                onReadyRead(socket);
        }
    }

    void onReadyRead(QLocalSocket *socket)
    {
        if (socket->bytesAvailable() < HandOverRequest::headerSize)
            return;
        const std::optional<qsizetype> length =
            HandOverRequest::messageLength(socket->peek(HandOverRequest::headerSize));
        if (!length) {
            AppLog::error(AppLog::shell(), "A hand-over request was dropped: its length is not acceptable.");
            socket->abort();
            return;
        }
        if (socket->bytesAvailable() < HandOverRequest::headerSize + *length)
            return;
        socket->skip(HandOverRequest::headerSize);
        const auto request = HandOverRequest::decode(socket->read(*length));
        if (!request) {
            AppLog::error(AppLog::shell(), "A hand-over request was dropped: %1",
                          request.error().description());
            socket->abort();
            return;
        }
        // Acknowledged before the GUI thread sees it: the launch that sent it may quit now.
        socket->write(HandOverRequest::acknowledgement());
        socket->flush();
        socket->disconnectFromServer();
        m_taken(request->url);
    }

    std::function<void(const std::optional<QString> &)> m_taken;
    QLocalServer *m_server = nullptr;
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
    m_thread = new QThread(this);
    m_thread->setObjectName(QStringLiteral("Hand-over"));
    m_listener = new HandOverDetail::Listener([this](const std::optional<QString> &url) { enqueue(url); });
    m_listener->moveToThread(m_thread);
    connect(m_thread, &QThread::finished, m_listener, &QObject::deleteLater);
    m_thread->start();

    bool listening = false;
    QString error;
    QMetaObject::invokeMethod(
        m_listener, [&] { listening = m_listener->listen(socketPath, error); }, Qt::BlockingQueuedConnection);
    if (listening)
        return true;
    m_errorString = error;
    AppLog::error(AppLog::shell(), "Later launches cannot reach this copy: listening at %1 failed: %2",
                  socketPath, error);
    close();
    return false;
}

void HandOverServer::close()
{
    if (!m_thread)
        return;
    // The socket file goes before this returns: a later launch no longer finds this copy.
    QMetaObject::invokeMethod(
        m_listener, [listener = m_listener] { listener->close(); }, Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
    delete m_thread;
    m_thread = nullptr;
    m_listener = nullptr;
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
