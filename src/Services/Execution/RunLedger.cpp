// The open runs and every change of a stored run: queued, refused, running, the request preview,
// the four ends, the stop at the chain depth limit and the launch recovery.
#include "Services/Execution/RunLedger.h"

#include "Models/RunErrorMessage.h"
#include "Services/Execution/ResumedSessionFigures.h"
#include "Utilities/AppInfo.h"
#include "Utilities/AppLog.h"
#include "Utilities/MonotonicClock.h"
#include "Utilities/UuidText.h"

#include "Storage/HeldRunsFile.h"
#include "Utilities/RegularFileReading.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <algorithm>

namespace {

// Every field is assigned, empty or not, so a figure the result lacks clears what the run held
// before. The session id set here is what copyBackendFigures then tests, so this copy has to come
// first.
void copyNormalizedResult(Run &run, const NormalizedCLIResult &result)
{
    run.rawJsonResult = result.rawJsonResult;
    run.sessionId = result.sessionId;
    run.sessionIdSource = result.sessionIdSource;
    run.inputTokens = result.tokens.input;
    run.outputTokens = result.tokens.output;
    run.reasoningTokens = result.tokens.reasoning;
    run.cacheReadTokens = result.tokens.cacheRead;
    run.cacheWriteTokens = result.tokens.cacheWrite;
    run.totalTokens = result.tokens.total;
    run.tokenMetadataJson = result.metadata.tokenRaw;
    run.cliReportedDurationMs = result.duration.cliReportedDurationMs;
    run.cliReportedApiDurationMs = result.duration.apiDurationMs;
    run.cliTimingMetadataJson = result.metadata.timingRaw;
    run.costUsd = result.cost.usd;
    run.costMetadataJson = result.cost.raw;
    run.parsedTextOutput = result.parsedTextOutput;
    run.cliJsonParseStatus = result.parseStatus;
    run.cliJsonParseError = result.parseError;
}

// The one place a run's end is written: its final status, when it ended, how long it took (kept
// when none is given) and why (kept when none is given).
void settle(Run &run, RunStatus status, const QDateTime &completedAt, std::optional<qint64> durationMs,
            const std::optional<QString> &message)
{
    run.status = status;
    run.completedAt = completedAt;
    if (durationMs)
        run.durationMs = *durationMs;
    // The short and the full text are replaced together, so a new message never stands beside the
    // full text of an older one.
    if (message) {
        RunErrorMessage::Parts parts = RunErrorMessage::split(*message);
        run.errorMessage = std::move(parts.message);
        run.fullErrorMessage = std::move(parts.fullText);
    }
}

// Enough for the runs that may end while one run's read of its session is on its way back.
constexpr qsizetype recentSessionEndsKept = 64;

QString outputFailureMessage(const QString &failure)
{
    // `failure` already names the file, so "/out/a.txt: disk full" reads "Output file could not be
    // written: /out/a.txt: disk full".
    return QStringLiteral("Output file could not be written: ") + failure;
}

} // namespace

RunLedger::RunLedger(std::shared_ptr<DatabasePool> pool, const MonotonicClock &clock,
                     std::chrono::milliseconds writeInterval, QObject *parent)
    : QObject(parent), m_runs(pool), m_pool(pool), m_clock(clock), m_writer(pool, clock, writeInterval),
      m_lastRunUpdate(MonotonicClock::distantPast())
{
    connect(&m_writer, &RunWriter::written, this, &RunLedger::onWritten);
    // The flag is set before the signal goes on, so a slot that asks the ledger already gets the
    // new state.
    connect(&m_writer, &RunWriter::writableChanged, this, [this](bool writable, const QString &reason) {
        m_writable = writable;
        Q_EMIT writableChanged(writable, reason);
    });
}

