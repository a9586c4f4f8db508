#pragma once

#include "Backends/RunError.h"
#include "Backends/RunResult.h"
#include "Models/PromptWorkflowCommand.h"
#include "Models/Run.h"
#include "Models/RunErrorMessage.h"
#include "Services/Execution/RunWriter.h"
#include "Storage/RunRepository.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QUuid>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class DatabasePool;
class MonotonicClock;
struct NormalizedCLIResult;

// The runs this process has open, and the one writer of every run record. Each change of a run's
// state is a transition here, and every transition of a run after it was queued starts from
// liveRun, so the first final status recorded wins and a later one changes nothing.
//
// The open runs are held in memory and their changes written on the RunWriter's thread: a
// transition never waits for the disk. Until a change is committed the ledger also keeps the run's
// latest record, so whatever asks the ledger sees it at once; lastRunUpdate moves only when a
// commit has made changes visible to the library's other connections.
//
// A GUI-thread object. It only records: the queue, sounds, notices and workflow chains that follow
// a transition are the caller's.
class RunLedger final : public QObject {
    Q_OBJECT

public:
    RunLedger(std::shared_ptr<DatabasePool> pool, const MonotonicClock &clock,
              std::chrono::milliseconds writeInterval = std::chrono::milliseconds(50),
              QObject *parent = nullptr);

    // Launch recovery of runs a previous process left open: "Run stopped because <app> restarted."
    static QString restartedMessage();
    // What a succeeded run says while its output file at `path` is still to be written, and keeps
    // saying when the process ended first.
    static QString pendingOutputMessage(const QString &path);

    // The library's runs, for reads made off the GUI thread.
    const RunRepository &repository() const { return m_runs; }
    // Every run this process queued and has not finalised, by id.
    const QHash<QUuid, Run> &activeRuns() const { return m_activeRuns; }
    // When a stored run last changed; the distant past until then.
    const QDateTime &lastRunUpdate() const { return m_lastRunUpdate; }
    // Workflow tokens of runs this process started, kept until the run ends. A succeeded run's
    // entry stays until it is taken.
    const QHash<QUuid, QList<PromptWorkflowCommand>> &workflowCommandsByRunID() const
    {
        return m_workflowCommands;
    }
    // Removes and returns a run's workflow commands.
    std::optional<QList<PromptWorkflowCommand>> takeWorkflowCommands(const QUuid &runID);

    // The current record of a run that has not ended: the in-memory copy while the run is open; the
    // library is read only for a run this process does not hold. None when it ended or is unknown.
    std::optional<Run> liveRun(const QUuid &runID);
    // The run in flight or with changes not yet committed, else the stored run; none when neither
    // exists or the read failed.
    std::optional<Run> runRecord(const QUuid &runID) const;
    // The same, passing on a failed read.
    Expected<std::optional<Run>, DatabaseError> readRun(const QUuid &runID) const;
    // The in-memory copy of a run that is open or has changes not yet committed; the library is
    // never read.
    std::optional<Run> heldRun(const QUuid &runID) const;
    // Every run held in memory: the open ones and those with changes not yet committed.
    QList<Run> heldRuns() const;
    // Hands the run to the writer; a failure is logged under "storage" (after a retry) and not passed on.
    void persistRun(const Run &run, bool isNew = false);
    // Stores the runs kept at the last quit (setHeldRunsFile) as they were then, then marks every
    // stored queued or running run that this process does not own as cancelled, written and
    // committed before it returns. A kept run the library cannot take yet stays kept, never stopped.
    void recoverInterruptedRuns();
    // Whether a change of the run is not yet committed (or given up).
    bool isWritePending(const QUuid &runID) const { return m_unwritten.contains(runID); }
    // While the library cannot be written: how many runs have changes kept in memory, which
    // quitting now would lose. 0 while it can be written (a change then waits a moment at most).
    qsizetype unsavedRunCount() const { return m_writable ? 0 : m_unwritten.size(); }
    // Calls `then` on this thread once every change of the run so far is committed (or given up):
    // at once when none is pending, never when `context` is gone first.
    void whenWritten(const QUuid &runID, QObject *context, std::function<void()> then);
    // Blocks until every change so far is written (lastRunUpdate then moves): for a reader that must
    // see the library as the ledger does.
    void waitForWrites();
    // Blocks until every change is written, then closes the writer: for quitting, before the library
    // closes. Runs whose changes still cannot be written are kept in the held-runs file.
    void drain();
    // The private file that keeps, over a quit, the runs the library could not take (a finished
    // answer above all), under the library's key (HeldRunsFile); none by default (nothing is kept).
    // recoverInterruptedRuns stores what it holds first, and removes it once stored; the clear file
    // an earlier version kept beside it is taken the same way, once.
    void setHeldRunsFile(const QString &path) { m_heldRunsFile = path; }
    bool keepsRunsForNextStart() const { return !m_heldRunsFile.isEmpty(); }

    // --- Transitions -------------------------------------------------------------------------

    // A new run, stored as queued and kept open with its workflow commands.
    void recordQueued(Run run, QList<PromptWorkflowCommand> commands);
    // A start refused before it was queued: stored as skipped, ended now, with the reason.
    void recordRefused(Run run, const QString &message);
    // A chained start refused: stored as failed, ended as it started, with the reason.
    void recordChainRefused(Run run, const QString &message);

