#include "Storage/RunRepository.h"

#include "Storage/RecordCodingError.h"
#include "Storage/RecordValues.h"
#include "Storage/Sql/RecordOperations.h"
#include "Utilities/UuidText.h"

#include <algorithm>
#include <cmath>

namespace {

const QString summarySql =
    QStringLiteral("SELECT id, promptID, promptNameSnapshot, model, inputSummary, status,\n"
                   "       startedAt, completedAt, durationMs, outputFilePath, errorMessage,\n"
                   "       triggerType, triggerID, triggerNameSnapshot, sessionId, sessionIdSource,\n"
                   "       inputTokens, outputTokens, reasoningTokens, cacheReadTokens,\n"
                   "       cacheWriteTokens, totalTokens, costUsd, parentRunId, rootRunId, chainDepth\n"
                   "FROM runs\n"
                   "ORDER BY startedAt DESC\n"
                   "LIMIT ?");

std::optional<QUuid> optionalID(const std::optional<QString> &text)
{
    return text ? UuidText::parse(*text) : std::nullopt;
}

// Fills `run` from one summary row; false for a row whose id is not an identifier (logged).
// Columns that do not read as their type fail the read, as for whole rows.
Expected<bool, DatabaseError> readSummary(const Row &row, Run &run)
{
    RowReader reader(row);
    const QString idText = reader.text(QStringLiteral("id"));
    run.promptID = optionalID(reader.optionalText(QStringLiteral("promptID")));
    run.promptNameSnapshot = reader.text(QStringLiteral("promptNameSnapshot"));
    run.model = reader.text(QStringLiteral("model"));
    run.inputSummary = reader.text(QStringLiteral("inputSummary"));
    run.status = fromRawValue<RunStatus>(reader.text(QStringLiteral("status"))).value_or(RunStatus::queued);
    run.startedAt = reader.date(QStringLiteral("startedAt"));
    run.completedAt = reader.optionalDate(QStringLiteral("completedAt"));
    run.durationMs = reader.optionalInteger(QStringLiteral("durationMs"));
    run.outputFilePath = reader.optionalText(QStringLiteral("outputFilePath"));
    run.errorMessage = reader.optionalText(QStringLiteral("errorMessage"));
    run.triggerType =
        fromRawValue<RunOrigin>(reader.text(QStringLiteral("triggerType"))).value_or(RunOrigin::manual);
    run.triggerID = optionalID(reader.optionalText(QStringLiteral("triggerID")));
    run.triggerNameSnapshot = reader.optionalText(QStringLiteral("triggerNameSnapshot"));
    run.sessionId = reader.optionalText(QStringLiteral("sessionId"));
    run.sessionIdSource = reader.optionalText(QStringLiteral("sessionIdSource"));
    run.inputTokens = reader.optionalInteger(QStringLiteral("inputTokens"));
    run.outputTokens = reader.optionalInteger(QStringLiteral("outputTokens"));
    run.reasoningTokens = reader.optionalInteger(QStringLiteral("reasoningTokens"));
    run.cacheReadTokens = reader.optionalInteger(QStringLiteral("cacheReadTokens"));
    run.cacheWriteTokens = reader.optionalInteger(QStringLiteral("cacheWriteTokens"));
    run.totalTokens = reader.optionalInteger(QStringLiteral("totalTokens"));
    run.costUsd = reader.optionalReal(QStringLiteral("costUsd"));
    run.parentRunId = optionalID(reader.optionalText(QStringLiteral("parentRunId")));
    run.rootRunId = optionalID(reader.optionalText(QStringLiteral("rootRunId")));
    run.chainDepth = reader.integer(QStringLiteral("chainDepth"));
    if (reader.hasError())
        return unexpected(*reader.error());
    const std::optional<QUuid> id = UuidText::parse(idText);
    if (!id) {
        InvalidRecordIdentifier{RunRecord::tableName(), QStringLiteral("id"), idText}.log();
        return false;
    }
    run.id = *id;
    return true;
}

} // namespace

const QString &RunRepository::runSummariesSql()
{
    return summarySql;
}

