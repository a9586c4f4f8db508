// The Getting Started tour in the real main window over the service graph on a seeded library file
// and an empty user-defaults store: every step done on the real screens, the tour's run through
// the execution service and a small fake claude tool as a real child process, and what the next
// launch over the same store does after a finished, skipped or failed tour.
#include "Backends/ScratchLogin.h"
#include "Services/Settings/UserDefaultsValues.h"
#include "Services/Shell/AppState.h"
#include "Storage/PromptRepository.h"
#include "Storage/RunRepository.h"
#include "Views/AIProfiles/AIProfileEditorModel.h"
#include "Views/AIProfiles/AIProfileEditorView.h"
#include "Views/Controls/EditableNameField.h"
#include "Views/GuidedDemo/GuidedDemoCompletionView.h"
#include "Views/GuidedDemo/GuidedDemoInstructionCard.h"
#include "Views/GuidedDemo/GuidedDemoManager.h"
#include "Views/GuidedDemo/GuidedDemoOverlay.h"
#include "Views/MarkdownEditor/MarkdownRichTextEditor.h"
#include "Views/MarkdownEditor/MarkdownTextView.h"
#include "Views/Projects/ProjectDetailsSheet.h"
#include "Views/PromptEditor/HeaderButtons.h"
#include "Views/PromptEditor/PromptDetailView.h"
#include "Views/PromptEditor/PromptEditorController.h"
#include "Views/PromptEditor/PromptEditorHeader.h"
#include "Views/PromptEditor/PromptTextBlock.h"
#include "Views/RunHistory/RunHistoryListView.h"
#include "Views/RunHistory/RunHistoryTableModel.h"
#include "Views/Screens/AIProfileViewModelInterface.h"
#include "support/ScreenshotRenderer.h"

#include "MainWindowGraph.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

namespace {

const QString completedKey = QString::fromLatin1(GuidedDemoManager::completedKey);
const QString dismissedKey = QString::fromLatin1(GuidedDemoManager::dismissedFirstRunKey);

// The last marked widget for `target` that shows in `view`'s window.
QWidget *visibleMarked(QWidget *view, GuidedDemoTarget target)
{
    QWidget *found = nullptr;
    for (QObject *marked : guidedDemoMarkedObjects(target)) {
        auto *widget = qobject_cast<QWidget *>(marked);
        if (widget && widget->isVisible() && widget->window() == view->window())
            found = widget;
    }
    return found;
}

std::optional<QRect> rectIn(QWidget *host, QWidget *widget)
{
    return QRect(widget->mapTo(host, QPoint(0, 0)), widget->size());
}

// Where `target` is in `view` now, looked up afresh: lists rebuild their rows (and the widgets
// marked in them) whenever a run changes.
std::optional<QRect> targetIn(QWidget *view, GuidedDemoTarget target)
{
    QWidget *found = visibleMarked(view, target);
    return found ? rectIn(view, found) : std::nullopt;
}

ProjectDetailsSheet *openSheet()
{
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (auto *sheet = qobject_cast<ProjectDetailsSheet *>(top); sheet && sheet->isVisible())
            return sheet;
    }
    return nullptr;
}

template <typename T> T *visibleChild(QWidget *view)
{
    for (T *child : view->findChildren<T *>()) {
        if (child->isVisible())
            return child;
    }
    return nullptr;
}

// The service graph with the real adapters, inside a scratch login (the tool lookups never see the
// machine's own tools), and a claude tool that waits for its go-ahead file before it answers.
struct Tour {
    explicit Tour(bool succeeds)
    {
        const QString answer =
            succeeds ? QStringLiteral("printf '%s\\n' '{\"type\":\"result\",\"subtype\":\"success\","
                                      "\"is_error\":false,\"result\":\"Three bullet points\"}'\n")
                     : QStringLiteral("echo 'quota exceeded' >&2\nexit 1\n");
        tool = login.folder().writeScript(
            QStringLiteral("claude"),
            QStringLiteral("while [ ! -e \"%1\" ]; do sleep 0.05; done\n").arg(goAheadPath()) + answer);
    }

    QString goAheadPath() const { return login.folder().filePath(QStringLiteral("go")); }
    void letTheToolAnswer() const { login.folder().writeFile(QStringLiteral("go"), "go"); }

