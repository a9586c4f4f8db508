#include "LoopbackServer.h"

#include <httplib.h>

#include <QProcess>
#include <QtGlobal>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

struct LoopbackServer::State {
    // Declared before the reference, as members are initialized in this order and the reference is
    // bound to what this points to.
    std::unique_ptr<httplib::Server> owner;
    httplib::Server &server;
    bool tls = false;
    std::thread thread;
    int port = 0;

    // Guards the members below it, which both the test's thread and the server's threads use.
    mutable std::mutex mutex;
    std::condition_variable released;
    bool isReleased = false;
    QMap<QByteArray, Handler> routes;
    QList<Request> received;

    explicit State(std::unique_ptr<httplib::Server> made, bool secure)
        : owner(std::move(made)), server(*owner), tls(secure)
    {
    }

    void serve(const httplib::Request &in, httplib::Response &out)
    {
        Request request;
        request.method = QByteArray::fromStdString(in.method);
        request.target = QByteArray::fromStdString(in.target);
        // As sent: the server's own path has its percent escapes decoded.
        const qsizetype query = request.target.indexOf('?');
        // Routes match without the query: "/a%20b?x=1" is looked up as "/a%20b".
        request.path = query < 0 ? request.target : request.target.left(query);
        for (const auto &[name, value] : in.headers)
            request.headers.insert(QByteArray::fromStdString(name).toLower(),
                                   QByteArray::fromStdString(value));
        request.body = QByteArray::fromStdString(in.body);

        // Copied under the lock but called outside it, so that a handler may use route() or
        // received() and a slow one does not hold up other requests.
        Handler handler;
        {
            std::lock_guard lock(mutex);
            received.append(request);
            handler = routes.value(request.path);
        }
        if (!handler) {
            out.status = 404;
            return;
        }
        const Reply reply = handler(request);
        // Waits for release(), or 60 seconds at most; the reply is sent in either case.
        if (reply.stall) {
            std::unique_lock lock(mutex);
            released.wait_for(lock, std::chrono::seconds(60), [this] { return isReleased; });
        }
        out.status = reply.status;
        for (const auto &[name, value] : reply.headers)
            out.set_header(name.toStdString(), value.toStdString());
        if (reply.pieces > 0) {
            const QByteArray body = reply.body;
            const int pieces = reply.pieces;
            const int pause = reply.pauseMs;
            out.set_chunked_content_provider(
                reply.contentType.value_or("application/octet-stream").toStdString(),
                [body, pieces, pause, piece = 0](size_t, httplib::DataSink &sink) mutable {
                    std::this_thread::sleep_for(std::chrono::milliseconds(pause));
                    // Rounded up past the quotient so that the pieces cover the body: 10 bytes in
                    // 3 pieces gives a size of 4, sent as 4, 4 and 2. A short body can leave later
                    // parts empty; these are not written, since an empty chunk marks the end of a
                    // chunked body.
                    const qsizetype size = body.size() / pieces + 1;
                    const QByteArray part = body.mid(piece * size, size);
                    if (!part.isEmpty())
                        sink.write(part.constData(), size_t(part.size()));
                    if (++piece >= pieces)
                        sink.done();
                    return true;
                });
            return;
        }
        if (reply.contentType)
            out.set_content(reply.body.toStdString(), reply.contentType->toStdString());
        else
            out.body = reply.body.toStdString();
    }
};

void LoopbackServer::clearProxyEnvironment()
{
    // Changes the environment of the whole process, so that clients which honour these variables
    // connect to the loopback address directly.
    for (const char *name :
         {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"})
        qunsetenv(name);
}

// Makes a self-signed certificate, valid for two days, with an unencrypted key, and lists each
// host as a DNS name. Blocks until openssl ends; a failure or a run of over 60 seconds gives
// nullopt.
std::optional<LoopbackServer::Certificate> LoopbackServer::makeCertificate(const QString &folder,
                                                                           const QStringList &hostNames)
{
    Certificate certificate{folder + QStringLiteral("/certificate.pem"), folder + QStringLiteral("/key.pem")};
    QStringList names;
    for (const QString &host : hostNames)
        names.append(QStringLiteral("DNS:") + host);
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                   QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-days"),
                   QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=") + hostNames.value(0),
                   QStringLiteral("-addext"), QStringLiteral("subjectAltName=") + names.join(u','),
                   QStringLiteral("-keyout"), certificate.keyFile, QStringLiteral("-out"),
                   certificate.certificateFile});
    if (!openssl.waitForFinished(60000) || openssl.exitStatus() != QProcess::NormalExit ||
        openssl.exitCode() != 0) {
        qWarning("openssl failed: %s", openssl.readAllStandardError().constData());
        return std::nullopt;
    }
    return certificate;
}

LoopbackServer::LoopbackServer() : LoopbackServer(std::optional<Certificate>()) {}

LoopbackServer::LoopbackServer(const Certificate &certificate)
    : LoopbackServer(std::optional<Certificate>(certificate))
{
}

LoopbackServer::LoopbackServer(const std::optional<Certificate> &certificate)
{
    if (certificate) {
        m_state = std::make_unique<State>(
            std::make_unique<httplib::SSLServer>(certificate->certificateFile.toLocal8Bit().constData(),
                                                 certificate->keyFile.toLocal8Bit().constData()),
            true);
    } else {
        m_state = std::make_unique<State>(std::make_unique<httplib::Server>(), false);
    }
    // The handlers and the thread keep this plain pointer, so the state must outlive them; the
    // destructor joins the thread first.
    State *state = m_state.get();
    const auto serve = [state](const httplib::Request &in, httplib::Response &out) { state->serve(in, out); };
    state->server.Get(".*", serve);
    state->server.Post(".*", serve);
    state->server.Put(".*", serve);
    state->server.Delete(".*", serve);
    state->server.Patch(".*", serve);
    // Bound before the thread starts, so the port is already known here.
    state->port = state->server.bind_to_any_port("127.0.0.1");
    state->thread = std::thread([state] { state->server.listen_after_bind(); });
    // stop() does nothing before the accept loop runs, which would leave the destructor waiting.
    while (!state->server.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

LoopbackServer::~LoopbackServer()
{
    // Must come first: a stalled handler would otherwise keep the join waiting for up to 60
    // seconds.
    release();
    m_state->server.stop();
    m_state->thread.join();
}

QString LoopbackServer::baseURL() const
{
    return QStringLiteral("%1://127.0.0.1:%2").arg(m_state->tls ? u"https" : u"http").arg(m_state->port);
}

QByteArray LoopbackServer::connectTo(const QString &host) const
{
    // Host, port, then the address and port to use instead: connections to port 443 of the host go
    // to this server.
    return QStringLiteral("%1:443:127.0.0.1:%2").arg(host).arg(m_state->port).toUtf8();
}

int LoopbackServer::port() const
{
    return m_state->port;
}

void LoopbackServer::route(const QByteArray &path, Handler handler)
{
    std::lock_guard lock(m_state->mutex);
    m_state->routes.insert(path, std::move(handler));
}

void LoopbackServer::route(const QByteArray &path, const Reply &reply)
{
    route(path, [reply](const Request &) { return reply; });
}

QList<LoopbackServer::Request> LoopbackServer::received() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->received;
}

void LoopbackServer::release()
{
    {
        std::lock_guard lock(m_state->mutex);
        // Never reset, so replies that stall after this call do not wait either.
        m_state->isReleased = true;
    }
    m_state->released.notify_all();
}
