// The run pipeline's own cost on the GUI thread: 10,000 runs started with startRun and finished
// through a backend that answers at once, on a real library file, against a baseline of 10,000
// empty queued invocations. Reported from one run as CPU time of the GUI thread per run (kernel
// time included, so each commit's fdatasync counts). VC_BENCH_RUNS sets another count; TMPDIR
// chooses the file system the library is made on.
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
#include <QThreadPool>

#include <ctime>

namespace {

const int runCount =
    qEnvironmentVariableIsSet("VC_BENCH_RUNS") ? qEnvironmentVariableIntValue("VC_BENCH_RUNS") : 10000;

double threadCPUSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

class MemoryDefaults final : public UserDefaultsStore {
public:
    std::optional<QByteArray> data(const QString &key) const override
    {
        const auto it = m_values.constFind(key);
        return it == m_values.constEnd() ? std::nullopt : std::optional<QByteArray>(*it);
    }
    void setData(const QByteArray &bytes, const QString &key) override { m_values.insert(key, bytes); }

private:
    QHash<QString, QByteArray> m_values;
};

class NoKeychain final : public KeychainStore {
public:
    Expected<std::optional<QString>, KeychainStoreError> read(const QString &, const QString &) override
    {
        return std::optional<QString>();
    }
    Expected<void, KeychainStoreError> save(const QString &, const QString &, const QString &, bool) override
    {
        return {};
    }
    Expected<void, KeychainStoreError> remove(const QString &, const QString &) override { return {}; }
};

// Answers every run at once with an empty result.
class InstantAdapter final : public AIBackendAdapter {
public:
    AIBackend backend() const override { return AIBackend::claudeCLI; }
    Expected<RunResult, BackendFailure> run(const RunRequest &, const CancellationToken &) const override
    {
        return RunResult{};
    }
};

void waitUntil(const std::function<bool()> &done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void BM_EmptyQueuedInvocations(benchmark::State &state)
{
    for (auto _ : state) {
        QObject receiver;
        int delivered = 0;
        const double before = threadCPUSeconds();
        for (int n = 0; n < runCount; ++n)
            QMetaObject::invokeMethod(
                &receiver, [&delivered] { ++delivered; }, Qt::QueuedConnection);
        waitUntil([&] { return delivered == runCount; });
        const double seconds = threadCPUSeconds() - before;
        state.counters["gui_cpu_us_per_item"] = seconds / runCount * 1e6;
    }
}

void BM_RunPipeline(benchmark::State &state)
{
    for (auto _ : state) {
        QTemporaryDir folder;
        auto opened = DatabasePool::open(folder.filePath(QStringLiteral("library.sqlite")));
        if (!opened || !AppDatabase::migrator().migrate(**opened)) {
            state.SkipWithError("the library did not open");
            return;
        }
        const std::shared_ptr<DatabasePool> pool = *opened;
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

        const double before = threadCPUSeconds();
        for (int n = 0; n < runCount; ++n)
            service.startRun(prompt, profile, {}, RunStartOptions{});
        waitUntil([&] { return service.activeRuns().isEmpty() && service.queueSnapshot().active == 0; });
        const double seconds = threadCPUSeconds() - before;

        const auto succeeded = pool->read([](DatabaseConnection &db) {
            return db.fetchInteger(QStringLiteral("SELECT COUNT(*) FROM runs WHERE status = 'succeeded'"));
        });
        if (!succeeded || succeeded->value_or(0) != runCount) {
            state.SkipWithError("not every run succeeded");
            return;
        }
        state.counters["gui_cpu_us_per_run"] = seconds / runCount * 1e6;
        service.shutdown(std::chrono::milliseconds(0), std::chrono::milliseconds(10000));
    }
}

BENCHMARK(BM_EmptyQueuedInvocations)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RunPipeline)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
