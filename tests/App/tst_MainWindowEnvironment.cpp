// The window's half of the graph as the application builds it, over the service graph on a real
// library file with fakes for the desktop: what it opens, and each connection between the two
// halves once.
#include "App/AppEnvironment.h"
#include "App/HandOverClient.h"
#include "App/HandOverServer.h"
#include "App/MainWindowEnvironment.h"
#include "App/MainWindowScene.h"
#include "Backends/AIProfileAPIKeyStore.h"
#include "Services/Execution/ExecutionService.h"
#include "Services/Execution/RunPrompter.h"
#include "Services/Notifications/UserNotificationCenter.h"
#include "Services/Settings/SettingsService.h"
#include "Services/Shell/AppState.h"
#include "Storage/AIProfileRepository.h"
#include "Utilities/UuidText.h"
#include "Views/MainWindow/MainWindowController.h"
#include "Views/MainWindow/MainWindowView.h"
#include "Views/Screens/RunActivityRelay.h"
#include "Views/Style/Motion.h"
#include "Views/Style/Theme.h"
#include "support/FakeCommandBarPanelFactory.h"
#include "support/FakeHotKeyGrabBackend.h"
#include "support/FakeWindowSystem.h"
#include "support/FlagOnlyPromptSidebar.h"
#include "support/InMemoryKeychainStore.h"
#include "support/InMemoryUserDefaultsStore.h"
#include "support/RecordingAnnouncer.h"
#include "support/ScriptedBackendAdapter.h"
#include "support/SeededLibrary.h"

#include <QMainWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

class QuietCenter final : public UserNotificationCenter {
public:
    void setup() override {}
    void add(const UserNotificationRequest &) override {}
};

// A seeded library, the service graph over it with fakes for everything that reaches the desktop,
// a hand-over server listening in a folder of its own, and the window's half over all of them.
class Graph {
public:
    Graph()
    {
        QVERIFY(sounds.isValid());
        QVERIFY(socketFolder.isValid());
        // One run at a time, so that a second one waits in the queue.
        settings.set(&AppSettings::globalConcurrency, qint64(1));
        AppEnvironment::Parts parts;
        parts.keychain = &keychain;
        parts.userDefaults = &defaults;
        parts.notificationCenter = std::make_unique<QuietCenter>();
        parts.promptSidebar = std::make_unique<FlagOnlyPromptSidebar>(settings);
        parts.commandBarPanels = std::make_unique<FakeCommandBarPanelFactory>();
        parts.windows = std::unique_ptr<WindowSystem>(windows = new FakeWindowSystem);
        parts.announcer = std::make_unique<RecordingAnnouncer>();
        parts.adapterLookup = ScriptedBackendAdapter::lookup(adapter);
        parts.soundFolder = sounds.path();
        parts.soundPlayers = [](const QString &, double) { return std::unique_ptr<TriggerSoundPlayer>(); };
        parts.hotKeyBackend = std::make_unique<FakeHotKeyGrabBackend>();
        services = std::make_unique<AppEnvironment>(library.database(), settings, std::move(parts));
        QVERIFY(handOver.listen(socketPath()));
        MainWindowEnvironment::Parts windowParts;
        windowParts.userDefaults = &defaults;
        window = std::make_unique<MainWindowEnvironment>(*services, handOver, theme, motion, windowParts);
    }

    ~Graph()
    {
        // As at quitting: the runs end while the window is still there, then the window goes first.
        if (services)
            services->shutdownRuns();
        window.reset();
    }

    QString socketPath() const { return socketFolder.filePath(QStringLiteral("hand-over")); }

    MainWindowController *controller() const
    {
        QMainWindow *main = window->scene().mainWindow();
        auto *view = main ? qobject_cast<MainWindowView *>(main->centralWidget()) : nullptr;
        return view ? &view->controller() : nullptr;
    }

    // A profile the scripted backend answers for.
    AIProfile scriptedProfile()
    {
        AIProfile profile;
        profile.id = UuidText::generate();
        profile.name = QStringLiteral("Scripted");
        profile.backend = AIBackend::claudeCLI;
        profile.createdAt = profile.updatedAt = QDateTime::currentDateTimeUtc();
        if (!AIProfileRepository(library.pool(), services->apiKeyStore()).saveProfile(profile))
            qFatal("cannot store a profile");
        return profile;
    }

    QUuid startRun(const AIProfile &profile)
    {
        RunStartOptions options;
        options.presetValues =
            PromptVariableResolver::Values{{QStringLiteral("topic"), QStringLiteral("launch")}};
        return services->execution().startRun(library.marketingPrompt, profile, {}, options);
    }

