#include "Backends/ClaudeCLIAdapter.h"

#include "Backends/CLIOutputParsers.h"
#include "Backends/CLIToolRun.h"
#include "Backends/ProfileOptions.h"

using namespace ProfileOptions;
using namespace Qt::StringLiterals;

namespace {

// A list option: the flag once, then each item as its own argument.
void appendList(const QString &flag, const std::optional<QString> &value, QStringList &arguments)
{
    const QStringList items = parseListOption(value);
    if (items.isEmpty())
        return;
    arguments.append(flag);
    arguments.append(items);
}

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
    QStringList arguments;
    if (profile.configFlag(QStringLiteral("claude.verbose"), false))
        arguments.append(QStringLiteral("--verbose"));
    if (profile.configFlag(QStringLiteral("claude.dangerouslySkipPermissions"), false))
        arguments.append(QStringLiteral("--dangerously-skip-permissions"));
    if (!profile.model.isEmpty())
        arguments << QStringLiteral("--model") << profile.model;
    appendFlagValue(QStringLiteral("--effort"), setting(profile, u"claude.effort"_s), arguments);
    appendList(QStringLiteral("--add-dir"), setting(profile, u"claude.addDir"_s), arguments);
    appendFlagValue(QStringLiteral("--agent"), setting(profile, u"claude.agent"_s), arguments);
    appendFlagValue(QStringLiteral("--agents"), setting(profile, u"claude.agents"_s), arguments);
    appendList(QStringLiteral("--allowedTools"), setting(profile, u"claude.allowedTools"_s), arguments);
    appendFlagValue(QStringLiteral("--tools"), setting(profile, u"claude.tools"_s), arguments);
    appendList(QStringLiteral("--disallowedTools"), setting(profile, u"claude.disallowedTools"_s), arguments);
    appendFlagValue(QStringLiteral("--max-budget-usd"), setting(profile, u"claude.maxBudgetUSD"_s),
                    arguments);
    appendFlagValue(QStringLiteral("--resume"), setting(profile, u"claude.sessionID"_s), arguments);
    arguments.append(splitShellFlags(setting(profile, u"claude.additionalFlags"_s)));
    // Without a prompt argument, claude reads the prompt on standard input: as an argument, the
    // prompt and the paths of its inputs would be readable by every local user in
    // /proc/<pid>/cmdline, and one that begins with "-" would need "--" to stay a prompt.
    arguments << QStringLiteral("--output-format") << QStringLiteral("json") << QStringLiteral("-p");
    return CLIInvocation{arguments, {}, invocationDirectory(request), composeCLIPrompt(request)};
}

Expected<RunResult, BackendFailure> ClaudeCLIAdapter::run(const RunRequest &request,
                                                          const CancellationToken &token) const
{
    return runCLITool(CLITool{QStringLiteral("claude"), makeInvocation, outcome}, request, *m_keychain,
                      token);
}
