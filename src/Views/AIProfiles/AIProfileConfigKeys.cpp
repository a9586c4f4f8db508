/*
 * Describes the config keys of an AI profile and gives editing code typed access to them. The
 * table in all() pairs each key with its value form, its fallback and, for a key of one tool, the
 * backend it belongs to. Bindings hold key names rather than a profile, so the profile is passed
 * to each read and write and the same binding serves any of them. The remaining functions
 * translate between stored values and choices, such as a base URL and the preset it came from.
 */
#include "Views/AIProfiles/AIProfileConfigKeys.h"

#include "Backends/ModelCatalogService.h"
#include "Utilities/UnicodeText.h"

namespace AIProfileConfigKeys {

namespace {

// No backend in the entry marks a key that is not tied to one tool.
Key general(const char *key, ValueForm form, const char *fallback = "")
{
    return {QString::fromLatin1(key), form, QString::fromLatin1(fallback), std::nullopt};
}

Key tool(AIBackend backend, const char *key, ValueForm form, const char *fallback = "")
{
    return {QString::fromLatin1(key), form, QString::fromLatin1(fallback), backend};
}

} // namespace

// The list is built on the first call and lives until the program ends, so the reference may be
// kept. Every key appears once; find relies on that, as it returns the first match.
const QList<Key> &all()
{
    using F = ValueForm;
    constexpr AIBackend claude = AIBackend::claudeCLI;
    constexpr AIBackend codex = AIBackend::codexCLI;
    constexpr AIBackend gemini = AIBackend::geminiCLI;
    constexpr AIBackend opencode = AIBackend::opencodeCLI;
    static const QList<Key> keys{
        general("providerSelected", F::flag, "true"),
        general("executablePath", F::path),
        general("timeoutSeconds", F::wholeNumber),
        general("changeDirectory", F::path),
        general("apiKeyEnv", F::text),
        general("apiKey", F::text),
        general("apiKeyRef", F::reference),
        general("baseURL", F::text),
        general("temperature", F::decimal),
        general("max_tokens", F::wholeNumber),
        general("anthropic.version", F::text),
        tool(claude, "claude.sessionID", F::text),
        tool(codex, "codex.sessionID", F::text),
        tool(gemini, "gemini.sessionID", F::text),
        tool(opencode, "opencode.sessionID", F::text),
        tool(AIBackend::openAICompatibleAPI, "openai.sessionID", F::text),
        tool(claude, "claude.verbose", F::flag, "false"),
        tool(claude, "claude.dangerouslySkipPermissions", F::flag, "false"),
        tool(claude, "claude.effort", F::choice),
        tool(claude, "claude.addDir", F::list),
        tool(claude, "claude.agent", F::text),
        tool(claude, "claude.agents", F::json),
        tool(claude, "claude.allowedTools", F::list),
        tool(claude, "claude.tools", F::list),
        tool(claude, "claude.disallowedTools", F::list),
        tool(claude, "claude.maxBudgetUSD", F::decimal),
        tool(claude, "claude.additionalFlags", F::flags),
        tool(codex, "codex.skipGitRepoCheck", F::flag, "true"),
        tool(codex, "codex.fullAuto", F::flag, "false"),
        tool(codex, "codex.dangerouslyBypassApprovalsAndSandbox", F::flag, "false"),
        tool(codex, "codex.profile", F::text),
        tool(codex, "codex.additionalFlags", F::flags),
        tool(codex, "codex.changeDirectoryEnabled", F::flag, "false"),
        tool(codex, "codex.changeDirectory", F::path),
        tool(gemini, "gemini.debug", F::flag, "false"),
        tool(gemini, "gemini.autoApproveTools", F::flag, "false"),
        tool(gemini, "gemini.skipTrust", F::flag, "false"),
        tool(gemini, "gemini.sandboxMode", F::text),
        tool(gemini, "gemini.allowedTools", F::list),
        tool(gemini, "gemini.includeDirectories", F::list),
        tool(gemini, "gemini.additionalFlags", F::flags),
        tool(opencode, "opencode.agent", F::text),
        tool(opencode, "opencode.printLogs", F::flag, "false"),
        tool(opencode, "opencode.logLevel", F::choice),
        tool(opencode, "opencode.additionalFlags", F::flags),
    };
    return keys;
}

std::optional<Key> find(const QString &key)
{
    // The match is exact, including case, and the entry is returned as a copy.
    for (const Key &entry : all())
        if (entry.key == key)
            return entry;
    return std::nullopt;
}

QString TextBinding::read(const AIProfile &profile) const
{
    return profile.config.value(key);
}

void TextBinding::write(AIProfile &profile, const QString &text) const
{
    // Empty text is stored as an empty value; the key is not removed.
    profile.config.insert(key, text);
}

TextBinding textBinding(const QString &key)
{
    return {key};
}

bool FlagBinding::read(const AIProfile &profile) const
{
    return profile.configFlag(key, fallback);
}

void FlagBinding::write(AIProfile &profile, bool on) const
{
    // Off is written out as "false" instead of removing the key, so it stays distinct from a flag
    // that was never set, where the fallback matters.
    profile.config.insert(key, on ? QStringLiteral("true") : QStringLiteral("false"));
}

// The fallback comes from the caller and is not looked up in all(), so the two have to be kept in
// step.
FlagBinding flagBinding(const QString &key, bool fallback)
{
    return {key, fallback};
}

QString ChangeDirectoryBinding::read(const AIProfile &profile) const
{
    // The general key wins for every backend. A value of only spaces counts as unset, but any
    // other value is returned untrimmed, just as it was typed.
    const QString value = profile.config.value(changeDirectory);
    if (!UnicodeText::trimmed(value).isEmpty())
        return value;
    // Codex profiles may hold the folder under their own pair of keys, which counts only while its
    // flag is on.
    if (profile.backend == AIBackend::codexCLI && profile.configFlag(codexChangeDirectoryEnabled, false))
        return profile.config.value(codexChangeDirectory);
    return {};
}

void ChangeDirectoryBinding::write(AIProfile &profile, const QString &text) const
{
    profile.config.insert(changeDirectory, text);
    // The pair must go, or clearing the field would not last: with "/work" still stored there and
    // its flag on, read would skip the empty general value and return "/work" again.
    if (profile.backend == AIBackend::codexCLI) {
        profile.config.remove(codexChangeDirectoryEnabled);
        profile.config.remove(codexChangeDirectory);
    }
}

ChangeDirectoryBinding changeDirectoryBinding()
{
    return {};
}

QList<Choice> choiceOptions(const QString &label, const QStringList &values)
{
    // The first option carries the label with an empty value, which stands for no choice. The
    // label "Default" with the values "low" and "high" gives three options, and only the first
    // shows a text that differs from what it stores.
    QList<Choice> options{{label, QString()}};
    for (const QString &value : values)
        options.append({value, value});
    return options;
}

QString sessionIDKey(AIBackend backend)
{
    // The names must match the session entries in all(). There is no default case, so that
    // compilers can warn when a new backend is not handled; the return below serves values outside
    // the enumerators.
    switch (backend) {
    case AIBackend::claudeCLI:
        return QStringLiteral("claude.sessionID");
    case AIBackend::codexCLI:
        return QStringLiteral("codex.sessionID");
    case AIBackend::geminiCLI:
        return QStringLiteral("gemini.sessionID");
    case AIBackend::opencodeCLI:
        return QStringLiteral("opencode.sessionID");
    case AIBackend::openAICompatibleAPI:
        return QStringLiteral("openai.sessionID");
    }
    return {};
}

bool hasStoredAPIKey(const AIProfile &profile)
{
    // Looks only at the reference: a key typed into the profile or named by an environment
    // variable does not count, and whether the reference still leads to a key is not checked.
    return !UnicodeText::trimmed(profile.config.value(apiKeyRef)).isEmpty();
}

QList<ModelCatalog::ServicePreset> servicePresetChoices(const ModelCatalogService &catalog)
{
    QList<ModelCatalog::ServicePreset> presets;
    // customBaseURL is the selection that means no preset, so a preset with that id would be
    // ambiguous in the list.
    for (const ModelCatalog::ServicePreset &preset : catalog.servicePresets(AIBackend::openAICompatibleAPI))
        if (preset.id != customBaseURL)
            presets.append(preset);
    return presets;
}

QString baseURLSelection(const AIProfile &profile, const QList<ModelCatalog::ServicePreset> &presets)
{
    const QString url = UnicodeText::trimmed(profile.config.value(baseURL));
    if (url.isEmpty())
        return customBaseURL;
    // The URL must equal the preset's exactly apart from outer spaces; one extra slash at the end
    // makes it custom. If two presets share a URL, the first is selected.
    for (const ModelCatalog::ServicePreset &preset : presets)
        if (preset.baseURL == url)
            return preset.id;
    return customBaseURL;
}

void applyBaseURLSelection(AIProfile &profile, const QString &selection,
                           const QList<ModelCatalog::ServicePreset> &presets)
{
    if (selection == customBaseURL) {
        // Switching to custom empties the URL, because a preset's URL left in place would make
        // baseURLSelection report that preset again. The model stays.
        profile.config.insert(baseURL, QString());
        return;
    }
    // A selection that matches no preset falls out of the loop and leaves the profile unchanged.
    for (const ModelCatalog::ServicePreset &preset : presets) {
        if (preset.id != selection)
            continue;
        profile.config.insert(baseURL, preset.baseURL);
        // The preset's model is filled in only where none was given, so a model the user chose
        // survives a change of service.
        if (UnicodeText::trimmed(profile.model).isEmpty())
            profile.model = preset.modelPlaceholder;
        return;
    }
}

} // namespace AIProfileConfigKeys
