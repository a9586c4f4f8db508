/*
 * Gathers the dashboard's figures with a handful of SQL statements run one after another inside a
 * single pool read, so they agree with each other. Run totals come back as one fixed group of
 * columns, which totalsColumns() writes and totalsFrom() reads; the two must change together, and
 * both the period and the day query rely on them. Date bounds pass through storable() before they
 * are bound. The first statement that fails ends the read with its error, and no partial figures
 * are returned.
 */
#include "Storage/LibraryStatisticsRepository.h"

#include "Models/RawEnum.h"
#include "Storage/RecordCodingError.h"
#include "Storage/RecordValues.h"
#include "Storage/RunRecord.h"
#include "Storage/Sql/DatabaseDate.h"
#include "Storage/Sql/RecordOperations.h"
#include "Storage/TriggerRecord.h"
#include "Utilities/UuidText.h"

#include <limits>

namespace {

// SUM() fails the whole statement with "integer overflow" once a total leaves 64 bits. Summing the
// high and the low 32 bits of each value apart cannot overflow (that would take 2^32 rows), and
// the two parts are joined in C++, where the total saturates instead.
QString splitSums(const QString &column)
{
    // SQLite's shift keeps the sign, so negative values split correctly too: -1 gives -1 and
    // 4294967295, and -1 * 2^32 + 4294967295 is -1 again.
    return QStringLiteral("SUM(%1 >> 32), SUM(%1 & 4294967295)").arg(column);
}

// The list goes into the SQL as quoted literals, not bound values, so the statements' only
// parameters are dates and the limit. That requires raw values without a quote character.
QString finishedStatuses()
{
    QStringList quoted;
    for (const RunStatus status : allCases<RunStatus>()) {
        if (isTerminal(status))
            quoted.append(QLatin1Char('\'') + rawValue(status) + QLatin1Char('\''));
    }
    return quoted.join(QStringLiteral(", "));
}

// An unknown status text counts as queued, so only the five known finished texts count as ended.
QString totalsColumns()
{
    return QStringLiteral("COUNT(*), SUM(status IN (%1)), SUM(status = '%2'), %3, %4")
        .arg(finishedStatuses(), rawValue(RunStatus::succeeded), splitSums(QStringLiteral("durationMs")),
             splitSums(QStringLiteral("totalTokens")));
}

const QString periodSql = QStringLiteral("SELECT %1\nFROM runs\nWHERE startedAt >= ?").arg(totalsColumns());

// Left joins keep a run whose prompt or project is gone, with a NULL projectName; inner joins
// would drop it from the list. Runs with the same startedAt come in no fixed order.
const QString recentSql =
    QStringLiteral("SELECT runs.id, runs.promptNameSnapshot, runs.status, runs.startedAt, runs.triggerType,\n"
                   "       runs.triggerNameSnapshot, projects.name AS projectName\n"
                   "FROM runs\n"
                   "LEFT JOIN prompts ON prompts.id = runs.promptID\n"
                   "LEFT JOIN projects ON projects.id = prompts.projectID\n"
                   "ORDER BY runs.startedAt DESC\n"
                   "LIMIT ?");

qint64 integerAt(const Row &row, int column)
{
    // SUM() over no rows, or over NULLs only, is NULL, which counts as 0 here.
    return row.value(column).integerValue().value_or(0);
}

// Rebuilds a total from the two sums of splitSums(). The low sum may itself pass 32 bits, so it is
// added, not or-ed in: two values of 3000000000 give high 0 and low 6000000000.
qint64 joined(qint64 high, qint64 low)
{
    // The product of a 64-bit high sum and 2^32 needs up to 96 bits, hence the 128-bit type; the
    // limits are checked before narrowing.
    const __int128 total = __int128(high) * 4294967296 + low;
    if (total > std::numeric_limits<qint64>::max())
        return std::numeric_limits<qint64>::max();
    if (total < std::numeric_limits<qint64>::min())
        return std::numeric_limits<qint64>::min();
    return qint64(total);
}

// The totals in `row` from `first` on, in the order totalsColumns() gives them.
LibraryStatistics::RunTotals totalsFrom(const Row &row, int first)
{
    LibraryStatistics::RunTotals totals;
    totals.runCount = integerAt(row, first);
    totals.finishedCount = integerAt(row, first + 1);
    totals.succeededCount = integerAt(row, first + 2);
    totals.durationMs = joined(integerAt(row, first + 3), integerAt(row, first + 4));
    totals.totalTokens = joined(integerAt(row, first + 5), integerAt(row, first + 6));
    return totals;
}

// Dates bound as NULL would match no run: a bound before the first storable date becomes that
// date, one after the last becomes the last.
QDateTime storable(const QDateTime &date)
{
    if (DatabaseDate::isStorable(date))
        return date;
    static const QDateTime first(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
    static const QDateTime last(QDate(9999, 12, 31), QTime(23, 59, 59, 999), Qt::UTC);
    // An invalid date has no place in time to compare, so it is settled before the comparison
    // below.
    if (!date.isValid())
        return last;
    return date < first ? first : last;
}

// A table name cannot be a bound parameter, so it is joined into the text; pass fixed names only.
Expected<qint64, DatabaseError> count(DatabaseConnection &db, const QString &table)
{
    auto value = db.fetchInteger(QStringLiteral("SELECT COUNT(*) FROM ") + table);
    if (!value)
        return unexpected(std::move(value.error()));
    return value->value_or(0);
}

// Has three outcomes: a run, an error when a column cannot be read, or an empty optional when the
// id is no UUID, so that one bad id costs its row and not the whole list. Unknown status and
// trigger texts fall back to queued and manual.
Expected<std::optional<LibraryStatistics::RecentRun>, DatabaseError> recentRun(const Row &row)
{
    RowReader reader(row);
    const QString idText = reader.text(QStringLiteral("id"));
    LibraryStatistics::RecentRun run;
    run.promptNameSnapshot = reader.text(QStringLiteral("promptNameSnapshot"));
    run.status = fromRawValue<RunStatus>(reader.text(QStringLiteral("status"))).value_or(RunStatus::queued);
    run.startedAt = reader.date(QStringLiteral("startedAt"));
    run.triggerType =
        fromRawValue<RunOrigin>(reader.text(QStringLiteral("triggerType"))).value_or(RunOrigin::manual);
    run.triggerNameSnapshot = reader.optionalText(QStringLiteral("triggerNameSnapshot"));
    run.projectName = reader.optionalText(QStringLiteral("projectName"));
    // Checked before the id is parsed, so a failed read is reported as an error and not logged as
    // a bad identifier.
    if (reader.hasError()) {
        DatabaseError error = *reader.error();
        error.sql = recentSql;
        return unexpected(std::move(error));
    }
    const std::optional<QUuid> id = UuidText::parse(idText);
    if (!id) {
        InvalidRecordIdentifier{RunRecord::tableName(), QStringLiteral("id"), idText}.log();
        return std::optional<LibraryStatistics::RecentRun>();
    }
    run.id = *id;
    return std::optional(std::move(run));
}

} // namespace

const QString &LibraryStatisticsRepository::periodTotalsSql()
{
    return periodSql;
}

QString LibraryStatisticsRepository::dayTotalsSql(int dayCount)
{
    QString cases;
    // Only the inner bounds become cases, and the first true one wins, so bounds must ascend. With
    // three days, a run in the second fails "< second start", passes "< third start" and gets 1;
    // one in the third falls to ELSE 2.
    for (int day = 0; day + 1 < dayCount; ++day)
        cases += QStringLiteral(" WHEN startedAt < ? THEN %1").arg(day);
    return QStringLiteral("SELECT CASE%1 ELSE %2 END AS day, %3\n"
                          "FROM runs\n"
                          "WHERE startedAt >= ? AND startedAt < ?\n"
                          "GROUP BY day")
        .arg(cases)
        .arg(dayCount - 1)
        .arg(totalsColumns());
}

const QString &LibraryStatisticsRepository::recentRunsSql()
{
    return recentSql;
}

Expected<LibraryStatistics, DatabaseError>
LibraryStatisticsRepository::fetchStatistics(const QDateTime &periodStart, const QList<QDateTime> &dayBounds,
                                             qint64 recentRunLimit) const
{
    // Four bounds make three days; an empty list would give -1 without the floor at 0.
    const int dayCount = int(qMax<qsizetype>(dayBounds.size() - 1, 0));
    SqlArguments dayArguments;
    if (dayCount > 0) {
        // The order must follow the placeholders in dayTotalsSql(): the inner bounds of the CASE
        // first, then the WHERE range.
        for (int day = 1; day < dayCount; ++day)
            dayArguments.append(storable(dayBounds.at(day)));
        // A period that starts in the middle of a day cuts that day's total, and days wholly
        // before it stay at zero.
        const QDateTime lower = qMax(dayBounds.first(), periodStart);
        dayArguments.append(storable(lower));
        dayArguments.append(storable(dayBounds.last()));
    }

    // Filled inside the read but turned into triggers after it, so the conversion does not prolong
    // the transaction.
    QList<TriggerRecord> triggerRecords;
    auto read = m_pool->read([&](DatabaseConnection &db) -> Expected<LibraryStatistics, DatabaseError> {
        LibraryStatistics statistics;
        for (auto [table, target] :
             {std::pair{"prompts", &statistics.promptCount}, std::pair{"projects", &statistics.projectCount},
              std::pair{"ai_profiles", &statistics.profileCount}}) {
            auto counted = count(db, QString::fromLatin1(table));
            if (!counted)
                return unexpected(std::move(counted.error()));
            *target = *counted;
        }

        auto backends = db.fetchTexts(QStringLiteral("SELECT DISTINCT backend FROM ai_profiles"));
        if (!backends)
            return unexpected(std::move(backends.error()));
        // Looping over the enumeration outside gives its order, and the break lists a backend once
        // even when several unknown texts map to the same one.
        for (const AIBackend backend : allCases<AIBackend>()) {
            for (const QString &text : *backends) {
                // Read as a profile reads it: an unknown backend is the API backend.
                if (fromRawValue<AIBackend>(text).value_or(AIBackend::openAICompatibleAPI) == backend) {
                    statistics.backends.append(backend);
                    break;
                }
            }
        }

        auto triggers = RecordOperations::fetchAll<TriggerRecord>(
            db, RecordQuery().orderBy(QStringLiteral("createdAt"), RecordQuery::Order::descending));
        if (!triggers)
            return unexpected(std::move(triggers.error()));
        triggerRecords = std::move(*triggers);

        auto period = db.fetchRow(periodSql, {storable(periodStart)});
        if (!period)
            return unexpected(std::move(period.error()));
        if (*period)
            statistics.period = totalsFrom(**period, 0);

        // GROUP BY returns no row for a day without runs, so the zeroed entries must exist
        // beforehand.
        statistics.days.resize(dayCount);
        if (dayCount > 0) {
            auto days = db.fetchRows(dayTotalsSql(dayCount), dayArguments);
            if (!days)
                return unexpected(std::move(days.error()));
            for (const Row &row : *days) {
                // Column 0 is the day's index, so the totals start at column 1.
                const qint64 day = integerAt(row, 0);
                if (day >= 0 && day < dayCount)
                    statistics.days[day] = totalsFrom(row, 1);
            }
        }

        // SQLite takes a negative limit as no limit.
        auto recent = db.fetchRows(recentSql, {recentRunLimit});
        if (!recent)
            return unexpected(std::move(recent.error()));
        for (const Row &row : *recent) {
            auto run = recentRun(row);
            if (!run)
                return unexpected(std::move(run.error()));
            // Rows with a bad id are dropped after LIMIT was applied, so the list can be shorter
            // than the limit even when more runs exist.
            if (*run)
                statistics.recentRuns.append(std::move(**run));
        }
        return statistics;
    });
    if (!read)
        return read;
    read->triggers = RecordValues::valuesOf(triggerRecords, &TriggerRecord::makeTrigger);
    return read;
}
