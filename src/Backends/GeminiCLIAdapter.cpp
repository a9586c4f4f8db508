#include "Backends/GeminiCLIAdapter.h"

#include "Backends/CLIOutputParsers.h"
#include "Backends/CLIToolRun.h"
#include "Backends/ProfileOptions.h"
#include "Backends/TerminalText.h"

using namespace ProfileOptions;
using namespace Qt::StringLiterals;

namespace {

// GEMINI_SANDBOX accepts true/1, false/0 or the name of a sandbox command (docker, podman…); "on"
// and "yes" are fatal errors there, so every word a profile may use for "on" becomes "true".
void applySandbox(const AIProfile &profile, CLIInvocation &invocation)
{
    const QString mode = profile.config.value(QStringLiteral("gemini.sandboxMode")).trimmed();
    if (mode.isEmpty())
        return;
    const QString word = mode.toLower();
    const QString variable = QStringLiteral("GEMINI_SANDBOX");
    if (word == u"false" || word == u"off" || word == u"no" || word == u"0") {
        invocation.environment.insert(variable, QStringLiteral("false"));
        return;
    }
    invocation.arguments.append(QStringLiteral("--sandbox"));
    const bool on = word == u"true" || word == u"on" || word == u"yes" || word == u"1";
    invocation.environment.insert(variable, on ? QStringLiteral("true") : mode);
}

// gemini reads at most this much of its standard input and silently drops the rest.
constexpr qsizetype standardInputLimitBytes = 8 * 1024 * 1024;

// gemini's warnings go to stderr only; the last one says why it did nothing.
QString lastWarning(const QString &stderrText)
{
    const QStringList lines = TerminalText::withoutEscapeSequences(stderrText).split(u'\n');
    for (auto line = lines.crbegin(); line != lines.crend(); ++line)
        if (line->trimmed().startsWith(QStringLiteral("Warning:"), Qt::CaseInsensitive))
            return line->trimmed();
    return {};
}

Expected<RunResult, BackendFailure> outcome(const ProcessRunner::Result &result)
{
    if (result.exitCode == 0) {
        const NormalizedCLIResult normalized = normalizeGeminiOutput(result.stdout);
        // Exit 0 with no answer and no model call: gemini gave up before asking (it cut a prompt
        // too long for it, say) and told only stderr.
        if (normalized.parseStatus == CLIJsonParseStatus::success &&
            normalized.parsedTextOutput.trimmed().isEmpty() && normalized.tokens == NormalizedCLITokens()) {
            const QString warning = lastWarning(result.stderr);
            return unexpected(BackendFailure(
                RunError::other(QStringLiteral("gemini gave no answer and made no model call.") +
                                (warning.isEmpty() ? QString() : QStringLiteral(" It said: ") + warning))));
        }
        return CLIOutcome::succeeded(normalized);
    }
    // gemini prints nothing on stdout when it fails; its error object ends stderr.
    if (const std::optional<GeminiFailure> failure = readGeminiFailure(result.stderr)) {
        const QString message = TerminalText::withoutEscapeSequences(failure->message);
        NormalizedCLIResult normalized = CLIOutcome::failedFromStderr(result.stderr, message, message);
        if (failure->sessionId) {
            normalized.sessionId = failure->sessionId;
            normalized.sessionIdSource = QStringLiteral("session_id");
        }
        return unexpected(CLIOutcome::failedWithMessage(result, result.exitCode, message, normalized));
    }
    return unexpected(CLIOutcome::failedWithStderr(result));
}

} // namespace

CLIInvocation GeminiCLIAdapter::makeInvocation(const RunRequest &request)
{
    const AIProfile &profile = request.profile;
    CLIInvocation invocation;
    QStringList &arguments = invocation.arguments;
    SettingArguments settings(profile, arguments, invocation.refusals);
    settings.model(QStringLiteral("--model"));
    if (profile.configFlag(QStringLiteral("gemini.debug"), false))
        arguments.append(QStringLiteral("--debug"));
    if (profile.configFlag(QStringLiteral("gemini.autoApproveTools"), false))
        arguments << QStringLiteral("--approval-mode") << QStringLiteral("yolo");
    if (profile.configFlag(QStringLiteral("gemini.skipTrust"), false))
        arguments.append(QStringLiteral("--skip-trust"));
    applySandbox(profile, invocation);
    // gemini takes a list as one argument, the items joined with ",".
    settings.joinedList(QStringLiteral("--allowed-tools"), u"gemini.allowedTools"_s);
    settings.joinedList(QStringLiteral("--include-directories"), u"gemini.includeDirectories"_s);
    settings.value(QStringLiteral("--resume"), u"gemini.sessionID"_s);
    arguments.append(splitShellFlags(setting(profile, u"gemini.additionalFlags"_s)));
    // The prompt goes on standard input, which gemini reads in its headless mode and puts before
    // the "--prompt" text (here none): as an argument, the prompt and the paths of its inputs would
    // be readable by every local user in /proc/<pid>/cmdline. "--prompt" and an empty value as two
    // arguments, not "--prompt=": before relaunching itself in its sandbox, gemini fills the
    // argument after a bare "--prompt" with what it read on standard input, and otherwise adds a
    // second "--prompt", on which the relaunched gemini fails.
    arguments << QStringLiteral("--output-format") << QStringLiteral("json") << QStringLiteral("--prompt")
              << QString();
    invocation.standardInput = composeCLIPrompt(request);
    invocation.currentDirectory = invocationDirectory(request);
    if (const qsizetype bytes = invocation.standardInput->toUtf8().size(); bytes > standardInputLimitBytes)
        invocation.refusals.append(
            QStringLiteral(
                "The prompt with its inputs is %1 bytes; gemini reads at most %2 bytes (8 MiB) and "
                "would drop the rest.")
                .arg(bytes)
                .arg(standardInputLimitBytes));
    return invocation;
}

Expected<RunResult, BackendFailure> GeminiCLIAdapter::run(const RunRequest &request,
                                                          const CancellationToken &token) const
{
    return runCLITool(CLITool{QStringLiteral("gemini"), makeInvocation, outcome}, request, *m_keychain,
                      token);
}
