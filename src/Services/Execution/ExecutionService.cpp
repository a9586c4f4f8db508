/*
 * Runs prompts as recorded runs and publishes what becomes of them. The entry records a run in the
 * ledger and hands it to enqueueJob, which posts a job to the queue; once started, a RunJob calls
 * back through the RunJobHost methods to record its transitions. Those methods put the change to
 * the ledger first, and queue counts, sounds and notices follow only when it was accepted. New
 * jobs, cancellations and limit changes reach the queue in a later turn of the event loop, guarded
 * by weak pointers because either side may be gone by then. shutdown has to run before the library
 * closes.
 */
#include "Services/Execution/ExecutionService.h"

#include "Backends/AIBackendRegistry.h"
#include "Backends/AIProfileAPIKeyStore.h"
#include "Backends/AIProfileAvailabilityService.h"
#include "Services/Execution/RunFailureNotifier.h"
#include "Services/Execution/RunJob.h"
#include "Services/Execution/RunPrompter.h"
#include "Services/Execution/RunQueueActor.h"
#include "Services/Settings/SettingsService.h"
#include "Services/Settings/SettingsStore.h"
#include "Services/Settings/SettingsValues.h"
#include "Services/Sound/TriggerSoundSource.h"
#include "Utilities/AppInfo.h"
#include "Utilities/FileOperations.h"
#include "Utilities/KeychainStore.h"
#include "Utilities/MonotonicClock.h"
#include "Utilities/PoolStarter.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <limits>
#include <utility>

namespace {

// Threads the backend pool keeps beyond the running jobs: availability checks, output planning and
// writing need free ones while adapters hold theirs for minutes.
constexpr int spareBackendThreads = 4;

// A function-local static, so the pointer the entry keeps to it stays valid for as long as the
// service runs.
DecliningRunPrompter &decliningPrompter()
{
    static DecliningRunPrompter prompter;
    return prompter;
}

// Only ever raises the maximum. A concurrency of 3 asks for 3 + 4 = 7 threads and 0 is treated as
// 1, giving 5; going from 8 down to 2 leaves the pool at 12.
void raiseThreadCount(QThreadPool &pool, qint64 concurrency)
{
    const qint64 wanted = std::max<qint64>(1, concurrency) + spareBackendThreads;
    const int threads = int(std::min<qint64>(wanted, std::numeric_limits<int>::max()));
    // Threads are only made when work arrives, so a generous maximum costs nothing while idle.
    if (pool.maxThreadCount() < threads)
        pool.setMaxThreadCount(threads);
}

} // namespace

QString ExecutionService::restartedMessage()
{
    return RunLedger::restartedMessage();
}

QString ExecutionService::quitMessage()
{
    return QStringLiteral("Run stopped because ") + AppInfo::displayName() + QStringLiteral(" quit.");
}

// Initialisation follows the order of the members in the header: the entry is handed the ledger's
// address and m_clock, so both must be declared before it. The availability service and the
// backend pool are dereferenced here without a check and must not be null. The queue and the chain
// runner start as null and are created in the body, so the callbacks given to the entry may only
// be called after construction.
ExecutionService::ExecutionService(std::shared_ptr<DatabasePool> pool, SettingsService &settings,
                                   Environment environment, QObject *parent)
    : QObject(parent), m_ledger(pool, environment.clock ? *environment.clock : MonotonicClock::system()),
      m_queueSnapshot(RunQueueSnapshot::empty()),
      m_artifactService(RunArtifactRepository(pool),
                        environment.files ? *environment.files : FileOperations::system()),
      m_projectRepo(pool), m_queue(nullptr), m_settings(settings), m_availability(*environment.availability),
      m_backendPool(*environment.backendPool), m_backendStarter(new PoolStarter(m_backendPool, this)),
      m_userDefaults(environment.userDefaults ? environment.userDefaults : &SettingsStore::standard()),
      m_clock(environment.clock ? environment.clock : &MonotonicClock::system()),
      m_sounds(environment.sounds), m_failureNotifier(environment.failureNotifier),
      m_adapterLookup(environment.adapterLookup ? std::move(environment.adapterLookup)
                                                : AdapterLookup(&AIBackendRegistry::adapter)),
      m_entry(RunEntry::Environment{
          pool,
          std::make_shared<AIProfileAPIKeyStore>(environment.keychain ? *environment.keychain
                                                                      : KeychainStore::system()),
          &m_ledger, &settings, environment.prompter ? environment.prompter : &decliningPrompter(), m_clock,
          [this](const QUuid &runID, const RunRequest &request) { enqueueJob(runID, request); },
          [this](TriggerSound sound) { playTriggerSoundLater(sound); }}),
      m_chains(nullptr)
{
    const AppSettings &current = m_settings.settings();
    // The ledger's published state is the service's.
    connect(&m_ledger, &RunLedger::activeRunsChanged, this, &ExecutionService::activeRunsChanged);
    connect(&m_ledger, &RunLedger::lastRunUpdateChanged, this, &ExecutionService::lastRunUpdateChanged);
    connect(&m_ledger, &RunLedger::writableChanged, this, &ExecutionService::libraryWritableChanged);

    // Created before the settings subscription below, whose callback posts to m_queue.
    m_queue = new RunQueueActor(current.globalConcurrency, current.maxRunsPerMinute, *m_clock, this);
    raiseThreadCount(m_backendPool, current.globalConcurrency);

    m_chains = new WorkflowChainRunner(
        pool, m_ledger, m_settings, *m_clock, *environment.promptSaves,
        [this](const Prompt &prompt, const RunPromptOptions &options) {
            // Chained runs enter through the same batch path as a person's run, so they are
            // configured, split and recorded alike.
            return m_entry.runBatch(prompt, options);
        },
        [this](TriggerSound sound) { playTriggerSoundLater(sound); }, this);
    // A succeeded run's workflow tokens are followed unless a caller replaces the hook.
    m_continuation = [this](const Run &run) { m_chains->continueWorkflowIfNeeded(run); };

    // Every settings value, the current one first, reaches the queue one hop later.
    m_settings.subscribe(this, [this](const AppSettings &value) {
        applyQueueLimits(value.globalConcurrency, value.maxRunsPerMinute);
    });
}

