#include "Backends/CLIToolRun.h"

#include "Backends/ExecutableResolver.h"
#include "Backends/LoginShellEnvironment.h"
#include "Backends/RunInputFiles.h"
#include "Backends/SecretRedaction.h"
#include "Backends/TerminalText.h"
#include "Backends/ToolTemporaryFolder.h"

namespace {

// What a time-out's message quotes of the tool's error output.
QString lastSaidLine(const QString &stderrText)
{
    return TerminalText::lastFailureLine(stderrText);
}

} // namespace

Expected<RunResult, BackendFailure> runCLITool(const CLITool &tool, const RunRequest &request,
                                               KeychainStore &keychain, const CancellationToken &token)
{
    CLIInvocation invocation = tool.makeInvocation(request);
    // A value that would read as an option starts nothing: the tool would do what the profile did not
    // choose.
    if (!invocation.refusals.isEmpty())
        return unexpected(SecretRedaction::redacted(RunError::invalidInput(invocation.refusals.first()),
                                                    SecretRedaction::configSecrets(request.profile)));

    const StringDictionary &config = request.profile.config;
    const QString pathKey = QStringLiteral("executablePath");
    const std::optional<QString> explicitPath =
        config.contains(pathKey) ? std::optional<QString>(config.value(pathKey)) : std::nullopt;
    const std::optional<ProcessRunner::ExecutableResolution> executable =
        ProcessRunner::resolveExecutable(tool.name, explicitPath, token);
    // A cancelled lookup finds nothing; that is the cancellation, not a missing tool.
    if (token.isCancelled())
        return unexpected(BackendFailure(CancellationError()));
    if (!executable) {
        return unexpected(BackendFailure(RunError::backendUnavailable(
            QStringLiteral("`%1` CLI not found. Set Executable Path or install it into a login-shell PATH.")
                .arg(tool.name))));
    }

    // Removed when this returns: the run has ended, and what it made is read by then.
    const std::optional<ToolTemporaryFolder> temporary = ToolTemporaryFolder::create();
    if (temporary)
        for (const char *name : {"TMPDIR", "TMP", "TEMP"})
            invocation.environment.insert(QString::fromLatin1(name), temporary->path());

    const ProcessRunner::Environment environment =
        ProcessRunner::childEnvironment(executable->path, invocation.environment, token);
    // The tool is handed paths and opens them itself: a folder trigger's input is checked as late as
    // can be, just before the tool starts, and named by the place it was found at, inside the
    // trigger's folder with no link on the way (its command line, prompt and working folder).
    if (RunInputFiles::hasConfinedInputs(request)) {
        const Expected<RunRequest, RunError> checked = RunInputFiles::withCheckedPaths(request);
        if (!checked)
            return unexpected(BackendFailure(checked.error()));
        CLIInvocation named = tool.makeInvocation(*checked);
        invocation.arguments = std::move(named.arguments);
        invocation.currentDirectory = std::move(named.currentDirectory);
        invocation.standardInput = std::move(named.standardInput);
    }
    const Expected<ProcessRunner::Result, ProcessRunner::Error> result = ProcessRunner::run(
        executable->path, invocation.arguments, environment, invocation.currentDirectory.value_or(QString()),
        request.timeout, token, ProcessRunner::maximumOutputBytes,
        invocation.standardInput.value_or(QString()).toUtf8());
    // A key the tool was handed, or holds itself, may come back in what it prints (its answer, an
    // error quoting its request, a debug dump of its environment): nothing of it is stored or logged.
    // The tool's environment is the application's with the run's variables added, so a key the tool
    // reads from it (OPENAI_API_KEY, GEMINI_API_KEY) counts whoever set it.
    const auto secrets = [&] {
        QStringList found = SecretRedaction::secretsIn(environment);
        found.append(SecretRedaction::configSecrets(request.profile));
        found.append(SecretRedaction::profileKeys(request.profile, environment, keychain, token));
        return found;
    };
    if (!result) {
        switch (result.error().kind) {
        case ProcessRunner::Error::Kind::timedOut:
            return unexpected(SecretRedaction::redacted(
                RunError::timeout(lastSaidLine(result.error().stderrSoFar)), secrets()));
        case ProcessRunner::Error::Kind::cancelled:
            return unexpected(BackendFailure(CancellationError()));
        case ProcessRunner::Error::Kind::startFailed:
        case ProcessRunner::Error::Kind::outputTooLarge:
            break;
        }
        return unexpected(BackendFailure(PassThroughError{result.error().description()}));
    }
    return SecretRedaction::redacted(tool.outcome(*result), secrets());
}

namespace CLIOutcome {

RunResult succeeded(const NormalizedCLIResult &normalized)
{
    return RunResult{normalized.parsedTextOutput, 0, normalized, {}};
}

BackendFailure failedWithMessage(const ProcessRunner::Result &result, qint32 status, const QString &output,
                                 const NormalizedCLIResult &normalized, bool outputSaysWhy)
{
    const RunResult failed{output, status, normalized, {}};
    return RunError::nonZeroExitWithResult(status, TerminalText::withoutEscapeSequences(result.stderr),
                                           failed, outputSaysWhy);
}

BackendFailure failedWithStderr(const ProcessRunner::Result &result)
{
    // The text stays as printed, colour codes apart: the user reads it, a terminal does not.
    return RunError::nonZeroExit(result.exitCode, TerminalText::withoutEscapeSequences(result.stderr));
}

BackendFailure failedWithReport(const ProcessRunner::Result &result, const CLIRunReport &report)
{
    if (report.errorMessage)
        return failedWithMessage(result, result.exitCode,
                                 TerminalText::withoutEscapeSequences(*report.errorMessage), report.result,
                                 report.reportsError);
    return failedWithStderr(result);
}

NormalizedCLIResult failedFromStderr(const QString &stderrText, const QString &text,
                                     const QString &parseError)
{
    NormalizedCLIResult normalized = NormalizedCLIResult::failed(stderrText, parseError);
    normalized.parsedTextOutput = text;
    normalized.metadata.providerRaw = stderrText;
    return normalized;
}

} // namespace CLIOutcome