// With no change of the run outstanding, `then` runs before this returns; otherwise it runs from
// onWritten. A caller must be ready for both. Several waiters of one run are called in the order
// they came.
void RunLedger::whenWritten(const QUuid &runID, QObject *context, std::function<void()> then)
{
    if (!m_unwritten.contains(runID)) {
        then();
        return;
    }
    m_writtenWaiters[runID].append(WrittenWaiter{context, std::move(then)});
}

// Takes the number up to which the writer is done and drops the changes it covers. m_unwritten
// holds one entry per run, numbered by its newest change: a run changed at 5 and again at 7 stays
// through notice 5 and leaves at 7.
void RunLedger::onWritten(quint64 sequence)
{
    // flush and drain hand their number over directly, so the writer's own notice can bring the
    // same or a lower one later. It must not publish or wake anything a second time.
    if (sequence <= m_writtenUpTo)
        return;
    m_writtenUpTo = sequence;
    for (auto it = m_unwritten.begin(); it != m_unwritten.end();) {
        if (it->sequence <= sequence)
            it = m_unwritten.erase(it);
        else
            ++it;
    }
    // Also after a write that was given up (logged): whoever reloads then sees what the library holds.
    setLastRunUpdate(m_clock.now());
    // The waiters are moved out first and called after the loop: one of them may change a run or
    // call whenWritten, which would alter the containers while they are walked.
    QList<WrittenWaiter> due;
    for (auto it = m_writtenWaiters.begin(); it != m_writtenWaiters.end();) {
        // The run was changed again after the write just reported, so its waiters stay until that
        // change is written too.
        if (m_unwritten.contains(it.key())) {
            ++it;
            continue;
        }
        due.append(std::move(*it));
        it = m_writtenWaiters.erase(it);
    }
    Q_EMIT changesWritten();
    for (const WrittenWaiter &waiter : std::as_const(due)) {
        // Tested right before the call and not when the waiter was collected, because a
        // changesWritten slot or an earlier waiter may have ended the context meanwhile.
        if (waiter.context)
            waiter.then();
    }
}

void RunLedger::waitForWrites()
{
    // The waiters that became due run inside this call, not in a later turn of the event loop.
    onWritten(m_writer.flush());
}

void RunLedger::drain()
{
    // The thread's own notice may still be on its way; this one comes first and it is ignored.
    onWritten(m_writer.drain());
    // Comes after the drain, when it is settled which runs the writer could not store.
    keepRunsForNextStart(m_writer.runsUnwrittenAtClose());
}

void RunLedger::keepRunsForNextStart(const QList<Run> &runs) const
{
    if (runs.isEmpty())
        return;
    if (m_heldRunsFile.isEmpty()) {
        AppLog::fault(AppLog::storage(), "%1 runs that could not be stored are lost; they read as stopped",
                      QString::number(runs.size()));
        return;
    }
    // Added to the runs kept at an earlier quit and not stored since.
    const Expected<QList<QUuid>, QString> kept = HeldRunsFile(m_heldRunsFile, m_pool).keep(runs);
    // An error means that none of these runs was kept, whereas a list of ids names just those that
    // found no room.
    if (!kept) {
        AppLog::fault(AppLog::storage(),
                      "%1 runs that could not be stored are lost, and read as stopped: %2 could not be "
                      "written: %3",
                      QString::number(runs.size()), m_heldRunsFile, kept.error());
        return;
    }
    if (!kept->isEmpty())
        AppLog::fault(AppLog::storage(),
                      "%1 runs that could not be stored are lost, and read as stopped: %2 has no room for "
                      "them (at most %3 bytes)",
                      QString::number(kept->size()), m_heldRunsFile,
                      QString::number(HeldRunsFile::maximumBytes));
    // With 5 runs and 2 ids returned, the fault above reports 2 and this line reports the other 3.
    // When nothing fitted, it is not logged.
    if (runs.size() > kept->size())
        AppLog::info(AppLog::storage(), "%1 runs that could not be stored are kept in %2 for the next start",
                     QString::number(runs.size() - kept->size()), m_heldRunsFile);
}