ExecutionService::~ExecutionService() = default;

// The pool grows at once while the queue hears of its limits a turn later, so the threads are
// there before the queue can start more jobs. Both limits are held to at least 1: a stored 0 would
// otherwise let no run start.
void ExecutionService::applyQueueLimits(qint64 concurrency, qint64 maxRunsPerMinute)
{
    raiseThreadCount(m_backendPool, concurrency);
    QMetaObject::invokeMethod(
        m_queue,
        [queue = QPointer<RunQueueActor>(m_queue), concurrency, maxRunsPerMinute] {
            if (queue)
                queue->updateLimits(std::max<qint64>(1, concurrency), std::max<qint64>(1, maxRunsPerMinute));
        },
        Qt::QueuedConnection);
}

// The instance accessors pass their own store to the static ones, so the service and any other
// user of the preference share one key and one way of reading it.
bool ExecutionService::openRunHistoryAfterRun() const
{
    return openRunHistoryAfterRun(*m_userDefaults);
}

void ExecutionService::setOpenRunHistoryAfterRun(bool open)
{
    setOpenRunHistoryAfterRun(*m_userDefaults, open);
}

bool ExecutionService::openRunHistoryAfterRun(const SettingsStore &defaults)
{
    return SettingsValues::boolValue(defaults, openRunHistoryAfterRunKey());
}

void ExecutionService::setOpenRunHistoryAfterRun(SettingsStore &defaults, bool open)
{
    SettingsValues::setBool(defaults, openRunHistoryAfterRunKey(), open);
}

// Merges requests made while a refresh is under way. Three calls in one turn post one refresh: the
// first sets the pending flag, and the other two only set the again flag. When that refresh has
// run it posts one more, so the three calls give two snapshots.
void ExecutionService::refreshQueueSnapshot()
{
    if (m_queueRefreshPending) {
        m_queueRefreshAgain = true;
        return;
    }
    m_queueRefreshPending = true;
    QMetaObject::invokeMethod(
        m_queue,
        [queue = QPointer<RunQueueActor>(m_queue), service = QPointer<ExecutionService>(this)] {
            if (!queue || !service)
                return;
            // Cleared before the signal goes out, so that a slot asking for a refresh gets a new
            // one posted.
            service->m_queueRefreshPending = false;
            const RunQueueActor::Counts counts = queue->snapshot();
            service->m_queueSnapshot =
                RunQueueSnapshot{counts.pending, counts.active, service->m_clock->now()};
            Q_EMIT service->queueSnapshotChanged(service->m_queueSnapshot);
            // The flag is reset as it is read; left set, it would make every refresh post another
            // without end.
            if (std::exchange(service->m_queueRefreshAgain, false))
                service->refreshQueueSnapshot();
        },
        Qt::QueuedConnection);
}

// The answer arrives in a later turn, never inside this call. It is not called at all when the
// queue or the service has gone by then, so a caller must not depend on it for cleanup.
void ExecutionService::cancelQueuedJob(const QUuid &runID, std::function<void(bool)> answer)
{
    QMetaObject::invokeMethod(
        m_queue,
        [queue = QPointer<RunQueueActor>(m_queue), service = QPointer<ExecutionService>(this), runID,
         answer = std::move(answer)] {
            if (!queue)
                return;
            const bool known = queue->cancel(runID);
            if (service && answer)
                answer(known);
        },
        Qt::QueuedConnection);
}

