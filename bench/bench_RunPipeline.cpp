// The run pipeline's own cost: 10,000 runs started with startRun and finished through a backend
// that answers at once, on an encrypted library opened as the application opens it. The floor, in
// the same run: as many empty calls queued to the GUI thread and delivered by its event loop, the
// least a run can cost that thread. Reported per run: the GUI thread's CPU time (kernel time
// included), the whole process's CPU time (the library's writer and the pool's threads too), the
// GUI thread's wall time inside event deliveries and service calls, and the fsyncs of the GUI
// thread and of all threads (counted by a VFS whose xSync counts per thread); the CPU and wall
// figures each with their ratio to the floor's per call. VC_BENCH_RUNS sets another count; TMPDIR
// chooses the file system the library is made on.
#include "ServiceDoubles.h"

#include "Backends/AIProfileAPIKeyStore.h"
#include "Backends/AIProfileAvailabilityService.h"
#include "Services/Execution/ExecutionService.h"
#include "Services/Settings/SettingsService.h"
#include "Services/Settings/UserDefaultsStore.h"
#include "Storage/AppDatabase.h"
#include "Storage/ProjectRepository.h"
#include "Storage/PromptRepository.h"
#include "Utilities/KeychainStore.h"
#include "Utilities/UuidText.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QHash>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>

#include <atomic>
#include <chrono>
#include <ctime>
#include <thread>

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

class TimingApplication final : public QCoreApplication {
public:
    using QCoreApplication::QCoreApplication;
    bool notify(QObject *receiver, QEvent *event) override
    {
        if (QThread::currentThread() != thread() || m_depth > 0)
            return QCoreApplication::notify(receiver, event);
        ++m_depth;
        ++deliveries;
        const auto start = std::chrono::steady_clock::now();
        const bool handled = QCoreApplication::notify(receiver, event);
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

        ExecutionService::Environment environment;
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

} // namespace

int main(int argc, char **argv)
{
    QStandardPaths::setTestModeEnabled(true);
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
