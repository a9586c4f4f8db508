// Reading a second launch's request: one JSON message with a link up to the 16 KiB limit. The time per byte
// should stay flat from a usual link to one a hundred times longer.
//
// Answering it while busy: a second launch's hand-over sent while a folder trigger starts 200 runs from
// one burst of new files (real inotify, the real execution service on an encrypted library, a backend
// that answers at once), against the same hand-over with the application idle, in the same run. Reported:
// the time until the second launch has its acknowledgement (what it waits for before it quits; target
// at most 2x idle), and the time until the GUI thread receives the request (the window comes forward).
#include "App/HandOverClient.h"
#include "App/HandOverRequest.h"
#include "App/HandOverServer.h"
#include "App/LaunchArguments.h"
#include "ServiceDoubles.h"

#include "Backends/AIProfileAPIKeyStore.h"
#include "Backends/AIProfileAvailabilityService.h"
#include "Services/Execution/ExecutionService.h"
#include "Services/Execution/ExecutionTriggerRunStarter.h"
#include "Services/Settings/SettingsService.h"
#include "Services/Settings/UserDefaultsStore.h"
#include "Services/Watching/WatchedFolderService.h"
#include "Storage/AIProfileRepository.h"
#include "Storage/AppDatabase.h"
#include "Storage/ProjectRepository.h"
#include "Storage/PromptRepository.h"
#include "Storage/TriggerRepository.h"
#include "Utilities/KeychainStore.h"
#include "Utilities/MonotonicClock.h"
#include "Utilities/UuidText.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <atomic>

static void decodeRequest(benchmark::State &state)
{
    const QString link = QStringLiteral("vellumcraft://run/") + QString(state.range(0), QLatin1Char('A'));
    const QByteArray line = HandOverRequest{link}.encode().mid(HandOverRequest::headerSize);
    for (auto _ : state)
        benchmark::DoNotOptimize(HandOverRequest::decode(line));
    state.SetBytesProcessed(state.iterations() * line.size());
}
BENCHMARK(decodeRequest)->Arg(36)->Arg(360)->Arg(3600)->Arg(14000);

static void pickLinkArgument(benchmark::State &state)
{
    QStringList arguments{QStringLiteral("vellumcraft")};
    for (int i = 0; i < state.range(0); ++i)
        arguments << QStringLiteral("--option-%1").arg(i);
    arguments << QStringLiteral("vellumcraft://run/1");
    for (auto _ : state)
        benchmark::DoNotOptimize(LaunchArguments::link(arguments));
    state.SetItemsProcessed(state.iterations() * arguments.size());
}
BENCHMARK(pickLinkArgument)->Arg(10)->Arg(1000);