// Called by the entry for a run it has recorded as queued. The closure built here runs only when
// the queue starts the job, which may be long after; it therefore keeps its own copies of the id
// and the request. `finished` is how the queue learns that the job has ended, so every path has to
// lead to it.
void ExecutionService::enqueueJob(const QUuid &runID, const RunRequest &request)
{
    RunQueueActor::Job job{runID, [service = QPointer<ExecutionService>(this), runID,
                                   request](const CancellationToken &token, std::function<void()> finished) {
                               // The job holds the service weakly: started after it is gone, it ends at
                               // once and the run stays queued until the next launch recovers it.
                               if (!service) {
                                   // Without this call the queue would go on counting the job as
                                   // active.
                                   finished();
                                   return;
                               }
                               auto *job =
                                   new RunJob(*service, *service, runID, request, token, std::move(finished));
                               job->start();
                           }};
    QMetaObject::invokeMethod(
        m_queue,
        [queue = QPointer<RunQueueActor>(m_queue), service = QPointer<ExecutionService>(this),
         job = std::move(job)]() mutable {
            if (!queue)
                return;
            // The job is moved out of the closure, which is why the lambda is mutable. The refresh
            // comes after it so that the published counts include the new job.
            queue->enqueue(std::move(job));
            if (service)
                service->refreshQueueSnapshot();
        },
        Qt::QueuedConnection);
}

std::shared_ptr<const AIBackendAdapter> ExecutionService::adapterFor(AIBackend backend) const
{
    return m_adapterLookup(backend);
}

// Blocks the caller, by default for up to about 2.5 s in the event loop and 5 s more on the pool.
// The order matters: jobs are asked to stop, given time to report their own end, and only then are
// the remaining runs marked, since the first final status stored is the one that stays.
void ExecutionService::shutdown(std::chrono::milliseconds settle, std::chrono::milliseconds wait)
{
    m_queue->shutDown();
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    QTimer poll;
    // Jobs report back through this thread's event loop, so the count can only fall while the loop
    // runs. It is checked every 20 ms: if the last job ends after 45 ms, the loop is left at about
    // 60 ms.
    QObject::connect(&poll, &QTimer::timeout, &loop, [this, &loop] {
        if (m_queue->snapshot().active == 0)
            loop.quit();
    });
    // With nothing active the loop is skipped, and quitting does not wait for a first poll.
    if (m_queue->snapshot().active > 0) {
        deadline.start(settle);
        poll.start(std::chrono::milliseconds(20));
        loop.exec();
    }
    // This wait handles no events, so a result that a worker posts back during it is not seen
    // before the runs below are marked.
    m_backendPool.waitForDone(int(wait.count()));
    // Runs still open now never get to end on their own: the queued ones (dropped above or on their
    // way to the queue) and jobs that did not finish in time.
    const QList<QUuid> open = m_ledger.activeRuns().keys();
    // The ids were copied into a list first because marking a run cancelled takes it out of the
    // map of active runs.
    for (const QUuid &runID : open)
        markRunCancelled(runID, std::nullopt, quitMessage());
    // Every change is in the library before it closes.
    m_ledger.drain();
}

void ExecutionService::playTriggerSound(TriggerSound sound)
{
    if (m_sounds)
        m_sounds->play(sound);
}

// Posted with the service as context, so a sound still waiting when the service is destroyed is
// dropped.
void ExecutionService::playTriggerSoundLater(TriggerSound sound)
{
    QMetaObject::invokeMethod(
        this, [this, sound] { playTriggerSound(sound); }, Qt::QueuedConnection);
}

// --- What follows a transition: the published queue counts, sounds, notices and the workflow ------

bool ExecutionService::markRunRunning(const QUuid &runID)
{
    // The ledger refuses a run that is no longer live, for instance one stopped just before its
    // job began. The false result tells the job so, and the counts are left as they were.
    if (!m_ledger.markRunning(runID))
        return false;
    refreshQueueSnapshot();
    return true;
}

bool ExecutionService::recordRequestSnapshot(const QUuid &runID, const QString &preview)
{
    // Changes no status, so no refresh of the queue counts follows.
    return m_ledger.recordRequestSnapshot(runID, preview);
}

void ExecutionService::markRunSkipped(const QUuid &runID, const QString &reason, qint64 durationMs)
{
    if (!m_ledger.markSkipped(runID, reason, durationMs))
        return;
    refreshQueueSnapshot();
    if (m_settings.settings().triggerErrorSoundEnabled)
        playTriggerSoundLater(TriggerSound::errored);
}

