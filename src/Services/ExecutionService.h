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
#include "Services/OutputFilePlan.h"
#include "Services/RunArtifactService.h"
#include "Services/RunQueueSnapshot.h"
#include "Services/TriggerSound.h"
#include "Storage/AIProfileRepository.h"
#include "Storage/ProjectRepository.h"
#include "Storage/PromptAttachmentRepository.h"
#include "Storage/PromptRepository.h"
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

// How a run is started, beyond its prompt, profile and inputs.
struct RunStartOptions {
    RunOrigin origin = RunOrigin::manual;
    std::optional<QUuid> triggerID{};
    std::optional<QString> triggerName{};
    // Custom variable values the caller already has; without them a manual run asks the user and
    // any other run is refused.
    std::optional<PromptVariableResolver::Values> presetValues{};
    std::optional<QUuid> parentRunID{};
    std::optional<QUuid> rootRunID{};
    qint64 chainDepth = 0;
};

// What the output file step did: the path written, or why nothing could be written.
struct OutputWriteResult {
    std::optional<QString> writtenPath{};
    // "<path>: <reason>" when the write failed; none when it worked or was not attempted.
    std::optional<QString> failure{};

    bool operator==(const OutputWriteResult &) const = default;
};

// Turns "run this prompt" into recorded runs: renders and records a run, queues it under the
// settings' limits, runs it through its backend, writes its output file and artifacts and stores
// how it ended. Every change of a stored run goes through persistRun, and every change after the
// run was queued starts from liveRun, so the first final status stored wins.
//
// A GUI-thread object. Database work is synchronous on the GUI thread; the backend call, output
// planning and writing and the input check run on the backend pool and come back here. Observers
// follow the three published values through their signals.
class ExecutionService final : public QObject {
    Q_OBJECT

public:
    using AdapterLookup = std::function<std::shared_ptr<const AIBackendAdapter>(AIBackend)>;
    // Called with a run just stored as succeeded (the workflow chains follow its tokens).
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
    static QString chainedRunInputMetadataKey() { return QStringLiteral("chainRootInputFilePath"); }
    // The message of a run the user stopped.
    static QString stoppedByUserMessage() { return QStringLiteral("Run stopped by user."); }
    // Launch recovery of runs a previous process left open: "Run stopped because <app> restarted."
    static QString restartedMessage();

    // Builds every repository over the library's pool and creates the queue with the settings'
    // current limits; the limits then follow every settings change.
    ExecutionService(std::shared_ptr<DatabasePool> pool, SettingsService &settings, Environment environment,
                     QObject *parent = nullptr);
    ~ExecutionService() override;

    // --- Published state ---------------------------------------------------------------------

    // Every run this process queued and has not finalised, by id.
    const QHash<QUuid, Run> &activeRuns() const { return m_activeRuns; }
    const RunQueueSnapshot &queueSnapshot() const { return m_queueSnapshot; }
    // When the service last changed a stored run; the distant past until then.
    const QDateTime &lastRunUpdate() const { return m_lastRunUpdate; }
    // Workflow tokens of runs this process started, kept until the run ends. A succeeded run's
    // entry stays until the continuation hook takes it.
    const QHash<QUuid, QList<PromptWorkflowCommand>> &workflowCommandsByRunID() const
    {
        return m_workflowCommands;
    }
    // Removes and returns a run's workflow commands (the continuation's step).
    std::optional<QList<PromptWorkflowCommand>> takeWorkflowCommands(const QUuid &runID);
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

    // --- State, queue and recovery -----------------------------------------------------------

    // Saves the run (retried once); a failure is logged under "storage" and not passed on.
    void persistRun(const Run &run);
    // Re-reads the queue's counts in a later turn and publishes them.
    void refreshQueueSnapshot();
    // Asks the queue to cancel the run's job in a later turn; `answer` gets the queue's answer
    // (true: a pending job was removed or a running one asked to stop) unless the service is gone.
    void cancelQueuedJob(const QUuid &runID, std::function<void(bool)> answer);
    // Marks every stored queued or running run that this process does not own as cancelled.
    void recoverInterruptedRuns();
    // For quitting: asks every running job to stop, lets the event loop run until they have ended
    // or `settle` has passed, then waits up to `wait` for the backend pool's threads.
    void shutdown(std::chrono::milliseconds settle = std::chrono::milliseconds(2500),
                  std::chrono::milliseconds wait = std::chrono::milliseconds(5000));