namespace {

constexpr int burstFiles = 200;
constexpr int rounds = 5;

using bench::InstantAdapter;
using bench::MemoryDefaults;
using bench::NoKeychain;

// The execution service's starter, noting when the firing began and how many files it started.
class ObservedStarter final : public TriggerRunStarter {
public:
    explicit ObservedStarter(TriggerRunStarter &real) : m_real(real) {}
    Question startTriggeredRuns(const Prompt &prompt, const QString &inputText,
                                const QList<InputAsset> &inputs, const QUuid &triggerID,
                                const QString &triggerName, RunStartReads &shared) override
    {
        firingBegan = true;
        const Question question =
            m_real.startTriggeredRuns(prompt, inputText, inputs, triggerID, triggerName, shared);
        ++started;
        return question;
    }
    std::atomic<bool> firingBegan = false;
    int started = 0;

private:
    TriggerRunStarter &m_real;
};

struct HandOverTimes {
    double acknowledgedMs = -1;
    double deliveredMs = -1;
};

// The application's half: an encrypted library with a prompt on a fixed profile and a trigger on a
// watched folder, the execution service, the folder watcher and the hand-over server.
class BusyApplication {
public:
    bool open()
    {
        const auto passphrase = AppDatabase::newPassphrase();
        if (!passphrase)
            return false;
        auto database =
            AppDatabase::openWithPassphrase(m_folder.filePath(QStringLiteral("library.sqlite")), *passphrase);
        if (!database)
            return false;
        m_database = std::move(*database);
        const std::shared_ptr<DatabasePool> pool = m_database->pool();
        // The default concurrency; the per-minute limit lifted so that every round's runs finish.
        m_settings.set(&AppSettings::maxRunsPerMinute, qint64(1) << 40);
        m_availability = std::make_unique<AIProfileAvailabilityService>(
            AIProfileRepository(pool, std::make_shared<AIProfileAPIKeyStore>(m_keychain)), m_keychain,
            m_backendPool);

        const QDateTime now = QDateTime::currentDateTimeUtc();
        Project project;
        project.id = UuidText::generate();
        project.name = QStringLiteral("Inbox");
        project.isDefault = true;
        project.createdAt = project.updatedAt = now;
        AIProfile profile;
        profile.id = UuidText::generate();
        profile.name = QStringLiteral("Claude");
        profile.model = QStringLiteral("sonnet");
        profile.createdAt = profile.updatedAt = now;
        Prompt prompt;
        prompt.id = UuidText::generate();
        prompt.projectID = project.id;
        prompt.name = QStringLiteral("Summarise");
        prompt.chainCode = QStringLiteral("summarise");
        prompt.isCodeLocked = true;
        prompt.promptText = QStringLiteral("Summarise {{VAR:input-file-name}} in three lines.");
        prompt.aiProfileMode = AIProfileMode::fixed;
        prompt.defaultAIProfileID = profile.id;
        prompt.createdAt = prompt.updatedAt = now;
        WatchedFolderConfig rules;
        rules.folderPath = m_watched.path();
        rules.debounceMs = 50;
        rules.maxRunsPerMinute = 1'000'000;
        if (!ProjectRepository(pool).saveProject(project) ||
            !AIProfileRepository(pool, std::make_shared<AIProfileAPIKeyStore>(m_keychain))
                 .saveProfile(profile) ||
            !PromptRepository(pool).createPrompt(prompt) ||
            !TriggerRepository(pool).saveTrigger(Trigger(UuidText::generate(), QStringLiteral("Inbox"),
                                                         QString(), prompt.id, true, rules, now)))
            return false;

        ExecutionService::Environment environment;
        environment.availability = m_availability.get();
        environment.backendPool = &m_backendPool;
        environment.userDefaults = &m_defaults;
        environment.keychain = &m_keychain;
        const auto adapter = std::make_shared<InstantAdapter>();
        environment.adapterLookup = [adapter](AIBackend) -> std::shared_ptr<const AIBackendAdapter> {
            return adapter;
        };
        m_execution = std::make_unique<ExecutionService>(pool, m_settings, environment);
        m_starter = std::make_unique<ExecutionTriggerRunStarter>(*m_execution);
        m_observed = std::make_unique<ObservedStarter>(*m_starter);
        m_watcher = std::make_unique<WatchedFolderService>(
            TriggerRepository(pool), PromptRepository(pool), m_settings, *m_observed,
            systemFolderEventStreamFactory(), MonotonicClock::system());
        m_watcher->start();
        m_socket = m_folder.filePath(QStringLiteral("hand-over"));
        if (!m_server.listen(m_socket))
            return false;
        QObject::connect(
            &m_server, &HandOverServer::activationRequested,
            [this](const std::optional<QString> &) { m_delivered = m_clock.nsecsElapsed() / 1e6; });
        QCoreApplication::processEvents();
        return m_watcher->isRunning();
    }

    ~BusyApplication()
    {
        m_server.close();
        m_watcher.reset();
        if (m_execution)
            m_execution->shutdown(std::chrono::milliseconds(0), std::chrono::milliseconds(10000));
        m_backendPool.waitForDone();
    }

