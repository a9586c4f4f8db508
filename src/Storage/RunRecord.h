#pragma once

#include "Models/Run.h"
#include "Storage/RecordCodingError.h"
#include "Storage/Sql/DatabaseError.h"
#include "Storage/Sql/Row.h"
#include "Storage/Sql/SqlValue.h"
#include "Utilities/Expected.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

// One row of `runs`. The four snapshot columns hold JSON documents as bytes; the metadata columns
// are plain text. Every value is stored exactly as the run holds it: what the user wrote and what the
// tool answered are theirs. Keys are kept out before a run gets here, where they are known: the
// backend call replaces the secrets it handed over in what comes back (SecretRedaction), the command
// line and the profile's copy are redacted as they are made.
// The columns are listed once, in the field table of RunRecord.cpp, which drives the conversions
// and the row writer and reader: a new column is a member here and one line there.
struct RunRecord {
    QString id;
    std::optional<QString> promptID;
    QString promptSnapshot;
    std::optional<QByteArray> promptDataSnapshot;
    std::optional<QString> requestSnapshot;
    QString promptNameSnapshot;
    QString model;
    std::optional<QByteArray> aiProfileSnapshot;
    std::optional<QByteArray> inputSnapshot;
    std::optional<QByteArray> variableValuesSnapshot;
    QString inputSummary;
    QString status;
    QDateTime startedAt;
    std::optional<QDateTime> completedAt;
    std::optional<qint64> durationMs;
    QString output;
    std::optional<QString> outputFilePath;
    std::optional<QString> errorMessage;
    QString triggerType;
    std::optional<QString> triggerID;
    std::optional<QString> triggerNameSnapshot;
    std::optional<QString> rawJsonResult;
    std::optional<QString> sessionId;
    std::optional<QString> sessionIdSource;
    std::optional<qint64> inputTokens;
    std::optional<qint64> outputTokens;
    std::optional<qint64> reasoningTokens;
    std::optional<qint64> cacheReadTokens;
    std::optional<qint64> cacheWriteTokens;
    std::optional<qint64> totalTokens;
    std::optional<QString> tokenMetadataJson;
    std::optional<qint64> cliReportedDurationMs;
    std::optional<qint64> cliReportedApiDurationMs;
    std::optional<QString> cliTimingMetadataJson;
    std::optional<double> costUsd;
    std::optional<QString> costMetadataJson;
    std::optional<QString> parsedTextOutput;
    std::optional<QString> cliJsonParseStatus;
    std::optional<QString> cliJsonParseError;
    std::optional<QString> parentRunId;
    std::optional<QString> rootRunId;
    qint64 chainDepth = 0;
    std::optional<QString> fullErrorMessage;

    RunRecord() = default;
    explicit RunRecord(const Run &run);

    // Back to the value: an unknown status reads as queued, an unknown origin as manual, an unknown
    // parse status as none; optional identifiers that are not UUID text read as none; an id that is
    // not UUID text is reported. Writes no log.
    Expected<Run, InvalidRecordIdentifier> makeRun() const;

    static QString tableName() { return QStringLiteral("runs"); }
    static const QStringList &columnNames();
    SqlArguments columnValues() const;
    static Expected<RunRecord, DatabaseError> decode(const Row &row);
};
