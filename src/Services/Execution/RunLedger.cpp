// The open runs and every change of a stored run: queued, refused, running, the request preview,
// the four ends, the stop at the chain depth limit and the launch recovery.
#include "Services/Execution/RunLedger.h"

#include "Services/Execution/ResumedSessionFigures.h"
#include "Utilities/AppInfo.h"
#include "Utilities/AppLog.h"
#include "Utilities/MonotonicClock.h"
#include "Utilities/UuidText.h"

#include <QSet>

namespace {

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
    if (message)
        run.errorMessage = *message;
}

} // namespace

RunLedger::RunLedger(std::shared_ptr<DatabasePool> pool, const MonotonicClock &clock, QObject *parent)
    : QObject(parent), m_runs(std::move(pool)), m_clock(clock), m_lastRunUpdate(MonotonicClock::distantPast())
{
}

QString RunLedger::restartedMessage()
{
    return QStringLiteral("Run stopped because ") + AppInfo::displayName() + QStringLiteral(" restarted.");
}

std::optional<QList<PromptWorkflowCommand>> RunLedger::takeWorkflowCommands(const QUuid &runID)
{
    const auto it = m_workflowCommands.find(runID);
    if (it == m_workflowCommands.end())
        return std::nullopt;
    QList<PromptWorkflowCommand> commands = std::move(*it);
    m_workflowCommands.erase(it);
    return commands;
}

void RunLedger::setLastRunUpdate(const QDateTime &date)
{
    m_lastRunUpdate = date;
    Q_EMIT lastRunUpdateChanged(m_lastRunUpdate);
}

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

void RunLedger::persistRun(const Run &run)
{
    // One retry: a write that meets a passing lock or I/O hiccup usually goes through the second time.
    auto saved = m_runs.saveRun(run);
    if (!saved)
        saved = m_runs.saveRun(run);
    if (!saved)
        AppLog::error(AppLog::storage(), "Failed to persist run %1 with status %2: %3",
                      UuidText::format(run.id), rawValue(run.status), saved.error().description());
}

std::optional<Run> RunLedger::liveRun(const QUuid &runID)
{
    std::optional<Run> stored;
    if (auto read = m_runs.fetchRun(runID))
        stored = std::move(*read);
    if (stored && isTerminal(stored->status)) {
        if (m_activeRuns.contains(runID))
            removeActiveRun(runID);
        return std::nullopt;
    }
    const auto active = m_activeRuns.constFind(runID);
    std::optional<Run> run = active != m_activeRuns.constEnd() ? std::optional<Run>(*active) : stored;
    if (!run || isTerminal(run->status))
        return std::nullopt;
    return run;
}

std::optional<Run> RunLedger::runRecord(const QUuid &runID) const
{
    if (const auto active = m_activeRuns.constFind(runID); active != m_activeRuns.constEnd())
        return *active;
    auto stored = m_runs.fetchRun(runID);
    return stored ? std::move(*stored) : std::nullopt;
}

void RunLedger::recoverInterruptedRuns()
{
    // Reads at most 1000 runs at a time, so it reads again until a read brings nothing new: every
    // open run gets settled however many a crash left behind.
    QSet<QUuid> handled;
    std::optional<QDateTime> now;
    for (;;) {
        const auto runs = m_runs.fetchActiveRuns(1000);
        if (!runs)
            break;
        bool sawNew = false;
        for (Run run : *runs) {
            if (handled.contains(run.id))
                continue;
            handled.insert(run.id);
            sawNew = true;
            if (!now)
                now = m_clock.now();
            if (m_activeRuns.contains(run.id))
                continue;
            settle(run, RunStatus::cancelled, *now, run.startedAt.msecsTo(*now), restartedMessage());
            persistRun(run);
            removeActiveRun(run.id);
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
    persistRun(run);
    m_workflowCommands.insert(run.id, std::move(commands));
    insertActiveRun(run);
    setLastRunUpdate(m_clock.now());
}

void RunLedger::recordRefused(Run run, const QString &message)
{
    settle(run, RunStatus::skipped, m_clock.now(), std::nullopt, message);
    persistRun(run);
    setLastRunUpdate(m_clock.now());
}

void RunLedger::recordChainRefused(Run run, const QString &message)
{
    settle(run, RunStatus::failed, run.startedAt, 0, message);
    persistRun(run);
    setLastRunUpdate(m_clock.now());
}

void RunLedger::copyBackendFigures(Run &run, const NormalizedCLIResult &result)
{
    copyNormalizedResult(run, result);
    const std::optional<AIProfile> profile = ResumedSessionFigures::snapshotProfile(run);
    if (!profile || !ResumedSessionFigures::resumesSession(*profile) || !run.sessionId)
        return;
    const auto earlier = m_runs.fetchEndedRunsOfSession(*run.sessionId, 50);
    if (!earlier)
        AppLog::error(AppLog::storage(), "Earlier runs of session %1 could not be read: %2", *run.sessionId,
                      earlier.error().description());
    ResumedSessionFigures::countOwnShare(run, profile->backend, earlier ? *earlier : QList<Run>());
}

void RunLedger::storeFinalRun(const Run &run, bool keepWorkflowCommands)
{
    persistRun(run);
    if (!keepWorkflowCommands)
        m_workflowCommands.remove(run.id);
    removeActiveRun(run.id);
    setLastRunUpdate(m_clock.now());
}

bool RunLedger::markRunning(const QUuid &runID)
{
    std::optional<Run> run = liveRun(runID);
    if (!run)
        return false;
    run->status = RunStatus::running;
    run->startedAt = m_clock.now();
    insertActiveRun(*run);
    persistRun(*run);
    setLastRunUpdate(m_clock.now());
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
    setLastRunUpdate(m_clock.now());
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
                                            const std::optional<QString> &outputFailure)
{
    std::optional<Run> run = liveRun(runID);
    if (!run)
        return std::nullopt;
    // A file that could not be written does not fail the run, but it must not pass unseen.
    settle(*run, RunStatus::succeeded, m_clock.now(), durationMs,
           outputFailure
               ? std::optional<QString>(QStringLiteral("Output file could not be written: ") + *outputFailure)
               : std::nullopt);
    run->output = result.output;
    run->outputFilePath = outputFilePath;
    if (result.cliJsonResult)
        copyBackendFigures(*run, *result.cliJsonResult);
    storeFinalRun(*run, true);
    return run;
}

std::optional<Run> RunLedger::markFailed(const QUuid &runID, const BackendFailure &error, RunStatus status,
                                         qint64 durationMs)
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
            copyBackendFigures(*run, *runError->result()->cliJsonResult);
    }
    settle(*run, status, m_clock.now(), durationMs, error.description());
    storeFinalRun(*run, false);
    return run;
}

std::optional<Run> RunLedger::markCancelled(const QUuid &runID, std::optional<qint64> durationMs,
                                            const QString &message)
{
    std::optional<Run> run = liveRun(runID);
    if (!run)
        return std::nullopt;
    const QDateTime now = m_clock.now();
    settle(*run, RunStatus::cancelled, now, durationMs ? *durationMs : run->startedAt.msecsTo(now), message);
    storeFinalRun(*run, false);
    return run;
}

bool RunLedger::failAtDepthLimit(const QUuid &runID, const QString &message)
{
    const auto read = m_runs.fetchRun(runID);
    if (!read || !*read)
        return false;
    Run stored = **read;
    settle(stored, RunStatus::failed, stored.completedAt ? *stored.completedAt : m_clock.now(), std::nullopt,
           message);
    persistRun(stored);
    removeActiveRun(stored.id);
    setLastRunUpdate(m_clock.now());
    return true;
}
