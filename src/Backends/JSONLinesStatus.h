#pragma once

#include "Backends/NormalizedCLIResult.h"

// The closing rule of the JSON Lines readers: a reader that found its main datum keeps the line
// status and line errors; one that did not is partial, named by the line errors when there are
// any, else by `notFound`.
inline void applyJSONLinesStatus(NormalizedCLIResult &result, bool found, CLIJsonParseStatus lineStatus,
                                 const std::optional<QString> &lineErrors, const QString &notFound)
{
    if (found) {
        result.parseStatus = lineStatus;
        result.parseError = lineErrors;
    } else {
        result.parseStatus = CLIJsonParseStatus::partial;
        result.parseError =
            lineStatus == CLIJsonParseStatus::success ? std::optional<QString>(notFound) : lineErrors;
    }
}
