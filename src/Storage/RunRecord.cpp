#include "Storage/RunRecord.h"

#include "Storage/RowRecordSupport.h"

using namespace RowRecordSupport;

namespace {

std::optional<QString> rawText(const std::optional<CLIJsonParseStatus> &status)
{
    if (!status)
        return std::nullopt;
    return rawValue(*status);
}

} // namespace

RunRecord::RunRecord(const Run &run)
    : id(idText(run.id)), promptID(idText(run.promptID)), promptSnapshot(run.promptSnapshot),
      promptDataSnapshot(run.promptDataSnapshot), requestSnapshot(run.requestSnapshot),
      promptNameSnapshot(run.promptNameSnapshot), model(run.model), aiProfileSnapshot(run.aiProfileSnapshot),
      inputSnapshot(run.inputSnapshot), variableValuesSnapshot(run.variableValuesSnapshot),
      inputSummary(run.inputSummary), status(rawValue(run.status)), startedAt(run.startedAt),
      completedAt(run.completedAt), durationMs(run.durationMs), output(run.output),
      outputFilePath(run.outputFilePath), errorMessage(run.errorMessage),
      triggerType(rawValue(run.triggerType)), triggerID(idText(run.triggerID)),
      triggerNameSnapshot(run.triggerNameSnapshot), rawJsonResult(run.rawJsonResult),
      sessionId(run.sessionId), sessionIdSource(run.sessionIdSource), inputTokens(run.inputTokens),
      outputTokens(run.outputTokens), reasoningTokens(run.reasoningTokens),
      cacheReadTokens(run.cacheReadTokens), cacheWriteTokens(run.cacheWriteTokens),
      totalTokens(run.totalTokens), tokenMetadataJson(run.tokenMetadataJson),
      cliReportedDurationMs(run.cliReportedDurationMs),
      cliReportedApiDurationMs(run.cliReportedApiDurationMs),
      cliTimingMetadataJson(run.cliTimingMetadataJson), costUsd(run.costUsd),
      costMetadataJson(run.costMetadataJson), parsedTextOutput(run.parsedTextOutput),
      cliJsonParseStatus(rawText(run.cliJsonParseStatus)), cliJsonParseError(run.cliJsonParseError),
      parentRunId(idText(run.parentRunId)), rootRunId(idText(run.rootRunId)), chainDepth(run.chainDepth)
{
}

Expected<Run, InvalidRecordIdentifier> RunRecord::makeRun() const
{
    auto runID = requiredID(id, tableName(), QStringLiteral("id"));
    if (!runID)
        return unexpected(runID.error());
    Run run;
    run.id = *runID;
    run.promptID = optionalID(promptID);
    run.promptSnapshot = promptSnapshot;
    run.promptDataSnapshot = promptDataSnapshot;
    run.requestSnapshot = requestSnapshot;
    run.promptNameSnapshot = promptNameSnapshot;
    run.model = model;
    run.aiProfileSnapshot = aiProfileSnapshot;
    run.inputSnapshot = inputSnapshot;
    run.variableValuesSnapshot = variableValuesSnapshot;
    run.inputSummary = inputSummary;
    run.status = enumValue(status, RunStatus::queued);
    run.startedAt = startedAt;
    run.completedAt = completedAt;
    run.durationMs = durationMs;
    run.output = output;
    run.outputFilePath = outputFilePath;
    run.errorMessage = errorMessage;
    run.triggerType = enumValue(triggerType, RunOrigin::manual);
    run.triggerID = optionalID(triggerID);
    run.triggerNameSnapshot = triggerNameSnapshot;
    run.rawJsonResult = rawJsonResult;
    run.sessionId = sessionId;
    run.sessionIdSource = sessionIdSource;
    run.inputTokens = inputTokens;
    run.outputTokens = outputTokens;
    run.reasoningTokens = reasoningTokens;
    run.cacheReadTokens = cacheReadTokens;
    run.cacheWriteTokens = cacheWriteTokens;
    run.totalTokens = totalTokens;
    run.tokenMetadataJson = tokenMetadataJson;
    run.cliReportedDurationMs = cliReportedDurationMs;
    run.cliReportedApiDurationMs = cliReportedApiDurationMs;
    run.cliTimingMetadataJson = cliTimingMetadataJson;
    run.costUsd = costUsd;
    run.costMetadataJson = costMetadataJson;
    run.parsedTextOutput = parsedTextOutput;
    run.cliJsonParseStatus =
        cliJsonParseStatus ? fromRawValue<CLIJsonParseStatus>(*cliJsonParseStatus) : std::nullopt;
    run.cliJsonParseError = cliJsonParseError;
    run.parentRunId = optionalID(parentRunId);
    run.rootRunId = optionalID(rootRunId);
    run.chainDepth = chainDepth;
    return run;
}

