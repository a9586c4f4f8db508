#pragma once

#include "App/HandOverRequest.h"

#include <QObject>
#include <QString>

#include <optional>

class QLocalServer;
class QLocalSocket;

// The running copy's end of the hand-over: a local socket that later launches connect to. Each
// well-formed request is acknowledged, then reported; anything else is dropped with a log line.
class HandOverServer : public QObject {
    Q_OBJECT

public:
    explicit HandOverServer(QObject *parent = nullptr);
    ~HandOverServer() override;

    // Listens at `socketPath`, first removing a socket file left by a copy that died. Call only
    // while holding the single-instance lock: then no live copy can own that file.
    bool listen(const QString &socketPath);
    // Stops taking requests and removes the socket file.
    void close();
    bool isListening() const;
    QString errorString() const;

Q_SIGNALS:
    // Another launch asked this copy to come forward, with the link it was started with.
    void activationRequested(const std::optional<QString> &url);

private:
    void onNewConnection();
    void onReadyRead(QLocalSocket *socket);

    QLocalServer *m_server;
};