// Reads the row's present values and hands them to writeRunChanges as the state to compare with.
// It works on the caller's connection, and an error returned here ends the caller's whole write as
// failed.
Expected<void, DatabaseError> RunLedger::storeKeptRun(DatabaseConnection &db, const Run &run)
{
    auto previous = RunRepository::storedColumnValues(db, run.id);
    if (!previous)
        return unexpected(std::move(previous.error()));
    if (auto changed = RunRepository::writeRunChanges(db, run, *previous); !changed)
        return unexpected(std::move(changed.error()));
    return {};
}

// Returns the runs that are still neither in the library nor completely in the held runs file, so
// that recovery does not settle them as interrupted. An empty set means there is nothing of that
// kind to protect, whether the runs were stored, moved or not there.
QSet<QUuid> RunLedger::storeRunsKeptInClear()
{
    const QString path = HeldRunsFile::earlierClearPath(m_heldRunsFile);
    const auto read = RegularFileReading::read(path, HeldRunsFile::maximumBytes);
    if (!read) {
        AppLog::error(AppLog::storage(), "The runs an earlier version kept in %1 are not read: %2", path,
                      read.error());
        return {};
    }
    // The read succeeded but brought no contents: there is nothing to take over.
    if (!*read)
        return {};
    QList<Run> runs;
    for (const QJsonValue &value :
         QJsonDocument::fromJson(**read).object().value(QStringLiteral("runs")).toArray()) {
        auto run = Run::fromJson(value.toObject(), JsonDateForm::iso8601Millis);
        if (run)
            runs.append(std::move(*run));
    }
    auto stored = m_pool->write([&](DatabaseConnection &db) -> Expected<void, DatabaseError> {
        for (const Run &run : std::as_const(runs)) {
            if (auto done = storeKeptRun(db, run); !done)
                return done;
        }
        return {};
    });
    if (stored) {
        // Removed only once the write has succeeded; until then this file may be the one place
        // that holds these runs.
        QFile::remove(path);
        AppLog::info(AppLog::storage(), "The %1 runs an earlier version kept in %2 are stored",
                     QString::number(runs.size()), path);
        return {};
    }
    // Not left in clear until the library can take them: kept under its key meanwhile.
    const Expected<QList<QUuid>, QString> kept = HeldRunsFile(m_heldRunsFile, m_pool).keep(runs);
    // Both conditions are needed: the file was written, and no run was left out for lack of room.
    // The ids need not be returned here, because storeKeptRuns opens the held runs file next and
    // reports them itself if the library still refuses them.
    if (kept && kept->isEmpty()) {
        QFile::remove(path);
        AppLog::info(AppLog::storage(),
                     "The %1 runs an earlier version kept in %2 are kept in %3 until the "
                     "library can take them",
                     QString::number(runs.size()), path, m_heldRunsFile);
        return {};
    }
    AppLog::error(AppLog::storage(), "The %1 runs an earlier version kept in %2 could not be stored yet: %3",
                  QString::number(runs.size()), path, stored.error().description());
    // All the ids are returned, also those of runs that did fit in the held runs file; a run named
    // twice does no harm in a set.
    QSet<QUuid> ids;
    for (const Run &run : std::as_const(runs))
        ids.insert(run.id);
    return ids;
}

