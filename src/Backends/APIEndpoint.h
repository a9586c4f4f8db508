#pragma once

#include "Utilities/Expected.h"

#include <QString>
#include <QUrl>

#include <optional>

// Where the HTTP backend sends a run: the base URL, its validation, which of the three request
// shapes a host gets, and the origin rule that keeps credentials on the base URL's origin.
namespace APIEndpoint {

// Used when a profile names no base URL.
inline const QString defaultBaseURL = QStringLiteral("https://api.openai.com/v1");

enum class Shape { anthropicMessages, responses, chatCompletions };

// The accepted base URL (trimmed, path, port and query unchanged), or the user-facing reason it
// was refused: not a URL with a scheme and a host, plain HTTP to a public host, another scheme.
Expected<QUrl, QString> validateBaseURL(const QString &baseText);

// Hosts that may be reached over plain HTTP: localhost and *.localhost, *.local, single-label
// names, loopback, link-local and private IPv4 and IPv6 ranges, and shared address space.
bool isPrivateNetworkHost(const QString &host);

// Endpoint choice by the base text's host. The text is trimmed first, so the choice always agrees
// with the URL the request is built on.
bool isAnthropicHost(const QString &baseText);
bool usesResponsesAPI(const QString &baseText);
Shape shapeFor(const QString &baseText);

// "messages", "responses" or "chat/completions".
QString pathFor(Shape shape);

// `base` with `path` appended below its path: "/v1" and "/v1/" both give "/v1/<path>". `path` is
// taken as already percent-encoded.
QUrl appendingPath(const QUrl &base, const QString &path);

// The explicit port, else 80 for http and 443 for https, else none.
std::optional<int> effectivePort(const QUrl &url);
// Scheme, host (case and surrounding dots ignored) and effective port all equal.
bool isSameOrigin(const QUrl &url, const QUrl &origin);

// Decides whether a redirect may be followed: only to the origin it was made for.
class SameOriginRedirectDelegate {
public:
    explicit SameOriginRedirectDelegate(QUrl origin) : m_origin(std::move(origin)) {}

    const QUrl &origin() const { return m_origin; }
    // The URL to follow, or none to stop at the redirect response.
    std::optional<QUrl> redirectTarget(const QUrl &newURL) const;

private:
    QUrl m_origin;
};

} // namespace APIEndpoint
