// How a run's record changes once it is queued: running, the request preview, and the four ends,
// with what follows each (snapshot refresh, sound, failure notice, workflow continuation).
#include "Services/Execution/ExecutionService.h"

#include "Services/Execution/ResumedSessionFigures.h"
#include "Services/Execution/RunFailureNotifier.h"
#include "Services/Settings/SettingsService.h"
#include "Utilities/AppLog.h"
#include "Utilities/MonotonicClock.h"
#include "Utilities/UnicodeText.h"
#include "Utilities/UserAccount.h"

namespace {

// Everything here is overwritten, so a field the result leaves empty also clears what the run
// held. The status, output and error message are not touched; those belong to the mark methods.
// The total is taken as reported, not summed from the other token counts.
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

// A missing or blank path counts as no folder, which lets artifactFolder move on to its next
// candidate. Trimming comes before the tilde expansion so that a leading space cannot hide the
// tilde.
std::optional<QString> expandedFolder(const std::optional<QString> &path)
{
    const QString trimmed = UnicodeText::trimmed(path.value_or(QString()));
    if (trimmed.isEmpty())
        return std::nullopt;
    return UserAccount::expandTilde(trimmed);
}

} // namespace

// The copy has to come first, because the session lookup below reads the sessionId it sets.
// Without a profile from the run's snapshot, a profile that resumes a session, and a session id,
// the figures stay as the backend reported them.
void ExecutionService::copyBackendFigures(Run &run, const NormalizedCLIResult &result)
{
    copyNormalizedResult(run, result);
    const std::optional<AIProfile> profile = ResumedSessionFigures::snapshotProfile(run);
    if (!profile || !ResumedSessionFigures::resumesSession(*profile) || !run.sessionId)
        return;
    // A failed read is logged but does not stop the run from ending: countOwnShare then gets an
    // empty list, just as for a session with no earlier runs. The callers do this before
    // storeFinalRun, so this run's own final status has not been persisted yet.
    const auto earlier = m_runRepo.fetchEndedRunsOfSession(*run.sessionId, 50);
    if (!earlier)
        AppLog::error(AppLog::storage(), "Earlier runs of session %1 could not be read: %2", *run.sessionId,
                      earlier.error().description());
    ResumedSessionFigures::countOwnShare(run, profile->backend, earlier ? *earlier : QList<Run>());
}

// The shared last step of the four ends. The record is persisted as it stands, so the caller must
// have set the status, times and messages before. Only markRunSucceeded keeps the workflow
// commands, so that they are still there when it calls m_continuation.
void ExecutionService::storeFinalRun(const Run &run, bool keepWorkflowCommands)
{
    persistRun(run);
    if (!keepWorkflowCommands)
        m_workflowCommands.remove(run.id);
    // The final record goes to storage before the active copy is dropped, and the queue snapshot
    // is refreshed last so that it is taken without this run.
    removeActiveRun(run.id);
    setLastRunUpdate(m_clock->now());
    refreshQueueSnapshot();
}

// liveRun hands back a copy, so a change counts only once insertActiveRun and persistRun have both
// written it back. When there is no live run, nothing changes and the caller gets false.
bool ExecutionService::markRunRunning(const QUuid &runID)
{
    std::optional<Run> run = liveRun(runID);
    if (!run)
        return false;
    run->status = RunStatus::running;
    // markRunCancelled measures from this time when it is given no duration.
    run->startedAt = m_clock->now();
    insertActiveRun(*run);
    persistRun(*run);
    setLastRunUpdate(m_clock->now());
    refreshQueueSnapshot();
    return true;
}

// Uses the same copy, edit and write-back as markRunRunning, but leaves the status alone and does
// not refresh the queue snapshot.
bool ExecutionService::recordRequestSnapshot(const QUuid &runID, const QString &preview)
{
    std::optional<Run> run = liveRun(runID);
    if (!run)
        return false;
    run->requestSnapshot = preview;
    insertActiveRun(*run);
    persistRun(*run);
    setLastRunUpdate(m_clock->now());
    return true;
}

// A skip plays the error sound, if that setting is on, but unlike markRunFailed it does not call
// the failure notifier.
void ExecutionService::markRunSkipped(const QUuid &runID, const QString &reason, qint64 durationMs)
{
    std::optional<Run> run = liveRun(runID);
    if (!run)
        return;
    run->status = RunStatus::skipped;
    run->errorMessage = reason;
    run->completedAt = m_clock->now();
    run->durationMs = durationMs;
    storeFinalRun(*run, false);
    if (m_settings.settings().triggerErrorSoundEnabled)
        playTriggerSoundLater(TriggerSound::errored);
}