// Stores what earlier quits left behind and returns the ids of runs that still wait.
// recoverInterruptedRuns starts from that set, since the library may still show those runs as open
// although their end is known.
QSet<QUuid> RunLedger::storeKeptRuns()
{
    if (m_heldRunsFile.isEmpty())
        return {};
    // Comes before the held runs file is opened, because it may add runs to that very file.
    QSet<QUuid> kept = storeRunsKeptInClear();
    HeldRunsFile held(m_heldRunsFile, m_pool);
    const Expected<bool, QString> opened = held.open();
    if (!opened) {
        AppLog::error(AppLog::storage(), "The runs kept at the last quit in %1 are not read: %2",
                      m_heldRunsFile, opened.error());
        return kept;
    }
    // Opened without an error but with nothing to store.
    if (!*opened)
        return kept;
    const auto ids = held.ids();
    qsizetype count = 0;
    // One run in memory at a time, however many the file holds.
    auto stored = ids ? m_pool->write([&](DatabaseConnection &db) {
        return held.forEachRun([&](const Run &run) {
            ++count;
            return storeKeptRun(db, run);
        });
    })
                      : Expected<void, DatabaseError>(unexpected(ids.error()));
    // Reached when the ids could not be read as well as when the write failed; in both cases the
    // file stays where it is.
    if (!stored) {
        // Kept for a later start; meanwhile they are not stopped as interrupted.
        AppLog::error(AppLog::storage(), "The runs kept at the last quit could not be stored yet: %1",
                      stored.error().description());
        for (const QUuid &id : ids ? *ids : QList<QUuid>())
            kept.insert(id);
        return kept;
    }
    // Only after the write succeeded, so a process that ends earlier finds the runs again at its
    // next start.
    held.remove();
    AppLog::info(AppLog::storage(), "The %1 runs kept at the last quit are stored", QString::number(count));
    return kept;
}

// This text is stored and also compared: recordOutputFile builds it again from the run's path to
// recognise a message that is still pending. Both uses must go through this function, or a written
// file would keep its warning.
QString RunLedger::pendingOutputMessage(const QString &path)
{
    return QStringLiteral("Output file may be missing: ") + path + QStringLiteral(": ") +
           AppInfo::displayName() + QStringLiteral(" ended before it had written it.");
}

QString RunLedger::restartedMessage()
{
    return QStringLiteral("Run stopped because ") + AppInfo::displayName() + QStringLiteral(" restarted.");
}

// No value means there is no entry for the run: it was not queued here, its commands were taken
// already, or it ended other than by success. An empty list means it was queued without commands.
// Taking removes the entry, so a second call cannot continue the workflow twice.
std::optional<QList<PromptWorkflowCommand>> RunLedger::takeWorkflowCommands(const QUuid &runID)
{
    const auto it = m_workflowCommands.find(runID);
    if (it == m_workflowCommands.end())
        return std::nullopt;
    // Moved out before the erase, which invalidates the iterator.
    QList<PromptWorkflowCommand> commands = std::move(*it);
    m_workflowCommands.erase(it);
    return commands;
}

void RunLedger::setLastRunUpdate(const QDateTime &date)
{
    m_lastRunUpdate = date;
    Q_EMIT lastRunUpdateChanged(m_lastRunUpdate);
}

// Serves to add a run and to replace the open copy of one, since an insert under the same id
// overwrites. Transitions work on a copy and must bring it back through here, or the open run
// keeps its old state.
void RunLedger::insertActiveRun(const Run &run)
{
    m_activeRuns.insert(run.id, run);
    Q_EMIT activeRunsChanged();
}

void RunLedger::removeActiveRun(const QUuid &runID)
{
    m_activeRuns.remove(runID);
    Q_EMIT activeRunsChanged();
}

// Queues the run as it is now and returns without waiting for the library. The writer and
// m_unwritten share one constant copy, so later edits to the caller's run do not reach a write
// that is on its way.
void RunLedger::persistRun(const Run &run, bool isNew)
{
    // Keeps the copy that waits for its output file in step with later changes; otherwise
    // recordOutputFile could write an older state back over them.
    if (const auto awaiting = m_awaitingOutputFile.find(run.id); awaiting != m_awaitingOutputFile.end())
        *awaiting = run;
    auto shared = std::make_shared<const Run>(run);
    const quint64 sequence = m_writer.write(shared, isNew);
    // Replaces an earlier entry of the run, so it counts as written only when its newest change
    // is.
    m_unwritten.insert(run.id, Unwritten{std::move(shared), sequence});
}

