#include "Utilities/CredentialShapes.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <optional>

namespace CredentialShapes {

namespace {

const QString placeholder = QStringLiteral("[redacted]");

// Each alternative captures the credential part in a group of its own; the rest of a match (an
// option's name, a "Bearer ", the quotes around a value) stays. Some alternatives only find
// candidates that `accepted` then judges with what a pattern cannot say cheaply.
const QRegularExpression &shapes()
{
    // A part starts at the start of the text or after a character that cannot be inside a key; also
    // after an escaped line break or tab ("\\nsk-…"), as JSON text and escaped log lines carry them.
    static const QString start = QStringLiteral("(?:(?<![A-Za-z0-9_\\-])|(?<=\\\\[nrt]))");
    static const QRegularExpression expression(
        start +
            // Service keys: a known prefix and more than eight key characters, among them a digit or
            // a capital. Generated keys always have one; prose and code built on the same prefixes
            // ("sk-learn-compatible", "hf_hub_download") has neither, and a tool's answer keeps it.
            QStringLiteral("((?:sk-|sk_|ghp_|gho_|ghs_|ghu_|ghr_|github_pat_|glpat-|xox[abpr]-|hf_|AIza|AKIA)"
                           "(?=[A-Za-z0-9_\\-]*(?-i:[0-9A-Z]))[A-Za-z0-9_\\-]{9,})") +
            // Keys whose prefix also starts model and product names ("xai-grok-2-vision"): one run of
            // at least twenty letters and digits, as the services issue them.
            QStringLiteral("|") + start +
            QStringLiteral("((?:gsk_|xai-|pplx-)(?=[A-Za-z0-9]*(?-i:[0-9A-Z]))[A-Za-z0-9]{20,})"
                           "(?![A-Za-z0-9_\\-])") +
            // A JSON web token: three base64url parts, the first an encoded "{".
            QStringLiteral("|") + start +
            QStringLiteral("(eyJ[A-Za-z0-9_\\-]+\\.[A-Za-z0-9_\\-]+\\.[A-Za-z0-9_\\-]+)") +
            // A bearer token with a digit in it.
            QStringLiteral("|") + start +
            QStringLiteral("bearer[ \\t]+((?=[A-Za-z0-9._~+/=\\-]*[0-9])[A-Za-z0-9._~+/=\\-]{9,})") +
            // Basic authentication: base64 that decodes to "user:password" ("Basic settings" does not).
            QStringLiteral("|") + start +
            QStringLiteral(
                "basic[ \\t]+(?<basic>(?:[A-Za-z0-9+/]{4}){2,}(?:[A-Za-z0-9+/]{2}==|[A-Za-z0-9+/]{3}=)?)"
                "(?![A-Za-z0-9+/=])") +
            // The value of an option named for a credential: anything after "=", a word with a digit
            // after a blank ("--token does" is prose).
            QStringLiteral("|(?:(?<![^\\s\"'])|(?<=\\\\[nrt]))--?(?:api[-_]?key|(?:access|auth|refresh|"
                           "bearer)[-_]?token|token|"
                           "(?:client[-_]?)?secret|password|passwd)(?:=([^\\s\"'\\\\]+)|[ \\t]+"
                           "((?=[^\\s\"'\\\\]*[0-9])[^\\s\"'\\\\]+))") +
            // The password of a URL's user information ("https://user:pass@host"); before the colon's
            // alternative, which would take the same ":" as a name's.
            QStringLiteral("|://[^\\s/?#@:\"'<>]*:([^\\s/?#@\"'<>]+)(?=@)") +
            // The value of an assignment, as in a query string or an .env line ("AWS_SECRET_ACCESS_KEY=…"),
            // quoted or not, when the name before it says it is a credential (nameHoldsCredential).
            QStringLiteral("|(?<=[A-Za-z0-9])(?<assignment>=)(?:\"([^\"\\\\\\r\\n]+)\"|'([^'\\\\\\r\\n]+)'|"
                           "([^\\s&#\"'<>\\\\]+))") +
            // The value after a name and a colon, as JSON, YAML and HTTP headers write it ("api_key":
            // "…", password: …, x-api-key: …), when the name says it is a credential: a quoted value
            // whatever it holds (also inside a JSON string, quotes escaped), a bare one with a letter
            // and a digit ("password: required" is prose).
            QStringLiteral(
                "|(?<=[A-Za-z0-9])(?<colon>(?:\\\\?[\"'])?:)[ \\t]*(?:\\\\?\"([^\"\\\\\\r\\n]+)\\\\?\"|"
                "'([^'\\\\\\r\\n]+)'|((?=[^\\s\"'\\\\,;{}\\[\\]]*[0-9])(?=[^\\s\"'\\\\,;{}\\[\\]]*[A-Za-z])"
                "[^\\s\"'\\\\,;{}\\[\\]]+))"),
        QRegularExpression::CaseInsensitiveOption);
    return expression;
}

// Whether base64 after "Basic" decodes to the "user:password" that scheme sends: printable text with
// a colon.
bool isBasicCredential(QStringView encoded)
{
    const QByteArray::FromBase64Result result =
        QByteArray::fromBase64Encoding(encoded.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    const QByteArray &decoded = result.decoded;
    if (!result || !decoded.contains(':'))
        return false;
    return std::all_of(decoded.cbegin(), decoded.cend(),
                       [](char c) { return static_cast<unsigned char>(c) >= 0x20 && c != 0x7f; });
}

bool isNameCharacter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'_' ||
           u == u'-';
}

// Whether the name that ends at `end` says its value is a credential: its last word is a key, secret,
// password or token ("MISTRAL_API_KEY", "client_secret", "apiKey", "x-api-key", "access_token"),
// whatever words come before. A bare "token" counts after "=" only (as in a query string), a bare
// "key" only as a query's item; "max_tokens" and "monkey" are no credentials.
bool nameHoldsCredential(const QString &text, qsizetype end, bool assignment)
{
    qsizetype begin = end;
    while (begin > 0 && end - begin < 256 && isNameCharacter(text.at(begin - 1)))
        --begin;
    const QString name = text.sliced(begin, end - begin).toLower();
    static const QStringList endings{
        QStringLiteral("api_key"),     QStringLiteral("api-key"),     QStringLiteral("apikey"),
        QStringLiteral("access_key"),  QStringLiteral("access-key"),  QStringLiteral("accesskey"),
        QStringLiteral("secret_key"),  QStringLiteral("secret-key"),  QStringLiteral("secretkey"),
        QStringLiteral("private_key"), QStringLiteral("private-key"), QStringLiteral("privatekey"),
        QStringLiteral("secret"),      QStringLiteral("password"),    QStringLiteral("passwd"),
        QStringLiteral("passphrase")};
    if (std::any_of(endings.cbegin(), endings.cend(), [&](const QString &e) { return name.endsWith(e); }))
        return true;
    if (name.endsWith(u"token"))
        return assignment || name.size() > 5;
    return assignment && name == u"key" && begin > 0 && QStringView(u"?&;").contains(text.at(begin - 1));
}

// Whether a match is a credential: a "Basic" word must decode as one, an assignment's or a colon's
// name must say it holds one.
bool accepted(const QString &text, const QRegularExpressionMatch &match)
{
    if (match.capturedStart(u"basic") >= 0)
        return isBasicCredential(match.capturedView(u"basic"));
    if (const qsizetype at = match.capturedStart(u"assignment"); at >= 0)
        return nameHoldsCredential(text, at, true);
    if (const qsizetype at = match.capturedStart(u"colon"); at >= 0)
        return nameHoldsCredential(text, at, false);
    return true;
}

// Whether a group only marks the kind of a match ("=", ":"): it is not what is replaced.
bool isMarkGroup(int group)
{
    static const QStringList names = shapes().namedCaptureGroups();
    return group < names.size() && (names.at(group) == u"assignment" || names.at(group) == u"colon");
}

// The credential part of each accepted match, in order, handed to `found` as start and length;
// `found` returns false to stop. A match that is not accepted gives way to one starting later
// inside it ("note: sk-…" is a key after a name that is none).
template <class Found> void forEachCredential(const QString &original, Found &&found)
{
    // Each match from an offset would check the whole text's UTF-16 again: it is checked once here,
    // and a text with a lone surrogate is looked at as a copy of the same length with U+FFFD there.
    QString text = original;
    if (!QStringView(text).isValidUtf16()) {
        for (qsizetype at = 0; at < text.size(); ++at) {
            if (!text.at(at).isSurrogate())
                continue;
            if (text.at(at).isHighSurrogate() && at + 1 < text.size() && text.at(at + 1).isLowSurrogate())
                ++at;
            else
                text[at] = QChar::ReplacementCharacter;
        }
    }
    qsizetype offset = 0;
    while (offset < text.size()) {
        const QRegularExpressionMatch match =
            shapes().match(text, offset, QRegularExpression::NormalMatch,
                           QRegularExpression::DontCheckSubjectStringMatchOption);
        if (!match.hasMatch())
            return;
        if (!accepted(text, match)) {
            offset = match.capturedStart() + 1;
            continue;
        }
        for (int group = 1; group <= match.lastCapturedIndex(); ++group) {
            if (match.capturedStart(group) < 0 || isMarkGroup(group))
                continue;
            if (!found(match.capturedStart(group), match.capturedLength(group)))
                return;
            break;
        }
        offset = std::max(match.capturedEnd(), match.capturedStart() + 1);
    }
}

// A whole value that is "Bearer " and a token, digits or not.
const QRegularExpression &wholeBearer()
{
    static const QRegularExpression expression(
        QStringLiteral("^\\s*bearer[ \\t]+([A-Za-z0-9._~+/=\\-]{9,})\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    return expression;
}

} // namespace

bool contains(const QString &text)
{
    if (wholeBearer().match(text).hasMatch())
        return true;
    bool any = false;
    forEachCredential(text, [&](qsizetype, qsizetype) {
        any = true;
        return false;
    });
    return any;
}

QString redacted(const QString &text)
{
    if (const QRegularExpressionMatch whole = wholeBearer().match(text); whole.hasMatch()) {
        QString result = text;
        return result.replace(whole.capturedStart(1), whole.capturedLength(1), placeholder);
    }
    QString result;
    qsizetype copied = 0;
    forEachCredential(text, [&](qsizetype start, qsizetype length) {
        result += QStringView(text).sliced(copied, start - copied);
        result += placeholder;
        copied = start + length;
        return true;
    });
    if (copied == 0)
        return text;
    result += QStringView(text).sliced(copied);
    return result;
}

namespace {

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The text of a JSON string's contents (between its quotes); none when an escape is malformed.
std::optional<QString> decodedJsonString(QByteArrayView raw)
{
    if (!raw.contains('\\'))
        return QString::fromUtf8(raw);
    QString text;
    qsizetype plainFrom = 0;
    for (qsizetype at = 0; at < raw.size(); ++at) {
        if (raw[at] != '\\')
            continue;
        text += QString::fromUtf8(raw.sliced(plainFrom, at - plainFrom));
        if (++at == raw.size())
            return std::nullopt;
        switch (raw[at]) {
        case '"':
        case '\\':
        case '/':
            text += QChar::fromLatin1(raw[at]);
            break;
        case 'b':
            text += u'\b';
            break;
        case 'f':
            text += u'\f';
            break;
        case 'n':
            text += u'\n';
            break;
        case 'r':
            text += u'\r';
            break;
        case 't':
            text += u'\t';
            break;
        case 'u': {
            if (at + 4 >= raw.size())
                return std::nullopt;
            int code = 0;
            for (qsizetype digit = at + 1; digit <= at + 4; ++digit) {
                const int value = hexValue(raw[digit]);
                if (value < 0)
                    return std::nullopt;
                code = code * 16 + value;
            }
            text += QChar(char16_t(code));
            at += 4;
            break;
        }
        default:
            return std::nullopt;
        }
        plainFrom = at + 1;
    }
    text += QString::fromUtf8(raw.sliced(plainFrom));
    return text;
}

void appendJsonString(QByteArray &json, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    for (const char c : utf8) {
        switch (c) {
        case '"':
            json += "\\\"";
            break;
        case '\\':
            json += "\\\\";
            break;
        case '\n':
            json += "\\n";
            break;
        case '\r':
            json += "\\r";
            break;
        case '\t':
            json += "\\t";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20)
                json += QByteArray("\\u00") +
                        QByteArray::number(static_cast<unsigned char>(c), 16).rightJustified(2, '0');
            else
                json += c;
        }
    }
}

} // namespace

QByteArray redactedJson(const QByteArray &json)
{
    QByteArray result;
    qsizetype copied = 0;
    qsizetype at = 0;
    while (at < json.size()) {
        if (json[at] != '"') {
            ++at;
            continue;
        }
        // A string: up to the next quote that no backslash escapes.
        qsizetype end = at + 1;
        while (end < json.size() && json[end] != '"')
            end += json[end] == '\\' ? 2 : 1;
        if (end >= json.size()) {
            // Not a document: its unfinished tail is redacted as text.
            result += QByteArrayView(json).sliced(copied, at - copied);
            result += redacted(QString::fromUtf8(QByteArrayView(json).sliced(at))).toUtf8();
            return result;
        }
        const QByteArrayView raw = QByteArrayView(json).sliced(at + 1, end - at - 1);
        const std::optional<QString> text = decodedJsonString(raw);
        const QString asRead = text ? *text : QString::fromUtf8(raw);
        const QString clean = redacted(asRead);
        if (clean != asRead) {
            result += QByteArrayView(json).sliced(copied, at + 1 - copied);
            // A malformed escape is no document's text: what is left of it stays as it was.
            if (text)
                appendJsonString(result, clean);
            else
                result += clean.toUtf8();
            copied = end;
        }
        at = end + 1;
    }
    if (copied == 0)
        return json;
    result += QByteArrayView(json).sliced(copied);
    return result;
}

} // namespace CredentialShapes