    // One hand-over, sent from another thread once `ready` holds; the GUI thread keeps running events
    // until it has been delivered and `done` holds.
    HandOverTimes handOver(const std::function<bool()> &ready, const std::function<bool()> &done)
    {
        m_delivered = -1;
        std::atomic<double> acknowledged = -1;
        std::atomic<double> sent = -1;
        QThread *launch = QThread::create([&] {
            while (!ready())
                QThread::usleep(50);
            sent = m_clock.nsecsElapsed() / 1e6;
            const auto answer = HandOverClient::send(
                m_socket, HandOverRequest{QStringLiteral("vellumcraft://run/1")}, std::chrono::seconds(30));
            if (answer)
                acknowledged = m_clock.nsecsElapsed() / 1e6;
        });
        m_clock.start();
        launch->start();
        QElapsedTimer limit;
        limit.start();
        while ((m_delivered < 0 || !done() || !launch->isFinished()) && limit.elapsed() < 60'000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        launch->wait();
        delete launch;
        if (acknowledged < 0 || m_delivered < 0)
            return {};
        return {acknowledged - sent, m_delivered - sent};
    }

    // Writes the burst of new files into the watched folder from another thread.
    void writeBurst(int round)
    {
        for (int i = 0; i < burstFiles; ++i) {
            QFile file(m_watched.filePath(QStringLiteral("r%1-note-%2.txt").arg(round).arg(i)));
            if (file.open(QIODevice::WriteOnly))
                file.write("Notes of the meeting.");
        }
    }

    bool settled() const
    {
        return m_observed->started >= m_expectedStarts && m_execution->activeRuns().isEmpty() &&
               m_execution->queueSnapshot().active == 0 && m_execution->queueSnapshot().pending == 0;
    }

    ObservedStarter &starter() { return *m_observed; }
    void expectStarts(int count) { m_expectedStarts = count; }

private:
    QTemporaryDir m_folder;
    QTemporaryDir m_watched;
    std::unique_ptr<AppDatabase> m_database;
    NoKeychain m_keychain;
    MemoryDefaults m_defaults;
    SettingsService m_settings{m_defaults};
    QThreadPool m_backendPool;
    std::unique_ptr<AIProfileAvailabilityService> m_availability;
    std::unique_ptr<ExecutionService> m_execution;
    std::unique_ptr<ExecutionTriggerRunStarter> m_starter;
    std::unique_ptr<ObservedStarter> m_observed;
    std::unique_ptr<WatchedFolderService> m_watcher;
    HandOverServer m_server;
    QString m_socket;
    QElapsedTimer m_clock;
    double m_delivered = -1;
    int m_expectedStarts = 0;
};

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void handOverDuringBurst(benchmark::State &state)
{
    for (auto _ : state) {
        BusyApplication application;
        if (!application.open()) {
            state.SkipWithError("the application could not be set up");
            return;
        }
        std::vector<double> idleAck, idleDelivery, burstAck, burstDelivery;
        for (int round = 0; round < rounds; ++round) {
            const HandOverTimes idle = application.handOver([] { return true; }, [] { return true; });
            application.starter().firingBegan = false;
            application.expectStarts((round + 1) * burstFiles);
            QThread *files = QThread::create([&application, round] { application.writeBurst(round); });
            files->start();
            const HandOverTimes busy =
                application.handOver([&application] { return bool(application.starter().firingBegan); },
                                     [&application] { return application.settled(); });
            files->wait();
            delete files;
            if (idle.deliveredMs < 0 || busy.deliveredMs < 0 || !application.settled()) {
                state.SkipWithError("a hand-over or the burst's runs did not complete");
                return;
            }
            idleAck.push_back(idle.acknowledgedMs);
            idleDelivery.push_back(idle.deliveredMs);
            burstAck.push_back(busy.acknowledgedMs);
            burstDelivery.push_back(busy.deliveredMs);
        }
        state.counters["idle_ack_ms"] = median(idleAck);
        state.counters["burst_ack_ms"] = median(burstAck);
        state.counters["idle_delivery_ms"] = median(idleDelivery);
        state.counters["burst_delivery_ms"] = median(burstDelivery);
        // Target: at most 2.
        state.counters["ack_ratio_burst_to_idle"] = median(burstAck) / median(idleAck);
        state.counters["delivery_ratio_burst_to_idle"] = median(burstDelivery) / median(idleDelivery);
    }
}
BENCHMARK(handOverDuringBurst)->Iterations(1)->Unit(benchmark::kMillisecond);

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
