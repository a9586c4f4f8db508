#pragma once

#include "Backends/NormalizedCLIResult.h"
#include "Models/RunArtifactResult.h"

#include <QList>
#include <QString>

#include <optional>

// What an adapter returns; the run job copies its fields into the run record.
struct RunResult {
    // The answer text stored as the run's output.
    QString output;
    // 0 on every successful run; the tool's status in the result a failed run carries.
    std::optional<qint32> exitCode;
    // The backend's output reduced to text, tokens, duration, cost, session and parse status.
    std::optional<NormalizedCLIResult> cliJsonResult;
    // Files, images, logs and citations; the CLI adapters never return any.
    QList<RunArtifactResult> artifacts;
};
