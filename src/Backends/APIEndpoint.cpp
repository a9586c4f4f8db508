/*
 * Validates the base URL text, derives from its host which request shape to use, and extends the
 * accepted URL with that shape's path. Validation and host lookup both trim the text and parse it
 * with the same strict helper, so they see the same host. HTTPS passes at once, while plain HTTP
 * passes only if the host test finds a private or local destination. The redirect delegate applies
 * the origin comparison to each proposed URL against the origin it was built with. Apart from that
 * stored origin, the functions share only constant messages.
 */
#include "Backends/APIEndpoint.h"

#include "Utilities/IPAddress.h"
#include "Utilities/UnicodeText.h"

#include <QStringList>

#include <array>

namespace APIEndpoint {

namespace {

const QString invalidURLMessage = QStringLiteral("Base URL must be a valid HTTP or HTTPS URL.");
const QString plainHTTPMessage = QStringLiteral(
    "Plain HTTP is only allowed for localhost, single-label intranet names, .local hosts, loopback, "
    "and private network addresses. Use HTTPS for public API endpoints.");
const QString schemeMessage = QStringLiteral("Base URL must use HTTP or HTTPS.");

// Strict mode makes malformed text an invalid URL instead of letting QUrl repair it, so the
// callers' isValid() checks can refuse it.
QUrl parsed(const QString &text)
{
    return QUrl(text, QUrl::StrictMode);
}

// Strips from both ends only, and yields an empty string when the whole text consists of the given
// characters.
QString trimmedOf(const QString &text, QStringView characters)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && characters.contains(text[begin]))
        ++begin;
    while (end > begin && characters.contains(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

// Four parts of plain decimal 0...255. QUrl has already rewritten octal and hexadecimal forms
// into this one, as the transfer itself reads them.
std::optional<std::array<int, 4>> ipv4Parts(const QString &host)
{
    const QStringList parts = host.split(u'.', Qt::KeepEmptyParts);
    if (parts.size() != 4)
        return std::nullopt;
    std::array<int, 4> numbers{};
    for (int i = 0; i < 4; ++i) {
        const QString &part = parts[i];
        // Three digits at most keep the value at 999 or below, so the sum cannot overflow before
        // the range check.
        if (part.isEmpty() || part.size() > 3)
            return std::nullopt;
        int value = 0;
        for (const QChar c : part) {
            if (c < u'0' || c > u'9')
                return std::nullopt;
            value = value * 10 + (c.unicode() - u'0');
        }
        if (value > 255)
            return std::nullopt;
        numbers[size_t(i)] = value;
    }
    return numbers;
}

bool isPrivateIPv4(const std::array<int, 4> &a)
{
    return a[0] == 10 || a[0] == 127 || (a[0] == 100 && a[1] >= 64 && a[1] <= 127) ||
           (a[0] == 169 && a[1] == 254) || (a[0] == 192 && a[1] == 168) ||
           (a[0] == 172 && a[1] >= 16 && a[1] <= 31);
}

// None means the host is not an IPv6 address, while false means a valid address outside the
// accepted ranges.
std::optional<bool> privateIPv6(const QString &host)
{
    const auto parsed = IPAddress::parseIPv6(host);
    if (!parsed)
        return std::nullopt;
    const std::array<unsigned char, 16> &bytes = *parsed;
    bool loopback = bytes[15] == 1;
    for (int i = 0; i < 15 && loopback; ++i)
        loopback = bytes[i] == 0;
    // The mask keeps the top two bits of the second byte, which gives fe80::/10: for febf, 0xbf &
    // 0xc0 is 0x80 and matches, for fec0 the result is 0xc0 and does not.
    const bool linkLocal = bytes[0] == 0xfe && (bytes[1] & 0xc0) == 0x80;
    const bool uniqueLocal = bytes[0] == 0xfc || bytes[0] == 0xfd;
    return loopback || linkLocal || uniqueLocal;
}

// An invalid URL gives an empty host, which matches no provider, so shapeFor() falls through to
// chat completions.
QString hostOf(const QString &baseText)
{
    const QUrl url = parsed(UnicodeText::trimmed(baseText));
    if (!url.isValid())
        return QString();
    return url.host().toLower();
}

} // namespace

Expected<QUrl, QString> validateBaseURL(const QString &baseText)
{
    const QUrl url = parsed(UnicodeText::trimmed(baseText));
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty())
        return unexpected(invalidURLMessage);
    const QString scheme = url.scheme().toLower();
    if (scheme == u"https")
        return url;
    if (scheme == u"http") {
        if (isPrivateNetworkHost(url.host()))
            return url;
        return unexpected(plainHTTPMessage);
    }
    return unexpected(schemeMessage);
}

bool isPrivateNetworkHost(const QString &rawHost)
{
    // Removes IPv6 brackets and a root dot, so "[::1]" is tested as "::1" and "localhost." as
    // "localhost".
    const QString host = trimmedOf(rawHost.toLower(), u"[]. ");
    if (host.isEmpty())
        return false;
    if (host == u"localhost" || host.endsWith(u".localhost") || host.endsWith(u".local"))
        return true;
    // The colon test keeps IPv6 literals, which have no dots, from passing as single-label names.
    if (!host.contains(u'.') && !host.contains(u':'))
        return true;
    if (const std::optional<std::array<int, 4>> parts = ipv4Parts(host))
        return isPrivateIPv4(*parts);
    return privateIPv6(host).value_or(false);
}

bool isAnthropicHost(const QString &baseText)
{
    const QString host = hostOf(baseText);
    // The leading dot in the suffix limits the match to real subdomains: "notanthropic.com" does
    // not end with ".anthropic.com".
    return host == u"api.anthropic.com" || host.endsWith(u".anthropic.com");
}

bool usesResponsesAPI(const QString &baseText)
{
    const QString host = hostOf(baseText);
    return host == u"api.openai.com" || host.endsWith(u".openai.com");
}

Shape shapeFor(const QString &baseText)
{
    if (isAnthropicHost(baseText))
        return Shape::anthropicMessages;
    if (usesResponsesAPI(baseText))
        return Shape::responses;
    return Shape::chatCompletions;
}

QString pathFor(Shape shape)
{
    switch (shape) {
    case Shape::anthropicMessages:
        return QStringLiteral("messages");
    case Shape::responses:
        return QStringLiteral("responses");
    case Shape::chatCompletions:
        break;
    }
    return QStringLiteral("chat/completions");
}

QUrl appendingPath(const QUrl &base, const QString &path)
{
    // Joining in encoded form keeps escapes such as %2F intact, since setPath() below reads the
    // result as already encoded. An empty base path becomes "/" first, and the copied base keeps
    // its query.
    QString joined = base.path(QUrl::FullyEncoded);
    if (!joined.endsWith(u'/'))
        joined += u'/';
    joined += path;
    QUrl url = base;
    url.setPath(joined, QUrl::StrictMode);
    return url;
}

std::optional<int> effectivePort(const QUrl &url)
{
    if (url.port() != -1)
        return url.port();
    const QString scheme = url.scheme().toLower();
    if (scheme == u"http")
        return 80;
    if (scheme == u"https")
        return 443;
    return std::nullopt;
}

bool isSameOrigin(const QUrl &url, const QUrl &origin)
{
    if (url.scheme().isEmpty() || origin.scheme().isEmpty() ||
        url.scheme().toLower() != origin.scheme().toLower())
        return false;
    const QString host = trimmedOf(url.host().toLower(), u".");
    const QString originHost = trimmedOf(origin.host().toLower(), u".");
    if (url.host().isEmpty() || origin.host().isEmpty() || host != originHost)
        return false;
    const std::optional<int> port = effectivePort(url);
    // Two missing ports would compare equal, so the first operand is needed to refuse schemes
    // without a known port.
    return port && port == effectivePort(origin);
}

std::optional<QUrl> SameOriginRedirectDelegate::redirectTarget(const QUrl &newURL) const
{
    if (!newURL.isValid() || !isSameOrigin(newURL, m_origin))
        return std::nullopt;
    return newURL;
}

} // namespace APIEndpoint
