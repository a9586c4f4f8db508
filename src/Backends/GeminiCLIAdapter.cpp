#include "Backends/GeminiCLIAdapter.h"

#include "Backends/CLIOutputParsers.h"
#include "Backends/CLIToolRun.h"
#include "Backends/ProfileOptions.h"
#include "Backends/TerminalText.h"

using namespace ProfileOptions;
using namespace Qt::StringLiterals;

namespace {

// gemini takes a list as one argument, the items joined with ",".
void appendJoinedList(const QString &flag, const std::optional<QString> &value, QStringList &arguments)
{
    const QStringList items = parseListOption(value);
    if (items.isEmpty())
        return;
    arguments << flag << items.join(u',');
}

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

Expected<RunResult, BackendFailure> outcome(const ProcessRunner::Result &result)
{
    if (result.exitCode == 0)
        return CLIOutcome::succeeded(normalizeGeminiOutput(result.stdout));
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
    if (!profile.model.isEmpty())
        arguments << QStringLiteral("--model") << profile.model;
    if (profile.configFlag(QStringLiteral("gemini.debug"), false))
        arguments.append(QStringLiteral("--debug"));
    if (profile.configFlag(QStringLiteral("gemini.autoApproveTools"), false))
        arguments << QStringLiteral("--approval-mode") << QStringLiteral("yolo");
    if (profile.configFlag(QStringLiteral("gemini.skipTrust"), false))
        arguments.append(QStringLiteral("--skip-trust"));
    applySandbox(profile, invocation);
    appendJoinedList(QStringLiteral("--allowed-tools"), setting(profile, u"gemini.allowedTools"_s),
                     arguments);
    appendJoinedList(QStringLiteral("--include-directories"),
                     setting(profile, u"gemini.includeDirectories"_s), arguments);
    appendFlagValue(QStringLiteral("--resume"), setting(profile, u"gemini.sessionID"_s), arguments);
    arguments.append(splitShellFlags(setting(profile, u"gemini.additionalFlags"_s)));
    // The prompt goes on standard input, which gemini reads in its headless mode and puts before
    // the "--prompt" text (here none): as an argument, the prompt and the paths of its inputs would
    // be readable by every local user in /proc/<pid>/cmdline.
    arguments << QStringLiteral("--output-format") << QStringLiteral("json") << QStringLiteral("--prompt=");
    invocation.standardInput = composeCLIPrompt(request);
    invocation.currentDirectory = invocationDirectory(request);
    return invocation;
}

Expected<RunResult, BackendFailure> GeminiCLIAdapter::run(const RunRequest &request,
                                                          const CancellationToken &token) const
{
    return runCLITool(CLITool{QStringLiteral("gemini"), makeInvocation, outcome}, request, *m_keychain,
                      token);
}