// The gate of the ordinary transitions: a run that has ended yields nothing, so the first recorded
// end wins and a later one changes nothing. The result is a copy. This is not a pure read, as it
// can drop an open copy and emit activeRunsChanged.
std::optional<Run> RunLedger::liveRun(const QUuid &runID)
{
    if (const auto active = m_activeRuns.constFind(runID); active != m_activeRuns.constEnd()) {
        // A final status recorded for it wins over the open copy, and drops it.
        const auto unwritten = m_unwritten.constFind(runID);
        if (isTerminal(active->status) ||
            (unwritten != m_unwritten.constEnd() && isTerminal(unwritten->run->status))) {
            removeActiveRun(runID);
            return std::nullopt;
        }
        return *active;
    }
    // Not open here: either ended here (its end maybe not yet written) or another process's.
    auto stored = readRun(runID);
    // A failed read counts as not live too, so no transition is written on top of an unknown
    // state.
    if (!stored || !*stored || isTerminal((*stored)->status))
        return std::nullopt;
    return **stored;
}

// A run that does not exist and a read that failed look the same here; use readRun where the
// difference matters.
std::optional<Run> RunLedger::runRecord(const QUuid &runID) const
{
    auto read = readRun(runID);
    return read ? std::move(*read) : std::nullopt;
}

QList<Run> RunLedger::heldRuns() const
{
    QList<Run> runs = m_activeRuns.values();
    for (const Unwritten &unwritten : m_unwritten) {
        // A run that is open and also has a change on its way is listed once, from its open copy.
        if (!m_activeRuns.contains(unwritten.run->id))
            runs.append(*unwritten.run);
    }
    return runs;
}

std::optional<Run> RunLedger::heldRun(const QUuid &runID) const
{
    if (const auto active = m_activeRuns.constFind(runID); active != m_activeRuns.constEnd())
        return *active;
    if (const auto unwritten = m_unwritten.constFind(runID); unwritten != m_unwritten.constEnd())
        return *unwritten->run;
    return std::nullopt;
}

// What the ledger holds comes before the library, whose row lags behind while a change is queued.
Expected<std::optional<Run>, DatabaseError> RunLedger::readRun(const QUuid &runID) const
{
    if (std::optional<Run> held = heldRun(runID))
        return held;
    return m_runs.fetchRun(runID);
}

// Cancels the runs that an earlier process left open. The library's list can also contain this
// process's own runs and runs whose kept end could not be stored yet; both are passed over.
void RunLedger::recoverInterruptedRuns()
{
    // Reads at most 1000 runs at a time, so it reads again until a read brings nothing new: every
    // open run gets settled however many a crash left behind.
    QSet<QUuid> handled = storeKeptRuns();
    // One time for all settled runs, taken when the first unhandled run turns up. If it stays
    // unset, nothing is published at the end.
    std::optional<QDateTime> now;
    QList<Run> settled;
    for (;;) {
        // With 2300 interrupted runs the reads bring 1000, 1000 and 300, and a fourth brings
        // nothing new and ends the loop. This works because each batch is settled in the library
        // before the next read.
        const auto runs = m_runs.fetchActiveRuns(1000);
        if (!runs)
            break;
        bool sawNew = false;
        for (Run run : *runs) {
            // Runs that are passed over stay open in the library and come back with the next read;
            // without this set they would look new each time and the loop would not end.
            if (handled.contains(run.id))
                continue;
            handled.insert(run.id);
            sawNew = true;
            if (!now)
                now = m_clock.now();
            // Held here, or with a change on its way: this process's own run, never interrupted.
            if (m_activeRuns.contains(run.id) || m_unwritten.contains(run.id))
                continue;
            settle(run, RunStatus::cancelled, *now, run.startedAt.msecsTo(*now), restartedMessage());
            settled.append(run);
        }
        // Written here and now, not on the writer's thread: the next read must see them settled.
        if (!settled.isEmpty()) {
            auto written = m_pool->write([&](DatabaseConnection &db) -> Expected<void, DatabaseError> {
                for (const Run &run : std::as_const(settled)) {
                    auto stored = RunRepository::storedColumnValues(db, run.id);
                    if (!stored)
                        return unexpected(std::move(stored.error()));
                    if (auto changed = RunRepository::writeRunChanges(db, run, *stored); !changed)
                        return unexpected(std::move(changed.error()));
                }
                return {};
            });
            if (!written) {
                AppLog::error(AppLog::storage(), "Failed to settle %1 interrupted runs: %2",
                              QString::number(settled.size()), written.error().description());
                // The batch is still open in the library, so a later launch finds it again.
                break;
            }
            for (const Run &run : std::as_const(settled))
                removeActiveRun(run.id);
            settled.clear();
        }
        if (!sawNew)
            break;
    }
    if (now)
        setLastRunUpdate(m_clock.now());
}

