// The window's half of the graph as the application builds it, over the service graph on a real
// library file with fakes for the desktop: what it opens, and each connection between the two
// halves once. The guided tour over the same graph has a test of its own.
#include "App/HandOverClient.h"
#include "Services/Shell/AppState.h"
#include "Services/Sound/TriggerSoundService.h"
#include "Views/Contracts/RunActivityRelay.h"
#include "Views/MainWindow/MainWindowController.h"

#include "MainWindowGraph.h"

#include <QSignalSpy>

class tst_MainWindowEnvironment : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void buildsTheScreensEnvironmentAndOpensTheMainWindow()
    {
        MainWindowGraph g;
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
        MainWindowGraph g;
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
        MainWindowGraph g;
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