    SeededLibrary library;
    QTemporaryDir sounds;
    QTemporaryDir socketFolder;
    InMemoryUserDefaultsStore defaults;
    SettingsService settings{defaults};
    InMemoryKeychainStore keychain;
    std::shared_ptr<ScriptedBackendAdapter> adapter = std::make_shared<ScriptedBackendAdapter>();
    FakeWindowSystem *windows = nullptr;
    Theme theme;
    Motion motion;
    HandOverServer handOver;
    std::unique_ptr<AppEnvironment> services;
    std::unique_ptr<MainWindowEnvironment> window;
};

} // namespace

class tst_MainWindowEnvironment : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void buildsTheScreensEnvironmentAndOpensTheMainWindow()
    {
        Graph g;
        const ViewEnvironment &view = g.window->view();
        // The graph's own services, and the window's models, every one of them set.
        QCOMPARE(view.appState, &g.services->appState());
        QCOMPARE(view.settings, &g.settings);
        QCOMPARE(view.hotKeys, &g.services->hotKeys());
        QCOMPARE(view.watcher, &g.services->watcherControl());
        QCOMPARE(view.hub, &g.services->hub());
        QCOMPARE(view.library, g.library.pool());
        QCOMPARE(view.runActivity, &g.window->runActivity());
        QCOMPARE(view.theme, &g.theme);
        QCOMPARE(view.motion, &g.motion);
        // Screens read on a small pool of their own.
        QVERIFY(view.screenThreadPool && view.screenThreadPool != QThreadPool::globalInstance());
        QCOMPARE(view.screenThreadPool->maxThreadCount(), 2);
        QVERIFY(view.profileAvailability && view.modelCatalog && view.announcer && view.promptRuns &&
                view.runControl && view.urlOpener && view.fileSelection && view.guidedDemo && view.projects &&
                view.prompts && view.runs && view.profiles && view.triggers && view.snippets);

        QVERIFY(g.controller());
        QVERIFY(g.window->scene().mainWindow()->isVisible());
        QVERIFY(g.controller()->isOnScreen());
    }

    void queueCountsAndRunUpdatesReachTheRelayAndTheWindow()
    {
        Graph g;
        MainWindowController *controller = g.controller();
        QVERIFY(controller);
        RunActivityRelay &relay = g.window->runActivity();
        QCOMPARE(relay.queueCounts(), (RunQueueCounts{0, 0}));
        QSignalSpy runsChanged(&relay, &RunActivityRelay::runsChanged);
        // Connected after the window's half: by the time this runs, the window has had its turn.
        int updates = 0;
        int reachedController = 0;
        connect(&g.services->execution(), &ExecutionService::lastRunUpdateChanged, this, [&] {
            ++updates;
            if (controller->isRunUpdateReloadPending())
                ++reachedController;
        });

        // The backend answers only once released: one run runs, the other waits for it.
        g.adapter->hold();
        const AIProfile profile = g.scriptedProfile();
        g.startRun(profile);
        g.startRun(profile);
        QTRY_COMPARE_WITH_TIMEOUT(relay.queueCounts(), (RunQueueCounts{1, 1}), 10000);
        QVERIFY(updates > 0);
        QCOMPARE(reachedController, updates);
        QVERIFY(runsChanged.count() >= updates);

        g.adapter->release();
        QTRY_COMPARE_WITH_TIMEOUT(relay.queueCounts(), (RunQueueCounts{0, 0}), 10000);
    }

    void aHandOverComesForwardAndOpensItsLink()
    {
        Graph g;
        AppState &state = g.services->appState();
        QSignalSpy opened(&state, &AppState::openRequested);
        const int raised = g.windows->raisedMainWindow;

        // A plain launch only brings this copy forward.
        QVERIFY(HandOverClient::send(g.socketPath(), HandOverRequest{}, std::chrono::seconds(5)));
        QTRY_COMPARE(g.windows->raisedMainWindow, raised + 1);
        QCOMPARE(opened.count(), 0);

        // A launch with a run's link opens that run through the failure notifications' parser.
        const QUuid runID = g.library.runs.last().id;
        QVERIFY(HandOverClient::send(
            g.socketPath(), HandOverRequest{QStringLiteral("vellumcraft://run/") + UuidText::format(runID)},
            std::chrono::seconds(5)));
        QTRY_COMPARE(opened.count(), 1);
        QCOMPARE(state.selectedRunID(), runID);
    }
};

QTEST_MAIN(tst_MainWindowEnvironment)
#include "tst_MainWindowEnvironment.moc"