Expected<QList<Run>, DatabaseError> RunRepository::fetchRuns(const QString &sql,
                                                             const SqlArguments &arguments) const
{
    auto records = m_pool->read(
        [&](DatabaseConnection &db) { return RecordOperations::fetchAll<RunRecord>(db, sql, arguments); });
    if (!records)
        return unexpected(std::move(records.error()));
    return RecordValues::valuesOf(*records, &RunRecord::makeRun);
}

Expected<QList<Run>, DatabaseError> RunRepository::fetchRunSummaries(qint64 limit) const
{
    // Each row becomes a summary in place as it is stepped: holding the history as rows first, or
    // moving summaries while the list grows, would cost more than the read itself.
    return m_pool->read([&](DatabaseConnection &db) -> Expected<QList<Run>, DatabaseError> {
        auto count = db.fetchInteger(QStringLiteral("SELECT COUNT(*) FROM runs"));
        if (!count)
            return unexpected(std::move(count.error()));
        QList<Run> runs;
        runs.reserve(std::clamp<qint64>(count->value_or(0), 0, std::max<qint64>(limit, 0)));
        std::optional<DatabaseError> failure;
        auto stepped = db.forEachRow(summarySql, {limit}, [&](const Row &row) {
            Run &run = runs.emplaceBack();
            auto valid = readSummary(row, run);
            if (!valid || !*valid)
                runs.removeLast();
            if (!valid) {
                failure = std::move(valid.error());
                return false;
            }
            return true;
        });
        if (!stepped)
            return unexpected(std::move(stepped.error()));
        if (failure) {
            failure->sql = summarySql;
            return unexpected(std::move(*failure));
        }
        return runs;
    });
}

Expected<QList<Run>, DatabaseError> RunRepository::fetchRecentRuns(qint64 limit) const
{
    return fetchRuns(QStringLiteral("SELECT * FROM runs ORDER BY startedAt DESC LIMIT ?"), {limit});
}

Expected<QList<Run>, DatabaseError> RunRepository::fetchRunsSince(const QDateTime &date) const
{
    return fetchRuns(QStringLiteral("SELECT * FROM runs WHERE startedAt >= ? ORDER BY startedAt DESC"),
                     {date});
}

Expected<QList<Run>, DatabaseError> RunRepository::fetchRunsForPrompt(const QUuid &promptID,
                                                                      qint64 limit) const
{
    return fetchRuns(QStringLiteral("SELECT * FROM runs WHERE promptID = ? ORDER BY startedAt DESC LIMIT ?"),
                     {UuidText::format(promptID), limit});
}

Expected<QList<Run>, DatabaseError> RunRepository::fetchActiveRuns(qint64 limit) const
{
    return fetchRuns(
        QStringLiteral("SELECT * FROM runs WHERE status = ? OR status = ? ORDER BY startedAt DESC LIMIT ?"),
        {rawValue(RunStatus::queued), rawValue(RunStatus::running), limit});
}

Expected<std::optional<Run>, DatabaseError> RunRepository::fetchRun(const QUuid &id) const
{
    return RecordValues::fetchValue(*m_pool, RecordQuery().filter(QStringLiteral("id"), UuidText::format(id)),
                                    &RunRecord::makeRun);
}

Expected<QList<Run>, DatabaseError> RunRepository::fetchChainRuns(const QUuid &rootRunID) const
{
    const QString idText = UuidText::format(rootRunID);
    return fetchRuns(
        QStringLiteral(
            "SELECT * FROM runs WHERE id = ? OR rootRunId = ? ORDER BY chainDepth ASC, startedAt ASC"),
        {idText, idText});
}

Expected<void, DatabaseError> RunRepository::saveRun(const Run &run) const
{
    const RunRecord record(run);
    return m_pool->write([&](DatabaseConnection &db) { return RecordOperations::save(db, record); });
}

Expected<void, DatabaseError> RunRepository::deleteRunsOlderThan(qint64 days) const
{
    if (days < 0)
        return {};
    const double offsetSeconds = double(days) * -86400.0;
    const QDateTime cutoff =
        QDateTime::currentDateTimeUtc().addMSecs(qint64(std::llround(offsetSeconds * 1000.0)));
    return m_pool->write([&](DatabaseConnection &db) {
        return db.execute(QStringLiteral("DELETE FROM runs WHERE startedAt < ? AND status NOT IN (?, ?)"),
                          {cutoff, rawValue(RunStatus::queued), rawValue(RunStatus::running)});
    });
}
