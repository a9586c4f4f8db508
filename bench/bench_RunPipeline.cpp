// The run pipeline's own cost on the GUI thread: 10,000 runs started with startRun and finished
// through a backend that answers at once, on an encrypted library opened as the application opens
// it. The baseline, in the same run and on the same file: the bare C API inserting the same row
// and committing it, one transaction per row. Reported per run: the GUI thread's CPU time (kernel
// time included), its wall time inside event deliveries and service calls, and its fsyncs (counted
// by a VFS whose xSync counts per thread), each with its ratio to the baseline's per commit.
// VC_BENCH_RUNS sets another count; TMPDIR chooses the file system the library is made on.
#include "ServiceDoubles.h"

#include "Backends/AIProfileAPIKeyStore.h"
#include "Backends/AIProfileAvailabilityService.h"
#include "Services/Execution/ExecutionService.h"
#include "Services/Settings/SettingsService.h"
#include "Services/Settings/UserDefaultsStore.h"
#include "Storage/AppDatabase.h"
#include "Storage/ProjectRepository.h"
#include "Storage/PromptRepository.h"
#include "Storage/RunRecord.h"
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
// The baseline's rows, in the same library before the pipeline's.
const int bareRowCount = std::max(100, runCount / 10);

// --- fsyncs per thread: a VFS over the default one whose files count xSync -------------------------

std::thread::id guiThread;
std::atomic<qint64> guiThreadSyncs{0};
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
        const auto start = std::chrono::steady_clock::now();
        const bool handled = QCoreApplication::notify(receiver, event);
        busy += std::chrono::steady_clock::now() - start;
        --m_depth;
        return handled;
    }
    std::chrono::steady_clock::duration busy{};

private:
    int m_depth = 0;
};

TimingApplication *timingApplication()
{
    return static_cast<TimingApplication *>(QCoreApplication::instance());
}

double threadCPUSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

using bench::InstantAdapter;
using bench::MemoryDefaults;
using bench::NoKeychain;

