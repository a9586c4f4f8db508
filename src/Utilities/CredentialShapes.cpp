#include "Utilities/CredentialShapes.h"

#include "Utilities/CredentialNames.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <optional>
#include <vector>

namespace CredentialShapes {

namespace {

const QString placeholder = QStringLiteral("[redacted]");

// Each alternative captures the credential part in a group of its own; the rest of a match (an
// option's name, a "Bearer ") stays. Some alternatives only find candidates that forEachCredential
// then judges with what a pattern cannot say cheaply.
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
                           "(?:client[-_]?)?secret|password|passwd)(?:=([^\\s\"'\\\\;]+)|[ \\t]+"
                           "((?=[^\\s\"'\\\\;]*[0-9])[^\\s\"'\\\\;]+))") +
            // The password of a URL's user information ("https://user:pass@host"); before the colon's
            // alternative, which would take the same ":" as a name's.
            QStringLiteral("|://[^\\s/?#@:\"'<>]*:([^\\s/?#@\"'<>]+)(?=@)") +
            // The token of an "Authorization" header in the "token" scheme, as a forge's API takes it.
            QStringLiteral("|") + start +
            QStringLiteral("authorization(?:\\\\?[\"'])?:[ \\t]*token[ \\t]+([A-Za-z0-9._~+/=\\-]{8,})") +
            // The "=" of an assignment, as in a query string or an .env line ("AWS_SECRET_ACCESS_KEY=…"),
            // and the colon after a name, as JSON, YAML and HTTP headers write it ("api_key": "…",
            // password: …, x-api-key: …). Only the mark is matched: its name is judged first
            // (nameHoldsCredential) and its value read after it (assignmentValue, colonValue), so that a long
            // text of names and marks without a blank ("k1:k1:k1…") costs one look at each mark, not a read
            // to the next blank from each.
            // A quoted name's mark takes its closing quote, and TOML's "=" may have blanks around it
            // ({"x-api-key" = "…"}).
            QStringLiteral("|(?<=[A-Za-z0-9])(?<assignment>(?:\\\\?[\"'])?[ \\t]*=)") +
            QStringLiteral("|(?<=[A-Za-z0-9])(?<colon>(?:\\\\?[\"'])?:)") +
            // Headers by their place, whatever their names: a tool's table of headers
            // ("http_headers={…}", "http_headers.X-Org=…") and the header of an "-H" or "--header"
            // option. Their values are read after the match (headerTableValues, headerOptionValue).
            // The table that names variables ("env_http_headers") holds names, read past as a whole.
            QStringLiteral("|(?:(?<![A-Za-z0-9_\\-])(?<variables>env_)|(?<![A-Za-z0-9_\\-]))"
                           "(?<headers>http_headers)(?![A-Za-z0-9_\\-])") +
            QStringLiteral("|(?:(?<![^\\s\"'])|(?<=\\\\[nrt]))(?<header>(?-i:-H)|--header)(?=[= \\t])"),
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

enum class NameKind { none, credential, authorization };

// Words that name a credential alone only where a mark says so: in text, "key: …", "token: 5" and
// "credentials: …" are mostly prose or a document's structure.
bool isCommonWord(QStringView word)
{
    for (const QStringView common : {u"key", u"keys", u"token", u"secrets", u"pat", u"pwd", u"credential",
                                     u"credentials", u"creds", u"auth", u"cookie", u"cookies"})
        if (word == common)
            return true;
    return false;
}

// What the name that ends at `end` says of its value (CredentialNames: "MISTRAL_API_KEY",
// "client_secret", "apiKey", "x-api-key", "GITHUB_PAT", "OPENAI_API_KEY_2"; never "max_tokens",
// "KEY_VAULT_NAME"); an "Authorization" header's, whose scheme ("Bearer", "token") may stand before
// the credential. A name of one common word counts only after "=": a bare "token" as in a query
// string, a bare "key" only as a query's item.
NameKind nameHoldsCredential(const QString &text, qsizetype end, bool assignment)
{
    qsizetype begin = end;
    while (begin > 0 && end - begin < 256 && isNameCharacter(text.at(begin - 1)))
        --begin;
    const QStringView name = QStringView(text).sliced(begin, end - begin);
    if (CredentialNames::namesAuthorization(name))
        return NameKind::authorization;
    if (!CredentialNames::holdsCredential(name))
        return NameKind::none;
    const QStringList words = CredentialNames::words(name);
    if (words.size() > 1 || !isCommonWord(words.first()))
        return NameKind::credential;
    if (!assignment)
        return NameKind::none;
    if (words.first() != u"key")
        return NameKind::credential;
    return begin > 0 && QStringView(u"?&;").contains(text.at(begin - 1)) ? NameKind::credential
                                                                         : NameKind::none;
}

bool isASCIIBlank(char16_t u)
{
    return u == u' ' || u == u'\t' || u == u'\n' || u == u'\r' || u == u'\v' || u == u'\f';
}

bool isASCIIDigit(char16_t u)
{
    return u >= u'0' && u <= u'9';
}

bool isASCIILetter(char16_t u)
{
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z');
}

// Where a value stands (the part replaced) and where reading goes on after it; whether its name
// says it is a credential, or only its place does (any header's value).
struct Value {
    qsizetype start = 0;
    qsizetype length = 0;
    qsizetype end = 0;
    bool named = true;
};

// Whether a header's name says its value is a credential ("x-api-key", "Cookie", "Authorization").
bool isCredentialHeader(QStringView name)
{
    return CredentialNames::namesAuthorization(name) || CredentialNames::holdsCredential(name);
}

// A value between `quote` and the same quote, holding no backslash and no line break; `escaped`
// also takes `\"` for either quote, as a JSON string's text carries them.
std::optional<Value> quotedValue(QStringView text, qsizetype at, char16_t quote, bool escaped)
{
    if (escaped && at < text.size() && text[at] == u'\\')
        ++at;
    if (at >= text.size() || text[at] != quote)
        return std::nullopt;
    const qsizetype start = at + 1;
    qsizetype end = start;
    while (end < text.size()) {
        const char16_t u = text[end].unicode();
        if (u == quote || u == u'\\' || u == u'\r' || u == u'\n')
            break;
        ++end;
    }
    if (end == start || end >= text.size())
        return std::nullopt;
    qsizetype close = end;
    if (escaped && text[close] == u'\\')
        ++close;
    if (close >= text.size() || text[close] != quote)
        return std::nullopt;
    return Value{start, end - start, close + 1};
}

// A name or value in quotes: "…", '…', or \"…\" inside a JSON string.
std::optional<Value> quotedAt(QStringView text, qsizetype at)
{
    if (at >= text.size())
        return std::nullopt;
    if (text[at] == u'"' || text[at] == u'\\')
        return quotedValue(text, at, u'"', true);
    if (text[at] == u'\'')
        return quotedValue(text, at, u'\'', false);
    return std::nullopt;
}

qsizetype afterBlanks(QStringView text, qsizetype at)
{
    while (at < text.size() && (text[at] == u' ' || text[at] == u'\t'))
        ++at;
    return at;
}

// A bare value ends where a sentence's or a list's punctuation follows it ("KEY=…;", "(--token …)"):
// that stays. A closing bracket is the value's own when it opened it ("[redacted]").
Value withoutClosingPunctuation(QStringView text, Value value)
{
    // Per kind of bracket, how many more close than open in what is left of the value.
    qsizetype unopened[3] = {0, 0, 0};
    for (const QChar c : text.sliced(value.start, value.length)) {
        if (const qsizetype kind = QStringView(u"([{").indexOf(c); kind >= 0)
            --unopened[kind];
        else if (const qsizetype closing = QStringView(u")]}").indexOf(c); closing >= 0)
            ++unopened[closing];
    }
    while (value.length > 1) {
        const QChar last = text[value.start + value.length - 1];
        if (const qsizetype kind = QStringView(u")]}").indexOf(last); kind >= 0) {
            if (unopened[kind] <= 0)
                break;
            --unopened[kind];
        } else if (!QStringView(u".,;:!?").contains(last)) {
            break;
        }
        --value.length;
    }
    return value;
}

// A value up to a blank, a quote, a backslash or a separator; none when empty.
std::optional<Value> bareValue(QStringView text, qsizetype at)
{
    qsizetype end = at;
    while (end < text.size() && !isASCIIBlank(text[end].unicode()) &&
           !QStringView(u"\"'\\;,{}[]<>&#").contains(text[end]))
        ++end;
    if (end == at)
        return std::nullopt;
    return withoutClosingPunctuation(text, Value{at, end - at, end});
}

// A bare value after a name and a colon must hold a letter and a digit ("password: required" is
// prose). Where a text holds many colons without a blank ("k1:k1:k1…"), every such value ends where
// the first one does: the run's end and its last letter and digit are found once for all of them.
class BareRuns {
public:
    std::optional<Value> valueAt(QStringView text, qsizetype at)
    {
        if (at < m_start || at >= m_end)
            scanFrom(text, at);
        if (at == m_end || m_lastDigit < at || m_lastLetter < at)
            return std::nullopt;
        return Value{at, m_end - at, m_end};
    }

private:
    static bool isRunCharacter(char16_t u)
    {
        return !isASCIIBlank(u) && !QStringView(u"\"'\\,;{}[]").contains(QChar(u));
    }

