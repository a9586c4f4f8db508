#pragma once

#include "Backends/AIBackendAdapter.h"
#include "Backends/AIProfileAvailability.h"
#include "Backends/RunError.h"
#include "Backends/RunRequest.h"
#include "Backends/RunResult.h"
#include "Models/AIProfile.h"
#include "Models/InputAsset.h"
#include "Models/Prompt.h"
#include "Models/PromptVariableResolver.h"
#include "Models/PromptWorkflowCommand.h"
#include "Models/Run.h"
#include "Services/Execution/ConfiguredRun.h"
#include "Services/Execution/OutputFileWriter.h"
#include "Services/Execution/RunArtifactService.h"
#include "Services/Execution/RunInputs.h"
#include "Services/Execution/RunLedger.h"
#include "Services/Execution/RunQueueSnapshot.h"
#include "Services/Execution/RunSnapshots.h"
#include "Services/Execution/RunStartOptions.h"
#include "Services/Sound/TriggerSound.h"
#include "Storage/AIProfileRepository.h"
#include "Storage/ProjectRepository.h"
#include "Storage/PromptAttachmentRepository.h"
#include "Storage/PromptRepository.h"
#include "Storage/RepositoryFailure.h"
#include "Storage/RunRepository.h"
#include "Storage/SnippetRepository.h"
#include "Utilities/Expected.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QUrl>
#include <QUuid>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

class AIProfileAvailabilityService;
class MonotonicClock;
class FileOperations;
class KeychainStore;
class QThreadPool;
class RunFailureNotifier;
class RunJob;
class RunPrompter;
class RunQueueActor;
class SettingsService;
class TriggerSoundSource;
class UserDefaultsStore;

// Why a re-run did not start: a refusal with its message, or the failed read of the default
// project that a re-run of a deleted prompt needs.
class RerunFailure {
public:
    RerunFailure(RunError error) : m_error(std::move(error)) {}
    RerunFailure(RepositoryFailure error) : m_error(std::move(error)) {}

    const RunError *runError() const { return std::get_if<RunError>(&m_error); }
    const RepositoryFailure *repositoryFailure() const { return std::get_if<RepositoryFailure>(&m_error); }
    QString description() const
    {
        return runError() ? runError()->description() : repositoryFailure()->description();
    }

private:
    std::variant<RunError, RepositoryFailure> m_error;
};

// Turns "run this prompt" into recorded runs: renders and records a run, queues it under the
// settings' limits, runs it through its backend, writes its output file and artifacts and stores
// how it ended. Every change of a stored run is a transition of its run ledger, and every change
// after the run was queued starts from liveRun, so the first final status stored wins.
//
// A GUI-thread object. Database work is synchronous on the GUI thread; the backend call, output
// planning and writing and the input check run on the backend pool and come back here. Observers
// follow the three published values through their signals.
class ExecutionService final : public QObject {
    Q_OBJECT

public:
    using AdapterLookup = std::function<std::shared_ptr<const AIBackendAdapter>(AIBackend)>;
    // Called with a run just stored as succeeded; continueWorkflowIfNeeded unless replaced.
    using ContinuationHook = std::function<void(const Run &run)>;

    // What the service takes from outside. The first two are required; every other field left
    // empty means the real thing (or, for sounds and notifications, nothing).
    struct Environment {
        // The one availability service of the service graph; runs of profiles it holds as
        // unavailable are checked again before they are skipped.
        AIProfileAvailabilityService *availability = nullptr;
        // The pool for backend calls and file work; its maxThreadCount is raised to at least
        // globalConcurrency + 4 and never lowered.
        QThreadPool *backendPool = nullptr;
        RunPrompter *prompter = nullptr;
        UserDefaultsStore *userDefaults = nullptr;
        // Holds the API keys of the profile repository.
        KeychainStore *keychain = nullptr;
        FileOperations *files = nullptr;
        const MonotonicClock *clock = nullptr;
        TriggerSoundSource *sounds = nullptr;
        RunFailureNotifier *failureNotifier = nullptr;
        // Defaults to AIBackendRegistry::adapter.
        AdapterLookup adapterLookup;
    };

