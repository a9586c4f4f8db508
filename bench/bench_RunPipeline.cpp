// The run pipeline's own cost: 10,000 runs started with startRun and finished through a backend
// that answers at once, on an encrypted library opened as the application opens it. The floor, in
// the same run: as many empty calls queued to the GUI thread and delivered by its event loop, the
// least a run can cost that thread. Reported per run: the GUI thread's CPU time (kernel time
// included), the whole process's CPU time (the library's writer and the pool's threads too), the
// GUI thread's wall time inside event deliveries and service calls, and the fsyncs of the GUI
// thread and of all threads (counted by a VFS whose xSync counts per thread); the CPU and wall
// figures each with their ratio to the floor's per call. VC_BENCH_RUNS sets another count; TMPDIR
// chooses the file system the library is made on.
//
// The user's path: the application's main window shown on the Dashboard over a library of 10,000
// prompts and 100,000 runs (VC_BENCH_LIBRARY_PROMPTS, VC_BENCH_LIBRARY_RUNS), a folder trigger whose
// prompt runs a fake claude tool as a real child process per file, the trigger sounds as the
// application configures them (the sound module, the installed sounds, the machine's audio output
// or none), and a burst of 200 new files (VC_BENCH_BURST). Reported per run: the GUI thread's CPU
// time against the floor's per call, and the longest gap in a 2 ms heartbeat on the GUI thread
// during the burst (VC_BENCH_GAP_TIMES prints each new longest gap with the steady clock's time at
// its end, to find it in a trace) beside the longest gap of a bare window in a process of its own
// in the same seconds, which is what the machine's load alone does; the burst's wall time against
// the same tool runs made by the adapter alone, as many at a time as the run queue allows.
#include "SampleRuns.h"
#include "ServiceDoubles.h"
#include "ShownApplication.h"

#include "Backends/AIProfileAPIKeyStore.h"
#include "Backends/AIProfileAvailabilityService.h"
#include "Backends/ClaudeCLIAdapter.h"
#include "Backends/ProcessRunner.h"
#include "Backends/RunRequest.h"
#include "Backends/ScratchLogin.h"
#include "Services/Execution/ExecutionService.h"
#include "Services/Execution/ExecutionTriggerRunStarter.h"
#include "Services/Library/PromptSaveWriter.h"
#include "Services/Settings/SettingsService.h"
#include "Services/Settings/SettingsStore.h"
#include "Services/Shell/AppState.h"
#include "Services/Watching/WatchedFolderService.h"
#include "Storage/AppDatabase.h"
#include "Storage/ProjectRecord.h"
#include "Storage/ProjectRepository.h"
#include "Storage/PromptRecord.h"
#include "Storage/PromptRepository.h"
#include "Storage/RunRecord.h"
#include "Storage/Sql/RecordOperations.h"
#include "Storage/TriggerRepository.h"
#include "Utilities/CancellationToken.h"
#include "Utilities/KeychainStore.h"
#include "Utilities/UuidText.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <optional>
#include <thread>

#include <stdlib.h>

#include <sqlite3.h>

