#include "Services/Execution/ExecutionService.h"

#include "Backends/AIBackendRegistry.h"
#include "Backends/AIProfileAPIKeyStore.h"
#include "Backends/AIProfileAvailabilityService.h"
#include "Services/Execution/RunFailureNotifier.h"
#include "Services/Execution/RunJob.h"
#include "Services/Execution/RunPrompter.h"
#include "Services/Execution/RunQueueActor.h"
#include "Services/Settings/SettingsService.h"
#include "Services/Settings/UserDefaultsStore.h"
#include "Services/Sound/TriggerSoundSource.h"
#include "Utilities/AppInfo.h"
#include "Utilities/AppLog.h"
#include "Utilities/FileOperations.h"
#include "Utilities/KeychainStore.h"
#include "Utilities/MonotonicClock.h"
#include "Utilities/UuidText.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QPointer>
#include <QSet>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <limits>

namespace {

// Threads the backend pool keeps beyond the running jobs: availability checks, output planning and
// writing need free ones while adapters hold theirs for minutes.
constexpr int spareBackendThreads = 4;

DecliningRunPrompter &decliningPrompter()
{
    static DecliningRunPrompter prompter;
    return prompter;
}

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
    return QStringLiteral("Run stopped because ") + AppInfo::displayName() + QStringLiteral(" restarted.");
}

QString ExecutionService::quitMessage()
{
    return QStringLiteral("Run stopped because ") + AppInfo::displayName() + QStringLiteral(" quit.");
}

ExecutionService::ExecutionService(std::shared_ptr<DatabasePool> pool, SettingsService &settings,
                                   Environment environment, QObject *parent)
    : QObject(parent), m_queueSnapshot(RunQueueSnapshot::empty()),
      m_lastRunUpdate(MonotonicClock::distantPast()), m_runRepo(pool), m_promptRepo(pool),
      m_snippetRepo(pool), m_attachmentRepo(pool),
      m_artifactService(RunArtifactRepository(pool),
                        environment.files ? *environment.files : FileOperations::system()),
      m_projectRepo(pool),
      m_profileRepo(pool, std::make_shared<AIProfileAPIKeyStore>(
                              environment.keychain ? *environment.keychain : KeychainStore::system())),
      m_queue(nullptr), m_settings(settings), m_availability(*environment.availability),
      m_backendPool(*environment.backendPool),
      m_prompter(environment.prompter ? environment.prompter : &decliningPrompter()),
      m_inputs(m_snippetRepo, m_projectRepo, *m_prompter),
      m_userDefaults(environment.userDefaults ? environment.userDefaults : &UserDefaultsStore::standard()),
      m_clock(environment.clock ? environment.clock : &MonotonicClock::system()),
      m_sounds(environment.sounds), m_failureNotifier(environment.failureNotifier),
      m_adapterLookup(environment.adapterLookup ? std::move(environment.adapterLookup)
                                                : AdapterLookup(&AIBackendRegistry::adapter))
{
    const AppSettings &current = m_settings.settings();
    m_queue = new RunQueueActor(current.globalConcurrency, current.maxRunsPerMinute, *m_clock, this);
    raiseThreadCount(m_backendPool, current.globalConcurrency);

    // A succeeded run's workflow tokens are followed unless a caller replaces the hook.
    m_continuation = [this](const Run &run) { continueWorkflowIfNeeded(run); };

    // Every settings value, the current one first, reaches the queue one hop later.
    m_settings.subscribe(this, [this](const AppSettings &value) {
        applyQueueLimits(value.globalConcurrency, value.maxRunsPerMinute);
    });
}

ExecutionService::~ExecutionService() = default;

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

std::optional<QList<PromptWorkflowCommand>> ExecutionService::takeWorkflowCommands(const QUuid &runID)
{
    const auto it = m_workflowCommands.find(runID);
    if (it == m_workflowCommands.end())
        return std::nullopt;
    QList<PromptWorkflowCommand> commands = std::move(*it);
    m_workflowCommands.erase(it);
    return commands;
}

bool ExecutionService::openRunHistoryAfterRun() const
{
    return openRunHistoryAfterRun(*m_userDefaults);
}

void ExecutionService::setOpenRunHistoryAfterRun(bool open)
{
    setOpenRunHistoryAfterRun(*m_userDefaults, open);
}

bool ExecutionService::openRunHistoryAfterRun(const UserDefaultsStore &defaults)
{
    const std::optional<QByteArray> stored = defaults.data(openRunHistoryAfterRunKey());
    return stored && (*stored == "true" || *stored == "1");
}

void ExecutionService::setOpenRunHistoryAfterRun(UserDefaultsStore &defaults, bool open)
{
    defaults.setData(open ? QByteArrayLiteral("true") : QByteArrayLiteral("false"),
                     openRunHistoryAfterRunKey());
}