void RunLedger::recordQueued(Run run, QList<PromptWorkflowCommand> commands)
{
    run.status = RunStatus::queued;
    persistRun(run, true);
    // Set before the run is announced as open, so that a slot of activeRunsChanged already finds
    // the commands.
    m_workflowCommands.insert(run.id, std::move(commands));
    insertActiveRun(run);
}

// The run is stored for the first time with its end already set. It never becomes an open run and
// gets no workflow commands.
void RunLedger::recordRefused(Run run, const QString &message)
{
    settle(run, RunStatus::skipped, m_clock.now(), std::nullopt, message);
    persistRun(run, true);
}

void RunLedger::recordChainRefused(Run run, const QString &message)
{
    // It ends at its own start with a duration of 0, so the row does not suggest that any work was
    // done.
    settle(run, RunStatus::failed, run.startedAt, 0, message);
    persistRun(run, true);
}

// Takes over the reported figures and, for a run that resumed a session, passes them on with the
// session's earlier runs, newest first, so that the run's own share can be counted.
void RunLedger::copyBackendFigures(Run &run, const NormalizedCLIResult &result,
                                   const std::optional<Run> &storedPrevious)
{
    copyNormalizedResult(run, result);
    const std::optional<AIProfile> profile = ResumedSessionFigures::snapshotProfile(run);
    // Without a profile snapshot, a profile that resumes sessions or a session id there is nothing
    // to count against, and the figures stay as reported.
    if (!profile || !ResumedSessionFigures::resumesSession(*profile) || !run.sessionId)
        return;
    // The library was read where the backend ran; runs of the session ended since count as the
    // ledger holds them.
    QList<Run> earlier;
    // The stored run was looked up where the backend ran; it counts only if it belongs to the
    // session this run has now.
    if (storedPrevious && storedPrevious->sessionId == run.sessionId)
        earlier.append(*storedPrevious);
    // Leaves out the run itself, other sessions and runs that have not ended. A run already in the
    // list is replaced, so a later source wins: the library's copy gives way to a recent end, and
    // that to an unwritten change.
    const auto add = [&](const Run &other) {
        if (other.id == run.id || other.sessionId != run.sessionId || !other.completedAt)
            return;
        earlier.removeIf([&](const Run &stored) { return stored.id == other.id; });
        earlier.append(other);
    };
    for (const Run &recent : std::as_const(m_recentSessionEnds))
        add(recent);
    for (const Unwritten &unwritten : std::as_const(m_unwritten))
        add(*unwritten.run);
    // Newest end first, so a run that ended at 10:05 stands before one that ended at 10:02. With
    // equal ends, the later start comes first.
    std::sort(earlier.begin(), earlier.end(), [](const Run &a, const Run &b) {
        return a.completedAt != b.completedAt ? a.completedAt > b.completedAt : a.startedAt > b.startedAt;
    });
    ResumedSessionFigures::countOwnShare(run, profile->backend, earlier);
}