    // User-defaults key (a Boolean, missing is false): open the run history on a manual run as
    // soon as it starts.
    static QString openRunHistoryAfterRunKey() { return QStringLiteral("openRunHistoryAfterRun"); }
    // Input metadata key: the input file of the first run of a chain, carried by chained runs.
    static QString chainedRunInputMetadataKey() { return OutputFileWriter::chainedRunInputMetadataKey(); }
    // The message of a run the user stopped.
    static QString stoppedByUserMessage() { return QStringLiteral("Run stopped by user."); }
    // A manual run refused because no AI profile exists (or the prompt's fixed one is gone); the
    // editor recognises it to offer the way to AI Profiles.
    static QString noProfileMessage()
    {
        return QStringLiteral("No AI profile configured. Create one in the AI Profiles section.");
    }
    // Launch recovery of runs a previous process left open: "Run stopped because <app> restarted."
    static QString restartedMessage();
    // The end of a run that quitting the application stopped, queued or running.
    static QString quitMessage();

    // Builds every repository over the library's pool and creates the queue with the settings'
    // current limits; the limits then follow every settings change.
    ExecutionService(std::shared_ptr<DatabasePool> pool, SettingsService &settings, Environment environment,
                     QObject *parent = nullptr);
    ~ExecutionService() override;

    // --- Published state ---------------------------------------------------------------------

    // Every run this process queued and has not finalised, by id.
    const QHash<QUuid, Run> &activeRuns() const { return m_ledger.activeRuns(); }
    const RunQueueSnapshot &queueSnapshot() const { return m_queueSnapshot; }
    // When the service last changed a stored run; the distant past until then.
    const QDateTime &lastRunUpdate() const { return m_ledger.lastRunUpdate(); }
    // Workflow tokens of runs this process started, kept until the run ends. A succeeded run's
    // entry stays until the continuation hook takes it.
    const QHash<QUuid, QList<PromptWorkflowCommand>> &workflowCommandsByRunID() const
    {
        return m_ledger.workflowCommandsByRunID();
    }
    // Removes and returns a run's workflow commands (the continuation's step).
    std::optional<QList<PromptWorkflowCommand>> takeWorkflowCommands(const QUuid &runID)
    {
        return m_ledger.takeWorkflowCommands(runID);
    }
    void setContinuationHook(ContinuationHook hook) { m_continuation = std::move(hook); }

    // --- Collaborators, for the operations that later parts of the service add ----------------

    const RunRepository &runRepo() const { return m_runRepo; }
    const PromptRepository &promptRepo() const { return m_promptRepo; }
    const SnippetRepository &snippetRepo() const { return m_snippetRepo; }
    const PromptAttachmentRepository &attachmentRepo() const { return m_attachmentRepo; }
    const RunArtifactService &artifactService() const { return m_artifactService; }
    const ProjectRepository &projectRepo() const { return m_projectRepo; }
    const AIProfileRepository &profileRepo() const { return m_profileRepo; }
    SettingsService &settings() const { return m_settings; }
    RunPrompter &prompter() const { return *m_prompter; }
    const MonotonicClock &clock() const { return *m_clock; }

    bool openRunHistoryAfterRun() const;
    void setOpenRunHistoryAfterRun(bool open);
    // The same preference in a given store, for the dialog that offers it.
    static bool openRunHistoryAfterRun(const UserDefaultsStore &defaults);
    static void setOpenRunHistoryAfterRun(UserDefaultsStore &defaults, bool open);

    // --- State, queue and recovery -----------------------------------------------------------

    // Saves the run (retried once); a failure is logged under "storage" and not passed on.
    void persistRun(const Run &run) { m_ledger.persistRun(run); }
    // Re-reads the queue's counts in a later turn and publishes them.
    void refreshQueueSnapshot();
    // Asks the queue to cancel the run's job in a later turn; `answer` gets the queue's answer
    // (true: a pending job was removed or a running one asked to stop) unless the service is gone.
    void cancelQueuedJob(const QUuid &runID, std::function<void(bool)> answer);
    // Marks every stored queued or running run that this process does not own as cancelled.
    void recoverInterruptedRuns() { m_ledger.recoverInterruptedRuns(); }
    // For quitting: asks every running job to stop and drops the queued ones, lets the event loop
    // run until the running ones have ended or `settle` has passed, waits up to `wait` for the
    // backend pool's threads, then records every run still open as stopped by quitting.
    void shutdown(std::chrono::milliseconds settle = std::chrono::milliseconds(2500),
                  std::chrono::milliseconds wait = std::chrono::milliseconds(5000));

