#include "Backends/CodexCLIAdapter.h"

#include "Backends/CLIOutputParsers.h"
#include "Backends/CLIToolRun.h"
#include "Backends/ProfileOptions.h"
#include "Backends/TerminalText.h"

using namespace ProfileOptions;
using namespace Qt::StringLiterals;

namespace {

Expected<RunResult, BackendFailure> outcome(const ProcessRunner::Result &result)
{
    const NormalizedCLIResult normalized = normalizeCodexOutput(result.stdout);
    if (result.exitCode == 0)
        return CLIOutcome::succeeded(normalized);
    // codex keeps what it printed on a failure; without JSON output, stderr is the result.
    if (!result.stdout.trimmed().isEmpty())
        return unexpected(
            CLIOutcome::failedWithMessage(result, result.exitCode, normalized.parsedTextOutput, normalized));
    const QString text = TerminalText::withoutEscapeSequences(result.stderr).trimmed();
    const QString parseError =
        text.isEmpty() ? QStringLiteral("Codex exited %1 without JSON output.").arg(result.exitCode) : text;
    return unexpected(CLIOutcome::failedWithMessage(
        result, result.exitCode, text, CLIOutcome::failedFromStderr(result.stderr, text, parseError)));
}

} // namespace

CLIInvocation CodexCLIAdapter::makeInvocation(const RunRequest &request)
{
    const AIProfile &profile = request.profile;
    QStringList arguments{QStringLiteral("exec")};
    if (!profile.model.isEmpty())
        arguments << QStringLiteral("--model") << profile.model;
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
    appendFlagValue(QStringLiteral("--profile"), setting(profile, u"codex.profile"_s), arguments);
    arguments.append(splitShellFlags(setting(profile, u"codex.additionalFlags"_s)));
    arguments.append(QStringLiteral("--json"));
    // "-" makes codex read the prompt on standard input: as an argument, the prompt and the paths
    // of its inputs would be readable by every local user in /proc/<pid>/cmdline. "--" keeps a
    // session id that begins with "-" from being read as an option.
    const QString session = profile.config.value(QStringLiteral("codex.sessionID")).trimmed();
    if (!session.isEmpty())
        arguments << QStringLiteral("resume") << QStringLiteral("--") << session;
    arguments.append(QStringLiteral("-"));
    return CLIInvocation{arguments, {}, invocationDirectory(request), composeCLIPrompt(request)};
}

Expected<RunResult, BackendFailure> CodexCLIAdapter::run(const RunRequest &request,
                                                         const CancellationToken &token) const
{
    return runCLITool(CLITool{QStringLiteral("codex"), makeInvocation, outcome}, request, *m_keychain, token);
}
