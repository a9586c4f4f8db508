#include "Backends/SecretRedaction.h"

#include "Backends/AIProfileAPIKeyStore.h"
#include "Backends/LoginShellEnvironment.h"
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
// escape "/" as "\/", some write everything past ASCII as \u escapes, in either case of hex digit.
enum class NonASCII { asIs, lowerHex, upperHex };

// The characters JSON writes as a backslash and a letter (or themselves).
constexpr std::pair<char16_t, char16_t> shortEscapes[] = {
    {u'"', u'"'}, {u'\\', u'\\'}, {u'\b', u'b'}, {u'\f', u'f'}, {u'\n', u'n'}, {u'\r', u'r'}, {u'\t', u't'}};

QString jsonEscaped(const QString &text, bool escapeSlash, NonASCII nonASCII)
{
    QString escaped;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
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
            forms.append(jsonEscaped(secret, slash, nonASCII));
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

// A path, not a key: base64 keys may start with "/" too, but then a part of them reads as random.
bool isPath(const QString &value)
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

bool isURL(const QString &value)
{
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.\\-]*://"));
    return scheme.match(value).hasMatch();
}

} // namespace

bool couldBeKey(const QString &value)
{
    const QString trimmed = value.trimmed();
    if (trimmed.size() < minimumSecretLength || isPath(trimmed) || isURL(trimmed))
        return false;
    bool letter = false;
    bool digit = false;
    bool blank = false;
    for (const QChar c : trimmed) {
        letter = letter || c.isLetter();
        digit = digit || c.isDigit();
        blank = blank || c.isSpace();
    }
    return (letter && digit) || (!blank && trimmed.size() >= 16);
}

QStringList formsOf(const QString &secret)
{
    // A key pasted with blanks around it is sent as it is, but the blanks are no part of it: a
    // form holding them would take the blank beside an echoed key with it.
    const QString trimmed = secret.trimmed();
    if (!couldBeKey(trimmed))
        return {};
    QStringList forms;
    appendForms(trimmed, forms);
    forms.removeDuplicates();
    // A longer form may contain a shorter one; replaced first, it leaves no remnant.
    std::stable_sort(forms.begin(), forms.end(),
                     [](const QString &a, const QString &b) { return a.size() > b.size(); });
    return forms;
}

// Unlike a profile setting's name (AIProfile::isSensitiveConfigKey, any "key" in it), an
// environment's names are many and foreign ("GNOME_KEYRING_CONTROL", "PASSWORD_STORE_DIR"): a name
// counts by whole words, numbered or suffixed ("OPENAI_API_KEY_2", "AWS_BEARER_TOKEN_BEDROCK"), and
// never when its last word says the value is a place or a count.
bool isCredentialVariable(const QString &name)
{
    static const QRegularExpression separators(QStringLiteral("[^a-z0-9]+"));
    QStringList words = name.toLower().split(separators, Qt::SkipEmptyParts);
    for (QString &word : words)
        while (!word.isEmpty() && word.back().isDigit())
            word.chop(1);
    words.removeAll(QString());
    if (words.isEmpty())
        return false;
    static const QStringList placesAndCounts{
        QStringLiteral("dir"),    QStringLiteral("dirs"),    QStringLiteral("directory"),
        QStringLiteral("folder"), QStringLiteral("path"),    QStringLiteral("paths"),
        QStringLiteral("file"),   QStringLiteral("files"),   QStringLiteral("home"),
        QStringLiteral("url"),    QStringLiteral("uri"),     QStringLiteral("host"),
        QStringLiteral("socket"), QStringLiteral("sock"),    QStringLiteral("env"),
        QStringLiteral("count"),  QStringLiteral("limit"),   QStringLiteral("max"),
        QStringLiteral("min"),    QStringLiteral("size"),    QStringLiteral("length"),
        QStringLiteral("tokens"), QStringLiteral("timeout"), QStringLiteral("ttl")};
    if (placesAndCounts.contains(words.last()))
        return false;
    static const QStringList credentialWords{
        QStringLiteral("key"),   QStringLiteral("keys"),       QStringLiteral("apikey"),
        QStringLiteral("token"), QStringLiteral("secret"),     QStringLiteral("secrets"),
        QStringLiteral("pat"),   QStringLiteral("credential"), QStringLiteral("credentials")};
    return std::any_of(words.cbegin(), words.cend(), [](const QString &word) {
        // Run together with another word as well ("PGPASSWORD", "GHTOKEN", "OPENAIAPIKEY").
        return credentialWords.contains(word) || word.contains(u"password") || word.contains(u"passwd") ||
               word.contains(u"passphrase") || word.endsWith(u"apikey") || word.endsWith(u"token") ||
               word.endsWith(u"secret");
    });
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
            passwords.append(password);
            passwords.append(QUrl::fromPercentEncoding(password.toUtf8()));
        }
        at = view.indexOf(u"://", std::max(end, start));
    }
    passwords.removeDuplicates();
    return passwords;
}

