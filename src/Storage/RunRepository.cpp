#include "Storage/RunRepository.h"

#include "Storage/RecordCodingError.h"
#include "Storage/RecordValues.h"
#include "Storage/Sql/RecordOperations.h"
#include "Utilities/UuidText.h"

#include <QHashFunctions>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

const QString summaryColumns =
    QStringLiteral("SELECT id, promptID, promptNameSnapshot, model, inputSummary, status,\n"
                   "       startedAt, completedAt, durationMs, outputFilePath, errorMessage,\n"
                   "       triggerType, triggerID, triggerNameSnapshot, sessionId, sessionIdSource,\n"
                   "       inputTokens, outputTokens, reasoningTokens, cacheReadTokens,\n"
                   "       cacheWriteTokens, totalTokens, costUsd, parentRunId, rootRunId, chainDepth\n");

const QString summarySql = summaryColumns + QStringLiteral("FROM runs\n"
                                                           "ORDER BY startedAt DESC\n"
                                                           "LIMIT ?");

// A prompt's newest runs from the indexes alone: the prompt's index gives their start times, the
// summary index their columns, so no row (and none of its long texts) is read.
const QString promptSummarySql =
    summaryColumns +
    QStringLiteral("FROM runs INDEXED BY runs_started_summary_idx\n"
                   "WHERE promptID = ?1 AND startedAt IN\n"
                   "    (SELECT startedAt FROM runs WHERE promptID = ?1 ORDER BY startedAt DESC LIMIT ?2)\n"
                   "ORDER BY startedAt DESC\n"
                   "LIMIT ?2");

// One run's summary: its start time from the head of its row (before the output and error
// columns), then its columns from the summary index.
const QString runSummarySql =
    summaryColumns +
    QStringLiteral("FROM runs INDEXED BY runs_started_summary_idx\n"
                   "WHERE startedAt = (SELECT startedAt FROM runs WHERE id = ?1) AND id = ?1");

// A session's ended runs with their figures, latest end first, from the session index alone.
const QString sessionFiguresStatement =
    QStringLiteral("SELECT id, sessionId, startedAt, completedAt, inputTokens, outputTokens,\n"
                   "       reasoningTokens, cacheReadTokens, cacheWriteTokens, totalTokens, costUsd,\n"
                   "       tokenMetadataJson\n"
                   "FROM runs INDEXED BY runs_session_completed_idx\n"
                   "WHERE sessionId = ? AND completedAt IS NOT NULL\n"
                   "ORDER BY completedAt DESC, startedAt DESC\n"
                   "LIMIT ?");

// A limit beyond this many rows (about 28 MB of summaries) reserves no more up front; the list
// grows past it as it must.
constexpr qint64 maximumReservedSummaries = 1 << 17;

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

// The texts of one column across the rows of a read, as places in the read's table. Histories
// repeat most of them from run to run (model, prompt and trigger names, input summary, output path,
// session), so a text seen before takes the place it was given: a comparison of bytes, mostly with
// the row before, instead of an allocation, a conversion to UTF-16 and a place of its own. Behind
// that, an open-addressed set of places, kept at most half full, whose texts are compared as the
// UTF-8 bytes they came from (kept in one buffer), not against their UTF-16 form.
class ColumnTexts {
public:
    using Place = RunSummary::Texts::Place;

    Place place(RunSummary::Texts &table, QByteArrayView utf8)
    {
        const std::string_view bytes(utf8.data(), std::size_t(utf8.size()));
        if (m_previous != RunSummary::Texts::absent && bytes == m_previousBytes)
            return m_previous;
        m_previous = lookUp(table, bytes);
        m_previousBytes = bytes;
        return m_previous;
    }

    Place place(RunSummary::Texts &table, std::optional<QByteArrayView> utf8)
    {
        return utf8 ? place(table, *utf8) : RunSummary::Texts::absent;
    }

private:
    struct Slot {
        quint32 hash = 0;
        Place place = RunSummary::Texts::absent;
        // Where the text's bytes are in m_bytes.
        std::size_t offset = 0;
        std::size_t size = 0;
    };

    Place lookUp(RunSummary::Texts &table, std::string_view bytes)
    {
        if (2 * (m_used + 1) > m_slots.size())
            grow();
        const quint32 hash = quint32(qHash(QByteArrayView(bytes.data(), qsizetype(bytes.size()))));
        const std::size_t mask = m_slots.size() - 1;
        for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
            Slot &slot = m_slots[i];
            if (slot.place == RunSummary::Texts::absent) {
                slot = {hash, table.add(QString::fromUtf8(bytes.data(), qsizetype(bytes.size()))),
                        m_bytes.size(), bytes.size()};
                m_bytes.append(bytes);
                ++m_used;
                return slot.place;
            }
            if (slot.hash == hash && std::string_view(m_bytes).substr(slot.offset, slot.size) == bytes)
                return slot.place;
        }
    }

    void grow()
    {
        std::vector<Slot> old =
            std::exchange(m_slots, std::vector<Slot>(std::max<std::size_t>(64, 2 * m_slots.size())));
        const std::size_t mask = m_slots.size() - 1;
        for (const Slot &slot : old) {
            if (slot.place == RunSummary::Texts::absent)
                continue;
            std::size_t i = slot.hash & mask;
            while (m_slots[i].place != RunSummary::Texts::absent)
                i = (i + 1) & mask;
            m_slots[i] = slot;
        }
    }

    std::vector<Slot> m_slots;
    std::size_t m_used = 0;
    std::string m_bytes;
    Place m_previous = RunSummary::Texts::absent;
    std::string m_previousBytes;
};

