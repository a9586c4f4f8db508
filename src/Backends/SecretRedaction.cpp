#include "Backends/SecretRedaction.h"

#include "Backends/AIProfileAPIKeyStore.h"
#include "Backends/LoginShellEnvironment.h"
#include "Utilities/CredentialNames.h"
#include "Utilities/CredentialShapes.h"
#include "Utilities/UnicodeText.h"

#include <QRegularExpression>
#include <QUrl>

#include <algorithm>
#include <iterator>
#include <utility>
#include <vector>

namespace SecretRedaction {

namespace {

const QString placeholder = QStringLiteral("[redacted]");

// JSON writers differ in what they escape beyond quote, backslash and control characters: some
// escape "/" as "\/", some write everything past ASCII as \u escapes, in either case of hex digit,
// some write as \u escapes what HTML and scripts read ("+", "<", "&", as .NET and Go do), or every
// ASCII character but letters and digits.
enum class NonASCII { asIs, lowerHex, upperHex };
enum class Punctuation { asIs, htmlSafe, all };

bool escapesAsUnicode(char16_t u, Punctuation punctuation)
{
    if (u >= 0x7f || punctuation == Punctuation::asIs)
        return false;
    if (punctuation == Punctuation::htmlSafe)
        return QStringView(u"+<>&'`").contains(QChar(u));
    return !((u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9'));
}

// The characters JSON writes as a backslash and a letter (or themselves).
constexpr std::pair<char16_t, char16_t> shortEscapes[] = {
    {u'"', u'"'}, {u'\\', u'\\'}, {u'\b', u'b'}, {u'\f', u'f'}, {u'\n', u'n'}, {u'\r', u'r'}, {u'\t', u't'}};

QString jsonEscaped(const QString &text, bool escapeSlash, NonASCII nonASCII, Punctuation punctuation)
{
    QString escaped;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (escapesAsUnicode(u, punctuation)) {
            const QString hex = QString::number(u, 16).rightJustified(4, u'0');
            escaped += QStringLiteral("\\u") + (nonASCII == NonASCII::upperHex ? hex.toUpper() : hex);
            continue;
        }
        const auto *shortEscape = std::find_if(std::begin(shortEscapes), std::end(shortEscapes),
                                               [u](const auto &entry) { return entry.first == u; });
        if (shortEscape != std::end(shortEscapes)) {
            escaped += u'\\';
            escaped += QChar(shortEscape->second);
        } else if (u == u'/' && escapeSlash) {
            escaped += QStringLiteral("\\/");
        } else if (u < 0x20 || (u > 0x7e && nonASCII != NonASCII::asIs)) {
            const QString hex = QString::number(u, 16).rightJustified(4, u'0');
            escaped += QStringLiteral("\\u") + (nonASCII == NonASCII::upperHex ? hex.toUpper() : hex);
        } else {
            escaped += c;
        }
    }
    return escaped;
}

void appendForms(const QString &secret, QStringList &forms)
{
    forms.append(secret);
    const QString percent = QString::fromLatin1(QUrl::toPercentEncoding(secret));
    forms.append(percent);
    // The hex digits of an escape may come back in lower case.
    QString lowered = percent;
    for (qsizetype at = lowered.indexOf(u'%'); at >= 0 && at + 2 < lowered.size();
         at = lowered.indexOf(u'%', at + 1)) {
        lowered[at + 1] = lowered[at + 1].toLower();
        lowered[at + 2] = lowered[at + 2].toLower();
    }
    forms.append(lowered);
    for (const bool slash : {false, true})
        for (const NonASCII nonASCII : {NonASCII::asIs, NonASCII::lowerHex, NonASCII::upperHex})
            for (const Punctuation punctuation : {Punctuation::asIs, Punctuation::htmlSafe, Punctuation::all})
                forms.append(jsonEscaped(secret, slash, nonASCII, punctuation));
}

// A part of a base64 key (the one kind of key that may hold "/") rather than a folder's name: long
// and of upper and lower case letters and digits, or holding what base64 holds and names seldom do.
bool looksRandom(QStringView part)
{
    if (part.contains(u'+') || part.contains(u'='))
        return true;
    if (part.size() < 16)
        return false;
    bool upper = false;
    bool lower = false;
    bool digit = false;
    for (const QChar c : part) {
        upper = upper || c.isUpper();
        lower = lower || c.isLower();
        digit = digit || c.isDigit();
    }
    return upper && lower && digit;
}

// A path from the root, the home or the working folder, not a key: base64 keys may start with "/"
// too, but then a part of them reads as random.
bool isRootedPath(const QString &value)
{
    if (value == u"~")
        return true;
    for (const char16_t *start : {u"/", u"~/", u"./", u"../"}) {
        if (!value.startsWith(QStringView(start)))
            continue;
        for (const QStringView part : QStringView(value).split(u'/'))
            if (looksRandom(part))
                return false;
        return true;
    }
    return false;
}

// A URL, a date or a time, a host's name or a file's name: what a variable holds beside keys.
bool isPlaceOrTime(const QString &value)
{
    static const QRegularExpression shapes(QStringLiteral(
        // A URL (its password is a secret of its own).
        "^[A-Za-z][A-Za-z0-9+.\\-]*://"
        // A date, a date and time, a time ("2026-12-17T03:00:00Z", "03:00").
        "|^\\d{4}-\\d{2}-\\d{2}(?:[T ]\\d{2}:\\d{2}(?::\\d{2}(?:\\.\\d+)?)?(?:Z|[+-]\\d{2}:?\\d{2})?)?$"
        "|^\\d{1,2}:\\d{2}(?::\\d{2})?$"
        // A host's name, in lower case as hosts are written ("a1b2.execute-api.us-east-1.amazonaws.com").
        "|^(?:[a-z0-9](?:[a-z0-9\\-]*[a-z0-9])?\\.)+[a-z]{2,12}$"
        // A file's name: an extension after a name, at the end ("cache_3f9a0c7e1b.json", "id.pem").
        "|^\\S*[A-Za-z0-9_\\-]\\.[A-Za-z][A-Za-z0-9]{0,4}$"));
    return shapes.match(value).hasMatch();
}

// A word as people write them in names and settings: "prod01", "ed25519", "Deploy", "AWS",
// "MyCompany", a number, an amount with its unit ("100ms").
bool isWord(QStringView part)
{
    static const QRegularExpression word(QStringLiteral("^(?:[0-9]{1,8}"
                                                        "|[A-Za-z][a-z]{0,19}[0-9]{0,6}"
                                                        "|[A-Z]{1,12}[0-9]{0,4}"
                                                        "|[0-9]{1,8}[a-z]{1,3}"
                                                        "|[A-Za-z][a-z]+(?:[A-Z][a-z]+){1,5}[0-9]{0,4})$"));
    return word.match(part).hasMatch();
}

bool isASCIIAlphanumeric(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9');
}

// How often the kind of character (upper case, lower case, digit) changes along a part: a
// generated part changes at every second character or so, a word with a number once or twice.
int kindChanges(QStringView part)
{
    const auto kind = [](QChar c) { return c.isDigit() ? 0 : c.isUpper() ? 1 : 2; };
    int changes = 0;
    for (qsizetype at = 1; at < part.size(); ++at)
        changes += kind(part[at]) != kind(part[at - 1]) ? 1 : 0;
    return changes;
}

// A credential after a scheme's word, as an "Authorization" header's value holds it ("token …",
// "Bearer …"): the credential alone is sent and echoed as often.
QString withoutScheme(const QString &value)
{
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z]{2,12}[ \\t]+(\\S+)$"));
    const QRegularExpressionMatch match = scheme.match(value);
    return match.hasMatch() ? match.captured(1) : QString();
}

} // namespace

bool looksGenerated(const QString &value)
{
    const QString trimmed = value.trimmed();
    if (trimmed.size() < minimumSecretLength || isRootedPath(trimmed) || isPlaceOrTime(trimmed))
        return false;
    // Words between separators ("sk-no-key-required", "my-keyvault-prod01", "keys/deploy_ed25519",
    // "repo,read:org,workflow", "application/json", "eu-central-1") are written by people.
    QList<QStringView> parts;
    qsizetype partStart = -1;
    for (qsizetype at = 0; at <= trimmed.size(); ++at) {
        const bool inPart = at < trimmed.size() && isASCIIAlphanumeric(trimmed[at]);
        if (inPart && partStart < 0) {
            partStart = at;
        } else if (!inPart && partStart >= 0) {
            parts.append(QStringView(trimmed).sliced(partStart, at - partStart));
            partStart = -1;
        }
    }
    if (std::all_of(parts.cbegin(), parts.cend(), isWord))
        return false;
    bool letter = false;
    bool digit = false;
    bool encoded = true;
    for (const QChar c : trimmed) {
        letter = letter || c.isLetter();
        digit = digit || c.isDigit();
        encoded = encoded && (isASCIIAlphanumeric(c) || QStringView(u"+/=_-").contains(c));
    }
    if ((letter && digit && trimmed.size() >= 12) || (encoded && trimmed.size() >= 20))
        return true;
    // A short password of a URL or a variable ("Xk82mPq9Lw"): letters and digits mixed throughout.
    return std::any_of(parts.cbegin(), parts.cend(), [](QStringView part) {
        return part.size() >= minimumSecretLength && kindChanges(part) >= 3;
    });
}

QStringList formsOf(const QString &secret)
{
    // A key pasted with blanks around it is sent as it is, but the blanks are no part of it: a
    // form holding them would take the blank beside an echoed key with it.
    const QString trimmed = secret.trimmed();
    QStringList forms;
    if (looksGenerated(trimmed))
        appendForms(trimmed, forms);
    if (const QString credential = withoutScheme(trimmed); looksGenerated(credential))
        appendForms(credential, forms);
    forms.removeDuplicates();
    // A longer form may contain a shorter one; replaced first, it leaves no remnant.
    std::stable_sort(forms.begin(), forms.end(),
                     [](const QString &a, const QString &b) { return a.size() > b.size(); });
    return forms;
}

QStringList urlPasswordsIn(const QString &text)
{
    QStringList passwords;
    const QStringView view(text);
    qsizetype at = view.indexOf(u"://");
    while (at >= 0) {
        const qsizetype start = at + 3;
        qsizetype end = start;
        while (end < view.size() && !QStringView(u"/?#\"'<> \t\r\n").contains(view[end]))
            ++end;
        const QStringView authority = view.sliced(start, end - start);
        const qsizetype userEnd = authority.lastIndexOf(u'@');
        const qsizetype colon = userEnd > 0 ? authority.first(userEnd).indexOf(u':') : -1;
        if (colon >= 0 && colon + 1 < userEnd) {
            const QString password = authority.sliced(colon + 1, userEnd - colon - 1).toString();
            const QString decoded = QUrl::fromPercentEncoding(password.toUtf8());
            passwords.append(password);
            passwords.append(decoded);
            // Sent as Basic authentication (to a proxy, to the base URL of the HTTP adapter).
            if (looksGenerated(decoded)) {
                const QString user = QUrl::fromPercentEncoding(authority.first(colon).toUtf8());
                passwords.append(QString::fromLatin1((user + u':' + decoded).toUtf8().toBase64()));
            }
        }
        at = view.indexOf(u"://", std::max(end, start));
    }
    passwords.removeDuplicates();
    return passwords;
}

QStringList headerValuesIn(const QString &text)
{
    QStringList values;
    for (const QStringView line : QStringView(text).split(u'\n')) {
        for (const QStringView entry : line.split(u',')) {
            const qsizetype colon = entry.indexOf(u':');
            const qsizetype equals = entry.indexOf(u'=');
            const qsizetype mark = colon < 0 ? equals : equals < 0 ? colon : std::min(colon, equals);
            if (mark <= 0)
                continue;
            const QStringView name = entry.first(mark).trimmed();
            if (!CredentialNames::namesAuthorization(name) && !CredentialNames::holdsCredential(name))
                continue;
            const QString value = entry.sliced(mark + 1).trimmed().toString();
            values.append(value);
            values.append(QUrl::fromPercentEncoding(value.toUtf8()));
        }
    }
    values.removeDuplicates();
    return values;
}

QStringList secretsIn(const ProcessRunner::Environment &environment)
{
    QStringList secrets;
    for (auto it = environment.cbegin(); it != environment.cend(); ++it) {
        if (CredentialNames::holdsCredential(it.key()))
            secrets.append(it.value());
        // Headers a tool adds to its requests ("ANTHROPIC_CUSTOM_HEADERS", "OTEL_EXPORTER_OTLP_HEADERS").
        const QStringList words = CredentialNames::words(it.key());
        if (!words.isEmpty() && words.last() == u"headers")
            secrets.append(headerValuesIn(it.value()));
        secrets.append(urlPasswordsIn(it.value()));
    }
    return secrets;
}

QStringList configSecrets(const AIProfile &profile)
{
    QStringList secrets;
    for (auto it = profile.config.cbegin(); it != profile.config.cend(); ++it) {
        // These name where a key is kept, not the key: profileKeys reads them.
        if (it.key() == u"apiKeyEnv" || it.key() == u"apiKeyRef")
            continue;
        if (AIProfile::isSensitiveConfigKey(it.key()))
            secrets.append(UnicodeText::trimmed(it.value()));
        else
            secrets.append(CredentialShapes::credentialsIn(it.value()));
        secrets.append(urlPasswordsIn(it.value()));
    }
    return secrets;
}

QStringList profileKeys(const AIProfile &profile, const ProcessRunner::Environment &environment,
                        KeychainStore &keychain, const CancellationToken &token)
{
    QStringList keys;
    // Trimmed, as the HTTP adapter and the availability check read the name.
    const QString variable = UnicodeText::trimmed(profile.config.value(QStringLiteral("apiKeyEnv")));
    if (!variable.isEmpty()) {
        const QString given = environment.value(variable);
        if (!UnicodeText::trimmed(given).isEmpty())
            keys.append(given);
        else if (const std::optional<QString> value = ProcessRunner::environmentValue(variable, token))
            keys.append(*value);
    }
    // The variables a setting names as the sources of credential headers (codex's
    // "env_http_headers"), whatever their own names.
    for (auto it = profile.config.cbegin(); it != profile.config.cend(); ++it)
        for (const QString &source : CredentialShapes::headerVariablesIn(it.value()))
            keys.append(environment.value(source));
    if (const std::optional<QString> stored = AIProfileAPIKeyStore(keychain).storedAPIKey(profile))
        keys.append(*stored);
    return keys;
}

namespace {

// Every form of every secret replaced in one pass over a text. The places where a form may begin
// are found per opening (its first characters; every form is longer) with the library's search;
// there the forms with that opening are compared, longest first.
class Replacement {
public:
    explicit Replacement(const QStringList &secrets)
    {
        for (const QString &secret : secrets)
            m_forms.append(formsOf(secret));
        m_forms.removeDuplicates();
        std::stable_sort(m_forms.begin(), m_forms.end(),
                         [](const QString &a, const QString &b) { return a.size() > b.size(); });
        for (qsizetype index = 0; index < m_forms.size(); ++index) {
            const QString opening = m_forms.at(index).first(openingLength);
            auto start = std::find_if(m_starts.begin(), m_starts.end(),
                                      [&](const Start &each) { return each.opening == opening; });
            if (start == m_starts.end())
                start = m_starts.insert(m_starts.end(), Start{opening, {}, 0});
            start->forms.append(index);
        }
    }

