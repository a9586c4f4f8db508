/*
 * Holds the fixed wording of the profile editor and answers each request by lookup, keyed by a
 * row's label or by an AIBackend value. The provider titles, subtitle and two of the placeholders
 * come from one switch, providerTexts, while badge, timeout and advanced texts split only on
 * isCLI. backendOptionLines describes the option rows of each command-line backend as data. An
 * option row finds its help in fieldHelp by the spelling of its label alone, so renaming a label
 * in one place silently loses its help. The only state is constant tables and lists that live as
 * long as the program.
 */
#include "Views/AIProfiles/AIProfileFormText.h"

#include <QLocale>

#include <array>
#include <utility>

using namespace Qt::StringLiterals;

namespace AIProfileFormText {

// Upper-cases by the rules of the application's default locale, so the result may differ between
// languages. Code that has to recognise a section should compare the title as written, not this
// text.
QString sectionTitleOnScreen(const QString &title)
{
    return QLocale().toUpper(title);
}

// Walks the table from the top and stops at the first key equal to the label. It tests equality,
// not a prefix, so "Model ID" passes over the "Model" entry before it and gets its own text.
std::optional<QString> fieldHelp(const QString &label)
{
    using Entry = std::pair<const char16_t *, const char16_t *>;
    // The entries are pointers to literals fixed at compile time, so calling this builds no
    // strings for rows that do not match. The array takes its size from the list, which is why
    // each element is spelled out as Entry: a new one needs no count changed.
    static constexpr std::array table{
        Entry{u"Provider & Tool", u"Choose which AI backend runs prompts that use this profile."},
        Entry{u"Model",
              u"Choose a known model for the selected provider, or choose Custom to enter a model ID."},
        Entry{u"Model ID", u"Enter the exact model identifier to send to the provider or CLI."},
        Entry{u"Base URL", u"OpenAI-compatible API endpoint, usually ending in /v1."},
        Entry{u"API Key Env Var",
              u"Environment variable that contains the API key. This avoids saving the secret directly."},
        Entry{u"API Key (literal)",
              u"Stores the API key in this profile. Prefer an environment variable when possible."},
        Entry{u"Temperature",
              u"Controls randomness. Lower values are more predictable; higher values are more varied."},
        Entry{u"Max tokens", u"Maximum response token budget sent to the provider."},
        Entry{u"Executable Path (optional)",
              u"Path to a specific CLI binary. Leave blank to use the app's PATH lookup."},
        Entry{u"Change Directory", u"Working directory used when launching CLI tools for this profile."},
        Entry{u"Session ID",
              u"Optional stable session or thread identifier used by providers that support continuation."},
        Entry{u"Effort", u"Provider-specific reasoning effort. Higher effort can cost more and run longer."},
        Entry{u"Add directory", u"Additional directories the CLI may read or use as context."},
        Entry{u"Include dirs", u"Additional directories the CLI may read or use as context."},
        Entry{u"Allowed tools",
              u"Tools this CLI profile may use. Keep this narrow for safer automated runs."},
        Entry{u"Tools", u"Tools this CLI profile may use. Keep this narrow for safer automated runs."},
        Entry{u"Disallowed tools", u"Tools this CLI profile must not use, even if otherwise available."},
        Entry{u"Agent", u"Named agent or role passed to the CLI when supported."},
        Entry{u"Agents JSON", u"Advanced JSON configuration for named agents."},
        Entry{u"Max budget USD", u"Optional spend limit for a prompt run when the CLI supports it."},
        Entry{u"Additional flags", u"Extra raw CLI flags appended when launching this backend."},
        Entry{u"Profile", u"Named CLI profile to use for this backend."},
        Entry{u"Sandbox mode",
              u"Sandbox configuration for Gemini CLI. Use stricter sandboxing for untrusted workspaces."},
        Entry{u"Log level", u"Verbosity of OpenCode logs."},
    };
    // The view over the key avoids a temporary QString per entry; only the text that is returned
    // gets copied into one.
    for (const auto &[key, text] : table)
        if (label == QStringView(key))
            return QString::fromUtf16(text);
    // Several option rows end up here, "Verbose output" for one, so a caller has to cope with a
    // label that has no help.
    return std::nullopt;
}

namespace {

// One backend's texts as pointers to string literals, which stay valid after the struct is gone.
// The struct is filled by position, so reordering fields without reordering the braces in
// providerTexts still compiles but shows the wrong text.
struct ProviderTexts {
    const char16_t *menuTitle;
    const char16_t *labelTitle;
    const char16_t *subtitle;
    const char16_t *modelPlaceholder;
    const char16_t *sessionPlaceholder;
};

ProviderTexts providerTexts(AIBackend backend)
{
    // Without a default label the compiler can warn when a new AIBackend value has no case here.
    // Until it gets one, such a value leaves the switch and is given the HTTP texts below.
    switch (backend) {
    case AIBackend::claudeCLI:
        return {u"Claude Code CLI", u"Claude", u"Anthropic's local CLI", u"claude-sonnet-4-6",
                u"Claude session ID or name"};
    case AIBackend::codexCLI:
        return {u"Codex CLI", u"Codex", u"OpenAI Codex on your machine", u"gpt-5-codex",
                u"Codex thread ID or name"};
    case AIBackend::geminiCLI:
        return {u"Gemini CLI", u"Gemini", u"Google Gemini CLI", u"gemini-2.5-pro", u"Gemini session ID"};
    case AIBackend::opencodeCLI:
        return {u"OpenCode CLI", u"OpenCode", u"OpenCode CLI profiles", u"anthropic/claude-sonnet-4.5",
                u"OpenCode sessionID"};
    case AIBackend::openAICompatibleAPI:
        break;
    }
    return {u"OpenAI Compatible API", u"OpenAI Compatible API", u"Hosted compatible endpoint",
            u"gpt-4.1-mini", u"stable user/session identifier"};
}

} // namespace

// Fetches the backend's whole set of texts and copies one field. The menu and the closed label
// differ here: codexCLI gives "Codex CLI" in the menu and "Codex" from providerLabelTitle.
QString providerMenuTitle(AIBackend backend)
{
    return QString::fromUtf16(providerTexts(backend).menuTitle);
}

QString providerLabelTitle(AIBackend backend)
{
    return QString::fromUtf16(providerTexts(backend).labelTitle);
}

QString providerSubtitle(AIBackend backend)
{
    return QString::fromUtf16(providerTexts(backend).subtitle);
}

// Splits on isCLI, whereas the profile list's row badge compares the backend with
// openAICompatibleAPI. A new backend needs both places checked, or the two badges may disagree.
QString providerBadge(AIBackend backend)
{
    return isCLI(backend) ? QStringLiteral("CLI") : QStringLiteral("API");
}

QString modelIDPlaceholder(AIBackend backend)
{
    return QString::fromUtf16(providerTexts(backend).modelPlaceholder);
}

QString sessionIDPlaceholder(AIBackend backend)
{
    return QString::fromUtf16(providerTexts(backend).sessionPlaceholder);
}

// These numbers are literal text and are not read from any setting, so they do not follow a
// default that changes elsewhere.
QString timeoutPlaceholder(AIBackend backend)
{
    return isCLI(backend) ? QStringLiteral("600") : QStringLiteral("180");
}

// The name comes from label(backend), not from providerTexts, so editing the titles above leaves
// this sentence unchanged.
QString timeoutCaption(AIBackend backend)
{
    return QStringLiteral("Blank uses the larger of the global timeout and the ") + label(backend) +
           QStringLiteral(" backend default.");
}

QString advancedSubtitle(AIBackend backend)
{
    return isCLI(backend) ? QStringLiteral("System prompt and CLI options")
                          : QStringLiteral("System prompt and API options");
}

// The lists are built once, on the first call and for every backend together, and then shared. The
// returned reference stays valid between calls, so a caller may keep it without copying the list.
const QList<OptionLine> &backendOptionLines(AIBackend backend)
{
    using K = OptionLine::Kind;
    // This and the next four builders fill OptionLine by position: kind, label, key, text, values,
    // tooltip, fallback. What a kind does not use stays empty. A field added in the middle of
    // OptionLine must be added at the same place in each builder.
    const auto toggle = [](const char *label, const char *key, const char *tip = "", bool fallback = false) {
        return OptionLine{
            K::toggle, QString::fromUtf8(label), QString::fromUtf8(key), {}, {}, QString::fromUtf8(tip),
            fallback};
    };
    const auto text = [](const char *label, const char *key, const char *placeholder) {
        return OptionLine{
            K::text, QString::fromUtf8(label), QString::fromUtf8(key), QString::fromUtf8(placeholder), {}, {},
            false};
    };
    // The values exclude "Default", which stands before them on screen, so it must not be listed
    // again here.
    const auto picker = [](const char *label, const char *key, const QStringList &values) {
        return OptionLine{K::picker, QString::fromUtf8(label), QString::fromUtf8(key), {}, values, {}, false};
    };
    // The line has no label, and its key is that of the switch it belongs to. In the lists below
    // each warning follows the switch with the same key; a key changed in only one of the two
    // breaks that link.
    const auto warning = [](const char *key, const char *message) {
        return OptionLine{K::warning, {}, QString::fromUtf8(key), QString::fromUtf8(message), {}, {}, false};
    };
    const auto caption = [](const char *message) {
        return OptionLine{K::caption, {}, {}, QString::fromUtf8(message), {}, {}, false};
    };

    // The order here is the order on screen. Some placeholders use the raw string delimiter x
    // because they contain a closing parenthesis followed by a quote, as in "Bash(git status *)",
    // which would end a plain raw string too early.
    static const QList<OptionLine> claude{
        toggle("Verbose output", "claude.verbose"),
        toggle("Skip permissions", "claude.dangerouslySkipPermissions",
               "Skips Claude Code permission prompts. Use carefully because tool calls may run without "
               "confirmation."),
        warning("claude.dangerouslySkipPermissions", "Skips Claude Code permission prompts by passing "
                                                     "`--dangerously-skip-permissions`. Use carefully."),
        picker("Effort", "claude.effort", {u"low"_s, u"medium"_s, u"high"_s, u"xhigh"_s, u"max"_s}),
        text("Add directory", "claude.addDir", "../apps ../lib"),
        text("Agent", "claude.agent", "code-reviewer"),
        text("Agents JSON", "claude.agents",
             R"x({"reviewer":{"description":"Reviews code","prompt":"You are a reviewer"}})x"),
        text("Allowed tools", "claude.allowedTools", R"x("Read" "Bash(git status *)")x"),
        text("Tools", "claude.tools", "Bash,Edit,Read"),
        text("Disallowed tools", "claude.disallowedTools", R"x("Edit" "Agent(Explore)")x"),
        text("Max budget USD", "claude.maxBudgetUSD", "5.00"),
        caption("List fields accept spaces or commas. Quote values that contain spaces."),
        text("Additional flags", "claude.additionalFlags", "--output-format json"),
    };
    // "Skip git check" is the one switch in these lists with a fallback of true, so a profile that
    // has never stored the key shows it on. The empty tooltip is passed only to reach that last
    // argument.
    static const QList<OptionLine> codex{
        toggle("Skip git check", "codex.skipGitRepoCheck", "", true),
        toggle("Full auto", "codex.fullAuto", "Runs Codex in full-auto mode where supported by the CLI."),
        toggle("Bypass approvals", "codex.dangerouslyBypassApprovalsAndSandbox",
               "Disables Codex approvals and sandboxing. Use only in trusted folders."),
        warning("codex.dangerouslyBypassApprovalsAndSandbox",
                "Passes `--dangerously-bypass-approvals-and-sandbox`, which disables both approvals and "
                "sandboxing."),
        text("Profile", "codex.profile", "default"),
        text("Additional flags", "codex.additionalFlags", "--output-last-message result.txt"),
    };
    // "Sandbox mode" is a text row and not a picker because it takes either true or the name of a
    // runtime. "Allowed tools" is spelled as in the Claude list, so both rows share one help text.
    static const QList<OptionLine> gemini{
        toggle("Debug mode", "gemini.debug"),
        toggle("Auto-approve", "gemini.autoApproveTools",
               "Auto-approves Gemini tool calls. Use only when you trust the prompt and workspace."),
        warning("gemini.autoApproveTools",
                "Uses Gemini CLI `--approval-mode yolo` to auto-approve tool calls."),
        toggle("Skip trust", "gemini.skipTrust", "Skips Gemini trust checks where supported by the CLI."),
        text("Sandbox mode", "gemini.sandboxMode", "true, docker, podman"),
        text("Allowed tools", "gemini.allowedTools", R"x("ShellTool(git status)" ReadFile)x"),
        text("Include dirs", "gemini.includeDirectories", "../shared,../docs"),
        caption(
            "Gemini list fields accept comma-separated values. Quote values that contain spaces. Sandbox "
            "mode can also be a runtime like `docker` or `podman`. In a sandbox, Gemini CLI itself puts the "
            "prompt on the container's command line, where other local users can read it."),
        text("Additional flags", "gemini.additionalFlags", "--output-format json"),
    };
    // The switch and the level are two separate keys, and nothing in this list makes one depend on
    // the other.
    static const QList<OptionLine> opencode{
        text("Agent", "opencode.agent", "code-reviewer"),
        toggle("Verbose logs", "opencode.printLogs"),
        picker("Log level", "opencode.logLevel", {u"DEBUG"_s, u"INFO"_s, u"WARN"_s, u"ERROR"_s}),
        caption("Verbose logs map to OpenCode's global `--print-logs` flag."),
        text("Additional flags", "opencode.additionalFlags", "--format json"),
    };
    // An empty list that lasts, since the function returns a reference and could not return a
    // temporary.
    static const QList<OptionLine> none;
    switch (backend) {
    case AIBackend::claudeCLI:
        return claude;
    case AIBackend::codexCLI:
        return codex;
    case AIBackend::geminiCLI:
        return gemini;
    case AIBackend::opencodeCLI:
        return opencode;
    case AIBackend::openAICompatibleAPI:
        break;
    }
    // The HTTP backend ends here, and so would a value without a case. Callers can loop over the
    // result without checking for a missing list.
    return none;
}

} // namespace AIProfileFormText
