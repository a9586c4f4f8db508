#include "Backends/CodexCLIAdapter.h"

#include "Backends/CLIOutputParsers.h"
#include "Backends/CLIToolRun.h"
#include "Backends/ProfileOptions.h"
#include "Backends/TerminalText.h"

#include <algorithm>

using namespace ProfileOptions;
using namespace Qt::StringLiterals;

namespace {

Expected<RunResult, BackendFailure> outcome(const ProcessRunner::Result &result)
{
    const NormalizedCLIResult normalized = normalizeCodexOutput(result.stdout);
    if (result.exitCode == 0)
        return CLIOutcome::succeeded(normalized);
    const QString text = TerminalText::withoutEscapeSequences(result.stderr).trimmed();
    // codex keeps what it printed on a failure; without JSON output, stderr is the result.
    if (!result.stdout.trimmed().isEmpty()) {
        // Events without a message (only "thread.started", say, when codex refuses its input) fall
        // back to the raw output; the reason is then codex's last "Error:" line on stderr.
        QString message = normalized.parsedTextOutput;
        if (message == result.stdout) {
            const QStringList lines = text.split(u'\n');
            const auto error = std::find_if(lines.crbegin(), lines.crend(), [](const QString &line) {
                return line.trimmed().startsWith(QStringLiteral("Error:"));
            });
            if (error != lines.crend())
                message = error->trimmed();
        }
        // Its text on a failure is its own report of it ("turn.failed"), or that last line.
        return unexpected(CLIOutcome::failedWithMessage(result, result.exitCode, message, normalized, true));
    }
    const QString parseError =
        text.isEmpty() ? QStringLiteral("Codex exited %1 without JSON output.").arg(result.exitCode) : text;
    return unexpected(CLIOutcome::failedWithMessage(
        result, result.exitCode, text, CLIOutcome::failedFromStderr(result.stderr, text, parseError)));
}

} // namespace

CLIInvocation CodexCLIAdapter::makeInvocation(const RunRequest &request)
{
    const AIProfile &profile = request.profile;
    CLIInvocation invocation;
    QStringList &arguments = invocation.arguments;
    SettingArguments settings(profile, arguments, invocation.refusals);
    arguments.append(QStringLiteral("exec"));
    settings.model(QStringLiteral("--model"));
    if (profile.configFlag(QStringLiteral("codex.skipGitRepoCheck"), true))
        arguments.append(QStringLiteral("--skip-git-repo-check"));
    if (const std::optional<QString> folder =
            resolveWorkingDirectory(request, defaultWorkingDirectory(request)))
        arguments << QStringLiteral("--cd") << *folder;
    // "--full-auto" is gone from codex; its meaning is this sandbox.
    if (profile.configFlag(QStringLiteral("codex.fullAuto"), false))
        arguments << QStringLiteral("--sandbox") << QStringLiteral("workspace-write");
    if (profile.configFlag(QStringLiteral("codex.dangerouslyBypassApprovalsAndSandbox"), false))
        arguments.append(QStringLiteral("--dangerously-bypass-approvals-and-sandbox"));
    settings.value(QStringLiteral("--profile"), u"codex.profile"_s);
    arguments.append(splitShellFlags(setting(profile, u"codex.additionalFlags"_s)));
    arguments.append(QStringLiteral("--json"));
    // "-" makes codex read the prompt on standard input: as an argument, the prompt and the paths
    // of its inputs would be readable by every local user in /proc/<pid>/cmdline. "--" keeps a
    // session id that begins with "-" from being read as an option.
    const QString session = profile.config.value(QStringLiteral("codex.sessionID")).trimmed();
    if (!session.isEmpty())
        arguments << QStringLiteral("resume") << QStringLiteral("--") << session;
    arguments.append(QStringLiteral("-"));
    invocation.currentDirectory = invocationDirectory(request);
    invocation.standardInput = composeCLIPrompt(request);
    return invocation;
}

Expected<RunResult, BackendFailure> CodexCLIAdapter::run(const RunRequest &request,
                                                         const CancellationToken &token) const
{
    return runCLITool(CLITool{QStringLiteral("codex"), makeInvocation, outcome}, request, *m_keychain, token);
}
