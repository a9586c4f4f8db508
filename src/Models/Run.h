#pragma once

#include "Models/CLIJsonParseStatus.h"
#include "Models/DecodingError.h"
#include "Models/RunOrigin.h"
#include "Models/RunStatus.h"
#include "Utilities/Expected.h"
#include "Utilities/JsonDate.h"
#include "Utilities/JsonWriter.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QUuid>

#include <optional>

// One recorded execution of a prompt: what was sent (snapshots), how it ended, what the backend
// reported, what started it and where it sits in a chain. The snapshot fields hold JSON documents
// as bytes.
struct Run {
    QUuid id;
    std::optional<QUuid> promptID{};
    // The prompt text as sent.
    QString promptSnapshot;
    // JSON of the Prompt as run, its text replaced by promptSnapshot.
    std::optional<QByteArray> promptDataSnapshot{};
    // Preview of the command line or HTTP request; absent until the run starts.
    std::optional<QString> requestSnapshot{};
    QString promptNameSnapshot;
    QString model;
    // JSON of the redacted AIProfile.
    std::optional<QByteArray> aiProfileSnapshot{};
    // JSON array of the InputAssets.
    std::optional<QByteArray> inputSnapshot{};
    // JSON object of variable names to value texts.
    std::optional<QByteArray> variableValuesSnapshot{};
    QString inputSummary;
    RunStatus status = RunStatus::queued;
    QDateTime startedAt;
    std::optional<QDateTime> completedAt{};
    std::optional<qint64> durationMs{};
    QString output;
    std::optional<QString> outputFilePath{};
    // Why the run failed, was skipped or stopped, bounded (RunErrorMessage).
    std::optional<QString> errorMessage{};
    // The whole text when errorMessage holds only its beginning; shown by the run's details.
    std::optional<QString> fullErrorMessage{};
    // What started the run.
    RunOrigin triggerType = RunOrigin::manual;
    std::optional<QUuid> triggerID{};
    std::optional<QString> triggerNameSnapshot{};
    // From here to cliJsonParseError: what the backend reported, absent where it reported nothing.
    std::optional<QString> rawJsonResult{};
    std::optional<QString> sessionId{};
    std::optional<QString> sessionIdSource{};
    std::optional<qint64> inputTokens{};
    std::optional<qint64> outputTokens{};
    std::optional<qint64> reasoningTokens{};
    std::optional<qint64> cacheReadTokens{};
    std::optional<qint64> cacheWriteTokens{};
    std::optional<qint64> totalTokens{};
    std::optional<QString> tokenMetadataJson{};
    std::optional<qint64> cliReportedDurationMs{};
    std::optional<qint64> cliReportedApiDurationMs{};
    std::optional<QString> cliTimingMetadataJson{};
    std::optional<double> costUsd{};
    std::optional<QString> costMetadataJson{};
    std::optional<QString> parsedTextOutput{};
    std::optional<CLIJsonParseStatus> cliJsonParseStatus{};
    std::optional<QString> cliJsonParseError{};
    std::optional<QUuid> parentRunId{};
    std::optional<QUuid> rootRunId{};
    // 0 for a run no chain started; a chained run has its parent's depth plus 1.
    qint64 chainDepth = 0;

    // One object with the field names as keys, in field order; absent optionals are left out and
    // the four snapshot documents are written as Base64 strings.
    void writeJson(JsonWriter &writer, JsonDateForm dateForm) const;
    QByteArray toJson(JsonDateForm dateForm, JsonWriteOptions options = {}) const;
    // The ten non-optional keys are required; there are no defaults.
    static Expected<Run, DecodingError> fromJson(const QJsonObject &object, JsonDateForm dateForm);

    bool operator==(const Run &) const = default;
};

size_t qHash(const Run &run, size_t seed = 0);
