#pragma once

#include "Utilities/CancellationToken.h"
#include "Utilities/Expected.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <optional>

class CurlLibrary;

// Blocking HTTP transfers over libcurl, for the backend pool's threads. Every transfer uses a
// fresh handle: no cookies, no cache, no stored credentials and no connection shared with any
// other transfer. libcurl is loaded by the first transfer; without it, transfers fail with a text
// that says what is missing.
namespace HTTPClient {

using Header = QPair<QByteArray, QByteArray>;

struct Request {
    QByteArray method = "GET";
    QUrl url;
    QList<Header> headers;
    QByteArray body;
    // An inactivity limit, not a deadline: the transfer fails with "The request timed out." once
    // no byte has been sent or received for this long (a value that is not positive counts as one
    // second). Connecting counts as silence.
    double timeoutSeconds = 60;
    // Answers longer than this fail instead of being held in memory whole.
    qint64 maximumBodyBytes = 128 * 1024 * 1024;
};

// What to do with a 3xx answer.
enum class Redirects {
    // Follow only redirects to the origin given (method and body kept for 307 and 308, a GET
    // without body for 301, 302 and 303); any other redirect is the answer.
    sameOrigin,
    // Follow any http or https redirect. For requests that carry no credentials.
    any,
};

struct Response {
    int status = 0;
    QByteArray body;
    // The "Content-Type" header of the final answer as sent.
    std::optional<QByteArray> contentType;
    // The URL that gave the final answer.
    QUrl url;
};

struct Error {
    // The client's own text, passed on to the user unchanged.
    QString message;
    bool cancelled = false;
};

// Where connections go and which certificates are trusted. Empty in the application, which
// connects to the URL's host and trusts the system's certificate store; tests use it to reach a
// local server under a public host name.
struct Routing {
    // curl's "host:port:connect-to-host:connect-to-port" entries.
    QList<QByteArray> connectTo;
    // Trust the certificates in this file instead of the system store.
    QString certificateFile;
};

// Redirects are followed at most this many times.
inline constexpr int maximumRedirects = 10;

// `origin` is the origin same-origin redirects are checked against (sameOrigin only). A token
// that is cancelled ends the transfer at once with a cancelled error. A URL that is not an
// absolute http or https URL with a host fails without any connection.
Expected<Response, Error> send(Request request, Redirects redirects, const QUrl &origin,
                               const CancellationToken &token, const Routing &routing = {});
// The same over `library` instead of the program's libcurl.
Expected<Response, Error> send(const CurlLibrary &library, Request request, Redirects redirects,
                               const QUrl &origin, const CancellationToken &token,
                               const Routing &routing = {});

} // namespace HTTPClient