    QString operator()(const QString &text) const
    {
        if (m_starts.empty())
            return text;
        const QStringView view(text);
        std::vector<Start> starts = m_starts;
        for (Start &start : starts)
            start.next = view.indexOf(start.opening);
        QString result;
        qsizetype copied = 0;
        for (;;) {
            auto nearest = starts.end();
            for (auto start = starts.begin(); start != starts.end(); ++start)
                if (start->next >= 0 && (nearest == starts.end() || start->next < nearest->next))
                    nearest = start;
            if (nearest == starts.end())
                break;
            const qsizetype at = nearest->next;
            const QString *form = nullptr;
            for (const qsizetype index : std::as_const(nearest->forms)) {
                if (view.sliced(at).startsWith(m_forms.at(index))) {
                    form = &m_forms.at(index);
                    break;
                }
            }
            if (!form) {
                nearest->next = view.indexOf(nearest->opening, at + 1);
                continue;
            }
            result += view.sliced(copied, at - copied);
            result += placeholder;
            copied = at + form->size();
            for (Start &start : starts)
                if (start.next >= 0 && start.next < copied)
                    start.next = view.indexOf(start.opening, copied);
        }
        if (copied == 0)
            return text;
        result += view.sliced(copied);
        return result;
    }

private:
    static constexpr qsizetype openingLength = 4;
    static_assert(openingLength <= minimumSecretLength);

