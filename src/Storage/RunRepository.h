#pragma once

#include "Models/Run.h"
#include "Models/RunSummary.h"
#include "Storage/RunHistoryExportError.h"
#include "Storage/RunRecord.h"
#include "Storage/Sql/DatabaseError.h"
#include "Storage/Sql/DatabasePool.h"
#include "Utilities/Expected.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <memory>
#include <optional>

// Reads and writes of the `runs` table and the run-history CSV export. A value holding the
// library's pool; copies share it. Every operation blocks until its one read or write has ended.
// "Newest first" orders by start, latest first. Unknown status and origin texts read as queued and
// manual; rows whose id is not an identifier are left out with one log line each.
class RunRepository {
public:
    explicit RunRepository(std::shared_ptr<DatabasePool> pool) : m_pool(std::move(pool)) {}

    // Light runs for the history list, newest first: the 26 columns of runSummariesSql() and
    // nothing else.
    Expected<QList<RunSummary>, DatabaseError> fetchRunSummaries(qint64 limit = 500) const;
    // The same columns of a prompt's newest runs, read from the indexes alone.
    Expected<QList<RunSummary>, DatabaseError> fetchRunSummariesForPrompt(const QUuid &promptID,
                                                                          qint64 limit) const;
    // The same columns of one run, none when there is no such run; its long texts are not read.
    Expected<std::optional<RunSummary>, DatabaseError> fetchRunSummary(const QUuid &id) const;
    Expected<QList<Run>, DatabaseError> fetchRecentRuns(qint64 limit) const;
    // Runs that started at or after `date`, newest first, without limit.
    Expected<QList<Run>, DatabaseError> fetchRunsSince(const QDateTime &date) const;
    Expected<QList<Run>, DatabaseError> fetchRunsForPrompt(const QUuid &promptID, qint64 limit) const;
    // Queued or running runs, newest first.
    Expected<QList<Run>, DatabaseError> fetchActiveRuns(qint64 limit) const;
    // The figures of ended runs that reported this session id, latest end first: id, session id,
    // start, end, the six token counts, the cost and the token metadata, every other member left
    // empty. Read from the session index alone, never from a row.
    Expected<QList<Run>, DatabaseError> fetchEndedRunFiguresOfSession(const QString &sessionID,
                                                                      qint64 limit) const;
    // The AI profile snapshot of one run, from the head of its row (before its output); none when
    // there is no such run or it has none.
    Expected<std::optional<QByteArray>, DatabaseError> fetchProfileSnapshot(const QUuid &id) const;
    Expected<std::optional<Run>, DatabaseError> fetchRun(const QUuid &id) const;
    // The root run and the runs of its chain, by depth, then start.
    Expected<QList<Run>, DatabaseError> fetchChainRuns(const QUuid &rootRunID) const;
    // Inserts the run, or updates every column of the stored row; sets no time stamp.
    Expected<void, DatabaseError> saveRun(const Run &run) const;

    // For a writer with a connection of its own, inside its transaction: writes the run, only the
    // columns whose values differ from `previous` (the row as last written, in column order), the
    // whole row when there is no previous or no row has the id. Gives the values now stored.
    static Expected<SqlArguments, DatabaseError> writeRunChanges(DatabaseConnection &db, const Run &run,
                                                                 const std::optional<SqlArguments> &previous);
    // The stored row of the run as column values, none when there is no such row.
    static Expected<std::optional<SqlArguments>, DatabaseError> storedColumnValues(DatabaseConnection &db,
                                                                                   const QUuid &id);
    // Deletes the finished runs that started strictly before `now` minus `days` days, with their
    // artifact rows. Queued and running runs are never deleted, and a negative number of days
    // deletes nothing: a purge must never take the whole history by a sign mistake.
    Expected<void, DatabaseError>
    deleteRunsOlderThan(qint64 days, const QDateTime &now = QDateTime::currentDateTimeUtc()) const;

    // The whole history as CSV, newest first, written atomically: a reader never sees half a file
    // and the destination keeps its old content when the write fails.
    Expected<void, RunHistoryExportError> writeRunHistoryCSV(const QString &destinationPath) const;
    Expected<QByteArray, DatabaseError> runHistoryCSVData() const;

    // The header line and one line per record, every line ended by "\n"; every data cell quoted.
    static QString exportRunsCSV(const QList<RunRecord> &records);
    // The 38 cell values of one record, unquoted: values as stored, dates as ISO 8601 in UTC with
    // milliseconds, the cost as the shortest text that reads back as the same double.
    static QStringList csvValues(const RunRecord &record);
    static const QStringList &csvHeader();
    // The statement fetchRunSummaries runs, for measuring it against the bare database.
    static const QString &runSummariesSql();
    // The statement of fetchRunSummariesForPrompt: the prompt's id, then the limit.
    static const QString &promptRunSummariesSql();
    // The statement of fetchRunSummary: the run's id.
    static const QString &oneRunSummarySql();
    // The statement of fetchEndedRunFiguresOfSession: the session id, then the limit.
    static const QString &sessionFiguresSql();

private:
    Expected<QList<RunSummary>, DatabaseError>
    fetchSummaries(const QString &sql, const SqlArguments &arguments, qint64 limit) const;
    Expected<QList<Run>, DatabaseError> fetchRuns(const QString &sql, const SqlArguments &arguments) const;

    std::shared_ptr<DatabasePool> m_pool;
};