    GuidedDemoManager &demo() const { return *g.window->view().guidedDemo; }
    QString step() const
    {
        const std::optional<GuidedDemoStep> current = demo().currentStep();
        return current ? current->id : QString();
    }
    MainWindowView *view() const { return g.mainView(); }
    GuidedDemoOverlay *overlay() const { return view()->guidedDemoOverlay(); }

    ScratchLogin login;
    QString tool;
    MainWindowGraph g{MainWindowGraph::Backends::real};
};

} // namespace

class tst_GuidedDemoTour : public QObject {
    Q_OBJECT

    // Launch to "run-prompt": the profile through the real AI profiles screen (its tool is
    // `t.tool`), the project through the sidebar's sheet, the prompt through the project's list and
    // the editor. Callers check QTest::currentTestFailed() afterwards.
    void leadToRun(Tour &t)
    {
        MainWindowView *view = t.view();
        QVERIFY(view);
        GuidedDemoOverlay *overlay = t.overlay();
        view->window()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(view->window()));
        QCOMPARE(t.step(), QStringLiteral("open-ai-profiles"));
        // Nothing stored at launch: an automatic start leaves the store alone.
        QCOMPARE(t.g.defaults.writeCount(dismissedKey), 0);
        QTRY_VERIFY(overlay->targetRect());
        QVERIFY(targetIn(view, GuidedDemoTarget::aiProfilesNav));
        QCOMPARE(overlay->targetRect(), targetIn(view, GuidedDemoTarget::aiProfilesNav));
        QVERIFY(overlay->card()->isVisible());

        // Opening AI Profiles moves on, and the ring finds the list's New AI Profile row.
        t.g.services->appState().setSidebarSelection(SidebarSection::Kind::aiProfiles);
        QTRY_COMPARE(t.step(), QStringLiteral("create-profile"));
        QTRY_VERIFY(overlay->targetRect());
        QCOMPARE(overlay->card()->titleLabel()->text(), QStringLiteral("Create an AI Profile"));

        // A profile made by the screen's own model moves on to its name, in the real editor.
        t.g.window->view().profiles->createProfile();
        QTRY_COMPARE_WITH_TIMEOUT(t.step(), QStringLiteral("name-profile"), 5000);
        QTRY_VERIFY(overlay->targetRect());
        QVERIFY(overlay->card()->isVisible());
        QVERIFY(targetIn(view, GuidedDemoTarget::aiProfileNameField));
        QTRY_COMPARE(overlay->targetRect(), targetIn(view, GuidedDemoTarget::aiProfileNameField));

        // The editor's own saves report each change: a name, then a provider and its model.
        auto *editor = view->findChild<AIProfileEditorView *>();
        QVERIFY(editor);
        editor->model()->edit([](AIProfile &profile) { profile.name = QStringLiteral("Work"); });
        editor->model()->saveNow();
        QTRY_COMPARE_WITH_TIMEOUT(t.step(), QStringLiteral("configure-profile"), 5000);
        editor->model()->selectBackend(AIBackend::claudeCLI);
        editor->model()->saveNow();
        QTRY_COMPARE_WITH_TIMEOUT(t.step(), QStringLiteral("choose-model"), 5000);
        editor->model()->edit([](AIProfile &profile) { profile.model = QStringLiteral("test-model"); });
        editor->model()->saveNow();
        QTRY_COMPARE_WITH_TIMEOUT(t.step(), QStringLiteral("create-project"), 5000);
        // The tool's path, as the user would give it in the profile's options; no step waits for it.
        editor->model()->edit(
            [&](AIProfile &profile) { profile.config.insert(QStringLiteral("executablePath"), t.tool); });
        editor->model()->saveNow();