// The common last step of the ends that start from liveRun. The run is persisted before its open
// copy goes, so at every moment heldRun finds it, and a slot of activeRunsChanged that looks it up
// reads the final state.
void RunLedger::storeFinalRun(const Run &run, bool keepWorkflowCommands)
{
    persistRun(run);
    if (run.sessionId && run.completedAt) {
        m_recentSessionEnds.append(ResumedSessionFigures::figuresOf(run));
        // The list is bounded: the 65th end pushes out the oldest.
        if (m_recentSessionEnds.size() > recentSessionEndsKept)
            m_recentSessionEnds.removeFirst();
    }
    // Only a success keeps its commands, for takeWorkflowCommands to pick up; after any other end
    // the workflow has nothing to continue with.
    if (!keepWorkflowCommands)
        m_workflowCommands.remove(run.id);
    removeActiveRun(run.id);
}

bool RunLedger::markRunning(const QUuid &runID)
{
    std::optional<Run> run = liveRun(runID);
    if (!run)
        return false;
    run->status = RunStatus::running;
    // Replaces the time set when the run was made, so a duration later derived from startedAt
    // leaves out the wait in the queue.
    run->startedAt = m_clock.now();
    insertActiveRun(*run);
    persistRun(*run);
    return true;
}

bool RunLedger::recordRequestSnapshot(const QUuid &runID, const QString &preview)
{
    std::optional<Run> run = liveRun(runID);
    if (!run)
        return false;
    run->requestSnapshot = preview;
    insertActiveRun(*run);
    persistRun(*run);
    return true;
}

std::optional<Run> RunLedger::markSkipped(const QUuid &runID, const QString &reason, qint64 durationMs)
{
    std::optional<Run> run = liveRun(runID);
    if (!run)
        return std::nullopt;
    settle(*run, RunStatus::skipped, m_clock.now(), durationMs, reason);
    storeFinalRun(*run, false);
    return run;
}

std::optional<Run> RunLedger::markSucceeded(const QUuid &runID, const RunResult &result,
                                            const std::optional<QString> &outputFilePath, qint64 durationMs,
                                            const std::optional<QString> &outputFailure,
                                            const std::optional<Run> &storedPrevious)
{
    std::optional<Run> run = liveRun(runID);
    if (!run)
        return std::nullopt;
    // A file that could not be written does not fail the run, but it must not pass unseen. A file
    // still to be written is said to be missing until recordOutputFile: a process that ends before
    // it leaves a succeeded run that says so, never one that claims a file nobody wrote.
    std::optional<QString> message;
    // A known failure takes precedence over the pending notice; with neither a failure nor a path,
    // the run's message stays as it was.
    if (outputFailure)
        message = outputFailureMessage(*outputFailure);
    else if (outputFilePath)
        message = pendingOutputMessage(*outputFilePath);
    settle(*run, RunStatus::succeeded, m_clock.now(), durationMs, message);
    run->output = result.output;
    run->outputFilePath = outputFilePath;
    if (result.cliJsonResult)
        copyBackendFigures(*run, *result.cliJsonResult, storedPrevious);
    storeFinalRun(*run, true);
    // Kept for recordOutputFile, which then reads no row: the output is shared with the job's copy.
    if (outputFilePath && !outputFailure)
        m_awaitingOutputFile.insert(run->id, *run);
    return run;
}

// Uses no state of the ledger, so the job can call it on the pool and bring the finished parts
// back.
RunErrorMessage::Parts RunLedger::failureMessage(const BackendFailure &error)
{
    RunErrorMessage::Parts parts = RunErrorMessage::split(error.description());
    // The output column keeps that text whole already.
    if (const RunError *runError = error.runError(); runError && runError->describesOutput())
        parts.fullText.reset();
    return parts;
}

