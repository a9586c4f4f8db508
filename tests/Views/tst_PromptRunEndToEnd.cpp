// Runs from the editor through the real execution service on the seeded encrypted library, with a
// small fake claude tool as a real child process: output, stop, one run per attachment, opening Run
// History, an editor that goes away mid-run, a run asked for while a save is being written, and a
// run from the command bar or the sidebar of a prompt the editor has just left.
#include "Services/Library/PromptAttachmentService.h"
#include "Storage/PromptAttachmentRepository.h"
#include "Views/CommandBar/CommandBarModel.h"
#include "Views/Controls/RunStatusDot.h"
#include "Views/Editing/HeaderButtons.h"
#include "Views/MainWindow/MainWindowController.h"
#include "Views/MainWindow/MainWindowView.h"
#include "Views/MarkdownEditor/MarkdownRichTextEditor.h"
#include "Views/MarkdownEditor/MarkdownTextView.h"
#include "Views/PromptEditor/PromptDetailView.h"
#include "Views/PromptEditor/PromptEditorHeader.h"
#include "Views/PromptEditor/PromptRunSections.h"
#include "Views/PromptEditor/PromptTextBlock.h"
#include "Views/PromptEditor/RecentRunsCard.h"
#include "Views/PromptEditor/RunProgressViews.h"
#include "Views/PromptSidebar/PromptSidebarController.h"
#include "Views/PromptSidebar/PromptSidebarViewModel.h"
#include "Views/RunInputs/ClipboardReader.h"
#include "Views/Shell/ScreenFactory.h"
#include "Views/Style/Theme.h"

#include "support/FakeFileSelectionPanel.h"
#include "support/ManualClock.h"

#include "ToolRunFixture.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QSemaphore>
#include <QTest>

namespace {

// The main window over the fixture's screens, list and editor side by side.
struct PromptsWindow {
    // The view keeps working against the controller, so the controller is built first and handed
    // in, while the screen factory is given over to the window for good.
    explicit PromptsWindow(const ViewEnvironment &environment)
        : controller(MainWindowController::Parts::from(environment)),
          window(controller, std::make_unique<ScreenFactory>(environment))
    {
        window.resize(1180, 640);
        window.show();
    }

    // Declared before the window on purpose: members are destroyed in reverse order, so the window
    // goes while its controller is still there.
    MainWindowController controller;
    MainWindowView window;
};

} // namespace

