#pragma once

#include "Backends/AIBackendAdapter.h"
#include "Backends/RunError.h"
#include "Models/AIProfile.h"
#include "Models/InputAsset.h"
#include "Models/Prompt.h"
#include "Models/PromptWorkflowCommand.h"
#include "Models/Run.h"
#include "Services/Execution/ConfiguredRun.h"
#include "Services/Execution/OutputFileWriter.h"
#include "Services/Execution/RunArtifactService.h"
#include "Services/Execution/RunEntry.h"
#include "Services/Execution/RunJobHost.h"
#include "Services/Execution/RunLedger.h"
#include "Services/Execution/RunQueueSnapshot.h"
#include "Services/Execution/RunStartOptions.h"
#include "Services/Execution/WorkflowChainRunner.h"
#include "Services/Sound/TriggerSound.h"
#include "Storage/ProjectRepository.h"
#include "Utilities/Expected.h"
#include "Utilities/Part.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QUuid>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class AIProfileAvailabilityService;
class MonotonicClock;
class FileOperations;
class KeychainStore;
class PoolStarter;
class PromptSaveWriter;
class QThreadPool;
class RunFailureNotifier;
class RunPrompter;
class RunQueueActor;
class SettingsService;
class TriggerSoundSource;
class SettingsStore;

// Turns "run this prompt" into recorded runs: the one way in for every caller, and what runs
// them. It puts its parts together: the entry (inputs, profile, batches, re-runs), the ledger (the
// open runs and the one writer of run records), the queue under the settings' limits, the run jobs
// that call the backends, the artifacts and the workflow chains. Every change after a run was
// queued starts from the ledger's liveRun, so the first final status stored wins.
//
// A GUI-thread object. Database work is synchronous on the GUI thread; the backend call, output
// planning and writing and the input check run on the backend pool and come back here. Observers
// follow the three published values through their signals.
class ExecutionService final : public QObject, public RunJobHost {
    Q_OBJECT

public:
    using AdapterLookup = std::function<std::shared_ptr<const AIBackendAdapter>(AIBackend)>;
    // Called with a run just stored as succeeded; the workflow chains follow it unless replaced.
    using ContinuationHook = std::function<void(const Run &run)>;

    // What the service takes from outside. The writer and the next two are required; every other
    // field left empty means the real thing (or, for sounds and notifications, nothing).
    struct Environment {
        explicit Environment(PromptSaveWriter &saves) : promptSaves(saves) {}

        // The prompt editors' saves, which a chained start waits for.
        Part<PromptSaveWriter> promptSaves;
        // The one availability service of the service graph; runs of profiles it holds as
        // unavailable are checked again before they are skipped.
        AIProfileAvailabilityService *availability = nullptr;
        // The pool for backend calls and file work; its maxThreadCount is raised to at least
        // globalConcurrency + 4 and never lowered.
        QThreadPool *backendPool = nullptr;
        RunPrompter *prompter = nullptr;
        SettingsStore *userDefaults = nullptr;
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

    bool openRunHistoryAfterRun() const;
    void setOpenRunHistoryAfterRun(bool open);
    // The same preference in a given store, for the dialog that offers it.
    static bool openRunHistoryAfterRun(const SettingsStore &defaults);
    static void setOpenRunHistoryAfterRun(SettingsStore &defaults, bool open);

    // --- Queue and recovery ------------------------------------------------------------------

    // Asks the queue to cancel the run's job in a later turn; `answer` gets the queue's answer
    // (true: a pending job was removed or a running one asked to stop) unless the service is gone.
    void cancelQueuedJob(const QUuid &runID, std::function<void(bool)> answer);
    // Marks every stored queued or running run that this process does not own as cancelled.
    void recoverInterruptedRuns() { m_ledger.recoverInterruptedRuns(); }
    // For quitting: asks every running job to stop and drops the queued ones, lets the event loop
    // run until the running ones have ended or `settle` has passed, waits up to `wait` for the
    // backend pool's threads, then records every run still open as stopped by quitting and waits
    // until every change of a run is committed (the library may close after it).
    void shutdown(std::chrono::milliseconds settle = std::chrono::milliseconds(2500),
                  std::chrono::milliseconds wait = std::chrono::milliseconds(5000));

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
    // dialog. Starts that share `shared` read the prompt's attachments and fixed profile once.
    Expected<ConfiguredRun, RunError> runPrompt(const Prompt &prompt, const RunPromptOptions &options,
                                                RunStartReads *shared = nullptr)
    {
        return m_entry.runPrompt(prompt, options, shared);
    }
    // Runs a prompt as one user action: its stored version (the given one when it cannot be read)
    // is configured by runPrompt, split per file, confirmed from 100 runs on, and each input list
    // started. Gives the first run's id, or the skipped run's. Fails with runPrompt's refusals,
    // "Batch run cancelled." and, when nothing was started, "No prompt runs were queued.".
    Expected<QUuid, RunError> runBatch(const Prompt &prompt, const RunPromptOptions &options)
    {
        return m_entry.runBatch(prompt, options);
    }
    // As runBatch, with the ids of every run started in input-list order (none when the split gave
    // no list), or only the skipped run's id.
    Expected<QList<QUuid>, RunError> runBatchAll(const Prompt &prompt, const RunPromptOptions &options)
    {
        return m_entry.runBatchAll(prompt, options);
    }
    // Starts one input list of a batch with the request's prompt and profile. Starts that share
    // `shared` read the snippets and projects once.
    QUuid startRunForBatch(const ConfiguredRunRequest &request, const QList<InputAsset> &inputs,
                           const RunStartOptions &options, RunStartReads *shared = nullptr)
    {
        return m_entry.startRun(request.prompt, request.profile, inputs, options, shared);
    }
    // True below 100 runs; from 100 on, what the user answers.
    bool confirmBatch(qint64 count) { return m_entry.confirmBatch(count); }
    // Renders the prompt, records the run as queued with its snapshots, keeps its workflow
    // commands, and hands its job to the queue in a later turn (a stop in between drops the job).
    // A prompt that cannot be rendered is recorded as skipped with the reason instead. Returns the
    // recorded run's id; never fails. May ask the user for variable values (a modal dialog).
    QUuid startRun(Prompt prompt, AIProfile profile, QList<InputAsset> inputs, RunStartOptions options)
    {
        return m_entry.startRun(std::move(prompt), std::move(profile), std::move(inputs), std::move(options));
    }
    // The run in flight, else the stored run; none when neither exists or the read failed.
    std::optional<Run> runRecord(const QUuid &runID) const { return m_ledger.runRecord(runID); }
    // The run while it is open or its changes are on their way to the library; the library is not
    // read.
    std::optional<Run> heldRun(const QUuid &runID) const { return m_ledger.heldRun(runID); }
    // How many runs' results are kept in memory because the library cannot be written: quitting
    // now would lose them.
    qsizetype unsavedRunCount() const { return m_ledger.unsavedRunCount(); }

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
    Expected<QUuid, RerunFailure> rerun(const Run &run) { return m_entry.rerun(run); }