namespace {

const int runCount =
    qEnvironmentVariableIsSet("VC_BENCH_RUNS") ? qEnvironmentVariableIntValue("VC_BENCH_RUNS") : 10000;

// --- fsyncs per thread: a VFS over the default one whose files count xSync -------------------------

std::thread::id guiThread;
std::atomic<qint64> guiThreadSyncs{0};
std::atomic<qint64> allSyncs{0};
sqlite3_vfs *realVfs = nullptr;

struct CountingFile {
    sqlite3_file base;
    sqlite3_file *real; // follows this header in the same allocation
};

sqlite3_file *realOf(sqlite3_file *file)
{
    return reinterpret_cast<CountingFile *>(file)->real;
}

int countingSync(sqlite3_file *file, int flags)
{
    if (std::this_thread::get_id() == guiThread)
        ++guiThreadSyncs;
    ++allSyncs;
    return realOf(file)->pMethods->xSync(realOf(file), flags);
}

const sqlite3_io_methods *countingMethods(const sqlite3_io_methods *real)
{
    static sqlite3_io_methods methods;
    static const sqlite3_io_methods *realMethods = nullptr;
    if (realMethods == real)
        return &methods;
    realMethods = real;
    methods.iVersion = real->iVersion;
    methods.xClose = [](sqlite3_file *f) {
        return realOf(f)->pMethods ? realOf(f)->pMethods->xClose(realOf(f)) : SQLITE_OK;
    };
    methods.xRead = [](sqlite3_file *f, void *b, int n, sqlite3_int64 o) {
        return realOf(f)->pMethods->xRead(realOf(f), b, n, o);
    };
    methods.xWrite = [](sqlite3_file *f, const void *b, int n, sqlite3_int64 o) {
        return realOf(f)->pMethods->xWrite(realOf(f), b, n, o);
    };
    methods.xTruncate = [](sqlite3_file *f, sqlite3_int64 s) {
        return realOf(f)->pMethods->xTruncate(realOf(f), s);
    };
    methods.xSync = &countingSync;
    methods.xFileSize = [](sqlite3_file *f, sqlite3_int64 *s) {
        return realOf(f)->pMethods->xFileSize(realOf(f), s);
    };
    methods.xLock = [](sqlite3_file *f, int l) { return realOf(f)->pMethods->xLock(realOf(f), l); };
    methods.xUnlock = [](sqlite3_file *f, int l) { return realOf(f)->pMethods->xUnlock(realOf(f), l); };
    methods.xCheckReservedLock = [](sqlite3_file *f, int *r) {
        return realOf(f)->pMethods->xCheckReservedLock(realOf(f), r);
    };
    methods.xFileControl = [](sqlite3_file *f, int op, void *a) {
        return realOf(f)->pMethods->xFileControl(realOf(f), op, a);
    };
    methods.xSectorSize = [](sqlite3_file *f) { return realOf(f)->pMethods->xSectorSize(realOf(f)); };
    methods.xDeviceCharacteristics = [](sqlite3_file *f) {
        return realOf(f)->pMethods->xDeviceCharacteristics(realOf(f));
    };
    methods.xShmMap = [](sqlite3_file *f, int i, int s, int e, void volatile **p) {
        return realOf(f)->pMethods->xShmMap(realOf(f), i, s, e, p);
    };
    methods.xShmLock = [](sqlite3_file *f, int o, int n, int fl) {
        return realOf(f)->pMethods->xShmLock(realOf(f), o, n, fl);
    };
    methods.xShmBarrier = [](sqlite3_file *f) { realOf(f)->pMethods->xShmBarrier(realOf(f)); };
    methods.xShmUnmap = [](sqlite3_file *f, int d) { return realOf(f)->pMethods->xShmUnmap(realOf(f), d); };
    methods.xFetch = [](sqlite3_file *f, sqlite3_int64 o, int n, void **p) {
        return realOf(f)->pMethods->xFetch(realOf(f), o, n, p);
    };
    methods.xUnfetch = [](sqlite3_file *f, sqlite3_int64 o, void *p) {
        return realOf(f)->pMethods->xUnfetch(realOf(f), o, p);
    };
    return &methods;
}

int countingOpen(sqlite3_vfs *, sqlite3_filename name, sqlite3_file *file, int flags, int *outFlags)
{
    auto *wrapper = reinterpret_cast<CountingFile *>(file);
    wrapper->real = reinterpret_cast<sqlite3_file *>(wrapper + 1);
    wrapper->base.pMethods = nullptr;
    const int rc = realVfs->xOpen(realVfs, name, wrapper->real, flags, outFlags);
    if (wrapper->real->pMethods)
        wrapper->base.pMethods = countingMethods(wrapper->real->pMethods);
    return rc;
}

// Made the default VFS before the first connection opens.
void installCountingVfs()
{
    static sqlite3_vfs vfs;
    realVfs = sqlite3_vfs_find(nullptr);
    vfs = *realVfs;
    vfs.zName = "counting";
    vfs.szOsFile = int(sizeof(CountingFile)) + realVfs->szOsFile;
    vfs.xOpen = &countingOpen;
    sqlite3_vfs_register(&vfs, 1);
}

// --- GUI-thread wall time inside event deliveries --------------------------------------------------

class TimingApplication final : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject *receiver, QEvent *event) override
    {
        if (QThread::currentThread() != thread() || m_depth > 0)
            return QApplication::notify(receiver, event);
        ++m_depth;
        ++deliveries;
        const auto start = std::chrono::steady_clock::now();
        const bool handled = QApplication::notify(receiver, event);
        busy += std::chrono::steady_clock::now() - start;
        --m_depth;
        return handled;
    }
    std::chrono::steady_clock::duration busy{};
    qint64 deliveries = 0;