std::optional<Run> RunLedger::markFailed(const QUuid &runID, const BackendFailure &error,
                                         RunErrorMessage::Parts message, RunStatus status, qint64 durationMs,
                                         const std::optional<Run> &storedPrevious)
{
    std::optional<Run> run = liveRun(runID);
    if (!run)
        return std::nullopt;
    // Only a failure that carries a result (a tool that answered and still failed) replaces the
    // output and the normalized columns; every other failure keeps what the run had.
    if (const RunError *runError = error.runError();
        runError && runError->kind() == RunError::Kind::nonZeroExitWithResult && runError->result()) {
        run->output = runError->result()->output;
        if (runError->result()->cliJsonResult)
            copyBackendFigures(*run, *runError->result()->cliJsonResult, storedPrevious);
    }
    // No message is given because it arrives already split; the two lines below set both texts,
    // and an absent full text clears an old one.
    settle(*run, status, m_clock.now(), durationMs, std::nullopt);
    run->errorMessage = std::move(message.message);
    run->fullErrorMessage = std::move(message.fullText);
    storeFinalRun(*run, false);
    return run;
}

std::optional<Run> RunLedger::markCancelled(const QUuid &runID, std::optional<qint64> durationMs,
                                            const QString &message)
{
    std::optional<Run> run = liveRun(runID);
    if (!run)
        return std::nullopt;
    // Read once, so the end and the derived duration agree: a run started at 10:00:00.000 and
    // cancelled at 10:00:02.500 gets 2500.
    const QDateTime now = m_clock.now();
    settle(*run, RunStatus::cancelled, now, durationMs ? *durationMs : run->startedAt.msecsTo(now), message);
    storeFinalRun(*run, false);
    return run;
}

// Completes a success that markSucceeded stored with a path. It does not go through liveRun, which
// would refuse a run that has ended. The newest copy is sought in the ledger first, then among the
// runs that await their file, and last in the library.
void RunLedger::recordOutputFile(const QUuid &runID, const std::optional<QString> &writtenPath,
                                 const std::optional<QString> &failure)
{
    std::optional<Run> read = heldRun(runID);
    if (const auto awaiting = m_awaitingOutputFile.constFind(runID);
        awaiting != m_awaitingOutputFile.constEnd()) {
        if (!read)
            read = *awaiting;
        // Dropped even if the held copy was used, since the file's outcome is now known.
        m_awaitingOutputFile.erase(awaiting);
    }
    if (!read) {
        auto stored = readRun(runID);
        if (!stored || !*stored)
            return;
        read = std::move(*stored);
    }
    Run stored = *read;
    // As stored: bounded like every error message (a long path makes a long one).
    const bool pending =
        stored.outputFilePath &&
        stored.errorMessage == RunErrorMessage::split(pendingOutputMessage(*stored.outputFilePath)).message;
    // The row already says exactly this, so no write is queued.
    if (!failure && !pending && stored.outputFilePath == writtenPath)
        return;
    // Without a written path this clears the planned one, so the run does not point to a file that
    // was not made.
    stored.outputFilePath = writtenPath;
    if (failure) {
        RunErrorMessage::Parts parts = RunErrorMessage::split(outputFailureMessage(*failure));
        stored.errorMessage = std::move(parts.message);
        stored.fullErrorMessage = std::move(parts.fullText);
    } else if (pending) {
        // Only the pending notice is cleared; a different message on the run is left alone.
        stored.errorMessage.reset();
        stored.fullErrorMessage.reset();
    }
    persistRun(stored);
}

// Reads the run directly and not through liveRun, because a run that has already ended can be
// turned into a failed one here. False means the run was not found or could not be read.
bool RunLedger::failAtDepthLimit(const QUuid &runID, const QString &message)
{
    const auto read = readRun(runID);
    if (!read || !*read)
        return false;
    Run stored = **read;
    // A run that has ended keeps its time of completion and its duration; only its status and
    // message change. An open one ends now.
    settle(stored, RunStatus::failed, stored.completedAt ? *stored.completedAt : m_clock.now(), std::nullopt,
           message);
    removeActiveRun(stored.id);
    persistRun(stored);
    return true;
}
