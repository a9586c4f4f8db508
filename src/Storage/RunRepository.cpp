#include "Storage/RunRepository.h"

#include "Storage/RecordCodingError.h"
#include "Storage/RecordValues.h"
#include "Storage/Sql/RecordOperations.h"
#include "Utilities/UuidText.h"

#include <QAnyStringView>
#include <QHashFunctions>
#include <QUtf8StringView>

#include <algorithm>
#include <array>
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

// The columns of summarySql by position.
enum SummaryColumn {
    idColumn,
    promptIDColumn,
    promptNameSnapshotColumn,
    modelColumn,
    inputSummaryColumn,
    statusColumn,
    startedAtColumn,
    completedAtColumn,
    durationMsColumn,
    outputFilePathColumn,
    errorMessageColumn,
    triggerTypeColumn,
    triggerIDColumn,
    triggerNameSnapshotColumn,
    sessionIdColumn,
    sessionIdSourceColumn,
    inputTokensColumn,
    outputTokensColumn,
    reasoningTokensColumn,
    cacheReadTokensColumn,
    cacheWriteTokensColumn,
    totalTokensColumn,
    costUsdColumn,
    parentRunIdColumn,
    rootRunIdColumn,
    chainDepthColumn,
    summaryColumnCount
};

// An enumeration column read from the engine's bytes: the case whose raw value they spell exactly.
template <RawEnum E> std::optional<E> rawEnumFromUtf8(QByteArrayView bytes)
{
    const QLatin1String text(bytes.data(), bytes.size());
    for (const RawEnumCase<E> &c : RawEnumTraits<E>::cases) {
        // Raw values are ASCII, so no other UTF-8 text can spell one.
        if (text == QStringView(c.raw.data(), qsizetype(c.raw.size())))
            return c.value;
    }
    return std::nullopt;
}

// The texts of one column across the rows of a read. Histories repeat most of them from run to
// run (model, prompt and trigger names, input summary, output path, session), so a repeat shares
// the text already made: a hash and a comparison instead of an allocation, a conversion to UTF-16
// and later a free, which dominate a large read. Each hash slot keeps only the last text seen, so
// a column whose texts never repeat costs little more and the table never grows.
class ColumnTexts {
public:
    QString text(QByteArrayView utf8)
    {
        if (utf8.isEmpty())
            return QString::fromUtf8(utf8);
        QString &kept = m_slots[qHash(utf8) % m_slots.size()];
        if (!QAnyStringView::equal(kept, QUtf8StringView(utf8.data(), utf8.size())))
            kept = QString::fromUtf8(utf8);
        return kept;
    }

    std::optional<QString> text(std::optional<QByteArrayView> utf8)
    {
        return utf8 ? std::optional<QString>(text(*utf8)) : std::nullopt;
    }

private:
    std::array<QString, 64> m_slots;
};

// One ColumnTexts per text column of the summary read.
struct SummaryTexts {
    ColumnTexts promptNameSnapshot, model, inputSummary, outputFilePath, errorMessage, triggerNameSnapshot,
        sessionId, sessionIdSource;
};