    // --- Parts, for tests that drive one directly ---------------------------------------------

    RunLedger &ledger() { return m_ledger; }
    RunEntry &entry() { return m_entry; }
    WorkflowChainRunner &workflowChains() { return *m_chains; }
    const RunArtifactService &artifactService() const { return m_artifactService; }

Q_SIGNALS:
    void activeRunsChanged();
    void queueSnapshotChanged(const RunQueueSnapshot &snapshot);
    void lastRunUpdateChanged(const QDateTime &date);
    // Run changes could not be written to the library (`reason` says why) and are kept until they
    // can; or, with `writable`, they are written now.
    void libraryWritableChanged(bool writable, const QString &reason);

private:
    // --- RunJobHost: what follows each of a job's transitions ---------------------------------
    const MonotonicClock &clock() const override { return *m_clock; }
    std::optional<QString> defaultOutputDirectory() const override;
    AIProfileAvailabilityService &availability() const override { return m_availability; }
    PoolStarter &backendStarter() const override { return *m_backendStarter; }
    std::shared_ptr<const AIBackendAdapter> adapterFor(AIBackend backend) const override;
    RunRepository runs() const override { return m_ledger.repository(); }
    bool isRunStillLive(const QUuid &runID) override { return m_ledger.liveRun(runID).has_value(); }
    bool markRunRunning(const QUuid &runID) override;
    bool recordRequestSnapshot(const QUuid &runID, const QString &preview) override;
    void markRunSkipped(const QUuid &runID, const QString &reason, qint64 durationMs) override;
    bool recordRunSucceeded(const QUuid &runID, const RunResult &result,
                            const std::optional<QString> &outputFilePath, qint64 durationMs,
                            const std::optional<QString> &outputFailure = std::nullopt,
                            const std::optional<Run> &storedPrevious = std::nullopt) override;
    void whenRunWritten(const QUuid &runID, QObject *context, std::function<void()> then) override
    {
        m_ledger.whenWritten(runID, context, std::move(then));
    }
    void recordOutputFile(const QUuid &runID, const std::optional<QString> &writtenPath,
                          const std::optional<QString> &outputFailure) override
    {
        m_ledger.recordOutputFile(runID, writtenPath, outputFailure);
    }
    void completeSucceededRun(const QUuid &runID) override;
    void markRunFailed(const QUuid &runID, const BackendFailure &error, RunErrorMessage::Parts message,
                       RunStatus status, qint64 durationMs,
                       const std::optional<Run> &storedPrevious = std::nullopt) override;
    void markRunCancelled(const QUuid &runID, std::optional<qint64> durationMs,
                          const QString &message) override;
    void captureArtifacts(const QList<RunArtifactResult> &artifacts, const QUuid &runID, const Prompt &prompt,
                          const QString &relativeBase, const QString &anchor) override;
    void refreshQueueSnapshot() override;

    void enqueueJob(const QUuid &runID, const RunRequest &request);
    void applyQueueLimits(qint64 concurrency, qint64 maxRunsPerMinute);

    RunLedger m_ledger;
    RunQueueSnapshot m_queueSnapshot;
    // A refresh is on its way, and whether it was asked for again meanwhile. Asked again, it posts
    // one more after it has run: the queue's own changes come one hop later too, and a change
    // posted after the first refresh must be counted by a refresh that runs after it.
    bool m_queueRefreshPending = false;
    bool m_queueRefreshAgain = false;
    RunArtifactService m_artifactService;
    ProjectRepository m_projectRepo;
    RunQueueActor *m_queue;
    SettingsService &m_settings;
    AIProfileAvailabilityService &m_availability;
    QThreadPool &m_backendPool;
    // Run jobs' trips to the pool go through it (a child).
    PoolStarter *m_backendStarter;
    SettingsStore *m_userDefaults;
    const MonotonicClock *m_clock;
    TriggerSoundSource *m_sounds;
    RunFailureNotifier *m_failureNotifier;
    AdapterLookup m_adapterLookup;
    RunEntry m_entry;
    WorkflowChainRunner *m_chains;
    ContinuationHook m_continuation;
};