void waitUntil(const std::function<bool()> &done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// The baseline's figures, per commit, for the pipeline's ratios.
double baselineCpuPerCommit = 0;
double baselineWallPerCommit = 0;

// The same row as a finished run of the pipeline, inserted through the bare C API and committed,
// one transaction per row, on the library file the pipeline then uses.
bool insertBareRows(const QString &path, const QString &passphrase, const Run &model, int count,
                    benchmark::State &state)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        return false;
    const QByteArray key = passphrase.toUtf8();
    sqlite3_key(db, key.constData(), int(key.size()));
    const RunRecord record(model);
    const QStringList &columns = RunRecord::columnNames();
    QStringList placeholders;
    for (int i = 0; i < columns.size(); ++i)
        placeholders.append(QStringLiteral("?"));
    const QByteArray sql = (QStringLiteral("INSERT INTO runs (") + columns.join(QLatin1String(", ")) +
                            QStringLiteral(") VALUES (") + placeholders.join(QLatin1String(", ")) + u')')
                               .toUtf8();
    sqlite3_stmt *insert = nullptr;
    sqlite3_stmt *begin = nullptr;
    sqlite3_stmt *commit = nullptr;
    bool ok = sqlite3_prepare_v2(db, sql.constData(), -1, &insert, nullptr) == SQLITE_OK &&
              sqlite3_prepare_v2(db, "BEGIN IMMEDIATE", -1, &begin, nullptr) == SQLITE_OK &&
              sqlite3_prepare_v2(db, "COMMIT", -1, &commit, nullptr) == SQLITE_OK;
    const SqlArguments values = record.columnValues();
    // Bound as text the way the access layer binds them.
    QList<QByteArray> texts;
    for (const SqlValue &value : values)
        texts.append(value.textValue() ? value.textValue()->toUtf8() : QByteArray());
    const double cpuBefore = threadCPUSeconds();
    const auto wallBefore = std::chrono::steady_clock::now();
    for (int n = 0; ok && n < count; ++n) {
        ok = sqlite3_step(begin) == SQLITE_DONE;
        sqlite3_reset(begin);
        for (int i = 0; ok && i < values.size(); ++i) {
            const SqlValue &value = values.at(i);
            if (columns.at(i) == QLatin1String("id")) {
                const QByteArray id = UuidText::format(UuidText::generate()).toUtf8();
                sqlite3_bind_text(insert, i + 1, id.constData(), int(id.size()), SQLITE_TRANSIENT);
            } else if (value.integerValue()) {
                sqlite3_bind_int64(insert, i + 1, *value.integerValue());
            } else if (value.realValue()) {
                sqlite3_bind_double(insert, i + 1, *value.realValue());
            } else if (value.textValue()) {
                sqlite3_bind_text(insert, i + 1, texts.at(i).constData(), int(texts.at(i).size()),
                                  SQLITE_STATIC);
            } else if (value.blobValue()) {
                sqlite3_bind_blob(insert, i + 1, value.blobValue()->constData(),
                                  int(value.blobValue()->size()), SQLITE_TRANSIENT);
            } else {
                sqlite3_bind_null(insert, i + 1);
            }
        }
        ok = ok && sqlite3_step(insert) == SQLITE_DONE;
        sqlite3_reset(insert);
        ok = ok && sqlite3_step(commit) == SQLITE_DONE;
        sqlite3_reset(commit);
    }
    const double cpu = threadCPUSeconds() - cpuBefore;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
    sqlite3_finalize(insert);
    sqlite3_finalize(begin);
    sqlite3_finalize(commit);
    sqlite3_close_v2(db);
    if (ok) {
        baselineCpuPerCommit = cpu / count;
        baselineWallPerCommit = wall / count;
        state.counters["baseline_cpu_us_per_commit"] = baselineCpuPerCommit * 1e6;
        state.counters["baseline_wall_us_per_commit"] = baselineWallPerCommit * 1e6;
    }
    return ok;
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
        // The baseline's row: a finished run of this prompt, as the pipeline stores it.
        Run model;
        model.id = UuidText::generate();
        model.promptID = prompt.id;
        model.promptSnapshot = prompt.promptText;
        model.promptNameSnapshot = prompt.name;
        model.model = profile.model;
        model.status = RunStatus::succeeded;
        model.startedAt = QDateTime::currentDateTimeUtc();
        model.completedAt = model.startedAt;
        model.durationMs = 0;
        if (!insertBareRows(path, *passphrase, model, bareRowCount, state)) {
            state.SkipWithError("the bare inserts failed");
            return;
        }

        ExecutionService service(pool, settings, environment);
        QCoreApplication::processEvents();

        const qint64 syncsBefore = guiThreadSyncs;
        const auto busyBefore = timingApplication()->busy;
        const auto startBegin = std::chrono::steady_clock::now();
        const double before = threadCPUSeconds();
        for (int n = 0; n < runCount; ++n)
            service.startRun(prompt, profile, {}, RunStartOptions{});
        const auto startCalls = std::chrono::steady_clock::now() - startBegin;
        waitUntil([&] { return service.activeRuns().isEmpty() && service.queueSnapshot().active == 0; });
        const double seconds = threadCPUSeconds() - before;
        const double wall =
            std::chrono::duration<double>(startCalls + (timingApplication()->busy - busyBefore)).count();
        const qint64 syncs = guiThreadSyncs - syncsBefore;
        service.shutdown(std::chrono::milliseconds(0), std::chrono::milliseconds(10000));

        const auto succeeded = pool->read([](DatabaseConnection &db) {
            return db.fetchInteger(QStringLiteral("SELECT COUNT(*) FROM runs WHERE status = 'succeeded'"));
        });
        if (!succeeded || succeeded->value_or(0) != runCount + bareRowCount) {
            state.SkipWithError("not every run succeeded");
            return;
        }
        state.counters["gui_cpu_us_per_run"] = seconds / runCount * 1e6;
        state.counters["gui_wall_us_per_run"] = wall / runCount * 1e6;
        state.counters["gui_fsyncs_per_run"] = double(syncs) / runCount;
        // Targets: CPU at most 1.5x a bare commit's CPU, wall at most 0.2x a bare commit's wall, no fsync.
        state.counters["cpu_ratio_to_bare_commit"] = seconds / runCount / baselineCpuPerCommit;
        state.counters["wall_ratio_to_bare_commit"] = wall / runCount / baselineWallPerCommit;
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