    // --- Live-run lookup and sounds ----------------------------------------------------------

    // The current record of a run that has not ended: the in-memory copy while the run is open, but
    // a final stored status always wins (and drops the in-memory copy). None when it ended or is
    // unknown.
    std::optional<Run> liveRun(const QUuid &runID);
    bool isRunStillLive(const QUuid &runID) { return liveRun(runID).has_value(); }
    // Plays the sound from its start, stopping it first when it is playing. The caller has checked
    // the setting.
    void playTriggerSound(TriggerSound sound);
    // playTriggerSound in a later turn of the event loop.
    void playTriggerSoundLater(TriggerSound sound);

    // --- Starting runs -----------------------------------------------------------------------

    // Renders the prompt, records the run as queued with its snapshots, keeps its workflow
    // commands, and hands its job to the queue in a later turn (a stop in between drops the job).
    // A prompt that cannot be rendered is recorded as skipped with the reason instead. Returns the
    // recorded run's id; never fails. May ask the user for variable values (a modal dialog).
    QUuid startRun(Prompt prompt, AIProfile profile, QList<InputAsset> inputs, RunStartOptions options);

    // The prompt with snippets expanded and variables resolved, and the custom values used.
    struct PreparedPrompt {
        Prompt prompt;
        PromptVariableResolver::Values userVariableValues;
    };
    Expected<PreparedPrompt, RunError>
    collectVariables(const Prompt &prompt, const QList<InputAsset> &inputs, RunOrigin origin,
                     const QDateTime &now, const std::optional<PromptVariableResolver::Values> &presetValues);
    // The name of the project with that id, or "" (the automatic variables' project name).
    QString projectName(const QUuid &projectID) const;
    // The profile's "timeoutSeconds" when at least 1, else the larger of the backend's floor and the
    // settings' defaultTimeoutSeconds.
    qint64 effectiveTimeout(const AIProfile &profile) const;

    // --- Preparation (before a run is recorded, and the job's input check) --------------------

    // Fails with "This prompt requires input before it can run." when the prompt requires input and
    // none of text, files, inputs with a label, context or variable values supplies any.
    static Expected<void, RunError>
    checkRequiredInput(const Prompt &prompt, const QString &textInput, const QList<QUrl> &fileURLs,
                       const QList<InputAsset> &inputs, const QString &additionalContext,
                       const std::optional<PromptVariableResolver::Values> &userValues,
                       bool variablesCountAsInput);
    // One input list per run to start: one per plain file (or per stored attachment) of a
    // runOncePerFile prompt, else the inputs as one list.
    static QList<QList<InputAsset>> perFileInputBatches(const Prompt &prompt,
                                                        const QList<InputAsset> &inputs);
    // True below 100 runs; from 100 on, what the user answers.
    bool confirmBatch(qint64 count);
    // Each file input must exist and no input may exceed 52,428,800 bytes. Safe on any thread.
    static Expected<void, RunError> validateInputs(const QList<InputAsset> &inputs);
    static constexpr qint64 inputSizeLimit = 50LL * 1024 * 1024;
    static constexpr qint64 batchConfirmationThreshold = 100;

    // The facts the automatic variables are made from.
    static QString variableOutputFilePath(const Prompt &prompt);
    static QString variableOutputFileName(const Prompt &prompt);
    static QString variableInputFilePath(const QList<InputAsset> &inputs);
    static QString variableInputFileName(const QList<InputAsset> &inputs);
    static qint64 variableInputFileCount(const QList<InputAsset> &inputs);

    // --- Snapshots and re-run inputs ---------------------------------------------------------