// The texts of one read: the table its summaries share and the slots of each text column.
struct SummaryTexts {
    QExplicitlySharedDataPointer<RunSummary::Texts> table{new RunSummary::Texts};
    std::array<ColumnTexts, 8> columns;

    void read(RowCursor &row, int column, RunSummary::Text field, bool required, RunSummary &run)
    {
        ColumnTexts &texts = columns[std::size_t(field)];
        run.setText(field, required ? texts.place(*table, row.utf8(column))
                                    : texts.place(*table, row.optionalUtf8(column)));
    }
};

// Fills `run` from the cursor's row; false for a row whose id is not an identifier (logged).
// Columns that do not read as their type fail the read, as for whole rows.
bool readSummary(RowCursor &row, SummaryTexts &texts, RunSummary &run)
{
    using Text = RunSummary::Text;
    using Count = RunSummary::Count;
    using Link = RunSummary::Link;
    const std::optional<QUuid> id = row.identifier(idColumn);
    run.setLink(Link::promptID, row.optionalIdentifier(promptIDColumn));
    texts.read(row, promptNameSnapshotColumn, Text::promptNameSnapshot, true, run);
    texts.read(row, modelColumn, Text::model, true, run);
    texts.read(row, inputSummaryColumn, Text::inputSummary, true, run);
    run.setStatus(rawEnumFromUtf8<RunStatus>(row.utf8(statusColumn)).value_or(RunStatus::queued));
    run.setStartedAt(row.date(startedAtColumn));
    run.setCompletedAt(row.optionalDate(completedAtColumn));
    run.setCount(Count::durationMs, row.optionalInteger(durationMsColumn));
    texts.read(row, outputFilePathColumn, Text::outputFilePath, false, run);
    texts.read(row, errorMessageColumn, Text::errorMessage, false, run);
    run.setTriggerType(rawEnumFromUtf8<RunOrigin>(row.utf8(triggerTypeColumn)).value_or(RunOrigin::manual));
    run.setLink(Link::triggerID, row.optionalIdentifier(triggerIDColumn));
    texts.read(row, triggerNameSnapshotColumn, Text::triggerNameSnapshot, false, run);
    texts.read(row, sessionIdColumn, Text::sessionId, false, run);
    texts.read(row, sessionIdSourceColumn, Text::sessionIdSource, false, run);
    run.setCount(Count::inputTokens, row.optionalInteger(inputTokensColumn));
    run.setCount(Count::outputTokens, row.optionalInteger(outputTokensColumn));
    run.setCount(Count::reasoningTokens, row.optionalInteger(reasoningTokensColumn));
    run.setCount(Count::cacheReadTokens, row.optionalInteger(cacheReadTokensColumn));
    run.setCount(Count::cacheWriteTokens, row.optionalInteger(cacheWriteTokensColumn));
    run.setCount(Count::totalTokens, row.optionalInteger(totalTokensColumn));
    run.setCostUsd(row.optionalReal(costUsdColumn));
    run.setLink(Link::parentRunId, row.optionalIdentifier(parentRunIdColumn));
    run.setLink(Link::rootRunId, row.optionalIdentifier(rootRunIdColumn));
    run.setChainDepth(row.integer(chainDepthColumn));
    if (row.hasError())
        return false;
    if (!id) {
        InvalidRecordIdentifier{RunRecord::tableName(), QStringLiteral("id"), row.text(idColumn)}.log();
        return false;
    }
    run.setId(*id);
    return true;
}

} // namespace

const QString &RunRepository::runSummariesSql()
{
    return summarySql;
}

const QString &RunRepository::promptRunSummariesSql()
{
    return promptSummarySql;
}

const QString &RunRepository::oneRunSummarySql()
{
    return runSummarySql;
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
    return fetchSummaries(summarySql, {limit}, limit);
}

Expected<QList<RunSummary>, DatabaseError> RunRepository::fetchRunSummariesForPrompt(const QUuid &promptID,
                                                                                     qint64 limit) const
{
    return fetchSummaries(promptSummarySql, {UuidText::format(promptID), limit}, limit);
}