private:
    int m_depth = 0;
};

TimingApplication *timingApplication()
{
    return static_cast<TimingApplication *>(QCoreApplication::instance());
}

double cpuSeconds(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

double threadCPUSeconds()
{
    return cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
}

double processCPUSeconds()
{
    return cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
}

using bench::InstantAdapter;
using bench::MemoryDefaults;
using bench::NoKeychain;

void waitUntil(const std::function<bool()> &done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// The floor's figures, per call, for the pipeline's ratios.
struct Floor {
    double guiCpu = 0;
    double processCpu = 0;
    double wall = 0;
};

// `count` empty calls queued to the GUI thread at once, as a burst of runs would queue its
// results, and delivered by its event loop.
Floor measureFloor(int count)
{
    QObject receiver;
    int delivered = 0;
    const auto busyBefore = timingApplication()->busy;
    const double guiBefore = threadCPUSeconds();
    const double processBefore = processCPUSeconds();
    const auto postBegin = std::chrono::steady_clock::now();
    for (int n = 0; n < count; ++n)
        QMetaObject::invokeMethod(
            &receiver, [&delivered] { ++delivered; }, Qt::QueuedConnection);
    const auto posting = std::chrono::steady_clock::now() - postBegin;
    waitUntil([&] { return delivered == count; });
    Floor floor;
    floor.guiCpu = (threadCPUSeconds() - guiBefore) / count;
    floor.processCpu = (processCPUSeconds() - processBefore) / count;
    floor.wall =
        std::chrono::duration<double>(posting + (timingApplication()->busy - busyBefore)).count() / count;
    return floor;
}

void BM_RunPipeline(benchmark::State &state)
{
    for (auto _ : state) {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("library.sqlite"));
        const auto passphrase = AppDatabase::newPassphrase();
        if (!passphrase) {
            state.SkipWithError("no passphrase");
            return;
        }
        auto database = AppDatabase::openWithPassphrase(path, *passphrase);
        if (!database) {
            state.SkipWithError("the library did not open");
            return;
        }
        const std::shared_ptr<DatabasePool> pool = (*database)->pool();
        NoKeychain keychain;
        MemoryDefaults defaults;
        SettingsService settings(defaults);
        settings.set(&AppSettings::globalConcurrency, runCount);
        settings.set(&AppSettings::maxRunsPerMinute, qint64(1) << 40);
        QThreadPool backendPool;
        AIProfileAvailabilityService availability(
            AIProfileRepository(pool, std::make_shared<AIProfileAPIKeyStore>(keychain)), keychain,
            backendPool);
        const auto adapter = std::make_shared<InstantAdapter>();

        Project project;
        project.id = UuidText::generate();
        project.name = QStringLiteral("Bench");
        project.isDefault = true;
        project.createdAt = project.updatedAt = QDateTime::currentDateTimeUtc();
        Prompt prompt;
        prompt.id = UuidText::generate();
        prompt.projectID = project.id;
        prompt.name = QStringLiteral("Summarise");
        prompt.chainCode = QStringLiteral("summarise");
        prompt.isCodeLocked = true;
        prompt.promptText = QStringLiteral("Summarise the notes for {{VAR:project-name}} in three lines.");
        prompt.createdAt = prompt.updatedAt = project.createdAt;
        AIProfile profile;
        profile.id = UuidText::generate();
        profile.name = QStringLiteral("Claude");
        profile.model = QStringLiteral("sonnet");
        profile.createdAt = profile.updatedAt = project.createdAt;
        if (!ProjectRepository(pool).saveProject(project) || !PromptRepository(pool).createPrompt(prompt)) {
            state.SkipWithError("the library could not be filled");
            return;
        }

        PromptSaveWriter promptSaves{PromptRepository(pool)};
        ExecutionService::Environment environment(promptSaves);
        environment.availability = &availability;
        environment.backendPool = &backendPool;
        environment.userDefaults = &defaults;
        environment.keychain = &keychain;
        environment.adapterLookup = [adapter](AIBackend) -> std::shared_ptr<const AIBackendAdapter> {
            return adapter;
        };
        ExecutionService service(pool, settings, environment);
        QCoreApplication::processEvents();
        const Floor floor = measureFloor(runCount);

        const qint64 syncsBefore = guiThreadSyncs;
        const qint64 allSyncsBefore = allSyncs;
        const qint64 deliveriesBefore = timingApplication()->deliveries;
        const auto busyBefore = timingApplication()->busy;
        const auto startBegin = std::chrono::steady_clock::now();
        const double processBefore = processCPUSeconds();
        const double before = threadCPUSeconds();
        for (int n = 0; n < runCount; ++n)
            service.startRun(prompt, profile, {}, RunStartOptions{});
        const auto startCalls = std::chrono::steady_clock::now() - startBegin;
        waitUntil([&] { return service.activeRuns().isEmpty() && service.queueSnapshot().active == 0; });
        const double seconds = threadCPUSeconds() - before;
        const double processSeconds = processCPUSeconds() - processBefore;
        const double wall =
            std::chrono::duration<double>(startCalls + (timingApplication()->busy - busyBefore)).count();
        const qint64 syncs = guiThreadSyncs - syncsBefore;
        const qint64 everySync = allSyncs - allSyncsBefore;
        const qint64 deliveries = timingApplication()->deliveries - deliveriesBefore;
        service.shutdown(std::chrono::milliseconds(0), std::chrono::milliseconds(10000));

        const auto succeeded = pool->read([](DatabaseConnection &db) {
            return db.fetchInteger(QStringLiteral("SELECT COUNT(*) FROM runs WHERE status = 'succeeded'"));
        });
        if (!succeeded || succeeded->value_or(0) != runCount) {
            state.SkipWithError("not every run succeeded");
            return;
        }
        state.counters["floor_gui_cpu_us_per_call"] = floor.guiCpu * 1e6;
        state.counters["floor_process_cpu_us_per_call"] = floor.processCpu * 1e6;
        state.counters["floor_gui_wall_us_per_call"] = floor.wall * 1e6;
        state.counters["gui_cpu_us_per_run"] = seconds / runCount * 1e6;
        state.counters["process_cpu_us_per_run"] = processSeconds / runCount * 1e6;
        state.counters["gui_wall_us_per_run"] = wall / runCount * 1e6;
        state.counters["gui_deliveries_per_run"] = double(deliveries) / runCount;
        state.counters["gui_fsyncs_per_run"] = double(syncs) / runCount;
        state.counters["all_fsyncs_per_run"] = double(everySync) / runCount;
        state.counters["gui_cpu_ratio_to_floor"] = seconds / runCount / floor.guiCpu;
        state.counters["process_cpu_ratio_to_floor"] = processSeconds / runCount / floor.processCpu;
        state.counters["gui_wall_ratio_to_floor"] = wall / runCount / floor.wall;
    }
}

BENCHMARK(BM_RunPipeline)->Iterations(1)->Unit(benchmark::kMillisecond);

// ---- The runs of a folder trigger's burst with the main window shown -------------------------------

int setting(const char *name, int fallback)
{
    return qEnvironmentVariableIsSet(name) ? qEnvironmentVariableIntValue(name) : fallback;
}

// The longest time the GUI thread gave the event loop no turn while it lives: the largest gap
// between the ticks of a 2 ms timer, less the 2 ms; and the gaps over 100 ms.
class GapWatch {
public:
    GapWatch()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(2);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const auto now = std::chrono::steady_clock::now();
            const double gap = std::chrono::duration<double, std::milli>(now - m_last).count() - 2;
            if (gap > worst && qEnvironmentVariableIsSet("VC_BENCH_GAP_TIMES"))
                std::fprintf(stderr, "gap %.0f ms ending at %.6f\n", gap,
                             std::chrono::duration<double>(now.time_since_epoch()).count());
            worst = std::max(worst, gap);
            if (gap > 100)
                ++over100;
            m_last = now;
        });
        m_last = std::chrono::steady_clock::now();
        m_timer.start();
    }
    double worst = 0;
    int over100 = 0;

