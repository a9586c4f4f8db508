/*
 * Runs an HTTP request to its end on the calling thread and returns either a response or an error
 * text. send() obtains the libcurl function table, then calls transfer() once when libcurl may
 * follow redirects itself, or once per hop when redirects must stay on one origin. transfer()
 * drives its own multi handle in a loop, while libcurl calls back into BodySink, which collects
 * and limits the body, and into Watch, which records activity and decides when to stop. Both live
 * on transfer()'s stack, so the easy handle must leave the multi handle before that function
 * returns.
 */
#include "Backends/HTTPClient.h"

#include "Backends/APIEndpoint.h"
#include "Backends/linux/CurlLibrary.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>

namespace HTTPClient {

namespace {

using Curl = CurlLibrary::Functions;

// The function table is borrowed, so it must outlive the handle. The same holds for the two
// deleters below.
struct EasyDeleter {
    const Curl *curl;
    void operator()(CURL *easy) const { curl->easy_cleanup(easy); }
};
struct MultiDeleter {
    const Curl *curl;
    void operator()(CURLM *multi) const { curl->multi_cleanup(multi); }
};
struct ListDeleter {
    const Curl *curl;
    void operator()(curl_slist *list) const { curl->slist_free_all(list); }
};

struct BodySink {
    QByteArray *body;
    qint64 limit;
    bool exceeded = false;
};

// The limit is inclusive: with 100 bytes allowed and 90 held, a chunk of 10 fits and one of 11 is
// refused. Returning less than the length makes libcurl fail with a write error, and the exceeded
// flag lets transfer() report that as a size problem.
size_t appendBody(char *data, size_t size, size_t count, void *target)
{
    auto *sink = static_cast<BodySink *>(target);
    const size_t length = size * count;
    // Checked on what arrives, not on the announced length: chunked and compressed answers
    // announce nothing useful.
    if (qint64(length) > sink->limit - sink->body->size()) {
        sink->exceeded = true;
        return 0;
    }
    sink->body->append(data, qsizetype(length));
    return length;
}

// The transfer's watch: cancellation, and inactivity measured from the last byte that moved in
// either direction. libcurl's own low-speed limit averages over a window that includes the upload,
// so it fired seconds late.
struct Watch {
    const CancellationToken *token;
    std::chrono::steady_clock::duration inactivityLimit;
    std::chrono::steady_clock::time_point lastActivity = std::chrono::steady_clock::now();
    curl_off_t received = 0;
    curl_off_t sent = 0;
    // Lets transfer() tell a timeout from a cancellation once the loop has ended.
    bool inactive = false;

    // Returns true when the transfer must end.
    bool check(curl_off_t nowReceived, curl_off_t nowSent)
    {
        const auto now = std::chrono::steady_clock::now();
        if (nowReceived != received || nowSent != sent) {
            received = nowReceived;
            sent = nowSent;
            lastActivity = now;
        }
        if (token->isCancelled())
            return true;
        if (now - lastActivity >= inactivityLimit)
            inactive = true;
        return inactive;
    }
    // Gives the time the loop may sleep in multi_poll. Rounding up avoids waking just before the
    // limit, and the clamp keeps the wait positive and at most a second: 250.2 ms left gives 251,
    // 60 s gives 1000, and an expired limit gives 1.
    int millisecondsLeft() const
    {
        const auto left = inactivityLimit - (std::chrono::steady_clock::now() - lastActivity);
        return int(
            std::clamp<long long>(std::chrono::ceil<std::chrono::milliseconds>(left).count(), 1, 1000));
    }
};

// Header lines are bytes received as well, though the progress counts leave them out.
size_t noteHeader(char *, size_t size, size_t count, void *watch)
{
    // check() notices changes in the byte counts alone, so the time is stamped here directly.
    // Returning anything but the full length would make libcurl abort the transfer.
    static_cast<Watch *>(watch)->lastActivity = std::chrono::steady_clock::now();
    return size * count;
}

// A nonzero result makes libcurl end the transfer with CURLE_ABORTED_BY_CALLBACK. The reason stays
// in the token or in Watch::inactive, where transfer() looks for it.
int watchTransfer(void *watch, curl_off_t, curl_off_t downloaded, curl_off_t, curl_off_t uploaded)
{
    return static_cast<Watch *>(watch)->check(downloaded, uploaded) ? 1 : 0;
}

// NaN and infinity become one second too, not an endless wait. The cap keeps the conversion in
// range: 1e9 seconds are 1e18 nanoseconds, which still fits a signed 64-bit count.
std::chrono::steady_clock::duration inactivityLimit(double seconds)
{
    if (!std::isfinite(seconds) || seconds <= 0)
        seconds = 1;
    seconds = std::min(seconds, 1e9);
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(seconds));
}

Error cancelledError()
{
    return {QStringLiteral("The operation was cancelled."), true};
}

Error inactivityError()
{
    return {QStringLiteral("The request timed out."), false};
}

Error tooLargeError(qint64 limit)
{
    return {QStringLiteral("The response is larger than the limit of %1 bytes.").arg(limit), false};
}

// libcurl guesses "http://" for a URL without a scheme, so such a URL would reach a host that
// nobody named as a web address.
bool isAbsoluteHTTPURL(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == u"http" || scheme == u"https") && !url.host().isEmpty();
}