const QStringList &RunRecord::columnNames()
{
    static const QStringList names = {
        QStringLiteral("id"),
        QStringLiteral("promptID"),
        QStringLiteral("promptSnapshot"),
        QStringLiteral("promptDataSnapshot"),
        QStringLiteral("requestSnapshot"),
        QStringLiteral("promptNameSnapshot"),
        QStringLiteral("model"),
        QStringLiteral("aiProfileSnapshot"),
        QStringLiteral("inputSnapshot"),
        QStringLiteral("variableValuesSnapshot"),
        QStringLiteral("inputSummary"),
        QStringLiteral("status"),
        QStringLiteral("startedAt"),
        QStringLiteral("completedAt"),
        QStringLiteral("durationMs"),
        QStringLiteral("output"),
        QStringLiteral("outputFilePath"),
        QStringLiteral("errorMessage"),
        QStringLiteral("triggerType"),
        QStringLiteral("triggerID"),
        QStringLiteral("triggerNameSnapshot"),
        QStringLiteral("rawJsonResult"),
        QStringLiteral("sessionId"),
        QStringLiteral("sessionIdSource"),
        QStringLiteral("inputTokens"),
        QStringLiteral("outputTokens"),
        QStringLiteral("reasoningTokens"),
        QStringLiteral("cacheReadTokens"),
        QStringLiteral("cacheWriteTokens"),
        QStringLiteral("totalTokens"),
        QStringLiteral("tokenMetadataJson"),
        QStringLiteral("cliReportedDurationMs"),
        QStringLiteral("cliReportedApiDurationMs"),
        QStringLiteral("cliTimingMetadataJson"),
        QStringLiteral("costUsd"),
        QStringLiteral("costMetadataJson"),
        QStringLiteral("parsedTextOutput"),
        QStringLiteral("cliJsonParseStatus"),
        QStringLiteral("cliJsonParseError"),
        QStringLiteral("parentRunId"),
        QStringLiteral("rootRunId"),
        QStringLiteral("chainDepth"),
    };
    return names;
}

SqlArguments RunRecord::columnValues() const
{
    return {id,
            promptID,
            promptSnapshot,
            promptDataSnapshot,
            requestSnapshot,
            promptNameSnapshot,
            model,
            aiProfileSnapshot,
            inputSnapshot,
            variableValuesSnapshot,
            inputSummary,
            status,
            startedAt,
            completedAt,
            durationMs,
            output,
            outputFilePath,
            errorMessage,
            triggerType,
            triggerID,
            triggerNameSnapshot,
            rawJsonResult,
            sessionId,
            sessionIdSource,
            inputTokens,
            outputTokens,
            reasoningTokens,
            cacheReadTokens,
            cacheWriteTokens,
            totalTokens,
            tokenMetadataJson,
            cliReportedDurationMs,
            cliReportedApiDurationMs,
            cliTimingMetadataJson,
            costUsd,
            costMetadataJson,
            parsedTextOutput,
            cliJsonParseStatus,
            cliJsonParseError,
            parentRunId,
            rootRunId,
            chainDepth};
}

