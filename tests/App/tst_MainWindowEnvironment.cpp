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
#include "Services/Settings/UserDefaultsValues.h"
#include "Services/Shell/AppState.h"
#include "Services/Sound/TriggerSoundService.h"
#include "Storage/AIProfileRepository.h"
#include "Utilities/UuidText.h"
#include "Views/AIProfiles/AIProfileEditorModel.h"
#include "Views/AIProfiles/AIProfileEditorView.h"
#include "Views/GuidedDemo/GuidedDemoInstructionCard.h"
#include "Views/GuidedDemo/GuidedDemoManager.h"
#include "Views/GuidedDemo/GuidedDemoOverlay.h"
#include "Views/MainWindow/MainWindowController.h"
#include "Views/MainWindow/MainWindowView.h"
#include "Views/Projects/ProjectDetailsSheet.h"
#include "Views/Screens/AIProfileViewModelInterface.h"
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

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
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

    MainWindowView *mainView() const
    {
        QMainWindow *main = window->scene().mainWindow();
        return main ? qobject_cast<MainWindowView *>(main->centralWidget()) : nullptr;
    }

    // The window's half again, as at the next launch over the same user defaults.
    void relaunchWindow()
    {
        window.reset();
        MainWindowEnvironment::Parts windowParts;
        windowParts.userDefaults = &defaults;
        window = std::make_unique<MainWindowEnvironment>(*services, handOver, theme, motion, windowParts);
    }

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

// The last marked widget for `target` that shows in `view`'s window.
static QWidget *visibleMarked(QWidget *view, GuidedDemoTarget target)
{
    QWidget *found = nullptr;
    for (QObject *marked : guidedDemoMarkedObjects(target)) {
        auto *widget = qobject_cast<QWidget *>(marked);
        if (widget && widget->isVisible() && widget->window() == view->window())
            found = widget;
    }
    return found;
}

