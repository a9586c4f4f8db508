#include "Backends/OpenCodeCLIAdapter.h"

#include "Backends/CLIOutputParsers.h"
#include "Backends/CLIToolRun.h"
#include "Backends/ProfileOptions.h"

using namespace ProfileOptions;
using namespace Qt::StringLiterals;

namespace {

Expected<RunResult, BackendFailure> outcome(const ProcessRunner::Result &result)
{
    if (result.exitCode == 0)
        return CLIOutcome::succeeded(normalizeOpenCodeOutput(result.stdout));
    // opencode prints its failures on stdout, as "error" events: what they say is why it failed.
    CLIRunReport report = readOpenCodeRunReport(result.stdout);
    report.reportsError = report.errorMessage.has_value();
    return unexpected(CLIOutcome::failedWithReport(result, report));
}

} // namespace

CLIInvocation OpenCodeCLIAdapter::makeInvocation(const RunRequest &request)
{
    const AIProfile &profile = request.profile;
    CLIInvocation invocation;
    QStringList &arguments = invocation.arguments;
    SettingArguments settings(profile, arguments, invocation.refusals);
    if (profile.configFlag(QStringLiteral("opencode.printLogs"), false))
        arguments.append(QStringLiteral("--print-logs"));
    // opencode accepts only DEBUG, INFO, WARN and ERROR.
    settings.computedValue(QStringLiteral("--log-level"), u"opencode.logLevel"_s,
                           setting(profile, u"opencode.logLevel"_s).value_or(QString()).toUpper());
    arguments.append(QStringLiteral("run"));
    settings.model(QStringLiteral("--model"));
    settings.value(QStringLiteral("--agent"), u"opencode.agent"_s);
    settings.value(QStringLiteral("--session"), u"opencode.sessionID"_s);
    arguments.append(splitShellFlags(setting(profile, u"opencode.additionalFlags"_s)));
    arguments << QStringLiteral("--format") << QStringLiteral("json");
    // On standard input: opencode wraps a message argument that holds a blank in double quotes
    // before the model sees it, and would read one that begins with "-" as an option.
    invocation.currentDirectory = invocationDirectory(request);
    invocation.standardInput = composeCLIPrompt(request);
    return invocation;
}

Expected<RunResult, BackendFailure> OpenCodeCLIAdapter::run(const RunRequest &request,
                                                            const CancellationToken &token) const
{
    return runCLITool(CLITool{QStringLiteral("opencode"), makeInvocation, outcome}, request, *m_keychain,
                      token);
}