void ExecutionService::setLastRunUpdate(const QDateTime &date)
{
    m_lastRunUpdate = date;
    Q_EMIT lastRunUpdateChanged(m_lastRunUpdate);
}

void ExecutionService::insertActiveRun(const Run &run)
{
    m_activeRuns.insert(run.id, run);
    Q_EMIT activeRunsChanged();
}

void ExecutionService::removeActiveRun(const QUuid &runID)
{
    m_activeRuns.remove(runID);
    Q_EMIT activeRunsChanged();
}

void ExecutionService::persistRun(const Run &run)
{
    // One retry: a write that meets a passing lock or I/O hiccup usually goes through the second time.
    auto saved = m_runRepo.saveRun(run);
    if (!saved)
        saved = m_runRepo.saveRun(run);
    if (!saved)
        AppLog::error(AppLog::storage(), "Failed to persist run %1 with status %2: %3",
                      UuidText::format(run.id), rawValue(run.status), saved.error().description());
}

void ExecutionService::refreshQueueSnapshot()
{
    QMetaObject::invokeMethod(
        m_queue,
        [queue = QPointer<RunQueueActor>(m_queue), service = QPointer<ExecutionService>(this)] {
            if (!queue || !service)
                return;
            const RunQueueActor::Counts counts = queue->snapshot();
            service->m_queueSnapshot =
                RunQueueSnapshot{counts.pending, counts.active, service->m_clock->now()};
            Q_EMIT service->queueSnapshotChanged(service->m_queueSnapshot);
        },
        Qt::QueuedConnection);
}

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

void ExecutionService::enqueueJob(const QUuid &runID, const RunRequest &request)
{
    RunQueueActor::Job job{runID, [service = QPointer<ExecutionService>(this), runID,
                                   request](const CancellationToken &token, std::function<void()> finished) {
                               // The job holds the service weakly: started after it is gone, it ends at
                               // once and the run stays queued until the next launch recovers it.
                               if (!service) {
                                   finished();
                                   return;
                               }
                               auto *job = new RunJob(*service, runID, request, token, std::move(finished));
                               job->start();
                           }};
    QMetaObject::invokeMethod(
        m_queue,
        [queue = QPointer<RunQueueActor>(m_queue), service = QPointer<ExecutionService>(this),
         job = std::move(job)]() mutable {
            if (!queue)
                return;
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

void ExecutionService::recoverInterruptedRuns()
{
    // Reads at most 1000 runs at a time, so it reads again until a read brings nothing new: every
    // open run gets settled however many a crash left behind.
    QSet<QUuid> handled;
    std::optional<QDateTime> now;
    for (;;) {
        const auto runs = m_runRepo.fetchActiveRuns(1000);
        if (!runs)
            break;
        bool sawNew = false;
        for (Run run : *runs) {
            if (handled.contains(run.id))
                continue;
            handled.insert(run.id);
            sawNew = true;
            if (!now)
                now = m_clock->now();
            if (m_activeRuns.contains(run.id))
                continue;
            run.status = RunStatus::cancelled;
            run.errorMessage = restartedMessage();
            run.completedAt = *now;
            run.durationMs = run.startedAt.msecsTo(*now);
            persistRun(run);
            removeActiveRun(run.id);
        }
        if (!sawNew)
            break;
    }
    if (now)
        setLastRunUpdate(m_clock->now());
}

void ExecutionService::shutdown(std::chrono::milliseconds settle, std::chrono::milliseconds wait)
{
    m_queue->shutDown();
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [this, &loop] {
        if (m_queue->snapshot().active == 0)
            loop.quit();
    });
    if (m_queue->snapshot().active > 0) {
        deadline.start(settle);
        poll.start(std::chrono::milliseconds(20));
        loop.exec();
    }
    m_backendPool.waitForDone(int(wait.count()));
    // Runs still open now never get to end on their own: the queued ones (dropped above or on their
    // way to the queue) and jobs that did not finish in time.
    const QList<QUuid> open = m_activeRuns.keys();
    for (const QUuid &runID : open)
        markRunCancelled(runID, std::nullopt, quitMessage());
}

std::optional<Run> ExecutionService::liveRun(const QUuid &runID)
{
    std::optional<Run> stored;
    if (auto read = m_runRepo.fetchRun(runID))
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

void ExecutionService::playTriggerSound(TriggerSound sound)
{
    if (m_sounds)
        m_sounds->play(sound);
}

void ExecutionService::playTriggerSoundLater(TriggerSound sound)
{
    QMetaObject::invokeMethod(
        this, [this, sound] { playTriggerSound(sound); }, Qt::QueuedConnection);
}
