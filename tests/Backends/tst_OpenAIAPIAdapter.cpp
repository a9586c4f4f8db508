/*
 * Runs OpenAIAPIAdapter against loopback servers and checks both what it sends and what it makes
 * of the answers. A test sets routes on a server, builds a request with requestFor(), passes it
 * through run() and then reads the outcome and the requests the server recorded. The servers are
 * rebuilt around each test and data row, while the certificate, the temporary folder and the
 * in-memory keychain last for the whole run. Besides the three request shapes, the tests cover
 * where the key comes from, input refused before sending, redaction of the key, redirects,
 * time-outs, cancellation and artifact downloads.
 */
#include "Backends/AIProfileAPIKeyStore.h"
#include "Backends/OpenAIAPIAdapter.h"

#include "LoopbackServer.h"
#include "RunRequests.h"
#include "support/InMemoryKeychainStore.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

using Reply = LoopbackServer::Reply;
using namespace RunRequests;

namespace {

// Starts with "sk-", which the refusal test searches for to prove that no key shows up in a
// message.
const QString secret = QStringLiteral("sk-test-0123456789");

Reply jsonReply(const QByteArray &body, int status = 200)
{
    Reply reply;
    reply.status = status;
    reply.body = body;
    reply.contentType = "application/json";
    return reply;
}

// Puts success and failure into one string, so a single comparison covers both. The "<ok> " prefix
// keeps an output from passing for an error text of the same wording.
QString describe(const Expected<RunResult, BackendFailure> &outcome)
{
    return outcome ? QStringLiteral("<ok> ") + outcome->output : outcome.error().description();
}

// A generated key with characters that percent-encoding and JSON escaping change.
const QString awkwardSecret = QStringLiteral("sk-live/0123+aB9x==\"q\"\\z\u00e9");

// The header value as a server or proxy may echo it back.
QByteArray echoed(const QByteArray &value, const QString &style)
{
    if (style == u"plain")
        return value;
    // Encodes the UTF-8 bytes: a space becomes %20, "/" becomes %2F and the accented e becomes
    // %C3%A9.
    if (style == u"percent")
        return QUrl::toPercentEncoding(QString::fromUtf8(value));
    if (style == u"json") {
        // Wrapping the value in an array lets Qt do the escaping, since a document needs an array
        // or object at the top.
        const QByteArray array =
            QJsonDocument(QJsonArray{QString::fromUtf8(value)}).toJson(QJsonDocument::Compact);
        // Cuts off the [" in front and the "] at the end, two bytes each. For ["ab"], six bytes
        // long, that is mid(2, 2), which leaves ab.
        return array.mid(2, array.size() - 4);
    }
    // JSON as writers that escape "/" and everything past ASCII write it.
    QByteArray escaped;
    for (const QChar c : QString::fromUtf8(value)) {
        if (c == u'"' || c == u'\\' || c == u'/')
            escaped += '\\' + QByteArray(1, char(c.unicode()));
        else if (c.unicode() > 0x7e)
            escaped += "\\u" + QByteArray::number(c.unicode(), 16).rightJustified(4, '0');
        else
            escaped += char(c.unicode());
    }
    return escaped;
}

// An answer echoing the key's header back, as text with the request after it or as JSON.
QByteArray echoBody(const QByteArray &headerValue, const QString &style, const QByteArray &request)
{
    // Matches "json" and "json ascii" alike; echoed() then tells the two apart.
    if (style.startsWith(u"json"))
        return "{\"error\":{\"message\":\"Invalid key\",\"sent\":\"" + echoed(headerValue, style) + "\"}}";
    return "Unauthorized. You sent: " + echoed(headerValue, style) + "\n\n" + request;
}

} // namespace

