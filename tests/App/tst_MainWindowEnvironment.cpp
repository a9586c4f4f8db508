// The window's half of the graph as the application builds it, over the service graph on a real
// library file with fakes for the desktop: what it opens, and each connection between the two
// halves once. The guided tour over the same graph has a test of its own.
#include "App/HandOverClient.h"
#include "Services/Shell/AppState.h"
#include "Services/Sound/TriggerSoundService.h"
#include "Views/Contracts/PromptsViewModelInterface.h"
#include "Views/Contracts/RunActivityRelay.h"
#include "Views/Controls/EditableNameField.h"
#include "Views/LibraryModels/PromptsViewModel.h"
#include "Views/MainWindow/MainWindowController.h"
#include "Views/PromptEditor/PromptDetailView.h"
#include "Views/PromptEditor/PromptEditorHeader.h"

#include "MainWindowGraph.h"
#include "Views/AccessibleTree.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QSignalSpy>

using namespace Qt::StringLiterals;

class tst_MainWindowEnvironment : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void buildsTheScreensEnvironmentAndOpensTheMainWindow()
    {
        MainWindowGraph g;
        const ViewEnvironment &view = g.window->view();
        // The graph's own services, not copies or stand-ins.
        QCOMPARE(&view.appState, &g.services->appState());
        QCOMPARE(&view.settings, &g.settings);
        QCOMPARE(&view.hotKeys, &g.services->hotKeys());
        QCOMPARE(&view.watcher, &g.services->watcherControl());
        QCOMPARE(&view.hub, &g.services->hub());
        QCOMPARE(view.library.get(), g.library.pool());
        QCOMPARE(&view.runActivity, &g.window->runActivity());
        QCOMPARE(&view.theme, &g.theme);
        QCOMPARE(&view.motion, &g.motion);
        QCOMPARE(view.apiKeys.get().get(),
                 static_cast<AIProfileKeyStorage *>(g.services->apiKeyStore().get()));
        QCOMPARE(&view.promptSidebar, &g.services->promptSidebar());
        QCOMPARE(&view.triggerSounds, static_cast<TriggerSoundSource *>(&g.services->triggerSounds()));
        // Screens read on a small pool of their own.
        QVERIFY(&view.screenThreadPool != QThreadPool::globalInstance());
        QCOMPARE(view.screenThreadPool.maxThreadCount(), 2);

        QVERIFY(g.controller());
        QVERIFY(g.window->scene().mainWindow()->isVisible());
        QVERIFY(g.controller()->isOnScreen());
    }

    // Ctrl+N, wherever the keyboard is in a project, puts it on the new prompt's title with the
    // name selected: what the user types next is the prompt's name, and it stays there while the
    // list and the editor catch up with the new prompt.
    void ctrlNPutsTheKeyboardOnTheNewPromptsTitle_data()
    {
        QTest::addColumn<QString>("from");
        QTest::newRow("the sidebar") << QStringLiteral("sidebarList");
        QTest::newRow("the prompt list") << QStringLiteral("promptList");
        QTest::newRow("the prompt search") << QStringLiteral("promptSearchField");
    }

    void ctrlNPutsTheKeyboardOnTheNewPromptsTitle()
    {
        QFETCH(QString, from);
        MainWindowGraph g;
        g.services->appState().setSidebarSelection(SidebarSection::project(g.library.research.id));
        QMainWindow *window = g.window->scene().mainWindow();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        QWidget *start = nullptr;
        QTRY_VERIFY((start = window->findChild<QWidget *>(from)) && start->isVisible());
        start->setFocus(Qt::OtherFocusReason);
        QTRY_VERIFY(start->hasFocus());
        const qsizetype before = g.library.promptRepository().fetchPrompts()->size();

        QTest::keyClick(start, Qt::Key_N, Qt::ControlModifier);
        QTRY_COMPARE(g.library.promptRepository().fetchPrompts()->size(), before + 1);
        PromptDetailView *detail = nullptr;
        QTRY_VERIFY((detail = window->findChild<PromptDetailView *>()) && detail->isVisible());
        EditableNameField *title = detail->header()->titleField();
        auto *editor = qobject_cast<QPlainTextEdit *>(title->editor());
        QVERIFY(editor);
        QTRY_COMPARE(QApplication::focusWidget(), editor);
        QCOMPARE(editor->toPlainText(), QStringLiteral("Untitled Prompt"));
        QCOMPARE(editor->textCursor().selectedText(), editor->toPlainText());

        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Meeting Notes"));
        QCOMPARE(editor->toPlainText(), QStringLiteral("Meeting Notes"));
        // Saved as typed, and the save's reload leaves the keyboard where it is.
        QTRY_VERIFY(
            g.library.promptRepository().fetchPromptByName(QStringLiteral("Meeting Notes"))->has_value());
        QCOMPARE(QApplication::focusWidget(), editor);
        QCOMPARE(title->text(), QStringLiteral("Meeting Notes"));
    }

    // Every screen's title is a heading a reader lists and jumps to, and so is the name an editor
    // shows beside the list.
    void eachScreensTitleIsAHeading_data()
    {
        QTest::addColumn<SidebarSection::Kind>("kind");
        QTest::addColumn<bool>("promptShown");
        QTest::addColumn<QStringList>("wanted");
        using K = SidebarSection::Kind;
        QTest::newRow("dashboard") << K::dashboard << false << QStringList{u"Dashboard"_s};
        QTest::newRow("all prompts, one shown")
            << K::allPrompts << true << QStringList{u"All Prompts"_s, u"Launch post"_s};
        QTest::newRow("a project, one shown")
            << K::project << true << QStringList{u"Marketing"_s, u"Launch post"_s};
        QTest::newRow("snippets") << K::snippets << false << QStringList{u"Snippets"_s};
        QTest::newRow("triggers") << K::triggers << false << QStringList{u"Triggers"_s};
        QTest::newRow("run history") << K::runHistory << false << QStringList{u"Run History"_s};
        QTest::newRow("AI profiles") << K::aiProfiles << false << QStringList{u"AI Profiles"_s};
        QTest::newRow("help") << K::help << false << QStringList{u"Help"_s};
    }

    void eachScreensTitleIsAHeading()
    {
        QFETCH(SidebarSection::Kind, kind);
        QFETCH(bool, promptShown);
        QFETCH(QStringList, wanted);
        MainWindowGraph g;
        AppState &state = g.services->appState();
        state.setSidebarSelection(kind == SidebarSection::Kind::project
                                      ? SidebarSection::project(g.library.marketing.id)
                                      : SidebarSection(kind));
        if (promptShown) {
            PromptsViewModelInterface *prompts = &g.window->view().prompts;
            QTRY_VERIFY(!prompts->prompts().isEmpty());
            prompts->setSelectedID(g.library.marketingPrompt.id);
            state.setSelectedPromptID(g.library.marketingPrompt.id);
        }
        QMainWindow *window = g.window->scene().mainWindow();
        const auto headings = [window] {
            QStringList found;
            AccessibleTree::walk(window, [&](QAccessibleInterface *node) {
                if (node->role() == QAccessible::Heading)
                    found << node->text(QAccessible::Name);
            });
            return found;
        };
        for (const QString &title : std::as_const(wanted))
            QTRY_VERIFY2(headings().contains(title), qPrintable(headings().join(u", "_s)));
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
