#include "Services/Packages/PackageLayout.h"
#include "Services/Packages/ProjectPackageService.h"
#include "Utilities/UnicodeText.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>

// What an import keeps of a packaged profile's settings. A package comes from someone else, so a
// setting comes in only when it is known to change nothing about what a tool may do, where it may
// read or write, which key, program, session or account it uses, or where a request goes: a
// model's knobs, limits and what is printed. Everything else, a setting added later included, is
// left out until it is judged safe here.

namespace {

const QString redactedValue = QStringLiteral("[redacted]");

// The values a kept setting may hold, each no wider than what the setting can take; any other
// value is left out with the setting.
enum class Shape {
    flag,        // on or off, in a form a switch is read in ("true", "off", "1" ...)
    count,       // a whole number from 1, in plain digits
    amount,      // a number above 0 in plain digits with at most one ".": "2.50"
    temperature, // a number from 0 to 2 in plain digits with at most one "."
    effort,      // one of claude's effort levels
    logLevel,    // one of opencode's log levels, in any case (the run writes it in capitals)
    dateVersion, // a version named by its date: "2023-06-01"
};

struct KeptSetting {
    const char *key;
    Shape shape;
};

// Every backend's harmless settings; `general` ones are read whatever the backend.
const QHash<QString, Shape> &keptSettings(std::optional<AIBackend> backend)
{
    using enum Shape;
    const auto table = [](std::initializer_list<KeptSetting> settings) {
        QHash<QString, Shape> kept;
        for (const KeptSetting &setting : settings)
            kept.insert(QString::fromLatin1(setting.key), setting.shape);
        return kept;
    };
    static const QHash<QString, Shape> general =
        table({{"providerSelected", flag}, {"timeoutSeconds", count}});
    static const QHash<QString, Shape> claude =
        table({{"claude.verbose", flag}, {"claude.effort", effort}, {"claude.maxBudgetUSD", amount}});
    static const QHash<QString, Shape> codex = table({{"codex.skipGitRepoCheck", flag}});
    static const QHash<QString, Shape> gemini = table({{"gemini.debug", flag}});
    static const QHash<QString, Shape> opencode =
        table({{"opencode.printLogs", flag}, {"opencode.logLevel", logLevel}});
    static const QHash<QString, Shape> api =
        table({{"temperature", temperature}, {"max_tokens", count}, {"anthropic.version", dateVersion}});
    static const QHash<QString, Shape> none;
    if (!backend)
        return general;
    switch (*backend) {
    case AIBackend::claudeCLI:
        return claude;
    case AIBackend::codexCLI:
        return codex;
    case AIBackend::geminiCLI:
        return gemini;
    case AIBackend::opencodeCLI:
        return opencode;
    case AIBackend::openAICompatibleAPI:
        return api;
    }
    return none;
}

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// Digits with at most one "." between or after them: no sign, exponent, "inf" or "nan", which a
// tool or a request would read otherwise or not at all.
std::optional<double> plainDecimal(const QString &text)
{
    const qsizetype point = text.indexOf(u'.');
    const QStringView whole = QStringView(text).first(point < 0 ? text.size() : point);
    const QStringView fraction = point < 0 ? QStringView() : QStringView(text).sliced(point + 1);
    if (whole.isEmpty() || whole.size() > 9 || !std::all_of(whole.cbegin(), whole.cend(), isDigit) ||
        !std::all_of(fraction.cbegin(), fraction.cend(), isDigit))
        return std::nullopt;
    return text.toDouble();
}

bool hasShape(const QString &value, Shape shape)
{
    const QString trimmed = UnicodeText::trimmed(value);
    // A cleared field is stored blank, and means the tool's default.
    if (trimmed.isEmpty())
        return true;
    const auto oneOf = [&](std::initializer_list<const char16_t *> values, Qt::CaseSensitivity sensitivity) {
        return std::any_of(values.begin(), values.end(), [&](const char16_t *allowed) {
            return trimmed.compare(QStringView(allowed), sensitivity) == 0;
        });
    };
    switch (shape) {
    case Shape::flag:
        return oneOf({u"true", u"false", u"yes", u"no", u"on", u"off", u"1", u"0"}, Qt::CaseInsensitive);
    case Shape::count: {
        // Up to nine digits: a timeout of years, a token limit beyond any model's.
        const bool digits = trimmed.size() <= 9 && std::all_of(trimmed.cbegin(), trimmed.cend(), isDigit);
        return digits && trimmed.toLongLong() >= 1;
    }
    case Shape::amount: {
        const std::optional<double> amount = plainDecimal(trimmed);
        return amount && *amount > 0;
    }
    case Shape::temperature: {
        const std::optional<double> temperature = plainDecimal(trimmed);
        return temperature && *temperature <= 2;
    }
    case Shape::effort:
        return oneOf({u"low", u"medium", u"high", u"xhigh", u"max"}, Qt::CaseSensitive);
    case Shape::logLevel:
        return oneOf({u"DEBUG", u"INFO", u"WARN", u"ERROR"}, Qt::CaseInsensitive);
    case Shape::dateVersion:
        break;
    }
    static const QRegularExpression date(QStringLiteral("^[0-9]{4}-[0-9]{2}-[0-9]{2}$"));
    return date.match(trimmed).hasMatch();
}

// How a left-out setting is treated and named in the import summary.
enum class Treatment {
    remove,  // left out: the tool's default applies
    turnOff, // kept as "false", which is its default
};

struct NamedSetting {
    QString key;
    Treatment treatment;
    QString label;
};

// The settings the summary names by what they do, the most telling first; removals before the
// switches turned off. A setting not named here is named by its key.
const QList<NamedSetting> &namedSettings()
{
    using enum Treatment;
    const auto s = [](const char *text) { return QString::fromUtf8(text); };
    static const QList<NamedSetting> settings{
        {s("apiKey"), remove, s("the API key")},
        {s("apiKeyRef"), remove, s("the API key reference")},
        {s("apiKeyEnv"), remove, s("the API key variable")},
        {s("executablePath"), remove, s("the executable path")},
        {s("claude.additionalFlags"), remove, s("the extra arguments")},
        {s("codex.additionalFlags"), remove, s("the extra arguments")},
        {s("gemini.additionalFlags"), remove, s("the extra arguments")},
        {s("opencode.additionalFlags"), remove, s("the extra arguments")},
        {s("claude.allowedTools"), remove, s("the allowed tools")},
        {s("gemini.allowedTools"), remove, s("the allowed tools")},
        {s("claude.tools"), remove, s("the tool list")},
        {s("claude.disallowedTools"), remove, s("the disallowed tools")},
        {s("claude.agents"), remove, s("the agents")},
        {s("claude.agent"), remove, s("the agent")},
        {s("opencode.agent"), remove, s("the agent")},
        {s("codex.profile"), remove, s("the codex profile")},
        {s("claude.addDir"), remove, s("the added directories")},
        {s("gemini.includeDirectories"), remove, s("the included directories")},
        {s("changeDirectory"), remove, s("the change directory")},
        {s("codex.changeDirectory"), remove, s("the change directory")},
        {s("gemini.sandboxMode"), remove, s("the sandbox mode")},
        {s("baseURL"), remove, s("the base URL")},
        {s("claude.sessionID"), remove, s("the session")},
        {s("codex.sessionID"), remove, s("the session")},
        {s("gemini.sessionID"), remove, s("the session")},
        {s("opencode.sessionID"), remove, s("the session")},
        {s("openai.sessionID"), remove, s("the session")},
        {s("claude.dangerouslySkipPermissions"), turnOff, s("the permission bypass")},
        {s("codex.dangerouslyBypassApprovalsAndSandbox"), turnOff, s("the approval and sandbox bypass")},
        {s("gemini.autoApproveTools"), turnOff, s("the automatic tool approval")},
        {s("codex.fullAuto"), turnOff, s("full auto")},
        {s("gemini.skipTrust"), turnOff, s("the trust check skip")},
        {s("codex.changeDirectoryEnabled"), turnOff, s("the change directory switch")},
    };
    return settings;
}

const NamedSetting *namedSetting(const QString &key)
{
    const QList<NamedSetting> &settings = namedSettings();
    const auto found = std::find_if(settings.cbegin(), settings.cend(),
                                    [&](const NamedSetting &setting) { return setting.key == key; });
    return found == settings.cend() ? nullptr : &*found;
}

bool turnedOff(const QString &key)
{
    const NamedSetting *named = namedSetting(key);
    return named && named->treatment == Treatment::turnOff;
}

std::optional<Shape> keptShape(AIBackend backend, const QString &key)
{
    for (const QHash<QString, Shape> *kept : {&keptSettings(std::nullopt), &keptSettings(backend)}) {
        if (const auto found = kept->constFind(key); found != kept->cend())
            return *found;
    }
    return std::nullopt;
}

} // namespace