// Fills `run` from the cursor's row; false for a row whose id is not an identifier (logged).
// Columns that do not read as their type fail the read, as for whole rows.
bool readSummary(RowCursor &row, SummaryTexts &texts, RunSummary &run)
{
    const std::optional<QUuid> id = row.identifier(idColumn);
    run.promptID = row.optionalIdentifier(promptIDColumn);
    run.promptNameSnapshot = texts.promptNameSnapshot.text(row.utf8(promptNameSnapshotColumn));
    run.model = texts.model.text(row.utf8(modelColumn));
    run.inputSummary = texts.inputSummary.text(row.utf8(inputSummaryColumn));
    run.status = rawEnumFromUtf8<RunStatus>(row.utf8(statusColumn)).value_or(RunStatus::queued);
    run.startedAt = row.date(startedAtColumn);
    run.completedAt = row.optionalDate(completedAtColumn);
    run.durationMs = row.optionalInteger(durationMsColumn);
    run.outputFilePath = texts.outputFilePath.text(row.optionalUtf8(outputFilePathColumn));
    run.errorMessage = texts.errorMessage.text(row.optionalUtf8(errorMessageColumn));
    run.triggerType = rawEnumFromUtf8<RunOrigin>(row.utf8(triggerTypeColumn)).value_or(RunOrigin::manual);
    run.triggerID = row.optionalIdentifier(triggerIDColumn);
    run.triggerNameSnapshot = texts.triggerNameSnapshot.text(row.optionalUtf8(triggerNameSnapshotColumn));
    run.sessionId = texts.sessionId.text(row.optionalUtf8(sessionIdColumn));
    run.sessionIdSource = texts.sessionIdSource.text(row.optionalUtf8(sessionIdSourceColumn));
    run.inputTokens = row.optionalInteger(inputTokensColumn);
    run.outputTokens = row.optionalInteger(outputTokensColumn);
    run.reasoningTokens = row.optionalInteger(reasoningTokensColumn);
    run.cacheReadTokens = row.optionalInteger(cacheReadTokensColumn);
    run.cacheWriteTokens = row.optionalInteger(cacheWriteTokensColumn);
    run.totalTokens = row.optionalInteger(totalTokensColumn);
    run.costUsd = row.optionalReal(costUsdColumn);
    run.parentRunId = row.optionalIdentifier(parentRunIdColumn);
    run.rootRunId = row.optionalIdentifier(rootRunIdColumn);
    run.chainDepth = row.integer(chainDepthColumn);
    if (row.hasError())
        return false;
    if (!id) {
        InvalidRecordIdentifier{RunRecord::tableName(), QStringLiteral("id"), row.text(idColumn)}.log();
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

Expected<QList<RunSummary>, DatabaseError> RunRepository::fetchRunSummaries(qint64 limit) const
{
    // Each row is read by position into its summary as it is stepped: no row copies, no lookups by
    // name, one conversion per value and one per distinct text of a column.
    return m_pool->read([&](DatabaseConnection &db) -> Expected<QList<RunSummary>, DatabaseError> {
        QList<RunSummary> runs;
        // Enough for the history's own limit at once; larger reads grow as they go, so a big limit
        // over a small library reserves nothing it does not use.
        runs.reserve(std::clamp<qint64>(limit, 0, 1024));
        SummaryTexts texts;
        std::optional<DatabaseError> failure;
        auto stepped = db.forEachRowCursor(summarySql, {limit}, [&](RowCursor &row) {
            if (row.count() != summaryColumnCount) {
                failure = DatabaseError::misuse(
                    QStringLiteral("the summary statement reads %1 columns").arg(row.count()));
                return false;
            }
            RunSummary &run = runs.emplaceBack();
            if (!readSummary(row, texts, run)) {
                runs.removeLast();
                if (row.hasError()) {
                    failure = row.error();
                    return false;
                }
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

Expected<QList<Run>, DatabaseError> RunRepository::fetchEndedRunsOfSession(const QString &sessionID,
                                                                           qint64 limit) const
{
    return fetchRuns(QStringLiteral("SELECT * FROM runs WHERE sessionId = ? AND completedAt IS NOT NULL "
                                    "ORDER BY completedAt DESC, startedAt DESC LIMIT ?"),
                     {sessionID, limit});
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

Expected<SqlArguments, DatabaseError>
RunRepository::writeRunChanges(DatabaseConnection &db, const Run &run,
                               const std::optional<SqlArguments> &previous)
{
    const RunRecord record(run);
    SqlArguments values = record.columnValues();
    if (previous && previous->size() == values.size()) {
        const QStringList &names = RunRecord::columnNames();
        QStringList columns;
        SqlArguments changed;
        for (int i = 0; i < values.size(); ++i) {
            if (values.at(i) != previous->at(i) && names.at(i) != QLatin1String("id")) {
                columns.append(names.at(i));
                changed.append(values.at(i));
            }
        }
        if (columns.isEmpty())
            return values;
        auto updated =
            RecordOperations::updateColumns(db, RunRecord::tableName(), columns, changed, record.id);
        if (!updated)
            return unexpected(std::move(updated.error()));
        if (*updated)
            return values;
    }
    if (auto saved = RecordOperations::save(db, record); !saved)
        return unexpected(std::move(saved.error()));
    return values;
}

Expected<std::optional<SqlArguments>, DatabaseError> RunRepository::storedColumnValues(DatabaseConnection &db,
                                                                                       const QUuid &id)
{
    auto row = db.fetchRow(QStringLiteral("SELECT * FROM runs WHERE id = ?"), {UuidText::format(id)});
    if (!row)
        return unexpected(std::move(row.error()));
    if (!*row)
        return std::optional<SqlArguments>();
    auto record = RunRecord::decode(**row);
    if (!record)
        return unexpected(std::move(record.error()));
    return std::optional<SqlArguments>(record->columnValues());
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
