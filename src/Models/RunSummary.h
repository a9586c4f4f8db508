#pragma once

#include "Models/Run.h"
#include "Models/RunOrigin.h"
#include "Models/RunStatus.h"

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <optional>

// A run as the run history lists it: the 26 columns of the history's summary read and nothing
// else, so listing hundreds of runs never copies prompt texts, outputs or snapshots. The fields
// are Run's, with the same names and meanings, in the order the summary statement reads them.
struct RunSummary {
    QUuid id;
    std::optional<QUuid> promptID{};
    QString promptNameSnapshot;
    QString model;
    QString inputSummary;
    RunStatus status = RunStatus::queued;
    QDateTime startedAt;
    std::optional<QDateTime> completedAt{};
    std::optional<qint64> durationMs{};
    std::optional<QString> outputFilePath{};
    std::optional<QString> errorMessage{};
    RunOrigin triggerType = RunOrigin::manual;
    std::optional<QUuid> triggerID{};
    std::optional<QString> triggerNameSnapshot{};
    std::optional<QString> sessionId{};
    std::optional<QString> sessionIdSource{};
    std::optional<qint64> inputTokens{};
    std::optional<qint64> outputTokens{};
    std::optional<qint64> reasoningTokens{};
    std::optional<qint64> cacheReadTokens{};
    std::optional<qint64> cacheWriteTokens{};
    std::optional<qint64> totalTokens{};
    std::optional<double> costUsd{};
    std::optional<QUuid> parentRunId{};
    std::optional<QUuid> rootRunId{};
    qint64 chainDepth = 0;

    // The summary's part of a full record.
    static RunSummary of(const Run &run);
    // A Run holding these fields; the prompt text and output empty, everything else absent.
    Run toRun() const;

    bool operator==(const RunSummary &) const = default;
};

// Every field is a Qt value type or an optional of one, none pointing into itself, so lists of
// summaries may move them as bytes when they grow.
Q_DECLARE_TYPEINFO(RunSummary, Q_RELOCATABLE_TYPE);