class tst_OpenAIAPIAdapter : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_folder;
    // Made once in initTestCase() and used by every m_public server. It is optional because making
    // it can fail.
    std::optional<LoopbackServer::Certificate> m_certificate;
    // api.openai.com and api.anthropic.com, over HTTPS.
    std::unique_ptr<LoopbackServer> m_public;
    // A local chat-completions server, and another origin.
    std::unique_ptr<LoopbackServer> m_local;
    // Has to stay without requests in the redirect tests; one arriving here would mean that the
    // key had left its origin.
    std::unique_ptr<LoopbackServer> m_other;
    // Not cleared by init() or cleanup(), so a key stored by one test is still there for later
    // ones.
    InMemoryKeychainStore m_keychain;

    // Leads the two public host names to m_public and names the certificate file that goes with
    // it, so the tests can use the real base URLs. It reads m_public, so it works only between
    // init() and cleanup().
    HTTPClient::Routing routing() const
    {
        return {{m_public->connectTo(QStringLiteral("api.openai.com")),
                 m_public->connectTo(QStringLiteral("api.anthropic.com"))},
                m_certificate->certificateFile};
    }

    // Builds a new adapter for each call, so nothing kept inside an adapter carries over from one
    // run to the next. The keychain is the shared one.
    Expected<RunResult, BackendFailure> run(const RunRequest &request, const CancellationToken &token = {})
    {
        const OpenAIAPIAdapter adapter(AIBackend::openAICompatibleAPI, m_keychain, routing());
        return adapter.run(request, token);
    }

    QString localBase() const { return m_local->baseURL() + QStringLiteral("/v1"); }

    // Fills in what a test leaves out. A null base URL adds no baseURL entry and so tests the
    // default, whereas an empty one that is not null is entered and must be refused.
    RunRequest requestFor(const QString &baseURL, Config config = {})
    {
        if (!baseURL.isNull())
            config.insert(QStringLiteral("baseURL"), baseURL);
        // Looks for the entry, not for a value, so a test can pass an empty or blank key and keep
        // it.
        if (!config.contains(QStringLiteral("apiKey")))
            config.insert(QStringLiteral("apiKey"), secret);
        return request(AIBackend::openAICompatibleAPI, QStringLiteral("Say hi"), config);
    }

    // Adds up all three servers, so zero means that nothing was sent to any of them.
    int receivedCount() const
    {
        return int(m_public->received().size() + m_local->received().size() + m_other->received().size());
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Comes before any request, because a proxy named in the environment could take traffic
        // meant for the loopback servers.
        LoopbackServer::clearProxyEnvironment();
        QVERIFY(m_folder.isValid());
        // The names must be those in routing(), as HTTPS checks the certificate against the host
        // in the URL.
        m_certificate = LoopbackServer::makeCertificate(
            m_folder.path(), {QStringLiteral("api.openai.com"), QStringLiteral("api.anthropic.com")});
        QVERIFY(m_certificate);
    }

    // Qt calls this before every test function and every data row, so routes and recorded requests
    // start out empty. Given a certificate the server speaks HTTPS, without one plain HTTP.
    void init()
    {
        m_public = std::make_unique<LoopbackServer>(*m_certificate);
        m_local = std::make_unique<LoopbackServer>();
        m_other = std::make_unique<LoopbackServer>();
    }

    void cleanup()
    {
        m_public.reset();
        m_local.reset();
        m_other.reset();
    }

    // The base URL alone decides the shape: the path asked for, the headers, the body and how the
    // answer is read.
    void eachShapeSendsItsRequest_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("output");
        // The null string makes requestFor() leave baseURL out, so the adapter has to supply its
        // own.
        QTest::newRow("default base URL: Responses")
            << QString() << QByteArray("/v1/responses")
            << QByteArray("{\"output\":[{\"type\":\"message\",\"content\":[{\"type\":\"output_text\","
                          "\"text\":\"Hello\"}]}]}")
            << "Hello";
        QTest::newRow("Anthropic messages")
            << "https://api.anthropic.com/v1" << QByteArray("/v1/messages")
            << QByteArray("{\"type\":\"message\",\"content\":[{\"type\":\"text\",\"text\":\"Bonjour\"}]}")
            << "Bonjour";
        QTest::newRow("local chat completions")
            << "LOCAL" << QByteArray("/v1/chat/completions")
            << QByteArray("{\"choices\":[{\"message\":{\"content\":\"Hallo\"}}]}") << "Hallo";
        // The surrounding blanks and the last slash must go before the path is added; otherwise
        // the target would not be exactly /v1/chat/completions.
        QTest::newRow("base with trailing slash and blanks")
            << " LOCAL/ \n"
            << QByteArray("/v1/chat/completions")
            << QByteArray("{\"choices\":[{\"message\":{\"content\":\"Hej\"}}]}") << "Hej";
    }
    void eachShapeSendsItsRequest()
    {
        QFETCH(QString, base);
        QFETCH(QByteArray, path);
        QFETCH(QByteArray, answer);
        QFETCH(QString, output);
        // LOCAL is filled in here because Qt calls the _data function before init(), when no
        // server exists yet.
        base.replace(QStringLiteral("LOCAL"), localBase());
        LoopbackServer &server = base.contains(u"127.0.0.1") ? *m_local : *m_public;
        server.route(path, jsonReply(answer));

        RunRequest request = requestFor(base, {{QStringLiteral("temperature"), QStringLiteral("0.5")}});
        request.profile.model = QStringLiteral("test-model");
        const Expected<RunResult, BackendFailure> outcome = run(request);
        QVERIFY2(outcome.hasValue(), qPrintable(describe(outcome)));
        QCOMPARE(outcome->output, output);
        // An HTTP success is reported like a program that ended well, with exit code 0.
        QCOMPARE(outcome->exitCode, std::optional<qint32>(0));
        QVERIFY(outcome->cliJsonResult);
        QCOMPARE(outcome->cliJsonResult->parseStatus, CLIJsonParseStatus::success);
        QVERIFY(outcome->artifacts.isEmpty());

        const QList<LoopbackServer::Request> received = server.received();
        // Checked first, so that received[0] exists; it also rules out a repeated request.
        QCOMPARE(received.size(), 1);
        const LoopbackServer::Request &sent = received[0];
        QCOMPARE(sent.method, QByteArray("POST"));
        QCOMPARE(sent.target, path);
        QCOMPARE(sent.header("Content-Type"), QByteArray("application/json"));
        const QJsonObject body = QJsonDocument::fromJson(sent.body).object();
        QCOMPARE(body.value(u"model").toString(), QStringLiteral("test-model"));
        QCOMPARE(body.value(u"temperature").toDouble(), 0.5);
        // The Anthropic shape takes the key in x-api-key, the other two as a bearer token. Each
        // branch also checks that the other header is absent, so the key is not sent twice.
        if (path.endsWith("messages")) {
            QCOMPARE(sent.header("x-api-key"), secret.toUtf8());
            QCOMPARE(sent.header("anthropic-version"), QByteArray("2023-06-01"));
            QVERIFY(!sent.hasHeader("Authorization"));
            QCOMPARE(body.value(u"max_tokens").toInteger(), 2048);
            QCOMPARE(body.value(u"messages").toArray().size(), 1);
        } else {
            QCOMPARE(sent.header("Authorization"), QByteArray("Bearer ") + secret.toUtf8());
            QVERIFY(!sent.hasHeader("x-api-key"));
            // Comparing two booleans checks both directions: tools must be there for Responses and
            // must be missing for chat completions.
            QCOMPARE(body.contains(u"tools"), path.endsWith("responses"));
            // A missing key reads as an empty string, so the chat completions row expects
            // QString() here.
            QCOMPARE(body.value(u"input").toString(),
                     path.endsWith("responses") ? QStringLiteral("Say hi") : QString());
            QCOMPARE(body.contains(u"messages"), path.endsWith("completions"));
        }
    }

    // An entry that is present but empty must be sent as it is and not be replaced by the default
    // 2023-06-01; only a missing entry gets that default.
    void anthropicVersionIsSentAsConfigured()
    {
        m_public->route("/v1/messages", jsonReply("{\"content\":[{\"text\":\"ok\"}]}"));
        QVERIFY(run(requestFor(QStringLiteral("https://api.anthropic.com/v1"),
                               {{QStringLiteral("anthropic.version"), QString()}}))
                    .hasValue());
        QVERIFY(run(requestFor(QStringLiteral("https://api.anthropic.com/v1"),
                               {{QStringLiteral("anthropic.version"), QStringLiteral("2024-10-22")}}))
                    .hasValue());
        const QList<LoopbackServer::Request> received = m_public->received();
        QCOMPARE(received.size(), 2);
        // Sent empty (the client test checks the bytes on the wire); this server drops empty values.
        QCOMPARE(received[0].header("anthropic-version"), QByteArray());
        QCOMPARE(received[1].header("anthropic-version"), QByteArray("2024-10-22"));
    }

    // Both requests carry a variable name and a typed key, so the header each one sends shows
    // which source won.
    void keysComeFromTheVariableOrTheStore()
    {
        m_local->route("/v1/chat/completions", jsonReply("{\"text\":\"ok\"}"));
        qputenv("VC_TEST_API_KEY", " sk-from-env");
        qputenv("VC_TEST_BLANK_KEY", "  ");

        // A variable with a value wins over the typed key, its value used as it is; the name is
        // trimmed, as the availability check trims it.
        RunRequest request =
            requestFor(localBase(), {{QStringLiteral("apiKeyEnv"), QStringLiteral(" VC_TEST_API_KEY\n")}});
        QVERIFY(run(request).hasValue());
        // A blank variable falls back to the key kept in the keychain.
        request =
            requestFor(localBase(), {{QStringLiteral("apiKeyEnv"), QStringLiteral(" VC_TEST_BLANK_KEY ")},
                                     {QStringLiteral("apiKey"), QStringLiteral("sk-stored")}});
        // Moves the typed key into m_keychain, the same store that run() gives the adapter. The
        // returned profile has no apiKey entry any more, so the key sent below can only come from
        // the store.
        request.profile = AIProfileAPIKeyStore(m_keychain).storingAPIKeyInKeychain(request.profile);
        QVERIFY(!request.profile.config.contains(QStringLiteral("apiKey")));
        QVERIFY(run(request).hasValue());

        const QList<LoopbackServer::Request> received = m_local->received();
        QCOMPARE(received.size(), 2);
        // Two blanks: one belongs to "Bearer ", the other is the leading blank of the variable's
        // value, kept untrimmed.
        QCOMPARE(received[0].header("Authorization"), QByteArray("Bearer  sk-from-env"));
        QCOMPARE(received[1].header("Authorization"), QByteArray("Bearer sk-stored"));
        qunsetenv("VC_TEST_API_KEY");
        qunsetenv("VC_TEST_BLANK_KEY");
    }

    // Each row gives the exact message. LOCAL and FOLDER stand for the server's base URL and the
    // temporary folder, both filled in by the test.
    void refusedBeforeAnythingIsSent_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<Config>("config");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("inputFile");
        // Rows with this blank key still expect the message about the URL, which fixes the order:
        // the base URL is checked before the key.
        const Config noKey{{QStringLiteral("apiKey"), QStringLiteral("  ")}};
        QTest::newRow("empty base URL, no key")
            << "" << noKey << "Invalid input: Base URL must be a valid HTTP or HTTPS URL."
            << "";
        QTest::newRow("other scheme")
            << "ftp://127.0.0.1/v1" << noKey << "Invalid input: Base URL must use HTTP or HTTPS."
            << "";
        QTest::newRow("plain HTTP to a public host")
            << "http://api.openai.com/v1" << noKey
            << "Invalid input: Plain HTTP is only allowed for localhost, single-label intranet names, .local "
               "hosts, "
               "loopback, and private network addresses. Use HTTPS for public API endpoints."
            << "";
        // Relies on VC_TEST_UNSET_KEY not being set where the tests run.
        QTest::newRow("no key anywhere")
            << "LOCAL"
            << Config{{QStringLiteral("apiKey"), QString()},
                      {QStringLiteral("apiKeyEnv"), QStringLiteral("VC_TEST_UNSET_KEY")}}
            << "Backend unavailable: No API key set. Provide apiKey or an apiKeyEnv available to the app, "
               "the systemd user environment, or shell startup files."
            << "";
        // Put into a header as it is, the line break would end that header and start a second one,
        // X-Injected.
        QTest::newRow("key with a line break")
            << "LOCAL" << Config{{QStringLiteral("apiKey"), QStringLiteral("sk-1\r\nX-Injected: 1")}}
            << "Invalid input: The API key contains a line break or another control character."
            << "";
        // requestFor() adds the usual key here, so the version setting is the only thing wrong.
        QTest::newRow("anthropic version with a line break")
            << "https://api.anthropic.com/v1"
            << Config{{QStringLiteral("anthropic.version"), QStringLiteral("1\nX: y")}}
            << "Invalid input: The anthropic.version setting contains a line break or another control "
               "character."
            << "";
        // The path and the file system's reason; which input failed matters when there are many.
        QTest::newRow("missing input file")
            << "LOCAL" << Config{} << "Could not read FOLDER/missing.pdf: No such file or directory"
            << "missing.pdf";
        QTest::newRow("input file that is a folder")
            << "LOCAL" << Config{} << "Could not read FOLDER/folder.pdf: file to open is a directory"
            << "folder.pdf";
    }
    void refusedBeforeAnythingIsSent()
    {
        QFETCH(QString, base);
        QFETCH(Config, config);
        QFETCH(QString, message);
        QFETCH(QString, inputFile);
        base.replace(QStringLiteral("LOCAL"), localBase());
        message.replace(QStringLiteral("FOLDER"), m_folder.path());
        RunRequest request = requestFor(base, config);
        // Succeeds when the folder is already there, so every row can call it.
        QDir(m_folder.path()).mkpath(QStringLiteral("folder.pdf"));
        if (!inputFile.isEmpty())
            request.inputs.append(fileInput(m_folder.filePath(inputFile)));
        const Expected<RunResult, BackendFailure> outcome = run(request);
        QCOMPARE(describe(outcome), message);
        // A refusal is an ordinary failure and must not look as if the user had stopped the run.
        QVERIFY(!outcome.error().isCancellation());
        // Covers the usual key as well as the one with the line break, as both start with "sk-".
        QVERIFY(!describe(outcome).contains(u"sk-"));
        QCOMPARE(receivedCount(), 0);
    }

    // Outside 2xx the message is the status and the body, its line end included. Within 2xx the
    // body must be JSON, and the parser's own wording is passed on, so these texts depend on Qt.
    void answersThatFail_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        QTest::newRow("401 with its body")
            << 401 << QByteArray("{\"error\":\"bad key\"}\n") << "Exit 401: {\"error\":\"bad key\"}\n";
        // A body that is not valid UTF-8 is dropped as a whole, its readable parts too, which
        // leaves just the status.
        QTest::newRow("body that is not UTF-8") << 500 << QByteArray("bad \xff\xfe bytes") << "Exit 500: ";
        QTest::newRow("2xx empty body") << 200 << QByteArray() << "The server returned an empty response.";
        QTest::newRow("2xx blank body")
            << 200 << QByteArray(" \r\n") << "The server returned an empty response.";
        QTest::newRow("2xx not JSON") << 201 << QByteArray("hello") << "Invalid JSON response: illegal value";
        QTest::newRow("2xx cut short")
            << 200 << QByteArray("{\"choices\":[") << "Invalid JSON response: unterminated array";
        // JSON as such allows a lone string, but Qt's parser takes only an object or an array at
        // the top.
        QTest::newRow("2xx bare string")
            << 200 << QByteArray("\"text\"") << "Invalid JSON response: illegal value";
    }
    void answersThatFail()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        m_local->route("/v1/chat/completions", jsonReply(body, status));
        const Expected<RunResult, BackendFailure> outcome = run(requestFor(localBase()));
        QCOMPARE(describe(outcome), message);
        QVERIFY(!outcome.error().isTimeout());
    }

    // Two headers in four styles give eight rows. The prefix is the part of the header value that
    // is no secret and must survive the redaction.
    void echoedKeysAreRedacted_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<QByteArray>("prefix");
        QTest::addColumn<QString>("style");
        for (const char *style : {"plain", "percent", "json", "json ascii"}) {
            QTest::addRow("bearer, %s", style) << "LOCAL" << QByteArray("Authorization")
                                               << QByteArray("Bearer ") << QString::fromLatin1(style);
            QTest::addRow("x-api-key, %s", style) << "https://api.anthropic.com/v1" << QByteArray("x-api-key")
                                                  << QByteArray() << QString::fromLatin1(style);
        }
    }
    void echoedKeysAreRedacted()
    {
        QFETCH(QString, base);
        QFETCH(QByteArray, header);
        QFETCH(QByteArray, prefix);
        QFETCH(QString, style);
        base.replace(QStringLiteral("LOCAL"), localBase());
        LoopbackServer &server = base.contains(u"127.0.0.1") ? *m_local : *m_public;
        const QByteArray path = base.contains(u"anthropic") ? "/v1/messages" : "/v1/chat/completions";
        // The answer depends on the header received, so it is made when the request arrives. The
        // lambda copies header and style so that it does not refer to the test's local variables.
        server.route(path, [header, style](const LoopbackServer::Request &request) {
            return jsonReply(echoBody(request.header(header.constData()), style, request.body), 401);
        });

        const Expected<RunResult, BackendFailure> outcome =
            run(requestFor(base, {{QStringLiteral("apiKey"), awkwardSecret}}));
        QVERIFY(!outcome);
        QCOMPARE(server.received().size(), 1);
        // The echo is kept, the key in it (and only the key) replaced.
        const QByteArray sentBody = server.received().at(0).body;
        // Built by echoing the word KEY in the same style and replacing it afterwards. Its letters
        // stay the same in every style, whereas the brackets of [redacted] would be
        // percent-encoded if they went in first. For "percent" the bearer value becomes
        // Bearer%20KEY and then Bearer%20[redacted].
        const QString expected =
            QStringLiteral("Exit 401: ") + QString::fromUtf8(echoBody(prefix + "KEY", style, sentBody))
                                               .replace(QStringLiteral("KEY"), QStringLiteral("[redacted]"));
        QCOMPARE(outcome.error().description(), expected);
    }

    // Redaction applies to successful answers too, in the extracted output as well as in the raw
    // JSON kept with the result.
    void answersQuotingTheKeyAreRedacted()
    {
        const QByteArray quoted = echoed(secret.toUtf8(), QStringLiteral("json"));
        m_local->route(
            "/v1/chat/completions",
            jsonReply("{\"choices\":[{\"message\":{\"content\":\"Your key is " + quoted + "\"}}]}"));
        const Expected<RunResult, BackendFailure> outcome = run(requestFor(localBase()));
        QVERIFY2(outcome.hasValue(), qPrintable(describe(outcome)));
        QCOMPARE(outcome->output, QStringLiteral("Your key is [redacted]"));
        QVERIFY(outcome->cliJsonResult);
        QVERIFY(!outcome->cliJsonResult->rawJsonResult.contains(secret));
        QVERIFY(outcome->cliJsonResult->rawJsonResult.contains(u"Your key is [redacted]"));
    }

    // Valid JSON that is not an object counts as a success with nothing in it: the output is "{}",
    // and the partial status with its parse error says that no message was found.
    void anArrayAnswerReadsAsAnEmptyObject()
    {
        m_local->route("/v1/chat/completions", jsonReply("[1,2,3]"));
        const Expected<RunResult, BackendFailure> outcome = run(requestFor(localBase()));
        QVERIFY(outcome.hasValue());
        QCOMPARE(outcome->output, QStringLiteral("{}"));
        QCOMPARE(outcome->cliJsonResult->parseStatus, CLIJsonParseStatus::partial);
        QCOMPARE(outcome->cliJsonResult->parseError,
                 std::optional<QString>(QStringLiteral("No OpenAI-compatible message content found.")));
    }

    // A redirect is followed only within the same scheme, host and port. One that is not followed
    // ends as a failure with the redirect's own status and body.
    void redirects_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("same origin is followed") << "LOCAL"
                                                 << "LOCAL/v2/chat/completions"
                                                 << "<ok> moved on";
        // 443 is the default port for HTTPS, so writing it out does not make another origin.
        QTest::newRow("https default port written out is followed")
            << "https://api.openai.com/v1"
            << "https://api.openai.com:443/v2/responses"
            << "<ok> moved on";
        QTest::newRow("another origin is not") << "LOCAL"
                                               << "OTHER/v2/chat/completions"
                                               << "Exit 307: moved";
        QTest::newRow("https to http is not") << "https://api.openai.com/v1"
                                              << "http://api.openai.com/v2/responses"
                                              << "Exit 307: moved";
    }
    void redirects()
    {
        QFETCH(QString, base);
        QFETCH(QString, location);
        QFETCH(QString, outcome);
        base.replace(QStringLiteral("LOCAL"), localBase());
        // Here LOCAL becomes the server's address without /v1, unlike in the base URL, because the
        // rows write out the /v2 path themselves.
        location.replace(QStringLiteral("LOCAL"), m_local->baseURL())
            .replace(QStringLiteral("OTHER"), m_other->baseURL());
        LoopbackServer &server = base.contains(u"127.0.0.1") ? *m_local : *m_public;
        const QByteArray path = base.contains(u"127.0.0.1") ? "/v1/chat/completions" : "/v1/responses";
        Reply redirect;
        // With 307 a client has to repeat the same method and body, so the POST arrives at the new
        // path as a POST.
        redirect.status = 307;
        redirect.body = "moved";
        redirect.headers = {{"Location", location.toUtf8()}};
        server.route(path, redirect);
        // A bare output_text is read by both shapes used here, so one answer serves all the rows.
        const Reply moved = jsonReply("{\"output_text\":\"moved on\"}");
        server.route(QByteArray(path).replace("/v1/", "/v2/"), moved);
        // The other server would answer properly, so a redirect wrongly followed would show up as
        // "<ok> moved on" and not merely as a failed connection.
        m_other->route("/v2/chat/completions", moved);

        QCOMPARE(describe(run(requestFor(base))), outcome);
        // No request ever left the base URL's origin, so the key stayed there.
        QCOMPARE(m_other->received().size(), 0);
        // Where the redirect was followed this covers both requests, so the key has to go along
        // within the origin.
        for (const LoopbackServer::Request &sent : server.received())
            QCOMPARE(sent.header("Authorization"), QByteArray("Bearer ") + secret.toUtf8());
    }

    void silenceBeyondTheTimeOutFails()
    {
        Reply silent;
        // The server takes the request but holds back its answer, so only the time-out can end the
        // run.
        silent.stall = true;
        m_local->route("/v1/chat/completions", silent);
        RunRequest request = requestFor(localBase());
        // In seconds; the check on the elapsed time below is in milliseconds, with 50 of slack
        // under the 1000.
        request.timeout = 1.0;
        QElapsedTimer timer;
        timer.start();
        const Expected<RunResult, BackendFailure> outcome = run(request);
        // Never before the limit; how late it fires depends on the machine's load.
        QVERIFY2(timer.elapsed() >= 950, qPrintable(QString::number(timer.elapsed())));
        QVERIFY(!outcome.hasValue());
        // The client's own text; a failure, not a time-out of the run.
        QVERIFY(outcome.error().passThroughError());
        QVERIFY(!outcome.error().isTimeout());
        QCOMPARE(outcome.error().description(), QStringLiteral("The request timed out."));
    }

    void stoppingEndsTheTransfer()
    {
        // The handler captures a copy of the token. Cancelling that copy has to stop the run,
        // which was given the token separately, so copies must share their state.
        CancellationToken token;
        // The stop arrives once the request is in and its answer is being held back.
        m_local->route("/v1/chat/completions", [token](const LoopbackServer::Request &) {
            token.cancel();
            Reply silent;
            silent.stall = true;
            return silent;
        });
        RunRequest request = requestFor(localBase());
        // Far longer than the test should take, so it is the stop and not the time-out that ends
        // the transfer.
        request.timeout = 120;
        const Expected<RunResult, BackendFailure> outcome = run(request, token);
        QVERIFY(!outcome.hasValue());
        QVERIFY(outcome.error().isCancellation());
    }

    void stoppingEndsAnArtifactDownload()
    {
        // The answer already holds a complete text, "x", and the image URL in it leads to a second
        // request. Stopping during that one must give a cancellation, not a result lacking its
        // image.
        m_public->route(
            "/v1/responses",
            jsonReply("{\"output_text\":\"x\",\"output\":[{\"type\":\"code_interpreter_call\",\"outputs\":"
                      "[{\"type\":\"image\",\"url\":\"https://api.openai.com/v1/files/slow\"}]}]}"));
        // The stop arrives while the download waits for its answer.
        CancellationToken token;
        m_public->route("/v1/files/slow", [token](const LoopbackServer::Request &) {
            token.cancel();
            Reply silent;
            silent.stall = true;
            return silent;
        });
        // The null base URL selects the default, which routing() leads to m_public.
        const Expected<RunResult, BackendFailure> outcome = run(requestFor(QString()), token);
        QVERIFY(!outcome.hasValue());
        QVERIFY(outcome.error().isCancellation());
        // The first is the POST, the second the download, which proves that the stop came during
        // the download.
        QCOMPARE(m_public->received().size(), 2);
    }

    void responsesAnswersBringTheirArtifacts()
    {
        // One artifact comes inside the answer as base64, the other only as a container id and a
        // file id, which the adapter has to turn into a download.
        m_public->route("/v1/responses",
                        jsonReply("{\"output\":[{\"type\":\"image_generation_call\",\"result\":\"aGVsbG8=\"},"
                                  "{\"type\":\"message\",\"content\":[{\"type\":\"output_text\",\"text\":"
                                  "\"See\",\"annotations\":"
                                  "[{\"type\":\"container_file_citation\",\"container_id\":\"cntr_1\",\"file_"
                                  "id\":\"cfile/2\"}]}]}]}"));
        Reply file;
        file.body = "a,b\n";
        file.contentType = "text/csv; charset=utf-8";
        // The slash in the id "cfile/2" must be sent as %2F; left as it is, it would split the id
        // into two path segments and miss this route.
        m_public->route("/v1/containers/cntr_1/files/cfile%2F2/content", file);

        const Expected<RunResult, BackendFailure> outcome = run(requestFor(QString()));
        QVERIFY2(outcome.hasValue(), qPrintable(describe(outcome)));
        QCOMPARE(outcome->output, QStringLiteral("See"));
        QCOMPARE(outcome->artifacts.size(), 2);
        QCOMPARE(outcome->artifacts[0].displayName, QStringLiteral("generated-image-1.png"));
        // The base64 text arrives decoded, as the bytes of the image.
        QCOMPARE(outcome->artifacts[0].data, std::optional<QByteArray>("hello"));
        // The citation gives no file name, so the adapter has to make one up, with an extension
        // that suits the file.
        QCOMPARE(outcome->artifacts[1].displayName, QStringLiteral("code-interpreter-file.csv"));
        // The charset parameter is cut off and the bare media type kept.
        QCOMPARE(outcome->artifacts[1].contentType, std::optional<QString>(QStringLiteral("text/csv")));
        const QList<LoopbackServer::Request> received = m_public->received();
        // Only the cited file needs a request of its own; the image was already in the answer.
        QCOMPARE(received.size(), 2);
        QCOMPARE(received[1].method, QByteArray("GET"));
        // The download goes to the same API and needs the key as much as the first request.
        QCOMPARE(received[1].header("Authorization"), QByteArray("Bearer ") + secret.toUtf8());
    }
};

QTEST_GUILESS_MAIN(tst_OpenAIAPIAdapter)
#include "tst_OpenAIAPIAdapter.moc"