private:
    QTimer m_timer;
    std::chrono::steady_clock::time_point m_last;
};

// The bare window in a process of its own (bench_gap_window), its heartbeat watched from start()
// to stop().
class BareGapWindow {
public:
    BareGapWindow()
    {
        m_process.setProgram(QStringLiteral(VC_BENCH_GAP_WINDOW));
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start();
        m_ready = m_process.waitForStarted(10000) && readLine() == "ready";
    }
    ~BareGapWindow()
    {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    bool isReady() const { return m_ready; }
    void start()
    {
        m_process.write("start\n");
        m_process.waitForBytesWritten(5000);
    }
    struct Gaps {
        double worst = 0;
        int over100 = 0;
    };
    std::optional<Gaps> stop()
    {
        m_process.write("stop\n");
        m_process.waitForBytesWritten(5000);
        const QList<QByteArray> figures = readLine().split(' ');
        bool read = figures.size() == 2;
        Gaps gaps;
        if (read) {
            bool counted = false;
            gaps.worst = figures[0].toDouble(&read);
            gaps.over100 = figures[1].toInt(&counted);
            read = read && counted;
        }
        return read ? std::optional(gaps) : std::nullopt;
    }

private:
    QByteArray readLine()
    {
        while (!m_process.canReadLine()) {
            if (!m_process.waitForReadyRead(10000))
                return {};
        }
        return m_process.readLine().trimmed();
    }

    QProcess m_process;
    bool m_ready = false;
};

// The claude command-line profile both sides of the burst run `tool` with.
AIProfile claudeProfile(const QString &tool)
{
    AIProfile profile;
    profile.id = UuidText::generate();
    profile.name = QStringLiteral("Claude");
    profile.backend = AIBackend::claudeCLI;
    profile.model = QStringLiteral("sonnet");
    profile.config = {{QStringLiteral("executablePath"), tool}};
    return profile;
}

// Fills the library: prompts in 20 projects and finished runs of them, then the prompt the trigger
// runs, on a fixed claude profile whose tool is `tool`, and the trigger on `watched`.
bool fillLargeLibrary(const std::shared_ptr<DatabasePool> &pool, int promptCount, int runCount,
                      const QString &tool, const QString &watched)
{
    QRandomGenerator random(11);
    const QDateTime start(QDate(2025, 1, 1), QTime(0, 0), Qt::UTC);
    std::vector<Prompt> prompts;
    std::vector<Project> projects;
    auto filled = pool->write([&](DatabaseConnection &db) -> Expected<void, DatabaseError> {
        for (int i = 0; i < 20; ++i) {
            Project project;
            project.id = QUuid::createUuid();
            project.name = QStringLiteral("Project %1").arg(i + 1);
            project.isDefault = i == 0;
            project.createdAt = project.updatedAt = start;
            if (auto saved = RecordOperations::insert(db, ProjectRecord(project)); !saved)
                return saved;
            projects.push_back(project);
        }
        for (int i = 0; i < promptCount; ++i) {
            Prompt prompt;
            prompt.id = QUuid::createUuid();
            prompt.projectID = projects[size_t(i) % projects.size()].id;
            prompt.name = bench::sentence(random, 3) + QStringLiteral(" %1").arg(i);
            prompt.chainCode = QStringLiteral("prompt-%1").arg(i);
            prompt.isCodeLocked = true;
            prompt.description = bench::sentence(random, 8);
            prompt.promptText = bench::sentence(random, 150) + QStringLiteral(" {{VAR:topic}}");
            prompt.createdAt = prompt.updatedAt = start.addSecs(qint64(i) * 60);
            if (auto saved = RecordOperations::insert(db, PromptRecord(prompt)); !saved)
                return saved;
            prompts.push_back(prompt);
        }
        return {};
    });
    if (!filled)
        return false;
    constexpr int batch = 5000;
    for (int first = 0; first < runCount && !prompts.empty(); first += batch) {
        filled = pool->write([&](DatabaseConnection &db) -> Expected<void, DatabaseError> {
            for (int i = first; i < std::min(runCount, first + batch); ++i) {
                const Prompt &source = prompts[size_t(i) % prompts.size()];
                Run run = bench::finishedRun(i, start);
                run.promptID = source.id;
                run.promptSnapshot = bench::sentence(random, 40);
                run.promptNameSnapshot = source.name;
                run.output = bench::sentence(random, 80);
                if (auto saved = RecordOperations::insert(db, RunRecord(run)); !saved)
                    return saved;
            }
            return {};
        });
        if (!filled)
            return false;
    }
    const QDateTime now = QDateTime::currentDateTimeUtc();
    AIProfile profile = claudeProfile(tool);
    profile.createdAt = profile.updatedAt = now;
    Prompt prompt;
    prompt.id = UuidText::generate();
    prompt.projectID = projects.front().id;
    prompt.name = QStringLiteral("Summarise");
    prompt.chainCode = QStringLiteral("summarise");
    prompt.isCodeLocked = true;
    prompt.promptText = QStringLiteral("Summarise {{VAR:input-file-name}} in three lines.");
    prompt.aiProfileMode = AIProfileMode::fixed;
    prompt.defaultAIProfileID = profile.id;
    prompt.createdAt = prompt.updatedAt = now;
    WatchedFolderConfig rules;
    rules.folderPath = watched;
    rules.debounceMs = 50;
    rules.maxRunsPerMinute = 1'000'000;
    NoKeychain keychain;
    return AIProfileRepository(pool, std::make_shared<AIProfileAPIKeyStore>(keychain)).saveProfile(profile) &&
           PromptRepository(pool).createPrompt(prompt) &&
           TriggerRepository(pool).saveTrigger(Trigger(UuidText::generate(), QStringLiteral("Inbox"),
                                                       QString(), prompt.id, true, rules, now));
}

// The same tool work without the application: `count` runs of the claude adapter on `tool`, each
// with its lookups (the login shell's PATH too) and its child process, `concurrency` at a time as
// the run queue allows them. The wall time in seconds; -1 when a run failed.
double toolWorkSeconds(const QString &tool, int count, int concurrency)
{
    const AIProfile profile = claudeProfile(tool);
    NoKeychain keychain;
    const ClaudeCLIAdapter adapter(AIBackend::claudeCLI, keychain);
    QThreadPool pool;
    pool.setMaxThreadCount(std::max(1, concurrency));
    std::atomic<int> failures = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i) {
        pool.start([&, i] {
            RunRequest request;
            request.prompt.id = UuidText::generate();
            request.prompt.name = QStringLiteral("Summarise");
            request.prompt.promptText = QStringLiteral("Summarise note-%1.txt in three lines.").arg(i);
            request.profile = profile;
            request.timeout = 60;
            if (!adapter.run(request, CancellationToken()))
                ++failures;
        });
    }
    pool.waitForDone();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return failures == 0 ? seconds : -1;
}

