#pragma once

#include "App/HandOverRequest.h"

#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class QThread;

namespace HandOverDetail {
class Listener;
}

// The running copy's end of the hand-over: a Unix socket, private to the user, that later launches
// connect to, served by a thread of its own, so that a launch is answered while the GUI thread is
// busy (opening the library, building the services, writing run records). Each well-formed request
// is acknowledged at once and queued for the GUI thread; anything else is dropped with a log line.
class HandOverServer : public QObject {
    Q_OBJECT

public:
    explicit HandOverServer(QObject *parent = nullptr);
    ~HandOverServer() override;

    // Listens at `socketPath`, first removing a socket file left by a copy that died. Call only
    // while holding the single-instance lock: then no live copy can own that file.
    bool listen(const QString &socketPath);
    // Stops taking requests and removes the socket file. Requests taken before stay queued.
    void close();
    bool isListening() const;
    QString errorString() const;

Q_SIGNALS:
    // Another launch asked this copy to come forward, with the link it was started with. Requests
    // that arrive before anything is connected wait for the first connection.
    void activationRequested(const std::optional<QString> &url);

protected:
    void connectNotify(const QMetaMethod &signal) override;

private:
    void enqueue(const std::optional<QString> &url);
    void deliver();

    std::unique_ptr<HandOverDetail::Listener> m_listener;
    QThread *m_thread = nullptr;
    QString m_socketPath;
    QString m_errorString;
    QMutex m_mutex;
    QList<std::optional<QString>> m_pending;
};