    // Both return whether the run was live (and so was written), which is also whether it is live
    // afterwards: the job's next liveness check needs no second read.
    bool markRunning(const QUuid &runID);
    bool recordRequestSnapshot(const QUuid &runID, const QString &preview);
    // The four ends of a queued run. Each gives the run as stored, or none (and writes nothing)
    // when the run had already ended.
    std::optional<Run> markSkipped(const QUuid &runID, const QString &reason, qint64 durationMs);
    // `outputFailure` ("<path>: <reason>") becomes the run's error message; the run still succeeds.
    // Without it, an `outputFilePath` is the file still to be written: the message is
    // pendingOutputMessage until recordOutputFile. The run's workflow commands stay for the
    // continuation.
    // `storedPrevious` is what the library holds for a run that resumes a session
    // (ResumedSessionFigures::storedPrevious, read where the backend ran): the ledger adds the
    // session's runs it holds or ended a moment ago, and reads nothing.
    std::optional<Run> markSucceeded(const QUuid &runID, const RunResult &result,
                                     const std::optional<QString> &outputFilePath, qint64 durationMs,
                                     const std::optional<QString> &outputFailure,
                                     const std::optional<Run> &storedPrevious = std::nullopt);
    // What a failure stores as the run's error: its description, cut (RunErrorMessage), with the
    // whole text beside it unless that is the output the run keeps anyway. Its cost grows with the
    // error's text (a tool's stderr may be megabytes), so it is made where the backend ran.
    static RunErrorMessage::Parts failureMessage(const BackendFailure &error);
    // `status` is failed or timeout; `message` is failureMessage(error).
    std::optional<Run> markFailed(const QUuid &runID, const BackendFailure &error,
                                  RunErrorMessage::Parts message, RunStatus status, qint64 durationMs,
                                  const std::optional<Run> &storedPrevious = std::nullopt);
    // Without a duration, the whole milliseconds since the run's startedAt.
    std::optional<Run> markCancelled(const QUuid &runID, std::optional<qint64> durationMs,
                                     const QString &message);
    // The output file of a succeeded run as it was written: the path it went to, or the reason it
    // could not be written. Changes the stored run only where it differs from what was recorded.
    void recordOutputFile(const QUuid &runID, const std::optional<QString> &writtenPath,
                          const std::optional<QString> &failure);
    // Stores the ended run again as failed with `message`, keeping its output, completion time and
    // duration. False when its read failed or found nothing (then nothing changes).
    bool failAtDepthLimit(const QUuid &runID, const QString &message);

Q_SIGNALS:
    void activeRunsChanged();
    void lastRunUpdateChanged(const QDateTime &date);
    // More changes are written (or given up): isWritePending may have turned false for some runs.
    void changesWritten();
    // The library could not be written (`reason` says why; run changes are kept meanwhile), or can
    // be again.
    void writableChanged(bool writable, const QString &reason);

private:
    // Changes up to `sequence` are written: their records need no keeping any more.
    void onWritten(quint64 sequence);
    void keepRunsForNextStart(const QList<Run> &runs) const;
    // Stores the kept runs; gives the ids of those still kept (the library could not take them).
    QSet<QUuid> storeKeptRuns();
    // The same for the clear file an earlier version kept them in, which is then removed.
    QSet<QUuid> storeRunsKeptInClear();
    // Writes a kept run as it ended, on the library's open transaction.
    static Expected<void, DatabaseError> storeKeptRun(DatabaseConnection &db, const Run &run);
    void setLastRunUpdate(const QDateTime &date);
    void insertActiveRun(const Run &run);
    void removeActiveRun(const QUuid &runID);
    // The common end of the four final transitions.
    void storeFinalRun(const Run &run, bool keepWorkflowCommands);
    // The backend's figures into the record; a resumed session's totals reduced to the run's share.
    void copyBackendFigures(Run &run, const NormalizedCLIResult &result,
                            const std::optional<Run> &storedPrevious);

    struct Unwritten {
        // Shared with the writer's queue.
        std::shared_ptr<const Run> run;
        quint64 sequence = 0;
    };

    RunRepository m_runs;
    std::shared_ptr<DatabasePool> m_pool;
    const MonotonicClock &m_clock;
    RunWriter m_writer;
    // The latest record of every run with a change not yet written, with the change's number.
    QHash<QUuid, Unwritten> m_unwritten;
    bool m_writable = true;
    quint64 m_writtenUpTo = 0;
    QHash<QUuid, Run> m_activeRuns;
    QDateTime m_lastRunUpdate;
    QHash<QUuid, QList<PromptWorkflowCommand>> m_workflowCommands;
    struct WrittenWaiter {
        QPointer<QObject> context;
        std::function<void()> then;
    };
    QHash<QUuid, QList<WrittenWaiter>> m_writtenWaiters;
    QString m_heldRunsFile;
    // The figures of the latest runs with a session id that ended here (ResumedSessionFigures::figuresOf):
    // a run committed after its session's read and before the run it followed ends is counted from.
    QList<Run> m_recentSessionEnds;
    // Succeeded runs whose output file is being written, as recorded, until recordOutputFile.
    QHash<QUuid, Run> m_awaitingOutputFile;
};