static ProjectDetailsSheet *openSheet()
{
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (auto *sheet = qobject_cast<ProjectDetailsSheet *>(top); sheet && sheet->isVisible())
            return sheet;
    }
    return nullptr;
}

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
        // Without these the settings screen and the prompt sidebar fall back to placeholders.
        QCOMPARE(view.apiKeys.get(), static_cast<AIProfileKeyStorage *>(g.services->apiKeyStore().get()));
        QCOMPARE(view.promptSidebar, &g.services->promptSidebar());
        QCOMPARE(view.triggerSounds, static_cast<TriggerSoundSource *>(&g.services->triggerSounds()));
        // Screens read on a small pool of their own.
        QVERIFY(view.screenThreadPool && view.screenThreadPool != QThreadPool::globalInstance());
        QCOMPARE(view.screenThreadPool->maxThreadCount(), 2);
        QVERIFY(view.profileAvailability && view.modelCatalog && view.announcer && view.promptRuns &&
                view.runControl && view.urlOpener && view.fileSelection && view.guidedDemo && view.projects &&
                view.prompts && view.runs && view.profiles && view.triggers && view.snippets &&
                view.loginItem && view.packageTransfer);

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

    // ---- Guided demo over the real screens ------------------------------------------------

    void aFirstLaunchLeadsThroughTheProfileAndTheProjectSteps()
    {
        Graph g;
        MainWindowView *view = g.mainView();
        QVERIFY(view);
        GuidedDemoManager *demo = g.window->view().guidedDemo;
        QCOMPARE(demo->currentStep()->id, QStringLiteral("open-ai-profiles"));
        // Nothing stored at launch: an automatic start leaves the store alone.
        QCOMPARE(g.defaults.writeCount(QString::fromLatin1(GuidedDemoManager::dismissedFirstRunKey)), 0);
        GuidedDemoOverlay *overlay = view->guidedDemoOverlay();
        QTRY_VERIFY(overlay->targetRect());
        QWidget *row = visibleMarked(view, GuidedDemoTarget::aiProfilesNav);
        QVERIFY(row);
        QCOMPARE(*overlay->targetRect(), QRect(row->mapTo(view, QPoint(0, 0)), row->size()));
        QVERIFY(overlay->card()->isVisible());

        // Opening AI Profiles moves on, and the ring finds the list's New AI Profile row.
        g.services->appState().setSidebarSelection(SidebarSection::Kind::aiProfiles);
        QTRY_COMPARE(demo->currentStep()->id, QStringLiteral("create-profile"));
        QTRY_VERIFY(overlay->targetRect());
        QCOMPARE(overlay->card()->titleLabel()->text(), QStringLiteral("Create an AI Profile"));

        // A profile made by the screen's own model moves on to its name, in the real editor.
        g.window->view().profiles->createProfile();
        QTRY_COMPARE_WITH_TIMEOUT(demo->currentStep()->id, QStringLiteral("name-profile"), 5000);
        QTRY_VERIFY(overlay->targetRect());
        QVERIFY(overlay->card()->isVisible());
        QWidget *nameField = visibleMarked(view, GuidedDemoTarget::aiProfileNameField);
        QVERIFY(nameField);
        QCOMPARE(*overlay->targetRect(), QRect(nameField->mapTo(view, QPoint(0, 0)), nameField->size()));

        // The editor's own saves report each change: a name, then a provider and its model.
        auto *editor = view->findChild<AIProfileEditorView *>();
        QVERIFY(editor);
        editor->model()->edit([](AIProfile &profile) { profile.name = QStringLiteral("Work"); });
        editor->model()->saveNow();
        QTRY_COMPARE_WITH_TIMEOUT(demo->currentStep()->id, QStringLiteral("configure-profile"), 5000);
        editor->model()->selectBackend(AIBackend::claudeCLI);
        editor->model()->saveNow();
        QTRY_COMPARE_WITH_TIMEOUT(demo->currentStep()->id, QStringLiteral("choose-model"), 5000);
        editor->model()->edit([](AIProfile &profile) { profile.model = QStringLiteral("scripted-model"); });
        editor->model()->saveNow();
        QTRY_COMPARE_WITH_TIMEOUT(demo->currentStep()->id, QStringLiteral("create-project"), 5000);

        // The sidebar's "+" opens the sheet, which rings its name field and shows the card inline.
        QWidget *plus = visibleMarked(view, GuidedDemoTarget::newProjectButton);
        QVERIFY(plus);
        QTRY_VERIFY(overlay->targetRect());
        QCOMPARE(*overlay->targetRect(), QRect(plus->mapTo(view, QPoint(0, 0)), plus->size()));
        QTest::mouseClick(plus, Qt::LeftButton);
        QCOMPARE(demo->currentStep()->id, QStringLiteral("name-project"));
        ProjectDetailsSheet *sheet = nullptr;
        QTRY_VERIFY((sheet = openSheet()));
        QVERIFY(!overlay->isDrawing());
        QTRY_VERIFY(sheet->guidedDemoOverlay()->targetRect());
        QCOMPARE(sheet->guidedDemoOverlay()->targetRect()->topLeft(),
                 sheet->nameField()->mapTo(sheet, QPoint(0, 0)));
        QVERIFY(sheet->guidedDemoCard()->isVisible());
        QTest::keyClicks(sheet->nameField(), QStringLiteral("Research Notes"));
        QCOMPARE(demo->currentStep()->id, QStringLiteral("confirm-project"));
        QTRY_COMPARE(sheet->guidedDemoOverlay()->targetRect()->topLeft(),
                     sheet->confirmButton()->mapTo(sheet, QPoint(0, 0)));
        QTest::mouseClick(sheet->confirmButton(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(demo->currentStep()->id, QStringLiteral("create-prompt"), 5000);
        // Back in the window: the ring finds the new project's New Prompt row.
        QTRY_VERIFY_WITH_TIMEOUT(overlay->targetRect(), 5000);
        QWidget *newPrompt = visibleMarked(view, GuidedDemoTarget::newPromptButton);
        QVERIFY(newPrompt);
        // The row settles in its list after it first shows; the ring follows it.
        QTRY_COMPARE(overlay->targetRect(),
                     std::optional(QRect(newPrompt->mapTo(view, QPoint(0, 0)), newPrompt->size())));
    }

    void aSkippedTourStaysAwayAtTheNextLaunch()
    {
        Graph g;
        GuidedDemoManager *demo = g.window->view().guidedDemo;
        QVERIFY(demo->currentStep());
        QTest::mouseClick(g.mainView()->guidedDemoOverlay()->card()->skipButton(), Qt::LeftButton);
        QVERIFY(!demo->activeDemoID());
        QVERIFY(!g.mainView()->guidedDemoOverlay()->isDrawing());
        g.relaunchWindow();
        QVERIFY(!g.window->view().guidedDemo->activeDemoID());
        QVERIFY(!g.mainView()->guidedDemoOverlay()->isDrawing());
    }

    void aFinishedTourCelebratesAndStaysAwayAtTheNextLaunch()
    {
        Graph g;
        GuidedDemoManager *demo = g.window->view().guidedDemo;
        for (int i = 0; i < 13; ++i)
            demo->advance();
        QCOMPARE(demo->currentStep()->id, QStringLiteral("review-run-summary"));
        GuidedDemoInstructionCard *card = g.mainView()->guidedDemoOverlay()->card();
        QVERIFY(card->closeTourButton()->isVisible());
        QTest::mouseClick(card->closeTourButton(), Qt::LeftButton);
        QVERIFY(g.mainView()->guidedDemoCompletion());
        QCOMPARE(
            UserDefaultsValues::stringList(g.defaults, QString::fromLatin1(GuidedDemoManager::completedKey)),
            QStringList{QStringLiteral("gettingStarted")});
        g.relaunchWindow();
        QVERIFY(!g.window->view().guidedDemo->activeDemoID());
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