        // The sidebar's "+" opens the sheet, which rings its name field and shows the card inline.
        QVERIFY(targetIn(view, GuidedDemoTarget::newProjectButton));
        QTRY_COMPARE(overlay->targetRect(), targetIn(view, GuidedDemoTarget::newProjectButton));
        QTest::mouseClick(visibleMarked(view, GuidedDemoTarget::newProjectButton), Qt::LeftButton);
        QCOMPARE(t.step(), QStringLiteral("name-project"));
        ProjectDetailsSheet *sheet = nullptr;
        QTRY_VERIFY((sheet = openSheet()));
        QVERIFY(!overlay->isDrawing());
        QTRY_VERIFY(sheet->guidedDemoOverlay()->targetRect());
        QCOMPARE(sheet->guidedDemoOverlay()->targetRect()->topLeft(),
                 sheet->nameField()->mapTo(sheet, QPoint(0, 0)));
        QVERIFY(sheet->guidedDemoCard()->isVisible());
        QTest::keyClicks(sheet->nameField(), QStringLiteral("Research Notes"));
        QCOMPARE(t.step(), QStringLiteral("confirm-project"));
        QTRY_COMPARE(sheet->guidedDemoOverlay()->targetRect()->topLeft(),
                     sheet->confirmButton()->mapTo(sheet, QPoint(0, 0)));
        QTest::mouseClick(sheet->confirmButton(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(t.step(), QStringLiteral("create-prompt"), 5000);
        // A window manager gives the window back the focus when the sheet closes; the offscreen
        // platform leaves no window active.
        QTRY_VERIFY(!openSheet());
        view->window()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(view->window()));
        // Back in the window: the ring finds the new project's New Prompt row.
        QTRY_VERIFY_WITH_TIMEOUT(overlay->targetRect(), 5000);
        QVERIFY(targetIn(view, GuidedDemoTarget::newPromptButton));
        // The row settles in its list after it first shows; the ring follows it.
        QTRY_COMPARE(overlay->targetRect(), targetIn(view, GuidedDemoTarget::newPromptButton));

        // The New Prompt row makes a prompt without a name and with the example text, and opens it.
        QTest::mouseClick(visibleMarked(view, GuidedDemoTarget::newPromptButton), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(t.step(), QStringLiteral("name-prompt"), 5000);
        QVERIFY(t.demo().trackedPromptID());
        const QUuid promptID = *t.demo().trackedPromptID();
        const std::optional<Prompt> created = *t.g.library.promptRepository().fetchPrompt(promptID);
        QVERIFY(created);
        QCOMPARE(created->name, QString());
        QCOMPARE(created->promptText, QStringLiteral("Summarize the following text in 3 bullet points."));
        PromptDetailView *detail = nullptr;
        QTRY_VERIFY((detail = visibleChild<PromptDetailView>(view)));
        EditableNameField *title = detail->header()->titleField();
        QTRY_COMPARE(overlay->targetRect(), rectIn(view, title));

        // A name typed into the header is saved, and the saved prompt moves the tour on.
        QTest::mouseClick(title->nameButton(), Qt::LeftButton);
        QTRY_VERIFY(title->isEditing());
        QTRY_VERIFY(title->editor()->hasFocus());
        QTest::keyClicks(title->editor(), QStringLiteral("Meeting Notes"));
        QTRY_COMPARE_WITH_TIMEOUT(t.step(), QStringLiteral("edit-prompt-body"), 5000);
        QCOMPARE(*t.demo().trackedPromptID(), promptID);

        // The first edit in the prompt text moves on to Run; a click alone only places the caret.
        auto *body = visibleChild<PromptTextBlock>(detail);
        QVERIFY(body);
        QTRY_COMPARE(overlay->targetRect(), rectIn(view, body->editor()));
        MarkdownTextView *text = body->editor()->textView();
        QTest::mouseClick(text->viewport(), Qt::LeftButton);
        QTRY_VERIFY(text->hasFocus());
        QCOMPARE(t.step(), QStringLiteral("edit-prompt-body"));
        QTest::keyClick(text, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(text, QStringLiteral(" Keep each point short."));
        QCOMPARE(t.step(), QStringLiteral("run-prompt"));
        QTRY_COMPARE(overlay->targetRect(), rectIn(view, detail->header()->runButton()));
    }

private Q_SLOTS:
    void aFirstLaunchLeadsThroughEveryStepToTheCelebration()
    {
        Tour t(true);
        leadToRun(t);
        if (QTest::currentTestFailed())
            return;
        MainWindowView *view = t.view();
        GuidedDemoOverlay *overlay = t.overlay();
        PromptDetailView *detail = visibleChild<PromptDetailView>(view);

        // Run starts the prompt through the execution service and follows that run.
        QTest::mouseClick(detail->header()->runButton(), Qt::LeftButton);
        QTRY_COMPARE(t.step(), QStringLiteral("run-in-progress"));
        QVERIFY(t.demo().trackedRunID());
        const QUuid runID = *t.demo().trackedRunID();
        // The editor has no run row to point at: the corner card says where to look.
        QTRY_VERIFY(!overlay->targetRect());
        QVERIFY(overlay->card()->fallbackLabel()->isVisible());
        QCOMPARE(overlay->card()->fallbackLabel()->text(),
                 QStringLiteral("Watch the highlighted status indicator while the run completes."));

        // In Run History the followed run's row carries the ring while the tool works.
        t.g.services->appState().setSidebarSelection(SidebarSection::Kind::runHistory);
        RunHistoryListView *history = nullptr;
        QTRY_VERIFY((history = visibleChild<RunHistoryListView>(view)));
        const GuidedDemoTarget running = GuidedDemoTarget::runningRunIndicator;
        QTRY_VERIFY_WITH_TIMEOUT(targetIn(view, running), 5000);
        QTRY_COMPARE(overlay->targetRect(), targetIn(view, running));
        QTableView *table = history->table();
        const QModelIndex followedRow =
            table->indexAt(table->viewport()->mapFrom(view, targetIn(view, running)->center()));
        QVERIFY(followedRow.isValid());
        QCOMPARE(history->tableModel()->runIDAt(followedRow.row()), std::optional(runID));
        // A scheme switch (the render's light and dark) neither moves the step nor the ring.
        ScreenshotRenderer::renderShown(*view->window(), QStringLiteral("guided-demo-tour-running-run"),
                                        t.g.theme);
        QCOMPARE(t.step(), QStringLiteral("run-in-progress"));
        QTRY_COMPARE(overlay->targetRect(), targetIn(view, running));

        // The tool answers: the run succeeds, the ring leaves the row and the summary step comes.
        t.letTheToolAnswer();
        QTRY_COMPARE_WITH_TIMEOUT(t.step(), QStringLiteral("review-run-summary"), 15000);
        QCOMPARE(t.demo().trackedRunID(), std::optional(runID));
        QTRY_VERIFY(!targetIn(view, running));
        // The file is read on a connection of its own: the run's last changes must be committed.
        t.g.services->execution().ledger().waitForWrites();
        const std::optional<Run> run = *t.g.library.runRepository().fetchRun(runID);
        QVERIFY(run);
        QCOMPARE(run->status, RunStatus::succeeded);
        QCOMPARE(run->output, QStringLiteral("Three bullet points"));

        // Opening the run shows its summary, which the ring surrounds; Close Tour ends the tour.
        const QModelIndex runRow = table->model()->index(history->tableModel()->rowOf(runID), 0);
        QVERIFY(runRow.isValid());
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(runRow).center());
        const GuidedDemoTarget summary = GuidedDemoTarget::runSummarySection;
        QTRY_VERIFY_WITH_TIMEOUT(targetIn(view, summary), 5000);
        QTRY_COMPARE(overlay->targetRect(), targetIn(view, summary));
        ScreenshotRenderer::renderShown(*view->window(), QStringLiteral("guided-demo-tour-run-summary"),
                                        t.g.theme);
        QTRY_COMPARE(overlay->targetRect(), targetIn(view, summary));
        GuidedDemoInstructionCard *card = overlay->card();
        QCOMPARE(card->counterLabel()->text(), QStringLiteral("Step 4 of 4"));
        QVERIFY(card->closeTourButton()->isVisible());
        QTest::mouseClick(card->closeTourButton(), Qt::LeftButton);
        QVERIFY(!t.demo().activeDemoID());
        QVERIFY(view->guidedDemoCompletion());
        QCOMPARE(UserDefaultsValues::stringList(t.g.defaults, completedKey),
                 QStringList{QStringLiteral("gettingStarted")});
        QVERIFY(UserDefaultsValues::boolValue(t.g.defaults, dismissedKey));
        QTRY_VERIFY(!overlay->isDrawing());
        // The celebration goes by itself.
        QTRY_VERIFY_WITH_TIMEOUT(!view->guidedDemoCompletion(), 5000);
        QVERIFY(!t.demo().completionScreenDemoID());

        t.g.relaunchWindow();
        QVERIFY(!t.demo().activeDemoID());
        QVERIFY(!t.overlay()->isDrawing());
    }

    // A run that fails ends the tour without a word and without writing anything, so the tour,
    // which started by itself, comes back at the next launch.
    void aFailedRunEndsTheTourQuietly()
    {
        Tour t(false);
        leadToRun(t);
        if (QTest::currentTestFailed())
            return;
        PromptDetailView *detail = visibleChild<PromptDetailView>(t.view());
        QTest::mouseClick(detail->header()->runButton(), Qt::LeftButton);
        QTRY_COMPARE(t.step(), QStringLiteral("run-in-progress"));
        const QUuid runID = *t.demo().trackedRunID();

        t.letTheToolAnswer();
        QTRY_VERIFY_WITH_TIMEOUT(!t.demo().activeDemoID(), 15000);
        t.g.services->execution().ledger().waitForWrites();
        QCOMPARE((*t.g.library.runRepository().fetchRun(runID))->status, RunStatus::failed);
        QVERIFY(!t.demo().completionScreenDemoID());
        QVERIFY(!t.view()->guidedDemoCompletion());
        QVERIFY(!t.demo().trackedRunID());
        QTRY_VERIFY(!t.overlay()->isDrawing());
        QCOMPARE(t.g.defaults.writeCount(completedKey), 0);
        QCOMPARE(t.g.defaults.writeCount(dismissedKey), 0);

        t.g.relaunchWindow();
        QCOMPARE(t.step(), QStringLiteral("open-ai-profiles"));
    }
    // Skipped at any step, from the card's "×" or Skip Tour, the tour stays away at the next launch.
    void aSkippedTourStaysAwayAtTheNextLaunch_data()
    {
        QTest::addColumn<int>("steps");
        QTest::addColumn<bool>("byClose");
        QTest::newRow("step 1, Skip Tour") << 0 << false;
        QTest::newRow("step 6, close") << 5 << true;
        QTest::newRow("step 12, Skip Tour") << 11 << false;
        QTest::newRow("step 14, close") << 13 << true;
    }

    void aSkippedTourStaysAwayAtTheNextLaunch()
    {
        QFETCH(int, steps);
        QFETCH(bool, byClose);
        MainWindowGraph g;
        GuidedDemoManager *demo = g.window->view().guidedDemo;
        for (int i = 0; i < steps; ++i)
            demo->advance();
        QCOMPARE(demo->activeStepIndex(), steps);
        GuidedDemoInstructionCard *card = g.mainView()->guidedDemoOverlay()->card();
        QTRY_VERIFY(card->isVisible());
        QTest::mouseClick(byClose ? card->closeButton() : card->skipButton(), Qt::LeftButton);
        QVERIFY(!demo->activeDemoID());
        QVERIFY(!g.mainView()->guidedDemoOverlay()->isDrawing());
        QCOMPARE(g.defaults.writeCount(completedKey), 0);
        g.relaunchWindow();
        QVERIFY(!g.window->view().guidedDemo->activeDemoID());
        QVERIFY(!g.mainView()->guidedDemoOverlay()->isDrawing());
    }

    void aFinishedTourCelebratesAndStaysAwayAtTheNextLaunch()
    {
        MainWindowGraph g;
        GuidedDemoManager *demo = g.window->view().guidedDemo;
        for (int i = 0; i < 13; ++i)
            demo->advance();
        QCOMPARE(demo->currentStep()->id, QStringLiteral("review-run-summary"));
        GuidedDemoInstructionCard *card = g.mainView()->guidedDemoOverlay()->card();
        QVERIFY(card->closeTourButton()->isVisible());
        QTest::mouseClick(card->closeTourButton(), Qt::LeftButton);
        QVERIFY(g.mainView()->guidedDemoCompletion());
        QCOMPARE(UserDefaultsValues::stringList(g.defaults, completedKey),
                 QStringList{QStringLiteral("gettingStarted")});
        g.relaunchWindow();
        QVERIFY(!g.window->view().guidedDemo->activeDemoID());
    }
};

QTEST_MAIN(tst_GuidedDemoTour)
#include "tst_GuidedDemoTour.moc"
