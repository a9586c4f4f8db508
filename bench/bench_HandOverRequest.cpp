// Reading a second launch's request: one JSON message with a link up to the 16 KiB limit. The time per byte
// should stay flat from a usual link to one a hundred times longer.
//
// Answering it while busy: the application's service graph and its main window, shown (offscreen),
// on an encrypted library, while a folder trigger starts 200 runs from one burst of new files (real
// inotify, the real execution service, a backend that answers at once). A second launch hands over a
// link at every firing of the trigger during the burst, one after another; the same hand-overs with
// the application idle are the baseline, in the same run. Reported: the time until the second launch
// has its acknowledgement (what it waits for before it quits; target at most 2x idle), and the time
// until the GUI thread has handled the request (the main window brought forward), their medians and
// the burst's worst.
#include "App/AppEnvironment.h"
#include "App/HandOverClient.h"
#include "App/HandOverRequest.h"
#include "App/HandOverServer.h"
#include "App/LaunchArguments.h"
#include "App/MainWindowEnvironment.h"
#include "ServiceDoubles.h"

#include "Backends/AIProfileAPIKeyStore.h"
#include "Backends/AIProfileAvailabilityService.h"
#include "Services/Execution/ExecutionService.h"
#include "Services/Execution/ExecutionTriggerRunStarter.h"
#include "Services/Execution/RunPrompter.h"
#include "Services/Notifications/UserNotificationCenter.h"
#include "Services/Settings/SettingsService.h"
#include "Services/Settings/SettingsStore.h"
#include "Services/Shell/AccessibilityAnnouncer.h"
#include "Services/Shell/CommandBarPanelFactory.h"
#include "Services/Shell/PromptSidebarWindowManager.h"
#include "Services/Shell/WindowSystem.h"
#include "Services/Watching/WatchedFolderService.h"
#include "Storage/AIProfileRepository.h"
#include "Storage/AppDatabase.h"
#include "Storage/ProjectRepository.h"
#include "Storage/PromptRepository.h"
#include "Storage/TriggerRepository.h"
#include "Utilities/Clock.h"
#include "Utilities/HotKeyGrabBackend.h"
#include "Utilities/KeychainStore.h"
#include "Utilities/MonotonicClock.h"
#include "Utilities/UuidText.h"
#include "Views/Style/Motion.h"
#include "Views/Style/Theme.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <cstdio>

#include <stdlib.h>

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
// Idle hand-overs per round, one after another.
constexpr int idleHandOvers = 10;

using bench::InstantAdapter;
using bench::MemoryDefaults;
using bench::NoKeychain;

class QuietCenter final : public UserNotificationCenter {
public:
    void setup() override {}
    void add(const UserNotificationRequest &) override {}
};

struct HandOverTimes {
    std::vector<double> acknowledgedMs;
    std::vector<double> deliveredMs;
};

