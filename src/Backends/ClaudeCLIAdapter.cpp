#include "Backends/ClaudeCLIAdapter.h"

#include "Backends/CLIOutputParsers.h"
#include "Backends/CLIToolRun.h"
#include "Backends/ProfileOptions.h"

using namespace ProfileOptions;
using namespace Qt::StringLiterals;

namespace {

Expected<RunResult, BackendFailure> outcome(const ProcessRunner::Result &result)
{
    // claude prints its failures on stdout: a result with "is_error", its text in "result" or
    // "errors". A reported error fails the run even when the exit status is 0.
    const CLIRunReport report = readClaudeRunReport(result.stdout);
    if (result.exitCode == 0 && !report.reportsError)
        return CLIOutcome::succeeded(report.result);
    return unexpected(CLIOutcome::failedWithReport(result, report));
}

} // namespace

CLIInvocation ClaudeCLIAdapter::makeInvocation(const RunRequest &request)
{
    const AIProfile &profile = request.profile;
    CLIInvocation invocation;
    QStringList &arguments = invocation.arguments;
    SettingArguments settings(profile, arguments, invocation.refusals);
    if (profile.configFlag(QStringLiteral("claude.verbose"), false))
        arguments.append(QStringLiteral("--verbose"));
    if (profile.configFlag(QStringLiteral("claude.dangerouslySkipPermissions"), false))
        arguments.append(QStringLiteral("--dangerously-skip-permissions"));
    settings.model(QStringLiteral("--model"));
    settings.value(QStringLiteral("--effort"), u"claude.effort"_s);
    settings.list(QStringLiteral("--add-dir"), u"claude.addDir"_s);
    settings.value(QStringLiteral("--agent"), u"claude.agent"_s);
    settings.value(QStringLiteral("--agents"), u"claude.agents"_s);
    settings.list(QStringLiteral("--allowedTools"), u"claude.allowedTools"_s);
    settings.value(QStringLiteral("--tools"), u"claude.tools"_s);
    settings.list(QStringLiteral("--disallowedTools"), u"claude.disallowedTools"_s);
    settings.value(QStringLiteral("--max-budget-usd"), u"claude.maxBudgetUSD"_s);
    settings.value(QStringLiteral("--resume"), u"claude.sessionID"_s);
    arguments.append(splitShellFlags(setting(profile, u"claude.additionalFlags"_s)));
    // Without a prompt argument, claude reads the prompt on standard input: as an argument, the
    // prompt and the paths of its inputs would be readable by every local user in
    // /proc/<pid>/cmdline, and one that begins with "-" would need "--" to stay a prompt.
    arguments << QStringLiteral("--output-format") << QStringLiteral("json") << QStringLiteral("-p");
    invocation.currentDirectory = invocationDirectory(request);
    invocation.standardInput = composeCLIPrompt(request);
    return invocation;
}

Expected<RunResult, BackendFailure> ClaudeCLIAdapter::run(const RunRequest &request,
                                                          const CancellationToken &token) const
{
    return runCLITool(CLITool{QStringLiteral("claude"), makeInvocation, outcome}, request, *m_keychain,
                      token);
}