struct Answer {
    Response response;
    // Where a 3xx answer points, made absolute; empty for other answers.
    QByteArray redirectURL;
};

// A completed exchange is a success whatever its status, so a 404 comes back as an Answer for the
// caller to judge. An Error means that no complete, acceptable answer arrived. The request must
// stay unchanged during the call, because libcurl reads its body in place.
Expected<Answer, Error> transfer(const Curl &curl, const Request &request, bool followRedirects,
                                 const CancellationToken &token, const Routing &routing)
{
    if (token.isCancelled())
        return unexpected(cancelledError());
    if (!isAbsoluteHTTPURL(request.url))
        return unexpected(Error{QString::fromUtf8(curl.easy_strerror(CURLE_UNSUPPORTED_PROTOCOL)), false});

    // Locals are destroyed in reverse order, so the multi handle is cleaned up before the easy
    // handle.
    std::unique_ptr<CURL, EasyDeleter> easy(curl.easy_init(), EasyDeleter{&curl});
    std::unique_ptr<CURLM, MultiDeleter> multi(curl.multi_init(), MultiDeleter{&curl});
    if (!easy || !multi)
        return unexpected(Error{QStringLiteral("The HTTP client could not be started."), false});
    CURL *handle = easy.get();

    // libcurl writes into this buffer during the transfer. It stays empty when there is no
    // detailed message, which the error branch near the end checks.
    char errorText[CURL_ERROR_SIZE] = {};
    Answer answer;
    const QByteArray url = request.url.toString(QUrl::FullyEncoded).toUtf8();
    Watch watch{&token, inactivityLimit(request.timeoutSeconds)};

    curl.easy_setopt(handle, CURLOPT_URL, url.constData());
    // Keeps libcurl from using signals, which are process-wide and unsuitable when transfers run
    // on several threads.
    curl.easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl.easy_setopt(handle, CURLOPT_ERRORBUFFER, errorText);
    curl.easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl.easy_setopt(handle, CURLOPT_FOLLOWLOCATION, followRedirects ? 1L : 0L);
    if (followRedirects) {
        curl.easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        curl.easy_setopt(handle, CURLOPT_MAXREDIRS, long(maximumRedirects));
    }
    curl.easy_setopt(handle, CURLOPT_ACCEPT_ENCODING, "");
    // A negative limit counts as 0, which refuses any body that is not empty. In that case
    // appendBody alone enforces the limit.
    BodySink sink{&answer.response.body, std::max<qint64>(request.maximumBodyBytes, 0)};
    curl.easy_setopt(handle, CURLOPT_WRITEFUNCTION, appendBody);
    curl.easy_setopt(handle, CURLOPT_WRITEDATA, &sink);
    // Ends the transfer before the body when the answer announces a larger length (0 would mean
    // no limit to libcurl).
    if (sink.limit > 0)
        curl.easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(sink.limit));
    // Progress reporting is off by default, and watchTransfer would not be called without this.
    curl.easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    curl.easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, watchTransfer);
    curl.easy_setopt(handle, CURLOPT_XFERINFODATA, &watch);
    curl.easy_setopt(handle, CURLOPT_HEADERFUNCTION, noteHeader);
    curl.easy_setopt(handle, CURLOPT_HEADERDATA, &watch);

    if (request.method == "GET") {
        curl.easy_setopt(handle, CURLOPT_HTTPGET, 1L);
    } else {
        curl.easy_setopt(handle, CURLOPT_POST, 1L);
        // libcurl keeps this pointer without copying the bytes. The explicit size below lets a
        // body contain zero bytes, which would otherwise end it early.
        curl.easy_setopt(handle, CURLOPT_POSTFIELDS, request.body.constData());
        curl.easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.body.size()));
        if (request.method != "POST")
            curl.easy_setopt(handle, CURLOPT_CUSTOMREQUEST, request.method.constData());
    }

    std::unique_ptr<curl_slist, ListDeleter> headers(nullptr, ListDeleter{&curl});
    // Without this, curl holds larger bodies back waiting for a "100 Continue" that many servers
    // never send.
    headers.reset(curl.slist_append(headers.release(), "Expect:"));
    for (const auto &[name, value] : request.headers) {
        // "Name:" alone would remove the header; "Name;" sends it empty.
        const QByteArray line = value.isEmpty() ? name + ';' : name + ": " + value;
        // slist_append returns the head of the list, usually the pointer passed in. Releasing it
        // first keeps reset() from freeing the list it is about to hold.
        headers.reset(curl.slist_append(headers.release(), line.constData()));
    }
    curl.easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());

    std::unique_ptr<curl_slist, ListDeleter> connectTo(nullptr, ListDeleter{&curl});
    for (const QByteArray &entry : routing.connectTo)
        connectTo.reset(curl.slist_append(connectTo.release(), entry.constData()));
    if (connectTo)
        curl.easy_setopt(handle, CURLOPT_CONNECT_TO, connectTo.get());
    const QByteArray certificateFile = routing.certificateFile.toLocal8Bit();
    if (!certificateFile.isEmpty())
        curl.easy_setopt(handle, CURLOPT_CAINFO, certificateFile.constData());

    curl.multi_add_handle(multi.get(), handle);
    CURLcode code = CURLE_OK;
    {
        // Wakes the wait below at once, so a stop does not wait for the next progress call.
        CURLM *wake = multi.get();
        // The callback may run on another thread, and multi_wakeup is the multi function libcurl
        // allows there. The registration is scoped to this block, so it is destroyed before the
        // multi handle its callback uses.
        const CancellationToken::Registration registration =
            token.onCancel([&curl, wake] { curl.multi_wakeup(wake); });
        for (;;) {
            int running = 0;
            const CURLMcode multiCode = curl.multi_perform(multi.get(), &running);
            if (multiCode != CURLM_OK) {
                curl.multi_remove_handle(multi.get(), handle);
                return unexpected(Error{QString::fromUtf8(curl.multi_strerror(multiCode)), false});
            }
            // No running transfer means that this one has ended, well or badly. Its result is read
            // from the message queue below.
            if (running == 0)
                break;
            // Checked here too: libcurl calls the progress function only about once a second
            // while nothing moves.
            if (watch.check(watch.received, watch.sent))
                break;
            curl.multi_poll(multi.get(), nullptr, 0, watch.millisecondsLeft(), nullptr);
        }
        // The result has to be copied out before the handle is removed, since removal invalidates
        // the message. finished stays false when the loop was left through the watch.
        int pending = 0;
        bool finished = false;
        while (CURLMsg *message = curl.multi_info_read(multi.get(), &pending)) {
            if (message->msg == CURLMSG_DONE && message->easy_handle == handle) {
                code = message->data.result;
                finished = true;
            }
        }
        curl.multi_remove_handle(multi.get(), handle);
        // The order decides which error is reported. A cancellation wins even over a transfer that
        // has just completed, and inactivity comes before the abort code, which a timeout in the
        // progress callback also produces.
        if (token.isCancelled())
            return unexpected(cancelledError());
        if (watch.inactive)
            return unexpected(inactivityError());
        if (code == CURLE_ABORTED_BY_CALLBACK)
            return unexpected(cancelledError());
        if (!finished)
            return unexpected(Error{QString::fromUtf8(curl.easy_strerror(CURLE_RECV_ERROR)), false});
    }

    // Both ways of hitting the limit give the same text: appendBody refusing a chunk, and libcurl
    // refusing an announced length.
    if (sink.exceeded || code == CURLE_FILESIZE_EXCEEDED)
        return unexpected(tooLargeError(sink.limit));
    if (code != CURLE_OK) {
        const QString text =
            errorText[0] != '\0' ? QString::fromUtf8(errorText) : QString::fromUtf8(curl.easy_strerror(code));
        return unexpected(Error{text, false});
    }

    long status = 0;
    curl.easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    answer.response.status = int(status);
    // The strings returned by easy_getinfo belong to the handle, so they are copied before it is
    // cleaned up. A null pointer means that no such header came, and contentType then stays unset.
    char *contentType = nullptr;
    if (curl.easy_getinfo(handle, CURLINFO_CONTENT_TYPE, &contentType) == CURLE_OK && contentType)
        answer.response.contentType = QByteArray(contentType);
    char *effectiveURL = nullptr;
    if (curl.easy_getinfo(handle, CURLINFO_EFFECTIVE_URL, &effectiveURL) == CURLE_OK && effectiveURL)
        answer.response.url = QUrl::fromEncoded(QByteArray(effectiveURL));
    char *redirectURL = nullptr;
    if (!followRedirects && curl.easy_getinfo(handle, CURLINFO_REDIRECT_URL, &redirectURL) == CURLE_OK &&
        redirectURL)
        answer.redirectURL = QByteArray(redirectURL);
    return answer;
}

