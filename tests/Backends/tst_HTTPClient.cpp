/*
 * Runs HTTPClient::send against small servers on the loopback interface and compares both sides of
 * the exchange: the response or error handed back, and the requests the server recorded. A typical
 * test routes a Reply on a LoopbackServer, builds a request with post(), sends it with a redirect
 * policy, a base URL and a cancellation token, and then counts what arrived. The counts matter as
 * much as the answers, since they show that a refused or cancelled transfer sent nothing and that
 * a redirect was not followed. No server is shared between tests, so the recorded requests start
 * from none each time.
 */
#include "Backends/HTTPClient.h"
#include "Backends/linux/CurlLibrary.h"

#include "LoopbackServer.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <thread>

using Reply = LoopbackServer::Reply;

namespace {

// Joins the two parts as plain text, so the path has to bring its own leading slash. It may carry
// a query as well, as in "/v1/chat/completions?q=1".
QUrl urlOf(const LoopbackServer &server, const char *path)
{
    return QUrl(server.baseURL() + QString::fromUtf8(path));
}

// Both headers are there to be looked for after a redirect: Content-Type has to vanish together
// with the body, while Authorization has to stay as long as the origin is the same.
HTTPClient::Request post(const QUrl &url, const QByteArray &body)
{
    HTTPClient::Request request;
    request.method = "POST";
    request.url = url;
    request.headers = {{"Content-Type", "application/json"}, {"Authorization", "Bearer sk-test"}};
    request.body = body;
    // Long enough not to matter on the loopback interface; the tests about silence and cancelling
    // put their own limit in its place.
    request.timeoutSeconds = 10;
    return request;
}

// The location may be a bare path or an absolute URL. The body "moved" lets a test recognise the
// redirect answer itself, as opposed to the answer of its target.
Reply redirectTo(int status, const QByteArray &location)
{
    Reply reply;
    reply.status = status;
    reply.headers = {{"Location", location}};
    reply.body = "moved";
    reply.contentType = "text/plain";
    return reply;
}

} // namespace

