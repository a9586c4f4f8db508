#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

// A real HTTP server on 127.0.0.1 and a free port, serving answers chosen by the test and
// recording every request it receives. Runs on threads of its own; the test thread only sets
// routes and reads the record.
class LoopbackServer {
public:
    struct Request {
        QByteArray method;
        QByteArray path;                      // as sent, without the query
        QByteArray target;                    // path and query as sent
        QMap<QByteArray, QByteArray> headers; // names lower-cased
        QByteArray body;

        bool hasHeader(const char *name) const { return headers.contains(QByteArray(name).toLower()); }
        QByteArray header(const char *name) const { return headers.value(QByteArray(name).toLower()); }
    };

    struct Reply {
        int status = 200;
        QByteArray body;
        // Sent as given; no Content-Type header when absent.
        std::optional<QByteArray> contentType;
        QList<QPair<QByteArray, QByteArray>> headers;
        // Send nothing until the server is released (or torn down).
        bool stall = false;
        // Send `body` in this many pieces with a pause before each, as a chunked answer.
        int pieces = 0;
        int pauseMs = 0;
    };

    using Handler = std::function<Reply(const Request &)>;

    // A key and a self-signed certificate valid for the host names given, made with the openssl
    // tool in `folder`.
    struct Certificate {
        QString certificateFile;
        QString keyFile;
    };
    static std::optional<Certificate> makeCertificate(const QString &folder, const QStringList &hostNames);

    // Unsets the proxy variables of the environment, so that no proxy stands between a client
    // under test and its loopback server. Call once, before the client reads them.
    static void clearProxyEnvironment();

    // Plain HTTP.
    LoopbackServer();
    // HTTPS with that certificate.
    explicit LoopbackServer(const Certificate &certificate);
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer &) = delete;
    LoopbackServer &operator=(const LoopbackServer &) = delete;

    // "http://127.0.0.1:<port>" (or https)
    QString baseURL() const;
    int port() const;
    // The routing entry that sends connections for host:443 here.
    QByteArray connectTo(const QString &host) const;

    // Answers every method on exactly this path (query ignored); other paths answer 404.
    void route(const QByteArray &path, Handler handler);
    void route(const QByteArray &path, const Reply &reply);

    QList<Request> received() const;
    // Lets stalled answers go on.
    void release();

private:
    explicit LoopbackServer(const std::optional<Certificate> &certificate);

    struct State;
    std::unique_ptr<State> m_state;
};
