/*
 * Checks how an API base URL is accepted, matched to a request format and extended with a path,
 * and when two URLs share an origin. A function ending in `_data` fills a table, and Qt Test runs
 * the function of the same name without the suffix once per row. A base text goes through
 * validateBaseURL, which gives a URL or an error text; shapeFor picks the format from the host,
 * and pathFor with appendingPath builds the final address. The tests share no state, so their
 * order does not matter.
 */
#include "Backends/APIEndpoint.h"

#include <QTest>

using namespace APIEndpoint;

namespace {

// These texts are compared word for word with the errors of validateBaseURL, so a change of
// wording there has to be made here as well.
const QString invalidURL = QStringLiteral("Base URL must be a valid HTTP or HTTPS URL.");
const QString plainHTTP = QStringLiteral(
    "Plain HTTP is only allowed for localhost, single-label intranet names, .local hosts, loopback, "
    "and private network addresses. Use HTTPS for public API endpoints.");
const QString otherScheme = QStringLiteral("Base URL must use HTTP or HTTPS.");

// Folds the URL and the error into one string, so a table row can expect either of them in the
// same column.
QString outcome(const QString &base)
{
    const Expected<QUrl, QString> url = validateBaseURL(base);
    return url ? url->toString() : url.error();
}

} // namespace

