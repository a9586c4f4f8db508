#pragma once

#include "Backends/AIBackendAdapter.h"
#include "Backends/CLIInvocation.h"
#include "Backends/CLIOutputParsers.h"
#include "Backends/ProcessRunner.h"
#include "Utilities/KeychainStore.h"

#include <QString>

// The run sequence the four CLI adapters share: find the tool, build its command line, compose
// the child's environment, run it, and turn what it printed into the outcome, with the profile's
// keys redacted (the keychain holds its stored key).
struct CLITool {
    QString name; // the executable looked for, and named in the not-found message
    CLIInvocation (*makeInvocation)(const RunRequest &request);
    Expected<RunResult, BackendFailure> (*outcome)(const ProcessRunner::Result &result);
};

Expected<RunResult, BackendFailure> runCLITool(const CLITool &tool, const RunRequest &request,
                                               KeychainStore &keychain, const CancellationToken &token);

// The pieces of the outcome rules.
namespace CLIOutcome {

// A successful run: the normalized text as output, exit code 0.
RunResult succeeded(const NormalizedCLIResult &normalized);

// The run failed with `output` as its text, the normalized result kept on the run; stderr is the
// failure's message (RunError::nonZeroExitWithResult). `outputSaysWhy` when the output is the
// tool's own report of its failure rather than what it answered.
BackendFailure failedWithMessage(const ProcessRunner::Result &result, qint32 status, const QString &output,
                                 const NormalizedCLIResult &normalized, bool outputSaysWhy = false);

// No failure text of the tool's own: "Exit <status>: " + stderr as it was printed.
BackendFailure failedWithStderr(const ProcessRunner::Result &result);

// A failed run read from a tool that prints its failures on stdout: the tool's own failure text
// (escape sequences removed) when the report has one, else stderr as failedWithStderr gives it.
// The text is why the run failed when the report says it failed (reportsError); else it is the
// answer, and stderr says why.
BackendFailure failedWithReport(const ProcessRunner::Result &result, const CLIRunReport &report);

// A failed normalized result built from stderr: `text` as the text and parse error, stderr as the
// raw output.
NormalizedCLIResult failedFromStderr(const QString &stderrText, const QString &text,
                                     const QString &parseError);

} // namespace CLIOutcome