void BM_RunsWithTheWindowShown(benchmark::State &state)
{
    const int promptCount = setting("VC_BENCH_LIBRARY_PROMPTS", 10'000);
    const int libraryRuns = setting("VC_BENCH_LIBRARY_RUNS", 100'000);
    const int burst = setting("VC_BENCH_BURST", 200);
    for (auto _ : state) {
        // The tool lookups see a scratch login, not this machine's user.
        ScratchLogin login;
        const QString tool = login.folder().writeScript(
            QStringLiteral("claude"),
            QStringLiteral("cat > /dev/null\n"
                           "printf '%s\\n' '{\"type\":\"result\",\"subtype\":\"success\",\"is_error\":false,"
                           "\"result\":\"Three lines.\"}'\n"));
        QTemporaryDir watched;
        bench::CountingTriggerStarter *starter = nullptr;
        bench::ShownApplication application;
        const bool opened = application.open(
            [&](const std::shared_ptr<DatabasePool> &pool) {
                return fillLargeLibrary(pool, promptCount, libraryRuns, tool, watched.path());
            },
            [&](AppEnvironment::Parts &parts) {
                parts.triggerRunStarter =
                    [&starter](ExecutionService &execution) -> std::unique_ptr<TriggerRunStarter> {
                    auto counting = std::make_unique<bench::CountingTriggerStarter>(
                        std::make_unique<ExecutionTriggerRunStarter>(execution));
                    starter = counting.get();
                    return counting;
                };
            });
        if (!opened || !starter) {
            state.SkipWithError("the application could not be set up");
            return;
        }
        application.settings().set(&AppSettings::maxRunsPerMinute, qint64(1) << 40);
        application.mainWindow()->resize(1100, 680);
        application.services().appState().setSidebarSelection(SidebarSection::Kind::dashboard);
        application.services().watcher().start();
        BareGapWindow bare;
        if (!bare.isReady()) {
            state.SkipWithError("the bare window did not start");
            return;
        }
        // The window's first paint and its models' first reads are over before the burst.
        bench::ShownApplication::runFor(2000);
        const Floor floor = measureFloor(10000);

        const ExecutionService &execution = application.services().execution();
        const auto settled = [&] {
            return starter->firings >= burst && execution.activeRuns().isEmpty() &&
                   execution.queueSnapshot().active == 0 && execution.queueSnapshot().pending == 0;
        };
        std::optional<GapWatch> gaps;
        gaps.emplace();
        bare.start();
        const double before = threadCPUSeconds();
        const auto wallBefore = std::chrono::steady_clock::now();
        QThread *files = QThread::create([&] {
            for (int i = 0; i < burst; ++i) {
                QFile file(QDir(watched.path()).filePath(QStringLiteral("note-%1.txt").arg(i)));
                if (file.open(QIODevice::WriteOnly))
                    file.write("Notes of the meeting.");
            }
        });
        files->start();
        bench::ShownApplication::runUntil(settled, 600'000);
        const double burstWall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
        // What the last run's end started (reloads, the Dashboard's figures) is part of the burst.
        bench::ShownApplication::runFor(1000);
        const double seconds = threadCPUSeconds() - before;
        const double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
        const std::optional<BareGapWindow::Gaps> bareGaps = bare.stop();
        files->wait();
        delete files;
        application.services().watcher().stop();
        if (!settled()) {
            state.SkipWithError("the burst's runs did not complete");
            return;
        }
        if (!bareGaps) {
            state.SkipWithError("the bare window gave no figures");
            return;
        }
        const auto succeeded = application.services().database().pool()->read([](DatabaseConnection &db) {
            return db.fetchInteger(QStringLiteral(
                "SELECT COUNT(*) FROM runs WHERE status = 'succeeded' AND triggerID IS NOT NULL"));
        });
        const double toolWork =
            toolWorkSeconds(tool, burst, int(application.settings().settings().globalConcurrency));
        if (toolWork <= 0) {
            state.SkipWithError("the tool work alone failed");
            return;
        }
        state.counters["runs"] = double(burst);
        state.counters["succeeded"] = succeeded ? double(succeeded->value_or(0)) : -1;
        state.counters["floor_gui_cpu_us_per_call"] = floor.guiCpu * 1e6;
        state.counters["gui_cpu_us_per_run"] = seconds / burst * 1e6;
        state.counters["gui_cpu_ratio_to_floor"] = seconds / burst / floor.guiCpu;
        state.counters["gui_busy_fraction"] = seconds / wall;
        state.counters["worst_gap_ms"] = gaps->worst;
        state.counters["gaps_over_100ms"] = gaps->over100;
        state.counters["bare_worst_gap_ms"] = bareGaps->worst;
        state.counters["bare_gaps_over_100ms"] = bareGaps->over100;
        state.counters["burst_s"] = burstWall;
        state.counters["tool_work_s"] = toolWork;
        state.counters["burst_ratio_to_tool_work"] = burstWall / toolWork;
        double load[1] = {0};
        getloadavg(load, 1);
        state.counters["load"] = load[0];
        std::printf(
            "burst of %d runs with the window shown: %.2f s against %.2f s for the same tool work alone "
            "(ratio %.2f; target at most 1.5 at load 15 or less; load now %.1f)\n",
            burst, burstWall, toolWork, burstWall / toolWork, load[0]);
        std::printf(
            "runs with the window shown: %d runs, GUI thread CPU per run %.0f us against %.2f us per empty "
            "queued call (ratio %.0f; the floor of a run is tens of microseconds), busy %.0f %% of %.1f s; "
            "longest GUI gap %.0f ms, %d gaps over 100 ms; a bare window in its own process in the same "
            "seconds: longest gap %.0f ms, %d over 100 ms; the GUI's longest gap beyond the bare window's "
            "%.0f ms (target at most 100)\n",
            burst, seconds / burst * 1e6, floor.guiCpu * 1e6, seconds / burst / floor.guiCpu,
            100 * seconds / wall, wall, gaps->worst, gaps->over100, bareGaps->worst, bareGaps->over100,
            gaps->worst - bareGaps->worst);
    }
}

BENCHMARK(BM_RunsWithTheWindowShown)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // As the application does: the guard of the tools' groups is a copy of this process, forked while
    // it is small. Forked later, at the first run, the library and the window it then holds are
    // shared with the copy, and every first write to them afterwards copies a page.
    ProcessRunner::startToolGuard();
    QStandardPaths::setTestModeEnabled(true);
    // The main window is drawn, off any screen, unless a display is asked for.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    installCountingVfs();
    guiThread = std::this_thread::get_id();
    TimingApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