// Each test builds a prompt on a scripted tool, puts the editor on screen with show(), starts it
// with run() and then waits on what the user would see or hear. Since the tool is a separate
// process, results are awaited with a time limit, while things that must be true as soon as the
// run starts are checked at once with no waiting.
class PromptRunEndToEndTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ToolRunFixture> f;
    // The screen is built on this theme, so the theme stands before it and is destroyed after it.
    Theme theme;
    std::unique_ptr<PromptDetailScreen> screen;

    // Valid only once a test has filled the screen; sections() and slotShown() go through this
    // pointer without checking it.
    PromptDetailView *view() const { return static_cast<PromptDetailView *>(screen.get()); }
    PromptRunSections *sections() const { return view()->findChild<PromptRunSections *>(); }
    // isVisible() also needs every parent to be shown, so this is false for any slot until the
    // screen itself is on display.
    bool slotShown(PromptDetailView::Slot slot) const { return view()->slot(slot)->isVisible(); }

    // A claude tool that prints a successful result after `delay` seconds (it writes "started"
    // first), and a prompt whose fixed profile runs it.
    Prompt promptOnTool(const QString &result, int delay, const std::function<void(Prompt &)> &adjust = {})
    {
        // The script gets its values from three arg() calls, filling %1, %2 and %3 in turn; the %s
        // for printf has no digit and stays. The result text lands inside JSON inside single
        // quotes, so it must hold no quotes or backslashes. With "ok" and 0 the tool prints one
        // JSON line ending in "result":"ok"} without a pause.
        const ScriptFolder &folder = f->login.folder();
        return f->loadPromptOnTool(
            QStringLiteral("echo started >> \"%1\"\n"
                           "sleep %2 & wait\n"
                           "printf '%s\\n' '{\"type\":\"result\",\"subtype\":\"success\",\"is_error\":false,"
                           "\"result\":\"%3\"}'\n")
                .arg(folder.filePath(QStringLiteral("started")))
                .arg(delay)
                .arg(result),
            adjust);
    }

    void show(const Prompt &prompt)
    {
        // The smart pointer takes over the new screen and destroys any earlier one.
        screen.reset(f->editorScreens(theme, f->promptRuns).promptDetail(prompt));
        QVERIFY(sections());
        screen->resize(720, 900);
        screen->show();
        QVERIFY(QTest::qWaitForWindowExposed(screen.get()));
    }

    void run()
    {
        // Clicks the real button, then handles the events already queued, so callers can check the
        // first effects of the start straight away.
        QTest::mouseClick(view()->header()->runButton(), Qt::LeftButton);
        QCoreApplication::processEvents();
    }

    // The first row's status dot and accessible name, once the list shows `status` first.
    bool waitForFirstRow(RunStatus status, int timeoutMs = 15000)
    {
        // The rows are fetched again on every pass because the list may be rebuilt while the run
        // moves on. Only the status is compared here; callers read the accessible name themselves
        // afterwards. An empty list counts as not there yet, and false means the time ran out.
        QDeadlineTimer deadline(timeoutMs);
        while (!deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            const QList<PromptRecentRunRow *> rows = sections()->recentRuns()->rows();
            if (!rows.isEmpty() && rows.first()->findChild<RunStatusDot *>()->status() == status)
                return true;
        }
        return false;
    }

