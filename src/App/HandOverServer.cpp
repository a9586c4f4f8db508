/*
 * Accepts local socket connections and turns a request line into the activationRequested signal.
 * Each new socket is wired to a reader that waits for a full line, decodes it, answers and then
 * emits. A request that fails to decode ends in an aborted socket, so its sender gets no
 * acknowledgement.
 */
#include "App/HandOverServer.h"

#include "Utilities/AppLog.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

namespace {

// A client that connects and says nothing is dropped after this.
constexpr int idleTimeoutMs = 5000;

} // namespace

HandOverServer::HandOverServer(QObject *parent) : QObject(parent), m_server(new QLocalServer(this))
{
    // Only this user may connect.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &HandOverServer::onNewConnection);
}

HandOverServer::~HandOverServer()
{
    close();
}

bool HandOverServer::listen(const QString &socketPath)
{
    if (socketPath.isEmpty())
        return false;
    // On Unix a leftover socket file makes listen() fail as if the address were in use, even with
    // no process behind it.
    QLocalServer::removeServer(socketPath);
    if (m_server->listen(socketPath))
        return true;
    AppLog::error(AppLog::shell(), "Later launches cannot reach this copy: listening at %1 failed: %2", socketPath,
                  m_server->errorString());
    return false;
}

void HandOverServer::close()
{
    if (m_server->isListening())
        m_server->close();
}

bool HandOverServer::isListening() const
{
    return m_server->isListening();
}

QString HandOverServer::errorString() const
{
    return m_server->errorString();
}

void HandOverServer::onNewConnection()
{
    // Takes connections until the queue is empty, when nextPendingConnection() returns null.
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        // The server is the parent of these sockets, so without this they would pile up until it
        // is destroyed.
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        // The socket is the timer's context, so deleting it earlier cancels the call. The time
        // counts from the connection and later data does not extend it.
        QTimer::singleShot(idleTimeoutMs, socket, [socket] { socket->abort(); });
        // Data may have arrived with the connection.
        if (socket->bytesAvailable() > 0)
            onReadyRead(socket);
    }
}

void HandOverServer::onReadyRead(QLocalSocket *socket)
{
    // A request may arrive in pieces. Returning leaves the bytes in the socket's buffer, and the
    // next readyRead tries again.
    if (!socket->canReadLine()) {
        if (socket->bytesAvailable() > HandOverRequest::maximumLineSize) {
            AppLog::error(AppLog::shell(), "A hand-over request was dropped: it is too long.");
            socket->abort();
        }
        return;
    }
    QByteArray line = socket->readLine(HandOverRequest::maximumLineSize + 2);
    if (line.endsWith('\n'))
        line.chop(1);
    const auto request = HandOverRequest::decode(line);
    if (!request) {
        AppLog::error(AppLog::shell(), "A hand-over request was dropped: %1", request.error().description());
        socket->abort();
        return;
    }
    socket->write(HandOverRequest::acknowledgement());
    // Pushes the reply out now; disconnectFromServer() then closes once pending bytes are written.
    // The signal comes last because directly connected slots run inside the emit and would
    // otherwise hold up the answer.
    socket->flush();
    socket->disconnectFromServer();
    Q_EMIT activationRequested(request->url);
}