    // The forms that begin with one opening, and where that opening is found next.
    struct Start {
        QString opening;
        QList<qsizetype> forms;
        qsizetype next;
    };

    QStringList m_forms;
    std::vector<Start> m_starts;
};

} // namespace

QString redacted(const QString &text, const QStringList &secrets)
{
    return Replacement(secrets)(text);
}

namespace {

std::optional<QString> redactedIfAny(const std::optional<QString> &text, const Replacement &replaced)
{
    return text ? std::optional<QString>(replaced(*text)) : std::nullopt;
}

NormalizedCLIResult redactedNormalized(NormalizedCLIResult normalized, const Replacement &replaced)
{
    normalized.parsedTextOutput = replaced(normalized.parsedTextOutput);
    normalized.rawJsonResult = replaced(normalized.rawJsonResult);
    normalized.sessionId = redactedIfAny(normalized.sessionId, replaced);
    normalized.cost.raw = redactedIfAny(normalized.cost.raw, replaced);
    normalized.metadata.tokenRaw = redactedIfAny(normalized.metadata.tokenRaw, replaced);
    normalized.metadata.timingRaw = redactedIfAny(normalized.metadata.timingRaw, replaced);
    normalized.metadata.providerRaw = redactedIfAny(normalized.metadata.providerRaw, replaced);
    normalized.parseError = redactedIfAny(normalized.parseError, replaced);
    return normalized;
}

RunResult redactedResult(const RunResult &result, const Replacement &replaced)
{
    RunResult clean = result;
    clean.output = replaced(result.output);
    if (result.cliJsonResult)
        clean.cliJsonResult = redactedNormalized(*result.cliJsonResult, replaced);
    for (RunArtifactResult &artifact : clean.artifacts) {
        artifact.displayName = replaced(artifact.displayName);
        artifact.text = redactedIfAny(artifact.text, replaced);
        artifact.metadataJson = redactedIfAny(artifact.metadataJson, replaced);
    }
    return clean;
}

BackendFailure redactedFailure(const BackendFailure &failure, const Replacement &replaced)
{
    if (const PassThroughError *passThrough = failure.passThroughError())
        return PassThroughError{replaced(passThrough->message)};
    const RunError *error = failure.runError();
    if (!error)
        return failure;
    const QString message = replaced(error->message());
    switch (error->kind()) {
    case RunError::Kind::backendUnavailable:
        return RunError::backendUnavailable(message);
    case RunError::Kind::nonZeroExit:
        return RunError::nonZeroExit(error->status(), message);
    case RunError::Kind::nonZeroExitWithResult:
        return RunError::nonZeroExitWithResult(
            error->status(), message, redactedResult(error->result().value_or(RunResult()), replaced),
            error->outputSaysWhy());
    case RunError::Kind::invalidInput:
        return RunError::invalidInput(message);
    case RunError::Kind::other:
        return RunError::other(message);
    case RunError::Kind::timeout:
        return RunError::timeout(message);
    }
    return failure;
}

} // namespace

// Each builds the secrets' forms once for every text it redacts.
RunResult redacted(const RunResult &result, const QStringList &secrets)
{
    return redactedResult(result, Replacement(secrets));
}

BackendFailure redacted(const BackendFailure &failure, const QStringList &secrets)
{
    return redactedFailure(failure, Replacement(secrets));
}

Expected<RunResult, BackendFailure> redacted(const Expected<RunResult, BackendFailure> &outcome,
                                             const QStringList &secrets)
{
    const Replacement replaced(secrets);
    if (outcome)
        return redactedResult(*outcome, replaced);
    return unexpected(redactedFailure(outcome.error(), replaced));
}

} // namespace SecretRedaction