    void scanFrom(QStringView text, qsizetype at)
    {
        m_start = at;
        m_lastDigit = m_lastLetter = -1;
        qsizetype end = at;
        for (; end < text.size() && isRunCharacter(text[end].unicode()); ++end) {
            if (isASCIIDigit(text[end].unicode()))
                m_lastDigit = end;
            else if (isASCIILetter(text[end].unicode()))
                m_lastLetter = end;
        }
        m_end = end;
    }

    qsizetype m_start = 0;
    qsizetype m_end = 0;
    qsizetype m_lastDigit = -1;
    qsizetype m_lastLetter = -1;
};

// The value after an assignment's "=": quoted (after blanks too, as TOML writes it), or up to the
// next blank, quote or separator.
std::optional<Value> assignmentValue(QStringView text, qsizetype at)
{
    const qsizetype value = afterBlanks(text, at);
    if (std::optional<Value> quoted = quotedAt(text, value))
        return quoted;
    if (value != at)
        return std::nullopt;
    qsizetype end = at;
    while (end < text.size() && !isASCIIBlank(text[end].unicode()) &&
           !QStringView(u"&#\"'<>\\;").contains(text[end]))
        ++end;
    if (end == at)
        return std::nullopt;
    return withoutClosingPunctuation(text, Value{at, end - at, end});
}

// The value after a name's colon: a quoted one whatever it holds (also inside a JSON string, its
// quotes escaped), or a bare one with a letter and a digit.
std::optional<Value> colonValue(QStringView text, qsizetype at, BareRuns &runs)
{
    while (at < text.size() && (text[at] == u' ' || text[at] == u'\t'))
        ++at;
    if (at >= text.size())
        return std::nullopt;
    const char16_t first = text[at].unicode();
    if (first == u'"' || first == u'\\')
        return quotedValue(text, at, u'"', true);
    if (first == u'\'')
        return quotedValue(text, at, u'\'', false);
    if (const std::optional<Value> run = runs.valueAt(text, at))
        return withoutClosingPunctuation(text, *run);
    return std::nullopt;
}

// Where the credential of an "Authorization" header's value between `start` and `end` begins: after
// its scheme ("Bearer …", "token …"), or at `start` when it has none.
qsizetype afterScheme(QStringView text, qsizetype start, qsizetype end)
{
    qsizetype word = start;
    while (word < end && isASCIILetter(text[word].unicode()))
        ++word;
    const qsizetype credential = afterBlanks(text.first(end), word);
    return word > start && credential > word && credential < end ? credential : start;
}

// The credential of an "Authorization" header's value, any quoting.
std::optional<Value> authorizationValue(QStringView text, qsizetype at, bool assignment, BareRuns &runs)
{
    at = afterBlanks(text, at);
    std::optional<Value> value = quotedAt(text, at);
    if (!value) {
        // The scheme's word, then the credential up to a blank or a quote.
        qsizetype word = at;
        while (word < text.size() && isASCIILetter(text[word].unicode()))
            ++word;
        const qsizetype credential = afterBlanks(text, word);
        if (word > at && credential > word)
            return bareValue(text, credential);
        return assignment ? bareValue(text, at) : colonValue(text, at, runs);
    }
    const qsizetype end = value->start + value->length;
    const qsizetype credential = afterScheme(text, value->start, end);
    return Value{credential, end - credential, value->end};
}

// The values of a table of headers after its name ("={"x-api-key"="…", "X-Org"="…"}", as TOML and
// JSON write it) or of one header of it (".x-api-key=…"), and where reading goes on. Reading stops
// at anything a table does not hold, so that what follows is read as any other text.
struct HeaderValues {
    std::vector<Value> values;
    qsizetype resume = 0;
};

HeaderValues headerTableValues(QStringView text, qsizetype at)
{
    HeaderValues read{{}, at};
    // The name's closing quote, as JSON writes it.
    if (at + 1 < text.size() && text[at] == u'\\' && text[at + 1] == u'"')
        at += 2;
    else if (at < text.size() && (text[at] == u'"' || text[at] == u'\''))
        ++at;
    at = afterBlanks(text, at);
    // A name: quoted, or a bare one of TOML's dotted keys.
    const auto nameAt = [&](qsizetype from) -> std::optional<Value> {
        if (std::optional<Value> quoted = quotedAt(text, from))
            return quoted;
        qsizetype end = from;
        while (end < text.size() && isNameCharacter(text[end]))
            ++end;
        return end > from ? std::optional<Value>(Value{from, end - from, end}) : std::nullopt;
    };
    // A credential header's value, without the scheme an "Authorization" header's may start with;
    // any other header's value, as it stands, marked as such.
    const auto headerValue = [&](const Value &name, Value value) {
        const QStringView header = text.sliced(name.start, name.length);
        value.named = isCredentialHeader(header);
        if (CredentialNames::namesAuthorization(header)) {
            const qsizetype end = value.start + value.length;
            value.start = afterScheme(text, value.start, end);
            value.length = end - value.start;
        }
        return value;
    };
    // The mark between a name and its value, and the value.
    const auto valueAfter = [&](qsizetype from) -> std::optional<Value> {
        from = afterBlanks(text, from);
        if (from >= text.size() || (text[from] != u'=' && text[from] != u':'))
            return std::nullopt;
        from = afterBlanks(text, from + 1);
        if (std::optional<Value> quoted = quotedAt(text, from))
            return quoted;
        return bareValue(text, from);
    };
    if (at < text.size() && text[at] == u'.') {
        const std::optional<Value> name = nameAt(at + 1);
        if (!name)
            return read;
        if (const std::optional<Value> value = valueAfter(name->end)) {
            read.values.push_back(headerValue(*name, *value));
            read.resume = value->end;
        }
        return read;
    }
    if (at >= text.size() || (text[at] != u'=' && text[at] != u':'))
        return read;
    at = afterBlanks(text, at + 1);
    if (at >= text.size() || text[at] != u'{')
        return read;
    read.resume = ++at;
    for (;;) {
        while (at < text.size() && (isASCIIBlank(text[at].unicode()) || text[at] == u','))
            ++at;
        if (at < text.size() && text[at] == u'}') {
            read.resume = at + 1;
            return read;
        }
        const std::optional<Value> name = nameAt(at);
        if (!name)
            return read;
        const std::optional<Value> value = valueAfter(name->end);
        if (!value)
            return read;
        read.values.push_back(headerValue(*name, *value));
        at = read.resume = value->end;
    }
}

// The value of the header an "-H" or "--header" option gives ("X-Org: …"), quoted or not.
std::optional<Value> headerOptionValue(QStringView text, qsizetype at)
{
    at = at < text.size() && text[at] == u'=' ? at + 1 : afterBlanks(text, at);
    std::optional<Value> header = quotedAt(text, at);
    if (!header)
        header = bareValue(text, at);
    if (!header)
        return std::nullopt;
    const QStringView whole = text.sliced(header->start, header->length);
    const qsizetype colon = whole.indexOf(u':');
    if (colon < 0)
        return std::nullopt;
    const qsizetype end = header->start + header->length;
    qsizetype start = afterBlanks(text.first(end), header->start + colon + 1);
    if (start >= end)
        return std::nullopt;
    const QStringView name = whole.first(colon).trimmed();
    if (CredentialNames::namesAuthorization(name))
        start = afterScheme(text, start, end);
    return Value{start, end - start, header->end, isCredentialHeader(name)};
}

// The credential part of each match whose name or decoding says it is one, in order, handed to
// `found` as start, length and whether more than a header's place says so; `found` returns false
// to stop. A match that is not one gives way to
// one starting later inside it ("note: sk-…" is a key after a name that is none). Every step moves
// on past what it looked at, so the cost follows the text's length.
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
    static const int assignmentGroup =
        int(shapes().namedCaptureGroups().indexOf(QStringLiteral("assignment")));
    static const int colonGroup = int(shapes().namedCaptureGroups().indexOf(QStringLiteral("colon")));
    static const int headersGroup = int(shapes().namedCaptureGroups().indexOf(QStringLiteral("headers")));
    static const int headerGroup = int(shapes().namedCaptureGroups().indexOf(QStringLiteral("header")));
    static const int variablesGroup = int(shapes().namedCaptureGroups().indexOf(QStringLiteral("variables")));
    BareRuns bareRuns;
    qsizetype offset = 0;
    while (offset < text.size()) {
        const QRegularExpressionMatch match =
            shapes().match(text, offset, QRegularExpression::NormalMatch,
                           QRegularExpression::DontCheckSubjectStringMatchOption);
        if (!match.hasMatch())
            return;
        if (match.capturedStart(headersGroup) >= 0) {
            const HeaderValues read = headerTableValues(text, match.capturedEnd());
            // A table of variables' names holds no credential.
            if (match.capturedStart(variablesGroup) < 0)
                for (const Value &value : read.values)
                    if (!found(value.start, value.length, value.named))
                        return;
            offset = std::max(read.resume, match.capturedEnd());
            continue;
        }
        if (match.capturedStart(headerGroup) >= 0) {
            const std::optional<Value> value = headerOptionValue(text, match.capturedEnd());
            if (value && !found(value->start, value->length, value->named))
                return;
            offset = value ? value->end : match.capturedEnd();
            continue;
        }
        const bool assignment = match.capturedStart(assignmentGroup) >= 0;
        if (assignment || match.capturedStart(colonGroup) >= 0) {
            const qsizetype markEnd = match.capturedEnd();
            std::optional<Value> value;
            switch (nameHoldsCredential(text, match.capturedStart(), assignment)) {
            case NameKind::none:
                break;
            case NameKind::credential:
                value = assignment ? assignmentValue(text, markEnd) : colonValue(text, markEnd, bareRuns);
                break;
            case NameKind::authorization:
                value = authorizationValue(text, markEnd, assignment, bareRuns);
                break;
            }
            if (!value) {
                offset = markEnd;
                continue;
            }
            if (!found(value->start, value->length, true))
                return;
            offset = value->end;
            continue;
        }
        if (match.capturedStart(u"basic") >= 0 && !isBasicCredential(match.capturedView(u"basic"))) {
            offset = match.capturedStart() + 1;
            continue;
        }
        for (int group = 1; group <= match.lastCapturedIndex(); ++group) {
            if (match.capturedStart(group) < 0)
                continue;
            const qsizetype start = match.capturedStart(group);
            Value value{start, match.capturedLength(group), match.capturedEnd(group)};
            // A URL's password runs to its "@", whatever it ends with.
            if (value.end >= text.size() || text[value.end] != u'@')
                value = withoutClosingPunctuation(text, value);
            if (!found(value.start, value.length, true))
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
    forEachCredential(text, [&](qsizetype, qsizetype, bool) {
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
    forEachCredential(text, [&](qsizetype start, qsizetype length, bool) {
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

QStringList credentialsIn(const QString &text)
{
    if (const QRegularExpressionMatch whole = wholeBearer().match(text); whole.hasMatch())
        return {whole.captured(1)};
    QStringList found;
    forEachCredential(text, [&](qsizetype start, qsizetype length, bool named) {
        if (named)
            found.append(text.sliced(start, length));
        return true;
    });
    return found;
}

QStringList headerVariablesIn(const QString &text)
{
    static const QRegularExpression table(
        QStringLiteral("(?<![A-Za-z0-9_\\-])env_http_headers(?![A-Za-z0-9_\\-])"));
    QStringList names;
    for (QRegularExpressionMatchIterator it = table.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        for (const Value &value : headerTableValues(text, match.capturedEnd()).values)
            if (value.named)
                names.append(text.sliced(value.start, value.length).trimmed());
    }
    return names;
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
