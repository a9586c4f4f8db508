#include "LoopbackServer.h"

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

struct LoopbackServer::State {
    httplib::Server server;
    std::thread thread;
    int port = 0;

    mutable std::mutex mutex;
    std::condition_variable released;
    bool isReleased = false;
    QMap<QByteArray, Handler> routes;
    QList<Request> received;

    void serve(const httplib::Request &in, httplib::Response &out)
    {
        Request request;
        request.method = QByteArray::fromStdString(in.method);
        request.path = QByteArray::fromStdString(in.path);
        request.target = QByteArray::fromStdString(in.target);
        for (const auto &[name, value] : in.headers)
            request.headers.insert(QByteArray::fromStdString(name).toLower(), QByteArray::fromStdString(value));
        request.body = QByteArray::fromStdString(in.body);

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

LoopbackServer::LoopbackServer() : m_state(std::make_unique<State>())
{
    State *state = m_state.get();
    const auto serve = [state](const httplib::Request &in, httplib::Response &out) { state->serve(in, out); };
    state->server.Get(".*", serve);
    state->server.Post(".*", serve);
    state->server.Put(".*", serve);
    state->server.Delete(".*", serve);
    state->server.Patch(".*", serve);
    state->port = state->server.bind_to_any_port("127.0.0.1");
    state->thread = std::thread([state] { state->server.listen_after_bind(); });
    // stop() does nothing before the accept loop runs, which would leave the destructor waiting.
    while (!state->server.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

LoopbackServer::~LoopbackServer()
{
    release();
    m_state->server.stop();
    m_state->thread.join();
}

QString LoopbackServer::baseURL() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_state->port);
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
        m_state->isReleased = true;
    }
    m_state->released.notify_all();
}