class tst_APIEndpoint : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void plainHTTPOnlyReachesPrivateHosts_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("allowed");
        // The addresses sit at the edges of the private ranges: 172.16 to 172.31, 100.64 to
        // 100.127, and fe80 to febf for link-local IPv6. 127.1 is the short way to write
        // 127.0.0.1.
        for (const char *host :
             {"localhost",      "localhost:11434", "api.localhost", "myserver",        "printer.local",
              "printer.local.", "10.1.2.3",        "127.0.0.1",     "172.16.0.1",      "172.31.0.1",
              "192.168.1.10",   "169.254.1.1",     "100.64.0.1",    "100.127.255.255", "[::1]",
              "[fe80::1]",      "[febf::1]",       "[fc00::1]",     "[fd00::1]",       "127.1"})
            QTest::newRow(host) << QString::fromUtf8(host) << true;
        // Many of these lie just outside the same ranges, such as 100.63 and 100.128, or fec0
        // right after febf. 10.example.com begins like a private address but is a name, so
        // comparing the leading text would not be enough.
        for (const char *host : {"8.8.8.8", "100.63.0.1", "100.128.0.1", "172.32.0.1", "172.15.0.1",
                                 "169.253.1.1", "[2001:db8::1]", "[::ffff:10.0.0.1]", "[fec0::1]", "[::2]",
                                 "api.example.com", "10.example.com", "1.2.3.4.5", "256.1.1.1", "8.1.2.3"})
            QTest::newRow(host) << QString::fromUtf8(host) << false;
    }
    void plainHTTPOnlyReachesPrivateHosts()
    {
        QFETCH(QString, host);
        QFETCH(bool, allowed);
        const QString base = QStringLiteral("http://") + host + QStringLiteral("/v1");
        QCOMPARE(outcome(base) == plainHTTP, !allowed);
        // HTTPS is accepted for every host.
        QVERIFY(validateBaseURL(QStringLiteral("https://") + host + QStringLiteral("/v1")).hasValue());
    }

    void hostRuleTrimsAndReadsAddresses_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("isPrivate");
        // The function gets raw text here, not a host already tidied by QUrl, so it has to strip
        // the surroundings itself: " [::1]. " comes down to ::1.
        QTest::newRow("brackets, blanks and dots trimmed") << " [::1]. " << true;
        QTest::newRow("upper case") << "PRINTER.LOCAL" << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("only dots") << "..." << false;
        QTest::newRow("empty IPv4 part") << "10..1.2" << false;
        QTest::newRow("sign in IPv4 part") << "10.+1.2.3" << false;
        // The same address without its zone is link-local and would count as private.
        QTest::newRow("IPv6 with zone") << "fe80::1%en0" << false;
        QTest::newRow("IPv4-mapped loopback") << "::ffff:127.0.0.1" << false;
    }
    void hostRuleTrimsAndReadsAddresses()
    {
        QFETCH(QString, host);
        QFETCH(bool, isPrivate);
        QCOMPARE(isPrivateNetworkHost(host), isPrivate);
    }

    void baseURLValidation_data()
    {
        QTest::addColumn<QString>("base");
        // QFETCH makes a local variable with the name of the column, which hides the function
        // outcome(); the test therefore calls it as ::outcome.
        QTest::addColumn<QString>("outcome");
        QTest::newRow("default") << defaultBaseURL << "https://api.openai.com/v1";
        QTest::newRow("trimmed") << " \n https://api.openai.com/v1/ \t"
                                 << "https://api.openai.com/v1/";
        QTest::newRow("capital scheme") << "HTTPS://example.com/v1"
                                        << "https://example.com/v1";
        QTest::newRow("port and query kept") << "http://localhost:8080/v1?x=1"
                                             << "http://localhost:8080/v1?x=1";
        QTest::newRow("empty") << "" << invalidURL;
        QTest::newRow("blank") << "   " << invalidURL;
        QTest::newRow("no scheme") << "api.openai.com/v1" << invalidURL;
        // URL syntax takes "localhost" for the scheme here, which leaves no host. The missing host
        // is reported ahead of the unsupported scheme, as in the file row below; ftp with a host
        // gets the scheme error.
        QTest::newRow("host and port without scheme") << "localhost:8080" << invalidURL;
        QTest::newRow("scheme without host") << "https://" << invalidURL;
        QTest::newRow("blank inside host") << "https://a b/" << invalidURL;
        QTest::newRow("ftp") << "ftp://example.com" << otherScheme;
        QTest::newRow("file") << "file:///tmp/x" << invalidURL;
        QTest::newRow("public plain HTTP") << "http://api.openai.com/v1" << plainHTTP;
        QTest::newRow("plain HTTP by capital scheme") << "HTTP://8.8.8.8" << plainHTTP;
    }
    void baseURLValidation()
    {
        QFETCH(QString, base);
        QFETCH(QString, outcome);
        QCOMPARE(::outcome(base), outcome);
    }

    void endpointChoiceByHost_data()
    {
        QTest::addColumn<QString>("base");
        // The enum travels as an int, so rows cast it on the way in and the test casts it back for
        // pathFor.
        QTest::addColumn<int>("shape");
        QTest::addColumn<QString>("path");
        QTest::newRow("default") << defaultBaseURL << int(Shape::responses) << "/v1/responses";
        QTest::newRow("openai subdomain")
            << "https://eu.api.openai.com/v1/" << int(Shape::responses) << "/v1/responses";
        QTest::newRow("anthropic") << "https://API.Anthropic.com/v1" << int(Shape::anthropicMessages)
                                   << "/v1/messages";
        // Only the endpoint is appended and no version is supplied, so a base without /v1 ends in
        // /messages.
        QTest::newRow("anthropic subdomain")
            << "https://x.anthropic.com" << int(Shape::anthropicMessages) << "/messages";
        QTest::newRow("bare domain is neither")
            << "https://openai.com/v1" << int(Shape::chatCompletions) << "/v1/chat/completions";
        // The known name stands at the front, but the host belongs to another domain, so finding
        // the name anywhere in the host must not be enough.
        QTest::newRow("lookalike host")
            << "https://api.openai.com.evil.test/v1" << int(Shape::chatCompletions) << "/v1/chat/completions";
        QTest::newRow("local server")
            << "http://localhost:11434/v1" << int(Shape::chatCompletions) << "/v1/chat/completions";
        // The choice reads the trimmed text, as the request does.
        QTest::newRow("surrounding blanks") << "  https://api.anthropic.com/v1\n"
                                            << int(Shape::anthropicMessages) << "/v1/messages";
        // "port" is not a number, so the URL does not parse and the choice falls back to chat
        // completions. The path is empty because it is compared only for a base that validates.
        QTest::newRow("unparsable") << "https://api.openai.com:port/v1" << int(Shape::chatCompletions) << "";
    }
    void endpointChoiceByHost()
    {
        QFETCH(QString, base);
        QFETCH(int, shape);
        QFETCH(QString, path);
        QCOMPARE(int(shapeFor(base)), shape);
        // Both predicates must agree with shapeFor; for chat completions both are false.
        QCOMPARE(isAnthropicHost(base), shape == int(Shape::anthropicMessages));
        QCOMPARE(usesResponsesAPI(base), shape == int(Shape::responses));
        const Expected<QUrl, QString> url = validateBaseURL(base);
        if (url)
            QCOMPARE(appendingPath(*url, pathFor(Shape(shape))).path(QUrl::FullyEncoded), path);
    }

    void appendedPathsKeepEncodingAndQuery()
    {
        const QUrl base(QStringLiteral("https://h.test/a%20b?k=v"));
        const QUrl url = appendingPath(base, QStringLiteral("containers/c%2F1/files"));
        // %2F must survive as it is: decoded, the single segment c/1 would split in two. The query
        // stays behind the longer path.
        QCOMPARE(url.toString(QUrl::FullyEncoded),
                 QStringLiteral("https://h.test/a%20b/containers/c%2F1/files?k=v"));
        // A base without a path still gets the slash between host and endpoint.
        QCOMPARE(
            appendingPath(QUrl(QStringLiteral("http://h")), QStringLiteral("chat/completions")).toString(),
            QStringLiteral("http://h/chat/completions"));
    }

    void sameOrigin_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("origin");
        QTest::addColumn<bool>("same");
        // Ports are compared by their effective value, so a missing port on https equals 443 and
        // one on http equals 80.
        QTest::newRow("default https port written out") << "https://h.test:443/x"
                                                        << "https://h.test/v1" << true;
        QTest::newRow("default http port written out") << "http://h:80/x"
                                                       << "HTTP://h" << true;
        QTest::newRow("case and trailing dot") << "https://H.Test./x"
                                               << "https://h.test" << true;
        QTest::newRow("https to http") << "http://h.test/x"
                                       << "https://h.test" << false;
        QTest::newRow("other host") << "https://other.test/x"
                                    << "https://h.test" << false;
        QTest::newRow("subdomain") << "https://a.h.test/x"
                                   << "https://h.test" << false;
        QTest::newRow("other port") << "http://localhost:8081/"
                                    << "http://localhost:8080/v1" << false;
        // Scheme, host and missing port are identical here, yet the answer is no: without a known
        // port an origin cannot be confirmed.
        QTest::newRow("unknown scheme has no port") << "ftp://h/x"
                                                    << "ftp://h/y" << false;
        QTest::newRow("no host") << "file:///x"
                                 << "file:///y" << false;
    }
    void sameOrigin()
    {
        QFETCH(QString, url);
        QFETCH(QString, origin);
        QFETCH(bool, same);
        QCOMPARE(isSameOrigin(QUrl(url), QUrl(origin)), same);
        // The braces matter: with parentheses this would declare a function taking a QUrl named
        // origin. The delegate must yield a target exactly when isSameOrigin agrees.
        const SameOriginRedirectDelegate delegate{QUrl(origin)};
        QCOMPARE(delegate.redirectTarget(QUrl(url)).has_value(), same);
    }

    void effectivePorts()
    {
        QCOMPARE(effectivePort(QUrl(QStringLiteral("https://h"))), std::optional<int>(443));
        QCOMPARE(effectivePort(QUrl(QStringLiteral("HTTP://h"))), std::optional<int>(80));
        // A written port counts for a scheme without a known default; without one the result is
        // empty, not 0.
        QCOMPARE(effectivePort(QUrl(QStringLiteral("ws://h:9"))), std::optional<int>(9));
        QCOMPARE(effectivePort(QUrl(QStringLiteral("ws://h"))), std::nullopt);
    }
};

// Needs no display, since the guiless main creates a QCoreApplication. The .moc include below is
// required because the Q_OBJECT class is defined in a .cpp.
QTEST_GUILESS_MAIN(tst_APIEndpoint)
#include "tst_APIEndpoint.moc"