// The application as main() builds it: the service graph on an encrypted library with a prompt on a
// fixed profile and a trigger on a watched folder, the hand-over server, and the window's half with
// the main window shown.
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

        AppEnvironment::Parts parts;
        parts.keychain = &m_keychain;
        parts.userDefaults = &m_defaults;
        parts.notificationCenter = std::make_unique<QuietCenter>();
        const auto adapter = std::make_shared<InstantAdapter>();
        parts.adapterLookup = [adapter](AIBackend) -> std::shared_ptr<const AIBackendAdapter> {
            return adapter;
        };
        parts.triggerRunStarter = [this](ExecutionService &execution) -> std::unique_ptr<TriggerRunStarter> {
            auto observed = std::make_unique<bench::CountingTriggerStarter>(
                std::make_unique<ExecutionTriggerRunStarter>(execution));
            m_observed = observed.get();
            return observed;
        };
        parts.soundFolder = m_folder.path();
        parts.soundPlayers = [](const QString &, double) { return std::unique_ptr<TriggerSoundPlayer>(); };
        m_services = std::make_unique<AppEnvironment>(*m_database, m_settings, std::move(parts));
        m_socket = m_folder.filePath(QStringLiteral("hand-over"));
        if (!m_server.listen(m_socket))
            return false;
        MainWindowEnvironment::Parts windowParts;
        windowParts.userDefaults = &m_defaults;
        m_window =
            std::make_unique<MainWindowEnvironment>(*m_services, m_server, m_theme, m_motion, windowParts);
        // After the window's own answer, which brings it forward.
        QObject::connect(
            &m_server, &HandOverServer::activationRequested,
            [this](const std::optional<QString> &) { m_delivered.push_back(m_clock.nsecsElapsed() / 1e6); });
        m_services->watcher().start();
        // The window's first paint and its models' first reads are over before the first round.
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 1000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        return m_observed && m_services->watcher().isRunning();
    }

    ~BusyApplication()
    {
        m_server.close();
        if (m_services) {
            m_services->watcher().stop();
            m_services->shutdownRuns();
        }
        m_window.reset();
        m_services.reset();
    }

    // Hand-overs sent one after another from another thread, each once `next` allows it, until
    // `more` no longer holds; the GUI thread keeps running events until each was delivered and
    // `done` holds. Times from each sending.
    HandOverTimes handOvers(const std::function<bool()> &next, const std::function<bool()> &more,
                            const std::function<bool()> &done)
    {
        m_delivered.clear();
        std::vector<double> sent;
        std::vector<double> acknowledged;
        std::atomic<size_t> sentCount = 0;
        std::atomic<bool> failed = false;
        std::atomic<bool> finished = false;
        m_clock.start();
        QThread *launch = QThread::create([&] {
            while (more()) {
                if (!next()) {
                    QThread::usleep(50);
                    continue;
                }
                const double at = m_clock.nsecsElapsed() / 1e6;
                const auto answer =
                    HandOverClient::send(m_socket, HandOverRequest{m_link}, std::chrono::seconds(30));
                if (!answer) {
                    failed = true;
                    break;
                }
                acknowledged.push_back(m_clock.nsecsElapsed() / 1e6);
                sent.push_back(at);
                ++sentCount;
            }
            finished = true;
        });
        launch->start();
        QElapsedTimer limit;
        limit.start();
        while ((!finished || m_delivered.size() < sentCount || !done()) && limit.elapsed() < 120'000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        launch->wait();
        delete launch;
        if (failed || sent.empty() || m_delivered.size() != sent.size())
            return {};
        HandOverTimes times;
        for (size_t i = 0; i < sent.size(); ++i) {
            times.acknowledgedMs.push_back(acknowledged[i] - sent[i]);
            times.deliveredMs.push_back(m_delivered[i] - sent[i]);
        }
        return times;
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
        const ExecutionService &execution = m_services->execution();
        return m_observed->firings >= m_expectedFirings && execution.activeRuns().isEmpty() &&
               execution.queueSnapshot().active == 0 && execution.queueSnapshot().pending == 0;
    }

    bench::CountingTriggerStarter &starter() { return *m_observed; }
    void expectFirings(int count) { m_expectedFirings = count; }

private:
    QTemporaryDir m_folder;
    QTemporaryDir m_watched;
    std::unique_ptr<AppDatabase> m_database;
    NoKeychain m_keychain;
    MemoryDefaults m_defaults;
    SettingsService m_settings{m_defaults};
    Theme m_theme;
    Motion m_motion;
    bench::CountingTriggerStarter *m_observed = nullptr;
    std::unique_ptr<AppEnvironment> m_services;
    HandOverServer m_server;
    std::unique_ptr<MainWindowEnvironment> m_window;
    QString m_socket;
    // A run's link, as a notification passes it: the main window comes forward on its run.
    const QString m_link = QStringLiteral("vellumcraft://run/") + UuidText::format(UuidText::generate());
    QElapsedTimer m_clock;
    std::vector<double> m_delivered;
    int m_expectedFirings = 0;
};

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void append(std::vector<double> &to, const std::vector<double> &values)
{
    to.insert(to.end(), values.begin(), values.end());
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
            int idleSent = 0;
            const HandOverTimes idle = application.handOvers(
                [] { return true; }, [&idleSent] { return idleSent++ < idleHandOvers; }, [] { return true; });
            const int firingsBefore = application.starter().firings;
            application.expectFirings(firingsBefore + burstFiles);
            QThread *files = QThread::create([&application, round] { application.writeBurst(round); });
            files->start();
            // A hand-over at every firing: each one sent once another firing has begun since the last.
            int handedAt = firingsBefore;
            const HandOverTimes busy = application.handOvers(
                [&] {
                    const int firings = application.starter().firings;
                    if (firings <= handedAt)
                        return false;
                    handedAt = firings;
                    return true;
                },
                [&] {
                    return application.starter().firings < firingsBefore + burstFiles ||
                           handedAt < firingsBefore + burstFiles;
                },
                [&application] { return application.settled(); });
            files->wait();
            delete files;
            if (idle.deliveredMs.empty() || busy.deliveredMs.empty() || !application.settled()) {
                state.SkipWithError("a hand-over or the burst's runs did not complete");
                return;
            }
            append(idleAck, idle.acknowledgedMs);
            append(idleDelivery, idle.deliveredMs);
            append(burstAck, busy.acknowledgedMs);
            append(burstDelivery, busy.deliveredMs);
        }
        state.counters["burst_hand_overs"] = double(burstAck.size());
        state.counters["idle_ack_ms"] = median(idleAck);
        state.counters["burst_ack_ms"] = median(burstAck);
        state.counters["burst_ack_worst_ms"] = *std::max_element(burstAck.begin(), burstAck.end());
        state.counters["idle_delivery_ms"] = median(idleDelivery);
        state.counters["burst_delivery_ms"] = median(burstDelivery);
        state.counters["burst_delivery_worst_ms"] =
            *std::max_element(burstDelivery.begin(), burstDelivery.end());
        // Target: at most 2.
        state.counters["ack_ratio_burst_to_idle"] = median(burstAck) / median(idleAck);
        state.counters["delivery_ratio_burst_to_idle"] = median(burstDelivery) / median(idleDelivery);
        double load[1] = {0};
        getloadavg(load, 1);
        std::printf(
            "hand-over during a burst / idle, median time to the acknowledgement: %.2f (%.2f ms against "
            "%.2f ms; target at most 2), to the window brought forward: %.2f; load now %.1f\n",
            median(burstAck) / median(idleAck), median(burstAck), median(idleAck),
            median(burstDelivery) / median(idleDelivery), load[0]);
    }
}
BENCHMARK(handOverDuringBurst)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QStandardPaths::setTestModeEnabled(true);
    // The main window is drawn, off any screen, unless a display is asked for.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
