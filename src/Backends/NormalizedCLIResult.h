#pragma once

#include "Models/CLIJsonParseStatus.h"

#include <QString>

#include <optional>

// A backend's output reduced to what the run record keeps. Plain values: absent stays apart from
// zero or empty, and a not-a-number cost never equals anything.

struct NormalizedCLITokens {
    std::optional<qint64> input;
    std::optional<qint64> output;
    std::optional<qint64> reasoning;
    std::optional<qint64> cacheRead;
    std::optional<qint64> cacheWrite;
    std::optional<qint64> total;

    bool operator==(const NormalizedCLITokens &) const = default;
};

struct NormalizedCLIDuration {
    std::optional<qint64> cliReportedDurationMs;
    std::optional<qint64> apiDurationMs;

    bool operator==(const NormalizedCLIDuration &) const = default;
};

struct NormalizedCLICost {
    std::optional<double> usd;
    std::optional<QString> raw; // the cost datum as received, as text

    bool operator==(const NormalizedCLICost &) const = default;
};

// Raw JSON fragments of the provider's bookkeeping.
struct NormalizedCLIMetadata {
    std::optional<QString> tokenRaw;
    std::optional<QString> timingRaw;
    std::optional<QString> providerRaw;

    bool operator==(const NormalizedCLIMetadata &) const = default;
};

struct NormalizedCLIResult {
    QString parsedTextOutput; // the answer text; the raw output when none was found
    QString rawJsonResult;    // the output exactly as received
    std::optional<QString> sessionId;
    std::optional<QString> sessionIdSource; // the JSON key the session came from
    NormalizedCLITokens tokens;
    NormalizedCLIDuration duration;
    NormalizedCLICost cost;
    NormalizedCLIMetadata metadata;
    CLIJsonParseStatus parseStatus = CLIJsonParseStatus::failed;
    std::optional<QString> parseError;

    bool operator==(const NormalizedCLIResult &) const = default;

    // Nothing usable: the raw text as text and raw output, the reason, and nothing else.
    static NormalizedCLIResult failed(const QString &raw, const QString &reason);
};