    // --- Live-run lookup and sounds ----------------------------------------------------------

    // The current record of a run that has not ended: the in-memory copy while the run is open, but
    // a final stored status always wins (and drops the in-memory copy). None when it ended or is
    // unknown.
    std::optional<Run> liveRun(const QUuid &runID) { return m_ledger.liveRun(runID); }
    bool isRunStillLive(const QUuid &runID) { return liveRun(runID).has_value(); }
    // Plays the sound from its start, stopping it first when it is playing. The caller has checked
    // the setting.
    void playTriggerSound(TriggerSound sound);
    // playTriggerSound in a later turn of the event loop.
    void playTriggerSoundLater(TriggerSound sound);

    // --- Running a prompt: the one way in for every caller ------------------------------------

    // Turns a request to run a prompt into a run ready to start. The inputs are, in order: the
    // trimmed text (when not blank), the extra inputs, the files without repeats, then the prompt's
    // stored attachments, oldest first. The input requirement is checked before the attachments
    // join, so they never satisfy it. The prompt gets the additional context, and the profile is
    // chosen: the preset one, the prompt's own or default one, or (for a prompt that chooses at run
    // time) the user's pick. A person's run that cannot go ahead fails with the reason; an
    // automated run refused for want of a profile is recorded as skipped (with the error sound when
    // enabled) and its id returned. Records and starts nothing else. May ask the user in a modal
    // dialog.
    Expected<ConfiguredRun, RunError> runPrompt(const Prompt &prompt, const RunPromptOptions &options);
    // The profile the user picks for the prompt among `profiles`; none when the question was
    // cancelled.
    std::optional<AIProfile> chooseProfileAlert(const QList<AIProfile> &profiles, const QString &promptName);
    // For a prompt with a fixed profile: its own profile, else the default profile, else the first
    // by name; a failed read falls through to the next. None for a prompt that chooses at run time
    // or when no profile exists.
    std::optional<AIProfile> resolveProfile(const Prompt &prompt) const;

    // Runs a prompt as one user action: its stored version (the given one when it cannot be read)
    // is configured by runPrompt, split per file, confirmed from 100 runs on, and each input list
    // started. Gives the first run's id, or the skipped run's. Fails with runPrompt's refusals,
    // "Batch run cancelled." and, when nothing was started, "No prompt runs were queued.".
    Expected<QUuid, RunError> runBatch(const Prompt &prompt, const RunPromptOptions &options);
    // As runBatch, with the ids of every run started in input-list order (none when the split gave
    // no list), or only the skipped run's id.
    Expected<QList<QUuid>, RunError> runBatchAll(const Prompt &prompt, const RunPromptOptions &options);
    // Starts one input list of a batch with the request's prompt and profile.
    QUuid startRunForBatch(const ConfiguredRunRequest &request, const QList<InputAsset> &inputs,
                           const RunStartOptions &options);
    // The run in flight, else the stored run; none when neither exists or the read failed.
    std::optional<Run> runRecord(const QUuid &runID) const;

    // --- Stopping and re-running -------------------------------------------------------------