// QTest calls a slot ending in _data first to fill a table, then runs the slot of the same name
// once for each row, where QFETCH copies the cells of that row into local variables.
class tst_HTTPClient : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs once, before the first test. libcurl takes proxy settings from environment variables,
    // and with one in force the requests could go to the proxy instead of the loopback server.
    void initTestCase() { LoopbackServer::clearProxyEnvironment(); }

    void postSendsHeadersAndBodyAndReadsTheAnswer()
    {
        LoopbackServer server;
        Reply reply;
        // An HTTP error status is still an answer: send() has to return a value holding 401 and
        // the body, not an error.
        reply.status = 401;
        reply.body = "{\"error\":\"bad key\"}";
        reply.contentType = "application/json; charset=utf-8";
        server.route("/v1/chat/completions", reply);

        // 3,145,728 bytes, a size at which libcurl by itself would add "Expect: 100-continue" to
        // an HTTP/1.1 POST and wait for the server's go-ahead. The check for a missing Expect
        // header below depends on a body this large.
        const QByteArray body(3 * 1024 * 1024, 'x');
        const auto response =
            HTTPClient::send(post(urlOf(server, "/v1/chat/completions?q=1"), body),
                             HTTPClient::Redirects::sameOrigin, QUrl(server.baseURL()), CancellationToken());
        QVERIFY(response.hasValue());
        QCOMPARE(response->status, 401);
        QCOMPARE(response->body, reply.body);
        // The media type comes back whole, with its charset parameter still attached.
        QCOMPARE(response->contentType, std::optional<QByteArray>("application/json; charset=utf-8"));

        const QList<LoopbackServer::Request> received = server.received();
        QCOMPARE(received.size(), 1);
        QCOMPARE(received[0].method, QByteArray("POST"));
        // The route was registered without the query, yet the request line has to carry it.
        QCOMPARE(received[0].target, QByteArray("/v1/chat/completions?q=1"));
        QCOMPARE(received[0].header("Content-Type"), QByteArray("application/json"));
        QCOMPARE(received[0].header("Authorization"), QByteArray("Bearer sk-test"));
        QVERIFY(!received[0].hasHeader("Expect"));
        QVERIFY(!received[0].hasHeader("Cookie"));
        QCOMPARE(received[0].body, body);
    }

    void anEmptyHeaderValueIsSentEmpty()
    {
        // Read from the socket itself: parsing servers drop empty header values.
        QTcpServer listener;
        // With no port given the system picks a free one, so serverPort() has a useful value only
        // after this call.
        QVERIFY(listener.listen(QHostAddress::LocalHost));
        HTTPClient::Request request =
            post(QUrl(QStringLiteral("http://127.0.0.1:%1/v1").arg(listener.serverPort())), "{}");
        // libcurl reads a header line with nothing after the colon as an order to leave that
        // header out, so an empty value needs separate treatment to reach the wire at all.
        request.headers.append({"anthropic-version", QByteArray()});
        // Written by the client thread and read here only after join(), which is what makes the
        // unlocked access sound.
        std::optional<Expected<HTTPClient::Response, HTTPClient::Error>> response;
        // send() blocks until the answer is in, and this thread has to play the server meanwhile,
        // so the client gets a thread of its own.
        std::thread client([&] {
            response = HTTPClient::send(request, HTTPClient::Redirects::sameOrigin, request.url,
                                        CancellationToken());
        });
        QVERIFY(listener.waitForNewConnection(10000));
        QTcpSocket *socket = listener.nextPendingConnection();
        QByteArray head;
        // The head may arrive in several pieces. Reading goes on until the blank line that ends
        // it, or until ten seconds pass without new data.
        while (!head.contains("\r\n\r\n") && socket->waitForReadyRead(10000))
            head += socket->readAll();
        // A 204 answer has no body, so the client needs no length to know that it is complete.
        socket->write("HTTP/1.1 204 No Content\r\nConnection: close\r\n\r\n");
        // No event loop runs during this test function, so the socket has to be driven by hand
        // until the bytes are out.
        socket->waitForBytesWritten(10000);
        socket->disconnectFromHost();
        client.join();
        // The line break in front pins the name to the start of a line, and the one right after
        // the colon rules out any value, even a single blank.
        QVERIFY(head.contains("\r\nanthropic-version:\r\n"));
        QVERIFY(response && response->hasValue());
        QCOMPARE((*response)->status, 204);
    }

    // After 301, 302 and 303 the POST is repeated as a GET without its body; 307 and 308 demand
    // the same method and body again.
    void sameOriginRedirectsAreFollowed_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<bool>("keepsBody");
        QTest::newRow("301") << 301 << QByteArray("GET") << false;
        QTest::newRow("302") << 302 << QByteArray("GET") << false;
        QTest::newRow("303") << 303 << QByteArray("GET") << false;
        QTest::newRow("307") << 307 << QByteArray("POST") << true;
        QTest::newRow("308") << 308 << QByteArray("POST") << true;
    }
    void sameOriginRedirectsAreFollowed()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, method);
        QFETCH(bool, keepsBody);
        LoopbackServer server;
        server.route("/v1/responses", redirectTo(status, "/v2/responses"));
        Reply done;
        done.body = "{}";
        server.route("/v2/responses", done);

        // The base URL lies under /v1 and the target under /v2: the origin is scheme, host and
        // port, so a different path does not stop the redirect.
        const auto response = HTTPClient::send(
            post(urlOf(server, "/v1/responses"), "{\"a\":1}"), HTTPClient::Redirects::sameOrigin,
            QUrl(server.baseURL() + QStringLiteral("/v1")), CancellationToken());
        QVERIFY(response.hasValue());
        QCOMPARE(response->status, 200);
        const QList<LoopbackServer::Request> received = server.received();
        QCOMPARE(received.size(), 2);
        QCOMPARE(received[1].path, QByteArray("/v2/responses"));
        QCOMPARE(received[1].method, method);
        // A request turned into a GET loses its body and the Content-Type that described it;
        // keepsBody therefore decides both checks.
        QCOMPARE(received[1].body, keepsBody ? QByteArray("{\"a\":1}") : QByteArray());
        QCOMPARE(received[1].hasHeader("Content-Type"), keepsBody);
        // Same origin: the key goes along.
        QCOMPARE(received[1].header("Authorization"), QByteArray("Bearer sk-test"));
    }

    // The %1 is filled in by the test itself, because the ports are known only once the servers
    // are running.
    void otherOriginRedirectIsTheAnswer_data()
    {
        QTest::addColumn<QString>("target");
        QTest::newRow("other port") << "http://127.0.0.1:%1/steal";
        QTest::newRow("other host name for the same address") << "http://localhost:%1/steal";
    }
    void otherOriginRedirectIsTheAnswer()
    {
        QFETCH(QString, target);
        LoopbackServer server;
        LoopbackServer other;
        other.route("/steal", Reply());
        // The localhost row points back at the first server's own port, so only the host name
        // differs from the request. The other row keeps the address and changes the port.
        const int port = target.contains(u"localhost") ? server.port() : other.port();
        server.route("/v1/responses", redirectTo(307, target.arg(port).toUtf8()));

        const auto response =
            HTTPClient::send(post(urlOf(server, "/v1/responses"), "{}"), HTTPClient::Redirects::sameOrigin,
                             QUrl(server.baseURL()), CancellationToken());
        QVERIFY(response.hasValue());
        // A redirect that may not be followed is no error. It is returned as the answer, with its
        // own status and body.
        QCOMPARE(response->status, 307);
        QCOMPARE(response->body, QByteArray("moved"));
        // Both counts are needed: a followed redirect would show up as a second request at the
        // first server in the localhost row, and at the other server in the port row.
        QCOMPARE(server.received().size(), 1);
        QCOMPARE(other.received().size(), 0);
    }

    void redirectLoopStopsAtTheHopLimit()
    {
        LoopbackServer server;
        // The route redirects to itself, and 308 keeps the method, so nothing but the hop limit
        // can end the chain.
        server.route("/loop", redirectTo(308, "/loop"));
        const auto response =
            HTTPClient::send(post(urlOf(server, "/loop"), "{}"), HTTPClient::Redirects::sameOrigin,
                             QUrl(server.baseURL()), CancellationToken());
        QVERIFY(response.hasValue());
        QCOMPARE(response->status, 308);
        // The first request plus one for each permitted hop. The redirect that would exceed the
        // limit is handed back as the answer.
        QCOMPARE(server.received().size(), HTTPClient::maximumRedirects + 1);
    }

    void anyRedirectIsFollowedForPlainDownloads()
    {
        LoopbackServer server;
        LoopbackServer other;
        Reply file;
        file.body = "PNG";
        file.contentType = "image/png";
        other.route("/file", file);
        server.route("/start", redirectTo(302, (other.baseURL() + QStringLiteral("/file")).toUtf8()));

        HTTPClient::Request request;
        // The method is left unset and has to arrive as GET. The origin passed to send() is empty,
        // since this policy has nothing to compare with it.
        request.url = urlOf(server, "/start");
        const auto response =
            HTTPClient::send(request, HTTPClient::Redirects::any, QUrl(), CancellationToken());
        QVERIFY(response.hasValue());
        QCOMPARE(response->status, 200);
        QCOMPARE(response->body, QByteArray("PNG"));
        QCOMPARE(response->contentType, std::optional<QByteArray>("image/png"));
        QCOMPARE(other.received().size(), 1);
        QCOMPARE(other.received()[0].method, QByteArray("GET"));
    }

    // Silence is measured from the last byte that moved either way, so the limit holds to the
    // fraction of a second also after a long upload.
    void silenceLongerThanTheTimeOutFails_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<int>("uploadBytes");
        QTest::newRow("half a second") << 0.5 << 2;
        QTest::newRow("one second") << 1.0 << 2;
        // 4,194,304 bytes go up first; the two seconds must then be counted from the end of the
        // upload and not from the start of the transfer.
        QTest::newRow("two seconds after a 4 MB upload") << 2.0 << 4 * 1024 * 1024;
    }
    void silenceLongerThanTheTimeOutFails()
    {
        QFETCH(double, seconds);
        QFETCH(int, uploadBytes);
        LoopbackServer server;
        Reply silent;
        // The server takes the request in and then holds its answer back, which produces the
        // silence.
        silent.stall = true;
        server.route("/slow", silent);
        HTTPClient::Request request = post(urlOf(server, "/slow"), QByteArray(uploadBytes, '1'));
        request.timeoutSeconds = seconds;

        QElapsedTimer timer;
        timer.start();
        const auto response = HTTPClient::send(request, HTTPClient::Redirects::sameOrigin,
                                               QUrl(server.baseURL()), CancellationToken());
        // Read before the checks so that they add nothing to it. The lower bound below allows 50
        // ms for rounding, so the half-second row needs at least 450 ms.
        const qint64 elapsed = timer.elapsed();
        QVERIFY(!response.hasValue());
        // A time-out and a cancellation both come back as errors; this flag is what tells a caller
        // which of them it was.
        QVERIFY(!response.error().cancelled);
        QCOMPARE(response.error().message, QStringLiteral("The request timed out."));
        // Never before the limit; how late it fires depends on the machine's load.
        QVERIFY2(elapsed >= seconds * 1000 - 50, qPrintable(QString::number(elapsed)));
        QCOMPARE(server.received().size(), 1);
        // The whole upload arrived, so the limit struck during the wait for the answer and not
        // while sending.
        QCOMPARE(server.received()[0].body.size(), uploadBytes);
    }

    void aSteadyAnswerMayOutlastTheTimeOut()
    {
        // The limit is on silence, not on the whole transfer. The pauses stay far under the limit,
        // so that a loaded machine stretching one of them does not make a silence of it.
        LoopbackServer server;
        Reply steady;
        steady.body = QByteArray(40, 'a');
        // Forty bytes in ten pieces of four. The nine gaps of 300 ms between them alone add up to
        // 2.7 seconds, more than the limit of two, while no single gap comes near it.
        steady.pieces = 10;
        steady.pauseMs = 300;
        server.route("/steady", steady);
        HTTPClient::Request request = post(urlOf(server, "/steady"), "{}");
        request.timeoutSeconds = 2;

        QElapsedTimer timer;
        timer.start();
        const auto response = HTTPClient::send(request, HTTPClient::Redirects::sameOrigin,
                                               QUrl(server.baseURL()), CancellationToken());
        // The message is chosen by hasValue() first, because error() may only be asked for when
        // there is no value.
        QVERIFY2(response.hasValue(), qPrintable(response.hasValue() ? QString() : response.error().message));
        QCOMPARE(response->body, steady.body);
        // Without this the test could pass on an answer that came in under the limit and would
        // prove nothing.
        QVERIFY(timer.elapsed() > 2000);
    }

    void cancellingEndsAStalledTransfer()
    {
        LoopbackServer server;
        // The handler below keeps a copy of this token. Cancelling the copy has to reach the one
        // given to send(), so the copies must share their state.
        CancellationToken token;
        // The stop arrives once the request is in and its answer is being held back.
        server.route("/slow", [token](const LoopbackServer::Request &) {
            token.cancel();
            Reply silent;
            silent.stall = true;
            return silent;
        });
        HTTPClient::Request request = post(urlOf(server, "/slow"), "{}");
        // Far longer than the test should run, so that a time-out cannot be mistaken for the stop.
        request.timeoutSeconds = 120;

        const auto response =
            HTTPClient::send(request, HTTPClient::Redirects::sameOrigin, QUrl(server.baseURL()), token);
        QVERIFY(!response.hasValue());
        // Cancelled, not timed out: the stop itself ended the wait.
        QVERIFY(response.error().cancelled);
        QCOMPARE(server.received().size(), 1);
    }

    // The token is looked at before anything goes out, so the server must not see even the first
    // request.
    void aCancelledTokenSendsNothing()
    {
        LoopbackServer server;
        server.route("/x", Reply());
        CancellationToken token;
        token.cancel();
        const auto response =
            HTTPClient::send(post(urlOf(server, "/x"), "{}"), HTTPClient::Redirects::any, QUrl(), token);
        QVERIFY(!response.hasValue());
        QVERIFY(response.error().cancelled);
        QCOMPARE(server.received().size(), 0);
    }

    void answersBeyondTheSizeLimitAreNotKept_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("pieces");
        QTest::addColumn<bool>("kept");
        // The limit is inclusive: with 100 bytes allowed, a body of exactly 100 is kept and one of
        // 101 is refused.
        QTest::newRow("at the limit") << 100 << 0 << true;
        QTest::newRow("length announced beyond the limit") << 101 << 0 << false;
        // Four pieces of 1000 bytes. A chunked answer announces no total, so the excess shows only
        // while the arriving bytes are counted, here already within the first piece.
        QTest::newRow("chunked beyond the limit") << 4000 << 4 << false;
    }
    void answersBeyondTheSizeLimitAreNotKept()
    {
        QFETCH(int, size);
        QFETCH(int, pieces);
        QFETCH(bool, kept);
        LoopbackServer server;
        Reply big;
        big.body = QByteArray(size, 'z');
        big.contentType = "application/json";
        big.pieces = pieces;
        server.route("/big", big);
        HTTPClient::Request request = post(urlOf(server, "/big"), "{}");
        request.maximumBodyBytes = 100;

        const auto response = HTTPClient::send(request, HTTPClient::Redirects::sameOrigin,
                                               QUrl(server.baseURL()), CancellationToken());
        QCOMPARE(response.hasValue(), kept);
        if (kept) {
            QCOMPARE(response->body, big.body);
        } else {
            // Too large an answer fails as a whole: no shortened body comes back, and the error
            // names the limit in bytes.
            QVERIFY(!response.error().cancelled);
            QCOMPARE(response.error().message,
                     QStringLiteral("The response is larger than the limit of 100 bytes."));
        }
    }

    void onlyAbsoluteHTTPURLsAreFetched_data()
    {
        // The policy travels through the table as an int and is turned back into the enum for the
        // call.
        QTest::addColumn<QString>("url");
        QTest::addColumn<int>("redirects");
        // libcurl would guess "http://" for these and reach the server.
        QTest::newRow("host and port without scheme") << "localhost:%1/x" << int(HTTPClient::Redirects::any);
        QTest::newRow("address and path without scheme")
            << "127.0.0.1:%1/x" << int(HTTPClient::Redirects::sameOrigin);
        QTest::newRow("scheme-relative") << "//127.0.0.1:%1/x" << int(HTTPClient::Redirects::any);
        QTest::newRow("other scheme") << "ftp://127.0.0.1:%1/x" << int(HTTPClient::Redirects::any);
    }
    void onlyAbsoluteHTTPURLsAreFetched()
    {
        QFETCH(QString, url);
        QFETCH(int, redirects);
        LoopbackServer server;
        server.route("/x", Reply());
        HTTPClient::Request request;
        request.url = QUrl(url.arg(server.port()));
        const auto response = HTTPClient::send(request, HTTPClient::Redirects(redirects),
                                               QUrl(server.baseURL()), CancellationToken());
        QVERIFY(!response.hasValue());
        QVERIFY(!response.error().cancelled);
        QCOMPARE(server.received().size(), 0);
    }

    void refusedConnectionGivesTheClientText()
    {
        int port = 0;
        {
            // Starting a server and destroying it at the end of this block yields a port number on
            // which nothing listens any more.
            LoopbackServer closed;
            port = closed.port();
        }
        HTTPClient::Request request = post(QUrl(QStringLiteral("http://127.0.0.1:%1/v1").arg(port)), "{}");
        const auto response =
            HTTPClient::send(request, HTTPClient::Redirects::sameOrigin, request.url, CancellationToken());
        QVERIFY(!response.hasValue());
        QVERIFY(!response.error().cancelled);
        // Only part of the text is compared, as the rest can vary with the port and the library.
        QVERIFY2(response.error().message.contains(u"Failed to connect"),
                 qPrintable(response.error().message));
    }

    // libcurl is opened by the first transfer; where it is missing, every transfer fails with a
    // text that names it, and nothing is sent.
    void aMissingLibcurlFailsEveryTransferWithWhatIsMissing()
    {
        // Creating the object with a name that cannot be loaded does not fail here; the failure
        // has to surface in the transfer.
        const CurlLibrary missing("libcurl-absent-for-test.so.4");
        LoopbackServer server;
        const HTTPClient::Request request = post(urlOf(server, "/v1"), "{}");
        // The second round shows that a failed load is reported again in the same words and not
        // just the first time.
        for (int attempt = 0; attempt < 2; ++attempt) {
            const auto response = HTTPClient::send(missing, request, HTTPClient::Redirects::sameOrigin,
                                                   request.url, CancellationToken());
            QVERIFY(!response.hasValue());
            QVERIFY(!response.error().cancelled);
            const QString message = response.error().message;
            QVERIFY2(message.contains(u"libcurl-absent-for-test.so.4 could not be loaded"),
                     qPrintable(message));
            QVERIFY2(message.contains(u"The HTTP API profiles need libcurl"), qPrintable(message));
        }
        QCOMPARE(server.received().size(), 0);
        QVERIFY(!missing.functions());
    }
};

// Starts a QCoreApplication without a GUI, so no display is needed. The include below brings in
// the moc output, which a Q_OBJECT class defined in a .cpp file needs.
QTEST_GUILESS_MAIN(tst_HTTPClient)
#include "tst_HTTPClient.moc"
