#include "App/HandOverClient.h"

#include <QDeadlineTimer>
#include <QLocalSocket>

namespace HandOverClient {

Expected<void, HandOverRequest::Error> send(const QString &socketPath, const HandOverRequest &request,
                                            std::chrono::milliseconds timeout)
{
    const QDeadlineTimer deadline(timeout);
    const auto remaining = [&deadline] { return int(std::max<qint64>(deadline.remainingTime(), 0)); };
    const auto fail = [](const QString &message) { return unexpected(HandOverRequest::Error{message}); };

    if (!request.fitsLimit())
        return fail(
            QStringLiteral("The link is longer than %1 KiB.").arg(HandOverRequest::maximumLinkSize / 1024));
    if (socketPath.isEmpty())
        return fail(QStringLiteral("There is no socket to reach a running copy."));
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(remaining()))
        return fail(
            QStringLiteral("No running copy answers at %1: %2").arg(socketPath, socket.errorString()));

    socket.write(request.encode());
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(remaining()))
            return fail(
                QStringLiteral("The running copy did not take the request: %1").arg(socket.errorString()));
    }

    const QByteArray expected = HandOverRequest::acknowledgement();
    QByteArray answer;
    while (!answer.contains('\n') && answer.size() < expected.size()) {
        if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(remaining()))
            break;
        answer += socket.read(expected.size() - answer.size());
    }
    if (answer != expected)
        return fail(QStringLiteral("The running copy did not confirm the request in time."));
    return {};
}

} // namespace HandOverClient