    // Whether the run is queued or running (the in-flight copy first, else the stored run).
    bool isRunActive(const QUuid &runID) const;
    // Takes the run's job out of the queue or stops it (a running tool is interrupted), and marks
    // the run cancelled with "Run stopped by user." when the queue knew the job or the run is still
    // active; a job that reaches the queue later is dropped. Finishes in a later turn; `done` is
    // called then. A run that has ended is left alone.
    void cancelRun(const QUuid &runID, std::function<void()> done = {});
    // cancelRun in a later turn when the run is active; nothing otherwise.
    void stopRunIfActive(const QUuid &runID);
    // Starts the stored run again as a new manual run, with the prompt, profile and inputs it ran
    // with. Nothing is recorded when one of them cannot be restored; a prompt that cannot be
    // rendered still gives the id of a skipped run.
    Expected<QUuid, RerunFailure> rerun(const Run &run);
    // The run's prompt: its data snapshot; else the stored prompt with the run's name and text;
    // else a new, unsaved prompt of the default project with them. Fails only when the default
    // project cannot be read.
    Expected<Prompt, RepositoryFailure> rerunPrompt(const Run &run) const;
    // The run's profile: the stored profile with the snapshot's id; else the snapshot without its
    // redacted values; else the profile the prompt resolves to.
    Expected<AIProfile, RunError> rerunProfile(const Run &run, const Prompt &prompt) const;

    // --- Starting runs -----------------------------------------------------------------------

    // Renders the prompt, records the run as queued with its snapshots, keeps its workflow
    // commands, and hands its job to the queue in a later turn (a stop in between drops the job).
    // A prompt that cannot be rendered is recorded as skipped with the reason instead. Returns the
    // recorded run's id; never fails. May ask the user for variable values (a modal dialog).
    QUuid startRun(Prompt prompt, AIProfile profile, QList<InputAsset> inputs, RunStartOptions options);

    // True below 100 runs; from 100 on, what the user answers.
    bool confirmBatch(qint64 count);
    static constexpr qint64 batchConfirmationThreshold = 100;

    // --- Workflow chains ---------------------------------------------------------------------
    // A succeeded run's PROMPT and CHAIN tokens start further runs of the prompts they name, each
    // fed with its parent's output and linked to it; a CHAIN runs its members one after another.

    // The succeeded finaliser's last step (the default continuation hook): with chaining on, takes
    // the run's commands and follows them in a later turn, or stops the workflow when the run is
    // as deep as a chain may go. Returns at once.
    void continueWorkflowIfNeeded(const Run &run);
    // Stores the run again as failed with the depth message, keeping its output, completion time
    // and duration; plays the error sound when enabled. A failed read changes nothing.
    void stopWorkflowAtDepthLimit(const Run &run, qint64 maximumDepth);
    // Hands the commands, by index, to runWorkflowCommand, each after the previous one returned,
    // with the run as parent and its output as input. Starts in a later turn; returns at once.
    void continueWorkflow(QList<PromptWorkflowCommand> commands, const Run &run);
    // Calls `done` once the stored run is final: at once when it already is, else after polls every
    // 150 ms. Also ends when the read finds no record and the run is not active (it never will
    // be final); a failed read is retried. The polls run with `context` as their timers' context:
    // once it is destroyed the wait ends without a call.
    void waitForRunToFinish(const QUuid &runID, QObject *context, std::function<void()> done);
    // Carries out one command for the parent run and calls `done` when it has gone as far as it
    // goes: at once for a PROMPT; for a CHAIN after its last member ended, or after the first member
    // that did not succeed. `context` as for waitForRunToFinish.
    void runWorkflowCommand(const Run &parent, const PromptWorkflowCommand::Kind &kind,
                            const QString &parentOutput, QObject *context, std::function<void()> done);
    // Starts the prompt with that code as a chained run of the parent, with the input text as its
    // one text input (before the prompt's attachments). Gives the first run started, or the id of
    // the failed record that says why nothing started (too deep, unknown code, loop, or a
    // preparation failure). May ask the batch confirmation (a modal dialog).
    QUuid startChainedPrompt(const QString &code, const Run &parent, const QString &inputText);
    // Stores a chained start that was refused as a failed record and returns its id.
    QUuid recordChainRefusal(const std::optional<Prompt> &prompt, const QString &normalizedCode,
                             const Run &parent, const QUuid &rootRunID, qint64 childDepth,
                             const QString &message);
    // Whether the prompt ran already in the chain: as the parent, or as any run of the chain (any
    // branch, any status) that started at or before the parent. A failed read leaves the parent test.
    bool chainAlreadyHasPrompt(const Prompt &prompt, const Run &parent, const QUuid &rootRunID) const;
    static bool isEarlierInChain(const Run &run, const Run &parent);
    // The trimmed path of the chain root's first file input; none when the root cannot be read, its
    // inputs cannot be decoded or it has no file input with a path.
    std::optional<QString> rootInputFilePath(const Run &parent) const;
    // The chain depth setting clamped to 1...8.
    static qint64 effectiveMaximumChainDepth(qint64 setting);
    static constexpr std::chrono::milliseconds workflowPollInterval{150};