// Only stores the success. The sound and the workflow wait for completeSucceededRun, which the job
// calls separately.
bool ExecutionService::recordRunSucceeded(const QUuid &runID, const RunResult &result,
                                          const std::optional<QString> &outputFilePath, qint64 durationMs,
                                          const std::optional<QString> &outputFailure,
                                          const std::optional<Run> &storedPrevious)
{
    if (!m_ledger.markSucceeded(runID, result, outputFilePath, durationMs, outputFailure, storedPrevious))
        return false;
    refreshQueueSnapshot();
    return true;
}

// Reads the run back instead of trusting the caller, so a run that ended in another way, or cannot
// be read, neither sounds nor continues its workflow.
void ExecutionService::completeSucceededRun(const QUuid &runID)
{
    const std::optional<Run> run = m_ledger.runRecord(runID);
    if (!run || run->status != RunStatus::succeeded)
        return;
    if (m_settings.settings().triggerCompleteSoundEnabled)
        playTriggerSoundLater(TriggerSound::completed);
    // The sound was only posted, so the continuation runs before it plays. With an empty hook the
    // chain is not followed.
    if (m_continuation)
        m_continuation(*run);
}

void ExecutionService::markRunFailed(const QUuid &runID, const BackendFailure &error,
                                     RunErrorMessage::Parts message, RunStatus status, qint64 durationMs,
                                     const std::optional<Run> &storedPrevious)
{
    // The ledger gives back the run as it now stands, and that copy goes to the notifier. An empty
    // result means the failure was not accepted, and then there is neither sound nor notice.
    const std::optional<Run> run =
        m_ledger.markFailed(runID, error, std::move(message), status, durationMs, storedPrevious);
    if (!run)
        return;
    refreshQueueSnapshot();
    if (m_settings.settings().triggerErrorSoundEnabled)
        playTriggerSoundLater(TriggerSound::errored);
    if (m_failureNotifier)
        m_failureNotifier->notify(*run);
}

// Shared by a user's stop, by shutdown and by the jobs. When cancelRun has already marked a run
// and its job then reports its own cancellation, the ledger turns the second call down, so the
// error sound is not played twice and the first message stays.
void ExecutionService::markRunCancelled(const QUuid &runID, std::optional<qint64> durationMs,
                                        const QString &message)
{
    if (!m_ledger.markCancelled(runID, durationMs, message))
        return;
    refreshQueueSnapshot();
    if (m_settings.settings().triggerErrorSoundEnabled)
        playTriggerSoundLater(TriggerSound::errored);
}

void ExecutionService::captureArtifacts(const QList<RunArtifactResult> &artifacts, const QUuid &runID,
                                        const Prompt &prompt, const QString &relativeBase,
                                        const QString &anchor)
{
    // The artifact rows refer to the run's row, which a run that ended quickly may not have in the
    // library yet: without it every artifact would be refused.
    if (m_ledger.isWritePending(runID))
        m_ledger.waitForWrites();
    m_artifactService.captureArtifacts(artifacts, runID, prompt, m_projectRepo, *m_clock, relativeBase,
                                       anchor);
}

std::optional<QString> ExecutionService::defaultOutputDirectory() const
{
    return m_settings.settings().defaultOutputDirectory;
}

// --- Stopping ---------------------------------------------------------------------------------

bool ExecutionService::isRunActive(const QUuid &runID) const
{
    // The copy in flight comes before the stored one, so a status change still waiting to be
    // written already counts. A run that cannot be found is not active.
    const std::optional<Run> run = runRecord(runID);
    return run && (run->status == RunStatus::queued || run->status == RunStatus::running);
}

void ExecutionService::cancelRun(const QUuid &runID, std::function<void()> done)
{
    // The queue is asked first: a run it does not know yet may still be on its way there, and the
    // queue then remembers the id so that the job is dropped when it arrives. The run is marked
    // only after that, and only when there is something to stop.
    cancelQueuedJob(runID, [this, runID, done = std::move(done)](bool known) {
        // Either condition is enough. A queued run whose job has not arrived gives known = false
        // but is active, so it is marked; one that has ended and is unknown to the queue is left
        // alone.
        if (known || isRunActive(runID)) {
            markRunCancelled(runID, std::nullopt, stoppedByUserMessage());
            // markRunCancelled refreshes only when the ledger accepts the change, yet the queue
            // may have dropped a job even when it does not.
            refreshQueueSnapshot();
        }
        // Called whether or not there was anything to stop.
        if (done)
            done();
    });
}

void ExecutionService::stopRunIfActive(const QUuid &runID)
{
    // An early way out only: the run may end before the posted call runs, and cancelRun then
    // checks again for itself.
    if (!isRunActive(runID))
        return;
    QMetaObject::invokeMethod(
        this, [this, runID] { cancelRun(runID); }, Qt::QueuedConnection);
}