// Other 3xx answers, such as 300 and 304, go back to the caller as they are.
bool isFollowedRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

} // namespace

Expected<Response, Error> send(Request request, Redirects redirects, const QUrl &origin,
                               const CancellationToken &token, const Routing &routing)
{
    return send(CurlLibrary::system(), std::move(request), redirects, origin, token, routing);
}

Expected<Response, Error> send(const CurlLibrary &library, Request request, Redirects redirects,
                               const QUrl &origin, const CancellationToken &token, const Routing &routing)
{
    if (token.isCancelled())
        return unexpected(cancelledError());
    // Reached after the cancellation test, so a request that is already cancelled does not ask for
    // the library at all.
    const Curl *loaded = library.functions();
    if (!loaded)
        return unexpected(Error{library.errorText(), false});
    const Curl &curl = *loaded;
    if (redirects == Redirects::any) {
        // Here libcurl counts the redirects, and exceeding the maximum is an error. In the loop
        // below, the last 3xx answer is returned instead.
        Expected<Answer, Error> answer = transfer(curl, request, true, token, routing);
        if (!answer)
            return unexpected(std::move(answer).error());
        return std::move(answer->response);
    }

    const APIEndpoint::SameOriginRedirectDelegate delegate(origin);
    // Up to 10 redirects are followed, so at most 11 transfers run. Each has its own inactivity
    // clock and body limit, and bodies of followed redirects are dropped.
    for (int hop = 0;; ++hop) {
        Expected<Answer, Error> answer = transfer(curl, request, false, token, routing);
        if (!answer)
            return unexpected(std::move(answer).error());
        if (!isFollowedRedirect(answer->response.status) || answer->redirectURL.isEmpty() ||
            hop == maximumRedirects)
            return std::move(answer->response);
        const std::optional<QUrl> target = delegate.redirectTarget(QUrl::fromEncoded(answer->redirectURL));
        // A refused target is not an error: the caller gets the 3xx answer itself.
        if (!target)
            return std::move(answer->response);
        request.url = *target;
        // A POST answered with 302 continues as a GET without body, so the header describing that
        // body goes too. The other headers are sent again to the new target.
        if (answer->response.status != 307 && answer->response.status != 308 && request.method != "GET") {
            request.method = "GET";
            request.body.clear();
            request.headers.removeIf([](const Header &header) {
                return header.first.compare("Content-Type", Qt::CaseInsensitive) == 0;
            });
        }
    }
}

} // namespace HTTPClient