    // --- Finalisation ------------------------------------------------------------------------
    // Each starts from liveRun and does nothing for a run that already ended.

    // Both return whether the run was live (and so was written), which is also whether it is live
    // afterwards: the job's next liveness check needs no second read.
    bool markRunRunning(const QUuid &runID);
    bool recordRequestSnapshot(const QUuid &runID, const QString &preview);
    void markRunSkipped(const QUuid &runID, const QString &reason, qint64 durationMs);
    // `outputFailure` ("<path>: <reason>") becomes the run's error message; the run still succeeds.
    void markRunSucceeded(const QUuid &runID, const RunResult &result,
                          const std::optional<QString> &outputFilePath, qint64 durationMs,
                          const std::optional<QString> &outputFailure = std::nullopt);
    // `status` is failed or timeout.
    void markRunFailed(const QUuid &runID, const BackendFailure &error, RunStatus status, qint64 durationMs);
    // Without a duration, the whole milliseconds since the run's startedAt.
    void markRunCancelled(const QUuid &runID, std::optional<qint64> durationMs, const QString &message);

    // The request whose CLI profile runs the executable the availability check found.
    static RunRequest applyResolvedExecutable(const AIProfileAvailability &availability,
                                              const RunRequest &request);
    // The prompt's artifact folder, else its project's ("~" expanded); none for the default area.
    std::optional<QString> artifactFolder(const Prompt &prompt) const;
    void captureArtifacts(const QList<RunArtifactResult> &artifacts, const QUuid &runID,
                          const QString &promptName, const std::optional<QString> &folder);

Q_SIGNALS:
    void activeRunsChanged();
    void queueSnapshotChanged(const RunQueueSnapshot &snapshot);
    void lastRunUpdateChanged(const QDateTime &date);

private:
    friend class RunJob;

    void enqueueJob(const QUuid &runID, const RunRequest &request);
    void applyQueueLimits(qint64 concurrency, qint64 maxRunsPerMinute);
    // Records an automated run refused for its profile as skipped, and returns its id.
    QUuid recordSkippedAutomatedRun(const Prompt &prompt, const QList<InputAsset> &inputs,
                                    const RunStartOptions &options, const QString &reason);
    // The stored profiles by name; none when the read fails.
    QList<AIProfile> storedProfiles() const;
    struct BatchStart {
        QList<QUuid> runIDs;
        bool skipped = false;
    };
    Expected<BatchStart, RunError> startBatch(const Prompt &prompt, const RunPromptOptions &options);
    // A CHAIN command under way: the codes, the next one, and the parent and input it starts with.
    struct ChainProgress;
    void continueChain(const std::shared_ptr<ChainProgress> &chain);
    // The backend adapter for the profile's backend.
    std::shared_ptr<const AIBackendAdapter> adapterFor(AIBackend backend) const;

    RunLedger m_ledger;
    RunQueueSnapshot m_queueSnapshot;
    RunRepository m_runRepo;
    PromptRepository m_promptRepo;
    SnippetRepository m_snippetRepo;
    PromptAttachmentRepository m_attachmentRepo;
    RunArtifactService m_artifactService;
    ProjectRepository m_projectRepo;
    AIProfileRepository m_profileRepo;
    RunQueueActor *m_queue;
    SettingsService &m_settings;

    AIProfileAvailabilityService &m_availability;
    QThreadPool &m_backendPool;
    RunPrompter *m_prompter;
    RunInputs m_inputs;
    UserDefaultsStore *m_userDefaults;
    const MonotonicClock *m_clock;
    TriggerSoundSource *m_sounds;
    RunFailureNotifier *m_failureNotifier;
    AdapterLookup m_adapterLookup;
    ContinuationHook m_continuation;
};