StringDictionary ProjectPackageService::importableProfileConfig(AIBackend backend,
                                                                const StringDictionary &config,
                                                                QStringList &changedKeys)
{
    StringDictionary importable;
    QStringList changed;
    for (auto it = config.cbegin(); it != config.cend(); ++it) {
        const QString &key = it.key();
        const QString &value = it.value();
        if (turnedOff(key)) {
            importable.insert(key, QStringLiteral("false"));
            // One already off is as it would be made.
            if (UnicodeText::lowercased(UnicodeText::trimmed(value)) != u"false")
                changed.append(key);
            continue;
        }
        const std::optional<Shape> shape = keptShape(backend, key);
        if (shape && value != redactedValue && hasShape(value, *shape)) {
            importable.insert(key, value);
            continue;
        }
        // A blank setting gave the package nothing; a placeholder is named, as it held something.
        if (!UnicodeText::trimmed(value).isEmpty())
            changed.append(key);
    }
    // The named ones first, in their order; then the others by key.
    for (const NamedSetting &named : namedSettings()) {
        if (changed.contains(named.key))
            changedKeys.append(named.key);
    }
    for (const QString &key : std::as_const(changed)) {
        if (!namedSetting(key))
            changedKeys.append(key);
    }
    return importable;
}

QString ProjectPackageService::profileChangeSentence(const QString &profileName,
                                                     const QStringList &changedKeys)
{
    if (changedKeys.isEmpty())
        return {};
    const NamedSetting *first = namedSetting(changedKeys.first());
    QString named =
        first ? first->label : QStringLiteral("the setting ") + PackageLayout::shownName(changedKeys.first());
    const qsizetype others = changedKeys.size() - 1;
    if (others == 1)
        named += QStringLiteral(" and 1 other setting");
    else if (others > 1)
        named += QStringLiteral(" and %1 other settings").arg(others);
    const QString profile = PackageLayout::shownName(profileName);
    if (first && first->treatment == Treatment::turnOff)
        return QStringLiteral("Turned off %1 in profile %2.").arg(named, profile);
    return QStringLiteral("Removed %1 from profile %2.").arg(named, profile);
}