private Q_SLOTS:
    // Runs before every test and every data row, so no prompt, run or announcement carries over
    // from one to the next.
    void init() { f = std::make_unique<ToolRunFixture>(); }
    void cleanup()
    {
        // The screen works on the fixture's objects, so it has to go first.
        screen.reset();
        f.reset();
    }

    void runShowsOutputAndARecentRun()
    {
        // The one second of delay keeps the run going long enough for the running row to be seen
        // before the output arrives.
        show(promptOnTool(QStringLiteral("Summary ready"), 1));
        run();
        QVERIFY(slotShown(PromptDetailView::Slot::runningRow));
        QCOMPARE(f->announcer.announcements, QStringList{QStringLiteral("Run started")});
        QTRY_VERIFY_WITH_TIMEOUT(slotShown(PromptDetailView::Slot::outputCard), 15000);
        QCOMPARE(sections()->outputCard()->textView()->toPlainText(), QStringLiteral("Summary ready"));
        // The output card may appear while the running row is still up, so the row's end is
        // awaited rather than checked at once.
        QTRY_VERIFY(!slotShown(PromptDetailView::Slot::runningRow));
        QVERIFY(!slotShown(PromptDetailView::Slot::errorCard));
        QVERIFY(waitForFirstRow(RunStatus::succeeded));
        const QString name = sections()->recentRuns()->rows().first()->accessibleName();
        QVERIFY2(name.contains(QStringLiteral(", Succeeded, Run manually, ")), qPrintable(name));
        QCOMPARE(f->announcer.announcements.last(), QStringLiteral("Run succeeded"));
    }

    // With no AI profile at all, Run is refused where the user looks: the error card
    // is scrolled into the viewport, its words are said, and its button opens AI Profiles.
    void refusalWithoutAProfileIsShownAndOffersAIProfiles()
    {
        // A long text puts the cards below the fold.
        const Prompt prompt = f->loadPrompt(
            [](Prompt &p) { p.promptText = QString(QStringLiteral("A long prompt line.\n")).repeated(80); });
        // The refusal depends on there being no profile at all, so that is confirmed before
        // anything is clicked.
        QVERIFY(f->profileRepository.fetchAllAIProfiles()->isEmpty());
        screen.reset(f->editorScreens(theme, f->promptRuns).promptDetail(prompt));
        // Built by hand rather than with show(), because the window must be only 480 high, not
        // 900, for the card to need scrolling.
        screen->resize(720, 480);
        screen->show();
        QVERIFY(QTest::qWaitForWindowExposed(screen.get()));
        QScrollArea *scroll = view()->scrollArea();
        const auto cardShown = [&] {
            InlineErrorCard *card = sections()->errorCard();
            if (!card->isVisible())
                return false;
            // The card's rectangle is moved into viewport coordinates, and contains() asks for the
            // whole of it: a card cut off at the bottom edge does not count as shown.
            const QRect inViewport(card->mapTo(scroll->viewport(), QPoint(0, 0)), card->size());
            return scroll->viewport()->rect().contains(inViewport);
        };
        // Taken before the click, so that a later true can only come from the refused run.
        QVERIFY(!cardShown());

        run();
        QTRY_VERIFY(cardShown());
        // Shows that the view really moved, and that the card did not simply fit without
        // scrolling.
        QVERIFY(scroll->verticalScrollBar()->value() > 0);
        QCOMPARE(sections()->errorCard()->messageLabel()->text(), ExecutionService::noProfileMessage());
        // The list holds this one entry only, so a refused run never announces that it started.
        QCOMPARE(f->announcer.announcements,
                 QStringList{QStringLiteral("Run failed: ") + ExecutionService::noProfileMessage()});
        QPushButton *open = sections()->errorCard()->aiProfilesButton();
        QVERIFY(open->isVisible());
        QCOMPARE(open->accessibleName(), QStringLiteral("Open AI Profiles"));
        // The button is worked with the keyboard alone, which shows it can be used without a
        // mouse.
        open->setFocus();
        QTest::keyClick(open, Qt::Key_Space);
        QTRY_COMPARE(f->appState.sidebarSelection().kind(), SidebarSection::Kind::aiProfiles);
    }

    void stopEndsASlowRun()
    {
        // Thirty seconds is longer than the 15 seconds allowed below, so the card cannot come from
        // the tool finishing by itself.
        show(promptOnTool(QStringLiteral("never"), 30));
        run();
        // The file proves that the child process is running, so Stop ends a live tool and not a
        // run still being prepared.
        QVERIFY(f->login.folder().waitForFile(QStringLiteral("started"), 15000));
        sections()->runningRow()->stopButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(slotShown(PromptDetailView::Slot::errorCard), 15000);
        QTRY_VERIFY(!slotShown(PromptDetailView::Slot::runningRow));
        QCOMPARE(sections()->errorCard()->messageLabel()->text(), QStringLiteral("Run stopped by user."));
        // A stopped run uses the error card but is recorded as cancelled, not failed, and its row
        // reads "Stopped".
        QVERIFY(waitForFirstRow(RunStatus::cancelled));
        QVERIFY(sections()->recentRuns()->rows().first()->accessibleName().contains(
            QStringLiteral(", Stopped, ")));
        QCOMPARE(f->announcer.announcements.last(), QStringLiteral("Run stopped"));
    }

    void oneRunPerAttachment()
    {
        const Prompt prompt =
            promptOnTool(QStringLiteral("ok"), 0, [](Prompt &p) { p.runOncePerFile = true; });
        // Works on the same database as the editor, and the files are attached before the editor
        // opens, so it finds them when it loads the prompt.
        PromptAttachmentService attachments{PromptAttachmentRepository(f->library.pool())};
        for (const QString &name :
             {QStringLiteral("a.txt"), QStringLiteral("b.txt"), QStringLiteral("c.txt")}) {
            const QString path = f->login.folder().writeFile(name, "text of " + name.toUtf8());
            QVERIFY(attachments.addAttachment(path, prompt.id));
        }
        show(prompt);
        run();
        // The batch is announced once with its count, not once for each of the three runs.
        QCOMPARE(f->announcer.announcements.first(), QStringLiteral("3 runs started"));
        QCOMPARE(view()->controller().runState().currentRunIDs().size(), 3);
        QTRY_VERIFY_WITH_TIMEOUT(!view()->controller().runState().isRunning(), 20000);
        // The list of recent runs can catch up after the last run has ended, so its size is
        // awaited.
        QTRY_COMPARE(sections()->recentRuns()->rows().size(), 3);
        QCOMPARE(f->announcer.announcements.last(), QStringLiteral("Run succeeded"));
    }

    void opensRunHistoryWithTheNewRun()
    {
        f->execution.setOpenRunHistoryAfterRun(true);
        show(promptOnTool(QStringLiteral("ok"), 0));
        run();
        // Checked with no wait: Run History opens when the run starts, not when it ends.
        QCOMPARE(f->appState.sidebarSelection().kind(), SidebarSection::Kind::runHistory);
        // Runs are recorded in the background, so the fetch below would be able to miss the new
        // one without this wait.
        f->execution.ledger().waitForWrites();
        const QList<Run> runs =
            *f->library.runRepository().fetchRunsForPrompt(view()->controller().edited().id, 8);
        QCOMPARE(runs.size(), 1);
        QCOMPARE(f->runHistory().selectedID(), std::optional(runs.first().id));
        // Lets the tool finish before cleanup takes the fixture away from under it.
        QTRY_VERIFY_WITH_TIMEOUT(!view()->controller().runState().isRunning(), 15000);
    }

    // Type, let the autosave hand its save to the writer, then type again and press Ctrl+Return at
    // once, while that save is being written: the tool reads exactly the text on screen, every time.
    void aRunAskedForWhileASaveIsWrittenSendsTheTextOnScreen_data()
    {
        // The sizes vary how long a save takes to write, and with it where the second round of
        // typing falls within that save.
        QTest::addColumn<int>("size");
        QTest::newRow("2 KB") << 2 * 1024;
        QTest::newRow("50 KB") << 50 * 1024;
        QTest::newRow("500 KB") << 500 * 1024;
    }
    void aRunAskedForWhileASaveIsWrittenSendsTheTextOnScreen()
    {
        QFETCH(int, size);
        const ScriptFolder &folder = f->login.folder();
        const QString received = folder.filePath(QStringLiteral("stdin"));
        // The tool collects its input in a ".part" file and renames it when complete, so waiting
        // for "stdin" can never catch a half-written text.
        const Prompt prompt = f->loadPromptOnTool(
            QStringLiteral("cat > \"%1.part\" && mv \"%1.part\" \"%1\"\n"
                           "printf '%s\\n' '{\"type\":\"result\",\"subtype\":\"success\",\"is_error\":false,"
                           "\"result\":\"ok\"}'\n")
                .arg(received),
            [size](Prompt &p) {
                const QString line =
                    QStringLiteral("A line of the prompt that the run must send as shown.\n\n");
                // Rounds up to whole lines. A line is 55 characters, so 2048 gives 2048 / 55 + 1 =
                // 38 lines, or 2090 characters.
                p.promptText = line.repeated(size / line.size() + 1);
            });

        // Time moves only when the test says so, which means the autosave fires at a chosen moment
        // and not somewhere in the middle of the typing. It is declared before the window that
        // uses it, and so outlives it.
        ManualClock clock;
        PromptsWindow shown(f->editorEnvironment(theme, f->promptRuns, clock));
        // Key presses and focus need an active window.
        QApplication::setActiveWindow(&shown.window);
        QVERIFY(QTest::qWaitForWindowActive(&shown.window));
        f->appState.setSidebarSelection(SidebarSection::project(f->library.research.id));
        f->prompts.loadPrompts();
        f->prompts.setSelectedID(prompt.id);
        auto *editor = qobject_cast<PromptDetailView *>(shown.window.detailScreen());
        QVERIFY(editor);
        QCOMPARE(editor->controller().editedID(), prompt.id);
        MarkdownRichTextEditor *text = editor->findChild<PromptTextBlock *>()->editor();
        MarkdownTextView *typing = text->textView();
        // Typing starts only after the prompt has finished loading into the editor, so the keys go
        // into the full text.
        QTRY_VERIFY(typing->isVisible() && !editor->controller().isHydratingPrompt());
        typing->setFocus();
        QTRY_VERIFY(typing->hasFocus());
        // The check on the ending below relies on the new words going in at the very end.
        typing->moveCursor(QTextCursor::End);

        // Whether typing and writing overlap is a matter of timing, so it is tried twenty times.
        // The text keeps growing: after the second round it ends in " first0 second0 first1
        // second1".
        for (int round = 0; round < 20; ++round) {
            QTest::keyClicks(typing, QStringLiteral(" first%1").arg(round));
            // Just past the debounce, so the save of the "first" word starts now.
            clock.advance(PromptEditorController::saveDebounce.count() + 50);
            // Without a save under way the round would prove nothing.
            QVERIFY(editor->controller().isSaving());
            QTest::keyClicks(typing, QStringLiteral(" second%1").arg(round));
            QTest::keyClick(typing, Qt::Key_Return, Qt::ControlModifier);
            // Read right after the shortcut, so it is the text the user saw when asking for the
            // run.
            const QString onScreen = text->markdown();
            QVERIFY(onScreen.endsWith(QStringLiteral(" first%1 second%1").arg(round)));

            QVERIFY(folder.waitForFile(QStringLiteral("stdin"), 20000));
            QTRY_VERIFY_WITH_TIMEOUT(!editor->controller().runState().isRunning(), 20000);
            const QString sent = QString::fromUtf8(folder.read(QStringLiteral("stdin")));
            // Removed so that the next round waits for its own file and is not satisfied by this
            // one.
            QVERIFY(QFile::remove(received));
            // Reports the lengths and the last 24 characters rather than two texts of up to 500
            // KB. The final arg() takes two strings at once, so a percent sign in the sent text is
            // not mistaken for a placeholder.
            QVERIFY2(sent == onScreen,
                     qPrintable(QStringLiteral("round %1: the tool read %2 characters "
                                               "ending \"%3\", the screen shows %4")
                                    .arg(round)
                                    .arg(sent.size())
                                    .arg(sent.right(24), QString::number(onScreen.size()))));
            QVERIFY(!editor->controller().saveError());
        }
    }

    // Type into a prompt, show another one, and at once run the first from the command bar or
    // the prompt sidebar: the run waits for the save of the prompt left, which is still being
    // written out (held here until the test lets it go), and sends the text typed.
    void aRunOfAPromptJustLeftSendsTheTextTyped_data()
    {
        QTest::addColumn<QString>("from");
        QTest::newRow("command bar") << QStringLiteral("command bar");
        QTest::newRow("prompt sidebar") << QStringLiteral("prompt sidebar");
    }
    void aRunOfAPromptJustLeftSendsTheTextTyped()
    {
        QFETCH(QString, from);
        const ScriptFolder &folder = f->login.folder();
        // This copy keeps the old text throughout; it is what the command bar and the sidebar are
        // given later.
        const Prompt left = f->loadPromptOnTool(
            QStringLiteral("cat > \"%1.part\" && mv \"%1.part\" \"%1\"\n"
                           "printf '%s\\n' '{\"type\":\"result\",\"subtype\":\"success\",\"is_error\":false,"
                           "\"result\":\"ok\"}'\n")
                .arg(folder.filePath(QStringLiteral("stdin"))),
            [](Prompt &p) { p.promptText = QStringLiteral("The text before the edit."); });
        const QString typed = QStringLiteral("The text typed just before leaving.");
        // As the editor hands its text over: written out on the writer's thread, here held until
        // released (bounded, so a failing test cannot hang the writer at teardown).
        // Shared with the writer's thread, which may outlive this scope, and opened however the test ends.
        const auto writtenOut = std::make_shared<QSemaphore>();
        // Covers a failed check that leaves the test early. After a normal pass the semaphore is
        // simply released a second time, which does no harm.
        const auto openAtEnd = qScopeGuard([writtenOut] { writtenOut->release(); });
        // The first function gives the text at once. The second gives back another function, and
        // that inner one blocks until released or until 20 seconds have passed, then returns the
        // same text either way.
        f->editor->editPromptText(EditorText{[typed] { return typed; },
                                             [writtenOut, typed] {
                                                 return std::function<QString()>([writtenOut, typed] {
                                                     writtenOut->tryAcquire(1, 20000);
                                                     return typed;
                                                 });
                                             }});
        // Leaving the prompt is what sends its unsaved text to the writer, and the editor moves on
        // without waiting for it.
        f->editor->showPrompt(*f->stored(f->library.marketingPrompt.id));
        QCOMPARE(f->editor->editedID(), f->library.marketingPrompt.id);
        // Confirms that the save is held: a run reading the library now would send the old text.
        QCOMPARE(f->stored(left.id)->promptText, QStringLiteral("The text before the edit."));

        FakeFileSelectionPanel files;
        // Starts its runs through the same object as the editor, which is how a run asked for here
        // can wait for the editor's save.
        CommandBarModel bar(CommandBarModel::Collaborators{
            .appState = f->appState,
            .library = f->library.pool(),
            .runs = f->promptRuns,
            .fileSelection = files,
            .announcer = f->announcer,
            .clipboard = ClipboardReader::system(),
        });
        PromptSidebarViewModel rows(PromptSidebarViewModel::Sources{
            .library = f->library.pool(),
            .apiKeys = f->apiKeys,
            .settings = f->settings,
            .hub = f->hub,
            .readPool = f->pool,
        });
        // Declared after the view model it works on, so it is destroyed before it.
        PromptSidebarController sidebar(rows, PromptSidebarController::Collaborators{
                                                  .runs = f->promptRuns,
                                                  .appState = f->appState,
                                                  .clock = MonotonicClock::system(),
                                              });
        // Each screen holds the copy it listed, from before the edit.
        if (from == QStringLiteral("command bar"))
            bar.run(PromptSearchResult{left, QString()}, CommandBarRunMode::direct());
        else
            sidebar.runDroppedInputs(PromptSidebarController::RunRequest{.prompt = left,
                                                                         .inputs = {},
                                                                         .inputText = {},
                                                                         .variableValues = {},
                                                                         .selectedProfileID = {}});
        QCoreApplication::processEvents();
        // The request has been made and its events handled, yet nothing has started, so the run is
        // waiting for the held save.
        QVERIFY(f->execution.activeRuns().isEmpty());

        writtenOut->release();
        QVERIFY(folder.waitForFile(QStringLiteral("stdin"), 20000));
        // Both callers passed the copy with the old text, so the typed text can only have come
        // from the save.
        QCOMPARE(QString::fromUtf8(folder.read(QStringLiteral("stdin"))), typed);
        QCOMPARE(f->stored(left.id)->promptText, typed);
        // The tool must have ended before the objects above and the fixture are destroyed.
        QTRY_VERIFY_WITH_TIMEOUT(f->execution.activeRuns().isEmpty(), 20000);
    }

    void watchOutlivesTheEditor()
    {
        // One second of delay leaves the run unfinished when the editor is destroyed below.
        show(promptOnTool(QStringLiteral("ok"), 1));
        run();
        QVERIFY(view()->controller().runState().isRunning());
        // From here on view() is null, so the remaining checks look only at the fixture.
        screen.reset();
        // Two announcements are expected: the start, made while the editor was open, and the end,
        // made after it had gone.
        QTRY_VERIFY_WITH_TIMEOUT(f->announcer.announcements.size() == 2, 15000);
        QCOMPARE(f->announcer.announcements.last(), QStringLiteral("Run succeeded"));
        QVERIFY(f->demo.hooks.last().endsWith(QStringLiteral(" succeeded")));
    }
};

// The class with Q_OBJECT is defined in this source file and not in a header, so its generated moc
// code is included right after.
QTEST_MAIN(PromptRunEndToEndTest)
#include "tst_PromptRunEndToEnd.moc"