Expected<RunRecord, DatabaseError> RunRecord::decode(const Row &row)
{
    RowReader r(row);
    RunRecord record;
    record.id = r.text(QStringLiteral("id"));
    record.promptID = r.optionalText(QStringLiteral("promptID"));
    record.promptSnapshot = r.text(QStringLiteral("promptSnapshot"));
    record.promptDataSnapshot = r.optionalBlob(QStringLiteral("promptDataSnapshot"));
    record.requestSnapshot = r.optionalText(QStringLiteral("requestSnapshot"));
    record.promptNameSnapshot = r.text(QStringLiteral("promptNameSnapshot"));
    record.model = r.text(QStringLiteral("model"));
    record.aiProfileSnapshot = r.optionalBlob(QStringLiteral("aiProfileSnapshot"));
    record.inputSnapshot = r.optionalBlob(QStringLiteral("inputSnapshot"));
    record.variableValuesSnapshot = r.optionalBlob(QStringLiteral("variableValuesSnapshot"));
    record.inputSummary = r.text(QStringLiteral("inputSummary"));
    record.status = r.text(QStringLiteral("status"));
    record.startedAt = r.date(QStringLiteral("startedAt"));
    record.completedAt = r.optionalDate(QStringLiteral("completedAt"));
    record.durationMs = r.optionalInteger(QStringLiteral("durationMs"));
    record.output = r.text(QStringLiteral("output"));
    record.outputFilePath = r.optionalText(QStringLiteral("outputFilePath"));
    record.errorMessage = r.optionalText(QStringLiteral("errorMessage"));
    record.triggerType = r.text(QStringLiteral("triggerType"));
    record.triggerID = r.optionalText(QStringLiteral("triggerID"));
    record.triggerNameSnapshot = r.optionalText(QStringLiteral("triggerNameSnapshot"));
    record.rawJsonResult = r.optionalText(QStringLiteral("rawJsonResult"));
    record.sessionId = r.optionalText(QStringLiteral("sessionId"));
    record.sessionIdSource = r.optionalText(QStringLiteral("sessionIdSource"));
    record.inputTokens = r.optionalInteger(QStringLiteral("inputTokens"));
    record.outputTokens = r.optionalInteger(QStringLiteral("outputTokens"));
    record.reasoningTokens = r.optionalInteger(QStringLiteral("reasoningTokens"));
    record.cacheReadTokens = r.optionalInteger(QStringLiteral("cacheReadTokens"));
    record.cacheWriteTokens = r.optionalInteger(QStringLiteral("cacheWriteTokens"));
    record.totalTokens = r.optionalInteger(QStringLiteral("totalTokens"));
    record.tokenMetadataJson = r.optionalText(QStringLiteral("tokenMetadataJson"));
    record.cliReportedDurationMs = r.optionalInteger(QStringLiteral("cliReportedDurationMs"));
    record.cliReportedApiDurationMs = r.optionalInteger(QStringLiteral("cliReportedApiDurationMs"));
    record.cliTimingMetadataJson = r.optionalText(QStringLiteral("cliTimingMetadataJson"));
    record.costUsd = r.optionalReal(QStringLiteral("costUsd"));
    record.costMetadataJson = r.optionalText(QStringLiteral("costMetadataJson"));
    record.parsedTextOutput = r.optionalText(QStringLiteral("parsedTextOutput"));
    record.cliJsonParseStatus = r.optionalText(QStringLiteral("cliJsonParseStatus"));
    record.cliJsonParseError = r.optionalText(QStringLiteral("cliJsonParseError"));
    record.parentRunId = r.optionalText(QStringLiteral("parentRunId"));
    record.rootRunId = r.optionalText(QStringLiteral("rootRunId"));
    record.chainDepth = r.integer(QStringLiteral("chainDepth"));
    if (r.hasError())
        return unexpected(rowFailure(r, tableName()));
    return record;
}