QStringList secretsIn(const ProcessRunner::Environment &environment)
{
    QStringList secrets;
    for (auto it = environment.cbegin(); it != environment.cend(); ++it) {
        if (isCredentialVariable(it.key()))
            secrets.append(it.value());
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
    if (const std::optional<QString> stored = AIProfileAPIKeyStore(keychain).storedAPIKey(profile))
        keys.append(*stored);
    return keys;
}

namespace {

bool isWordCharacter(char32_t c)
{
    return c == U'_' || QChar::isLetterOrNumber(c) || QChar::isMark(c);
}

bool isHexDigit(QChar c)
{
    return c.isDigit() || (c.toLower() >= u'a' && c.toLower() <= u'f');
}

// The character before `at`, a pair of surrogates read as one.
char32_t characterBefore(QStringView text, qsizetype at)
{
    const QChar last = text[at - 1];
    if (last.isLowSurrogate() && at >= 2 && text[at - 2].isHighSurrogate())
        return QChar::surrogateToUcs4(text[at - 2], last);
    return last.unicode();
}

char32_t characterAt(QStringView text, qsizetype at)
{
    const QChar first = text[at];
    if (first.isHighSurrogate() && at + 1 < text.size() && text[at + 1].isLowSurrogate())
        return QChar::surrogateToUcs4(first, text[at + 1]);
    return first.unicode();
}

// Whether text[at] ends an escape ("\n", "\u00e9", "%0A"), as JSON and URLs write what stands
// before a key: the escape's last letter or digit is no part of a word the key would be inside of.
bool endsEscape(QStringView text, qsizetype at)
{
    if (at >= 1 && text[at - 1] == u'\\')
        return true;
    if (at >= 2 && text[at - 2] == u'%' && isHexDigit(text[at - 1]) && isHexDigit(text[at]))
        return true;
    if (at < 5 || text[at - 5] != u'\\' || text[at - 4] != u'u')
        return false;
    return std::all_of(text.begin() + at - 3, text.begin() + at + 1, isHexDigit);
}

// Whether a form found at `at` stands whole: a letter, digit or "_" at its edge has none of them
// beside it, so that a value is never replaced inside a longer word or name.
bool standsWhole(QStringView text, qsizetype at, const QString &form)
{
    const qsizetype end = at + form.size();
    if (at > 0 && isWordCharacter(characterAt(form, 0)) && isWordCharacter(characterBefore(text, at)) &&
        !endsEscape(text, at - 1))
        return false;
    return end >= text.size() || !isWordCharacter(characterBefore(form, form.size())) ||
           !isWordCharacter(characterAt(text, end));
}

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
                if (view.sliced(at).startsWith(m_forms.at(index)) &&
                    standsWhole(view, at, m_forms.at(index))) {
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