void ExecutionService::markRunSucceeded(const QUuid &runID, const RunResult &result,
                                        const std::optional<QString> &outputFilePath, qint64 durationMs,
                                        const std::optional<QString> &outputFailure)
{
    std::optional<Run> run = liveRun(runID);
    if (!run)
        return;
    run->status = RunStatus::succeeded;
    run->output = result.output;
    run->outputFilePath = outputFilePath;
    run->completedAt = m_clock->now();
    run->durationMs = durationMs;
    // Without a CLI result, the token, cost and timing columns keep what the run already had.
    if (result.cliJsonResult)
        copyBackendFigures(*run, *result.cliJsonResult);
    // A file that could not be written does not fail the run, but it must not pass unseen.
    if (outputFailure)
        run->errorMessage = QStringLiteral("Output file could not be written: ") + *outputFailure;
    storeFinalRun(*run, true);
    if (m_settings.settings().triggerCompleteSoundEnabled)
        playTriggerSoundLater(TriggerSound::completed);
    // Called after the run is stored, so the continuation receives a run whose success has already
    // been persisted and whose workflow commands are still held.
    if (m_continuation)
        m_continuation(*run);
}

void ExecutionService::markRunFailed(const QUuid &runID, const BackendFailure &error, RunStatus status,
                                     qint64 durationMs)
{
    std::optional<Run> run = liveRun(runID);
    if (!run)
        return;
    // The caller chooses the status and it is stored unchecked, so it must be one that ends a run.
    run->status = status;
    run->errorMessage = error.description();
    // Only a failure that carries a result (a tool that answered and still failed) replaces the
    // output and the normalized columns; every other failure keeps what the run had.
    if (const RunError *runError = error.runError();
        runError && runError->kind() == RunError::Kind::nonZeroExitWithResult && runError->result()) {
        // The output is replaced even when the result has no CLI part; only the figures depend on
        // that.
        run->output = runError->result()->output;
        if (runError->result()->cliJsonResult)
            copyBackendFigures(*run, *runError->result()->cliJsonResult);
    }
    run->completedAt = m_clock->now();
    run->durationMs = durationMs;
    storeFinalRun(*run, false);
    if (m_settings.settings().triggerErrorSoundEnabled)
        playTriggerSoundLater(TriggerSound::errored);
    // The notifier is told last, with the run as it was stored.
    if (m_failureNotifier)
        m_failureNotifier->notify(*run);
}

void ExecutionService::markRunCancelled(const QUuid &runID, std::optional<qint64> durationMs,
                                        const QString &message)
{
    std::optional<Run> run = liveRun(runID);
    if (!run)
        return;
    // One clock reading serves both the completion time and the duration, so the two agree.
    const QDateTime now = m_clock->now();
    run->status = RunStatus::cancelled;
    run->errorMessage = message;
    run->completedAt = now;
    // cancelRun passes no duration, so it is worked out here: started at 10:00:00.000 and
    // cancelled at 10:00:02.500 gives 2500.
    run->durationMs = durationMs ? *durationMs : run->startedAt.msecsTo(now);
    storeFinalRun(*run, false);
    if (m_settings.settings().triggerErrorSoundEnabled)
        playTriggerSoundLater(TriggerSound::errored);
}

RunRequest ExecutionService::applyResolvedExecutable(const AIProfileAvailability &availability,
                                                     const RunRequest &request)
{
    // A request for the API backend, or one with no resolved path, goes back unchanged. Otherwise
    // a copy is edited, and the resolved path replaces any executablePath already in its config.
    if (!availability.resolvedExecutablePath || request.profile.backend == AIBackend::openAICompatibleAPI)
        return request;
    RunRequest effective = request;
    effective.profile.config.insert(QStringLiteral("executablePath"), *availability.resolvedExecutablePath);
    return effective;
}

// The prompt's own folder wins over its project's. A project that cannot be read and one that does
// not exist are treated alike: no folder.
std::optional<QString> ExecutionService::artifactFolder(const Prompt &prompt) const
{
    if (auto own = expandedFolder(prompt.artifactFolderPath))
        return own;
    const auto project = m_projectRepo.fetchProject(prompt.projectID);
    if (!project || !*project)
        return std::nullopt;
    return expandedFolder((*project)->artifactFolderPath);
}

void ExecutionService::captureArtifacts(const QList<RunArtifactResult> &artifacts, const QUuid &runID,
                                        const QString &promptName, const std::optional<QString> &folder)
{
    m_artifactService.saveArtifacts(artifacts, runID, promptName, folder, m_clock->now());
}
