/*
 * Builds a failed result by setting four fields and leaving the others at their defaults.
 */
#include "Backends/NormalizedCLIResult.h"

NormalizedCLIResult NormalizedCLIResult::failed(const QString &raw, const QString &reason)
{
    NormalizedCLIResult result;
    result.parsedTextOutput = raw;
    result.rawJsonResult = raw;
    result.parseStatus = CLIJsonParseStatus::failed;
    result.parseError = reason;
    return result;
}