    // JSON of the value with ISO 8601 dates; none (and a log line under "execution") when it cannot
    // be encoded. `label` names it in the log: "prompt", "AI profile".
    static std::optional<QByteArray> encodeSnapshot(const Prompt &prompt, const QString &label,
                                                    const std::optional<QUuid> &runID = {});
    static std::optional<QByteArray> encodeSnapshot(const AIProfile &profile, const QString &label,
                                                    const std::optional<QUuid> &runID = {});
    static std::optional<QByteArray> encodeInputSnapshot(const QList<InputAsset> &inputs,
                                                         const std::optional<QUuid> &runID = {});
    static std::optional<QByteArray>
    encodeVariableValuesSnapshot(const PromptVariableResolver::Values &values,
                                 const std::optional<QUuid> &runID = {});
    // The text stored as Run.model: the model, else the name, else the backend's label; "" without
    // a profile.
    static QString modelLabel(const std::optional<AIProfile> &profile);
    // The stored run's inputs for a re-run, each file still present.
    static Expected<QList<InputAsset>, RunError> restoreInputs(const Run &run);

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

    // --- Output files ------------------------------------------------------------------------

    // What to do with the run's output file. Only asks the file system; safe on any thread.
    static OutputFilePlan planOutputFile(const RunRequest &request,
                                         const std::optional<QString> &defaultOutputDirectory);
    // Where a relative output path is anchored.
    static QString outputBaseFolder(const RunRequest &request,
                                    const std::optional<QString> &defaultOutputDirectory);
    // The first free "<base> N[.ext]" beside the target (N = 2…10000), else "<base> <time>[.ext]".
    static QString uniqueOutputURL(const QString &target,
                                   const QDateTime &now = QDateTime::currentDateTime());
    // Carries the plan out. Never fails; a failure is logged under "execution" and reported in the
    // result. Safe on any thread.
    static OutputWriteResult writeOutput(const QString &text, const OutputFilePlan &plan);
    static OutputWriteResult appendOutput(const QString &text, const QString &path);

Q_SIGNALS:
    void activeRunsChanged();
    void queueSnapshotChanged(const RunQueueSnapshot &snapshot);
    void lastRunUpdateChanged(const QDateTime &date);

private:
    friend class RunJob;

    void setLastRunUpdate(const QDateTime &date);
    void insertActiveRun(const Run &run);
    void removeActiveRun(const QUuid &runID);
    void enqueueJob(const QUuid &runID, const RunRequest &request);
    void applyQueueLimits(qint64 concurrency, qint64 maxRunsPerMinute);
    // The common end of the four final operations.
    void storeFinalRun(const Run &run, bool keepWorkflowCommands);
    Run refusedRun(const Prompt &prompt, const AIProfile &profile, const QList<InputAsset> &inputs,
                   const RunStartOptions &options, const QDateTime &now, const QString &message) const;
    // The backend adapter for the profile's backend.
    std::shared_ptr<const AIBackendAdapter> adapterFor(AIBackend backend) const;

    QHash<QUuid, Run> m_activeRuns;
    RunQueueSnapshot m_queueSnapshot;
    QDateTime m_lastRunUpdate;
    RunRepository m_runRepo;
    PromptRepository m_promptRepo;
    SnippetRepository m_snippetRepo;
    PromptAttachmentRepository m_attachmentRepo;
    RunArtifactService m_artifactService;
    ProjectRepository m_projectRepo;
    AIProfileRepository m_profileRepo;
    RunQueueActor *m_queue;
    SettingsService &m_settings;
    QHash<QUuid, QList<PromptWorkflowCommand>> m_workflowCommands;

    AIProfileAvailabilityService &m_availability;
    QThreadPool &m_backendPool;
    RunPrompter *m_prompter;
    UserDefaultsStore *m_userDefaults;
    const MonotonicClock *m_clock;
    TriggerSoundSource *m_sounds;
    RunFailureNotifier *m_failureNotifier;
    AdapterLookup m_adapterLookup;
    ContinuationHook m_continuation;
};