Expected<std::optional<RunSummary>, DatabaseError> RunRepository::fetchRunSummary(const QUuid &id) const
{
    auto read = fetchSummaries(runSummarySql, {UuidText::format(id)}, 1);
    if (!read)
        return unexpected(std::move(read.error()));
    return read->isEmpty() ? std::nullopt : std::optional<RunSummary>(read->first());
}

Expected<QList<RunSummary>, DatabaseError>
RunRepository::fetchSummaries(const QString &sql, const SqlArguments &arguments, qint64 limit) const
{
    // Each row is read by position into its summary as it is stepped: no row copies, no lookups by
    // name, one conversion per value and one per distinct text of a column.
    return m_pool->read([&](DatabaseConnection &db) -> Expected<QList<RunSummary>, DatabaseError> {
        QList<RunSummary> runs;
        // Room for the whole limit at once: growing a large list copies it into fresh memory again
        // and again, which cost more than reading the rows. What the read leaves unfilled is given
        // back below, so a big limit over a small library keeps nothing it does not use.
        runs.reserve(std::clamp<qint64>(limit, 0, maximumReservedSummaries));
        SummaryTexts texts;
        std::optional<DatabaseError> failure;
        auto stepped = db.forEachRowCursor(sql, arguments, [&](RowCursor &row) {
            if (row.count() != summaryColumnCount) {
                failure = DatabaseError::misuse(
                    QStringLiteral("the summary statement reads %1 columns").arg(row.count()));
                return false;
            }
            RunSummary &run = runs.emplaceBack(texts.table);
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
            failure->sql = sql;
            return unexpected(std::move(*failure));
        }
        if (runs.size() < runs.capacity() / 2)
            runs.squeeze();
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

const QString &RunRepository::sessionFiguresSql()
{
    return sessionFiguresStatement;
}

Expected<QList<Run>, DatabaseError> RunRepository::fetchEndedRunFiguresOfSession(const QString &sessionID,
                                                                                 qint64 limit) const
{
    return m_pool->read([&](DatabaseConnection &db) -> Expected<QList<Run>, DatabaseError> {
        QList<Run> runs;
        std::optional<DatabaseError> failure;
        auto stepped = db.forEachRowCursor(sessionFiguresStatement, {sessionID, limit}, [&](RowCursor &row) {
            Run run;
            const std::optional<QUuid> id = row.identifier(0);
            run.sessionId = row.optionalText(1);
            run.startedAt = row.date(2);
            run.completedAt = row.optionalDate(3);
            run.inputTokens = row.optionalInteger(4);
            run.outputTokens = row.optionalInteger(5);
            run.reasoningTokens = row.optionalInteger(6);
            run.cacheReadTokens = row.optionalInteger(7);
            run.cacheWriteTokens = row.optionalInteger(8);
            run.totalTokens = row.optionalInteger(9);
            run.costUsd = row.optionalReal(10);
            run.tokenMetadataJson = row.optionalText(11);
            if (row.hasError()) {
                failure = row.error();
                return false;
            }
            if (!id) {
                InvalidRecordIdentifier{RunRecord::tableName(), QStringLiteral("id"), row.text(0)}.log();
                return true;
            }
            run.id = *id;
            runs.append(std::move(run));
            return true;
        });
        if (!stepped)
            return unexpected(std::move(stepped.error()));
        if (failure) {
            failure->sql = sessionFiguresStatement;
            return unexpected(std::move(*failure));
        }
        return runs;
    });
}

Expected<std::optional<QByteArray>, DatabaseError> RunRepository::fetchProfileSnapshot(const QUuid &id) const
{
    return m_pool->read([&](DatabaseConnection &db) -> Expected<std::optional<QByteArray>, DatabaseError> {
        auto row = db.fetchRow(QStringLiteral("SELECT aiProfileSnapshot FROM runs WHERE id = ?"),
                               {UuidText::format(id)});
        if (!row)
            return unexpected(std::move(row.error()));
        if (!*row)
            return std::optional<QByteArray>();
        const SqlValue value = (*row)->value(0);
        if (const QByteArray *blob = value.blobValue())
            return std::optional<QByteArray>(*blob);
        if (const QString *text = value.textValue())
            return std::optional<QByteArray>(text->toUtf8());
        return std::optional<QByteArray>();
    });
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

Expected<void, DatabaseError> RunRepository::deleteRunsOlderThan(qint64 days, const QDateTime &now) const
{
    if (days < 0)
        return {};
    const double offsetSeconds = double(days) * -86400.0;
    const QDateTime cutoff = now.toUTC().addMSecs(qint64(std::llround(offsetSeconds * 1000.0)));
    return m_pool->write([&](DatabaseConnection &db) {
        return db.execute(QStringLiteral("DELETE FROM runs WHERE startedAt < ? AND status NOT IN (?, ?)"),
                          {cutoff, rawValue(RunStatus::queued), rawValue(RunStatus::running)});
    });
}
