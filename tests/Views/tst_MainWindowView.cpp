#include "MainWindowFixture.h"
#include "Views/Snippets/SnippetDetailView.h"
#include "Views/Snippets/SnippetEditorModel.h"

#include "ScreenParts.h"
#include "StandInScreens.h"
#include "Views/Controls/EmptyDetailView.h"
#include "Views/GuidedDemo/GuidedDemoCompletionView.h"
#include "Views/GuidedDemo/GuidedDemoInstructionCard.h"
#include "Views/GuidedDemo/GuidedDemoOverlay.h"
#include "Views/MainWindow/CollapsedSidebarIconRail.h"
#include "Views/MainWindow/IconRailButton.h"
#include "Views/MainWindow/MainWindowController.h"
#include "Views/MainWindow/MainWindowView.h"
#include "Views/RunHistory/RunHistoryLoadingDetailView.h"
#include "Views/Style/Accessibility.h"
#include "Views/Style/Motion.h"
#include "Views/Style/Theme.h"
#include "support/ManualClock.h"
#include "support/ScreenshotRenderer.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QScopeGuard>
#include <QSplitter>
#include <QTest>

using Kind = SidebarSection::Kind;

namespace {

// Reads the accessible names in button order, so one comparison checks both which buttons the rail
// holds and how they are sorted.
QStringList names(const QList<IconRailButton *> &buttons)
{
    QStringList result;
    for (const IconRailButton *button : buttons)
        result.append(button->accessibleName());
    return result;
}

// Collects the names of the selected buttons and adds a marker entry after a button whose
// accessible value is not "Selected". Such a button breaks the caller's comparison: Settings
// selected without its value gives {"Settings", "(without its value)"}, which differs from
// {"Settings"}.
QStringList selectedNames(const QList<IconRailButton *> &buttons)
{
    QStringList result;
    for (const IconRailButton *button : buttons) {
        if (Accessibility::isSelected(button)) {
            result.append(button->accessibleName());
            if (Accessibility::value(button) != QLatin1String("Selected"))
                result.append(QStringLiteral("(without its value)"));
        }
    }
    return result;
}

} // namespace

class tst_MainWindowView : public QObject {
    Q_OBJECT

    Theme theme;
    // The one motion object that a test changes: the slide test sets its reduce-motion flag for
    // each row. Windows opened without the animated argument use stillMotion instead and are not
    // touched by that.
    Motion motion;
    // Sets every value at once: the window without its animations.
    Motion stillMotion;
    // Time for the controller's delayed work. A test moves it on with advance(), so a pending
    // reload can be checked without waiting in real time.
    ManualClock clock;
    // Seeded once in initTestCase() and shared by the tests, since the data functions and
    // expectations refer to its projects, snippets and runs by name.
    std::unique_ptr<SeededLibrary> library;
    // The order of these three matters. The controller is built from the fixture's parts and the
    // view holds a reference to the controller, so each must outlive the one declared after it.
    // Members are destroyed in reverse order, which keeps this true even without cleanup().
    std::unique_ptr<MainWindowFixture> fixture;
    std::unique_ptr<MainWindowController> controller;
    std::unique_ptr<MainWindowView> view;

    // A window at the smallest size the main window allows, on screen and loaded.
    void openWindow(bool animated = false)
    {
        // The controller is made first because the view takes it by reference.
        controller = std::make_unique<MainWindowController>(fixture->parts(), clock);
        view = std::make_unique<MainWindowView>(
            *controller, std::make_unique<StandInScreens>(animated ? motion : stillMotion));
        // Several expectations are worked out from this size, such as the corner card's centre at
        // 1100 - 184 and the list column's narrowest width, so changing it here means changing
        // them too.
        view->resize(1100, 680);
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        // Lets posted layout and show events run, so that widths read straight after this call are
        // the settled ones.
        QCoreApplication::processEvents();
        // Empties the call log of whatever opening the window recorded. A later take() then holds
        // just what the test itself caused.
        fixture->log.take();
    }

    // Drags the handle between the sidebar and the next column to the window's leading edge.
    void collapseSidebarByDragging()
    {
        // QSplitter numbers its handles by the widget to their right, and handle 0 is never shown,
        // so handle 1 is the one between the sidebar and the list.
        QSplitterHandle *handle = view->splitView()->handle(1);
        const QPoint grab = handle->rect().center();
        QTest::mousePress(handle, Qt::LeftButton, {}, grab);
        // Moves in two steps, as a real drag does, so the splitter sees the handle pass through
        // positions on the way. The final 400 pixels exceed the widest sidebar the tests accept,
        // 300, so the drag surely asks for less than the sidebar's minimum width.
        QTest::mouseMove(handle, grab - QPoint(150, 0));
        QTest::mouseMove(handle, grab - QPoint(400, 0));
        QTest::mouseRelease(handle, Qt::LeftButton, {}, grab - QPoint(400, 0));
        QCoreApplication::processEvents();
    }

    // Gives the widths of sidebar, list and detail, in that order. A hidden list counts as 0
    // whatever width the widget still remembers, so a two-column layout reads as {sidebar, 0,
    // detail}.
    QList<int> splitWidths() const
    {
        const QSplitter *split = view->splitView();
        return {split->widget(0)->width(), split->widget(1)->isVisible() ? split->widget(1)->width() : 0,
                split->widget(2)->width()};
    }

private Q_SLOTS:
    // Runs once before the first test and before the data functions, which is why those may
    // already use the library. The light scheme set here is the state that a test switching
    // schemes has to restore.
    void initTestCase()
    {
        theme.setScheme(ColorScheme::light);
        stillMotion.setReduceMotion(true);
        library = std::make_unique<SeededLibrary>();
    }

    // QtTest calls this before each test, and before each row of a data-driven one, so selections,
    // settings and the log start fresh. It runs after the data function, which therefore cannot
    // use the fixture.
    void init() { fixture = std::make_unique<MainWindowFixture>(*library); }

    // Runs after each test, also one that stopped at a failed check. The view goes first since it
    // uses the controller, which in turn uses the fixture's models.
    void cleanup()
    {
        view.reset();
        controller.reset();
        fixture.reset();
    }

    // Checks the state at launch, before anything is selected by the test. The null list screen
    // and the 0 from splitWidths() both confirm that there is no middle column.
    void opensOnTheDashboardInTwoColumns()
    {
        openWindow();
        QCOMPARE(controller->layout(), MainWindowController::Layout::twoColumns);
        QVERIFY(view->splitView()->isVisible());
        QVERIFY(!view->iconRail());
        QVERIFY(!view->listScreen());
        QCOMPARE(view->sidebarScreen()->objectName(), QStringLiteral("SidebarView"));
        QCOMPARE(view->detailScreen()->objectName(), QStringLiteral("DashboardView"));
        const QList<int> widths = splitWidths();
        QVERIFY2(widths[0] >= 220 && widths[0] <= 300, qPrintable(QString::number(widths[0])));
        QCOMPARE(widths[1], 0);
        // The appearance loaded every model.
        QCOMPARE(fixture->projects.projects().size(), 4);
    }

    // Walks from a project to prompts, run history and settings, which need three, three, three
    // and two columns. After the first switch the checks follow the selection without running the
    // event loop, so the view has to swap its screens synchronously.
    void sectionsSwitchBetweenTwoAndThreeColumns()
    {
        openWindow();
        fixture->appState.setSidebarSelection(SidebarSection::project(library->research.id));
        QCoreApplication::processEvents();
        QCOMPARE(view->listScreen()->objectName(), QStringLiteral("PromptListView"));
        QCOMPARE(view->detailScreen()->objectName(), QStringLiteral("EmptyDetailView"));
        // The lower bounds add up to 220 + 340 + 460 = 1020, which leaves room to spare in the
        // 1100-pixel window. The three columns therefore fit at the smallest size without the
        // sidebar having to collapse.
        QList<int> widths = splitWidths();
        QVERIFY2(widths[0] >= 220 && widths[0] <= 300, qPrintable(QString::number(widths[0])));
        QVERIFY2(widths[1] >= 340 && widths[1] <= 560, qPrintable(QString::number(widths[1])));
        QVERIFY2(widths[2] >= 460, qPrintable(QString::number(widths[2])));

        // The prompt list stays when another prompt section is chosen.
        QWidget *list = view->listScreen();
        fixture->appState.setSidebarSelection(Kind::allPrompts);
        // Compares pointers, not names: a rebuilt list would have the same object name but would
        // lose its scroll position and focus.
        QCOMPARE(view->listScreen(), list);

        fixture->appState.setSidebarSelection(Kind::runHistory);
        QCOMPARE(view->listScreen()->objectName(), QStringLiteral("RunHistoryListView"));
        QCOMPARE(view->detailScreen()->objectName(), QStringLiteral("EmptyDetailView"));

        fixture->appState.setSidebarSelection(Kind::settings);
        QVERIFY(!view->listScreen());
        QCOMPARE(view->detailScreen()->objectName(), QStringLiteral("SettingsView"));
        QVERIFY(!controller->isNavigationSidebarMinified());
    }

    // A wider window widens the list as well as the detail, until the user sets the list's width;
    // the smallest window keeps the list at its ideal width. The minified layout follows suit.
    void theListTakesAShareOfExtraWidth()
    {
        openWindow();
        fixture->appState.setSidebarSelection(Kind::runHistory);
        QCoreApplication::processEvents();
        // (The detail's minimum may take a pixel or two from it.)
        const int smallest = splitWidths()[1];
        QVERIFY2(smallest >= MainWindowController::listWidth.ideal - 2,
                 qPrintable(QString::number(smallest)));
        // Each step is compared with the widths just before it, so both 1100 to 1400 and 1400 to
        // 1700 must widen the list and the detail. The list also has to stay within its maximum.
        for (const int wider : {1400, 1700}) {
            const QList<int> before = splitWidths();
            view->resize(wider, 680);
            QCoreApplication::processEvents();
            const QList<int> widths = splitWidths();
            QVERIFY2(widths[1] > before[1] && widths[1] <= MainWindowController::listWidth.maximum,
                     qPrintable(QString::number(widths[1])));
            QVERIFY2(widths[2] > before[2] && widths[2] >= MainWindowController::detailWidth.ideal,
                     qPrintable(QString::number(widths[2])));
        }
        // Back at the smallest size, as it was.
        view->resize(1100, 680);
        QCoreApplication::processEvents();
        // Growing and shrinking again must not leave a trace, otherwise a resize alone would count
        // as a width chosen by the user.
        QCOMPARE(splitWidths()[1], smallest);

        // A width the user chose stays.
        view->resize(1400, 680);
        QCoreApplication::processEvents();
        QAction *narrow = view->viewAction(MainWindowView::ViewCommand::narrowList);
        // Narrowing through the menu command counts as the user setting the width. From here the
        // extra 300 pixels of the next resize must go elsewhere, and the list keeps the chosen
        // width exactly.
        narrow->trigger();
        const int chosen = splitWidths()[1];
        view->resize(1700, 680);
        QCoreApplication::processEvents();
        QCOMPARE(splitWidths()[1], chosen);

        view->resize(1400, 680);
        // Showing the detail only is what puts the window in the minified layout, with the rail in
        // place of the sidebar. The list is still there, but in a column outside the splitter, so
        // its width is read from its parent widget and not from splitWidths().
        controller->setColumnVisibility(MainWindowController::ColumnVisibility::detailOnly);
        QCoreApplication::processEvents();
        QVERIFY(view->iconRail());
        QVERIFY2(view->listScreen()->parentWidget()->width() >
                     MainWindowController::collapsedCenterColumnWidth,
                 qPrintable(QString::number(view->listScreen()->parentWidget()->width())));
        view->resize(1100, 680);
        QCoreApplication::processEvents();
        // At the smallest size the column falls back to its fixed base width, even though a
        // narrower list was chosen in the splitter before.
        QCOMPARE(view->listScreen()->parentWidget()->width(),
                 MainWindowController::collapsedCenterColumnWidth);
    }

    // Follows the round trip: a drag past the sidebar's minimum swaps the splitter for the rail,
    // and the button beside the rail brings the splitter back at usable widths with the same
    // section selected.
    void collapsingTheSidebarShowsTheRailUntilShowNavigation()
    {
        openWindow();
        fixture->appState.setSidebarSelection(SidebarSection::project(library->research.id));
        QCoreApplication::processEvents();
        collapseSidebarByDragging();
        QVERIFY(controller->isNavigationSidebarMinified());
        QVERIFY(view->iconRail());
        QVERIFY(!view->splitView()->isVisible());
        QCOMPARE(view->iconRail()->width(), 64);
        // These positions are relied on by other tests, which click buttons by index: 1 is All
        // Prompts, 2 is Triggers and 4 is Settings. Reordering the rail means updating those
        // indexes.
        QCOMPARE(names(view->iconRail()->sectionButtons()),
                 (QStringList{"Dashboard", "All Prompts", "Triggers", "Snippets", "Settings", "AI Profiles",
                              "Run History", "Help"}));
        // The projects come in alphabetical order, so Marketing is at index 1 and Research at
        // index 2 wherever a test picks a project button.
        QCOMPARE(names(view->iconRail()->projectButtons()),
                 (QStringList{"Default", "Marketing", "Research", "Writing"}));
        QCOMPARE(view->iconRail()->projectButtons().at(2)->toolTip(), QStringLiteral("Research"));

        IconRailButton *showNavigation = view->showNavigationButton();
        QVERIFY(showNavigation && showNavigation->isVisible());
        // The rail is 64 pixels wide, so x = 76 places the button 12 pixels beyond its trailing
        // edge, over the neighbouring column and not inside the rail.
        QCOMPARE(showNavigation->pos(), QPoint(76, 1));
        QCOMPARE(showNavigation->size(), QSize(36, 32));
        QCOMPARE(showNavigation->accessibleName(), QStringLiteral("Show navigation"));
        QCOMPARE(showNavigation->toolTip(), QStringLiteral("Show navigation"));
        QCOMPARE(showNavigation->symbolName(), QStringLiteral("sidebar.leading"));

        QTest::mouseClick(showNavigation, Qt::LeftButton);
        QCoreApplication::processEvents();
        QVERIFY(!controller->isNavigationSidebarMinified());
        QVERIFY(!view->iconRail());
        QVERIFY(view->splitView()->isVisible());
        const QList<int> widths = splitWidths();
        // The sidebar was dragged to nothing, so these ranges show that it returns at a normal
        // width and not at the collapsed one.
        QVERIFY2(widths[0] >= 220 && widths[0] <= 300, qPrintable(QString::number(widths[0])));
        QVERIFY2(widths[1] >= 340, qPrintable(QString::number(widths[1])));
        // Collapsing and restoring changes the layout alone; the selected project has to survive
        // both.
        QCOMPARE(fixture->appState.sidebarSelection(), SidebarSection::project(library->research.id));
    }

    // Each row gives a section, the object name of its list screen and that of its detail screen.
    // Sections without a list cover the two-column form of the minified layout, the others the
    // three-column form.
    void theMinifiedLayoutShowsTheRailBesideTheSection_data()
    {
        QTest::addColumn<SidebarSection>("section");
        QTest::addColumn<QString>("list");
        QTest::addColumn<QString>("detail");
        QTest::newRow("dashboard") << SidebarSection(Kind::dashboard) << ""
                                   << "DashboardView";
        QTest::newRow("help") << SidebarSection(Kind::help) << ""
                              << "HelpView";
        QTest::newRow("project") << SidebarSection::project(library->research.id) << "PromptListView"
                                 << "EmptyDetailView";
        QTest::newRow("triggers") << SidebarSection(Kind::triggers) << "TriggerListView"
                                  << "TriggerDetailView";
    }
    void theMinifiedLayoutShowsTheRailBesideTheSection()
    {
        QFETCH(SidebarSection, section);
        QFETCH(QString, list);
        QFETCH(QString, detail);
        openWindow();
        // The window is minified before the section is chosen, so the rows check that a section
        // change builds the right columns inside this layout, not just that an existing one is
        // carried over.
        controller->setColumnVisibility(MainWindowController::ColumnVisibility::detailOnly);
        fixture->appState.setSidebarSelection(section);
        QCoreApplication::processEvents();
        QVERIFY(view->iconRail());
        // A section without a list has a null list screen, which must be tested before its name is
        // read.
        QCOMPARE(view->listScreen() ? view->listScreen()->objectName() : QString(), list);
        QCOMPARE(view->detailScreen()->objectName(), detail);
        const QWidget *detailColumn = view->detailScreen()->parentWidget();
        if (list.isEmpty()) {
            QCOMPARE(detailColumn->x(), 64);
        } else {
            QCOMPARE(view->listScreen()->parentWidget()->width(), 390);
            // The list, a one-pixel divider, then the detail.
            QCOMPARE(detailColumn->x(), 64 + 390 + 1);
        }
        // The detail takes what is left up to the window's edge: 1100 - 64 = 1036 pixels without a
        // list, and 1100 - 455 = 645 with one.
        QCOMPARE(detailColumn->width(), view->width() - detailColumn->x());
    }

    // Both rows must end at the full rail width; they differ in whether that width is there at
    // once or reached over time.
    void theRailSlidesInUnlessMotionIsReduced_data()
    {
        QTest::addColumn<bool>("reduceMotion");
        QTest::newRow("motion") << false;
        QTest::newRow("reduced motion") << true;
    }
    void theRailSlidesInUnlessMotionIsReduced()
    {
        QFETCH(bool, reduceMotion);
        // Set before the window opens, and the window is opened with the animated argument so that
        // it uses this object and not stillMotion.
        motion.setReduceMotion(reduceMotion);
        openWindow(true);
        controller->setColumnVisibility(MainWindowController::ColumnVisibility::detailOnly);
        // No events are processed between the layout change and this check. With motion on, the
        // rail is therefore caught at the start of its slide, still narrower than 64.
        QVERIFY(view->iconRail());
        if (reduceMotion)
            QCOMPARE(view->iconRail()->width(), 64);
        else
            QVERIFY(view->iconRail()->width() < 64);
        // Keeps running the event loop until the slide has finished, within QtTest's time limit.
        // With reduced motion it passes at the first look.
        QTRY_COMPARE(view->iconRail()->width(), 64);
        // The motion object belongs to the test class and outlives this test, so the default is
        // put back.
        motion.setReduceMotion(false);
    }

    // Goes through prompts, snippets and runs with one rule: choosing another item of the same
    // kind keeps the detail widget and gives it the new item, while a change of branch (editor,
    // loading, nothing selected) brings another widget. Comparing pointers is what tells the two
    // apart.
    void theDetailTakesANewItemInPlaceAndChangesOnlyWithItsBranch()
    {
        openWindow();
        fixture->appState.setSidebarSelection(Kind::allPrompts);
        const Prompt first = promptNamed(QStringLiteral("Summarize paper"));
        const Prompt second = promptNamed(QStringLiteral("Find sources"));
        // The first list is what the prompt list shows, the second is every prompt known. They
        // differ only while a search or filter hides something.
        fixture->prompts.setLists({first, second}, {first, second});
        fixture->prompts.userSelects(first.id);
        QWidget *editor = view->detailScreen();
        QCOMPARE(editor->objectName(), QStringLiteral("PromptDetailView"));
        QCOMPARE(standInDetail(editor), first.name);
        fixture->prompts.userSelects(second.id);
        QCOMPARE(view->detailScreen(), editor);
        QCOMPARE(standInDetail(editor), second.name);

        // A search that hides the selected prompt: nothing is selected for the detail.
        fixture->prompts.setLists({first}, {first, second});
        // The second prompt is still the selected one but is missing from the shown list, so the
        // detail falls back to the empty view. Putting the lists back below brings that prompt's
        // editor back without a new selection.
        auto *empty = qobject_cast<EmptyDetailView *>(view->detailScreen());
        QVERIFY(empty);
        QCOMPARE(empty->icon(), QStringLiteral("text.alignleft"));
        QCOMPARE(empty->title(), QStringLiteral("Select a prompt"));
        QCOMPARE(empty->message(),
                 QStringLiteral("Pick one from the list, or press Ctrl+N to create a new prompt."));
        fixture->prompts.setLists({first, second}, {first, second});
        QCOMPARE(view->detailScreen()->objectName(), QStringLiteral("PromptDetailView"));
        QCOMPARE(standInDetail(view->detailScreen()), second.name);

        fixture->appState.setSidebarSelection(Kind::snippets);
        fixture->snippets.reload();
        fixture->snippets.setSelectedID(library->signature.id);
        QWidget *snippetEditor = view->detailScreen();
        QCOMPARE(snippetEditor->objectName(), QStringLiteral("SnippetDetailView"));
        fixture->snippets.setSelectedID(library->toneGuide.id);
        // Same widget, new snippet: the title read from it next proves that the content did
        // change.
        QCOMPARE(view->detailScreen(), snippetEditor);
        QCOMPARE(standInDetail(snippetEditor), library->toneGuide.title);

        // The loading placeholder comes before the run, then the run's screen takes each run.
        fixture->appState.setSidebarSelection(Kind::runHistory);
        fixture->runs.setRun(library->runs.at(0));
        // A run is already set at this point, so the placeholder appearing shows that loading
        // takes precedence over having a run.
        fixture->runs.setLoading(true);
        QVERIFY(qobject_cast<RunHistoryLoadingDetailView *>(view->detailScreen()));
        fixture->runs.setLoading(false);
        QWidget *runScreen = view->detailScreen();
        QCOMPARE(runScreen->objectName(), QStringLiteral("RunDetailView"));
        fixture->runs.setRun(library->runs.at(1));
        QCOMPARE(view->detailScreen(), runScreen);
        QCOMPARE(standInDetail(runScreen), library->runs.at(1).promptNameSnapshot);
        // With neither a run nor loading left, the detail returns to the empty view. The variable
        // is assigned anew because the earlier empty view was replaced when the prompt came back.
        fixture->runs.setRun(std::nullopt);
        empty = qobject_cast<EmptyDetailView *>(view->detailScreen());
        QVERIFY(empty);
        QCOMPARE(empty->icon(), QStringLiteral("clock"));
        QCOMPARE(empty->title(), QStringLiteral("Select a run"));
    }

    // Guards the way screens are removed. A screen may emit a signal that makes the window replace
    // that very screen, so it has to be taken out at once but deleted only after its own call has
    // returned; deleting it straight away would return into a destroyed object.
    void aDetailScreenLeavingFromInsideItsOwnCallOutlivesTheCall()
    {
        openWindow();
        fixture->appState.setSidebarSelection(Kind::allPrompts);
        const Prompt first = promptNamed(QStringLiteral("Summarize paper"));
        fixture->prompts.setLists({first}, {first});
        fixture->prompts.userSelects(first.id);
        // A QPointer turns null when the widget is destroyed, so the test can ask whether the
        // screen still exists without touching freed memory.
        const QPointer<QWidget> editor = view->detailScreen();
        QVERIFY(editor);
        // The screen's own signal leads to another branch, as a reload it started would.
        bool aliveInsideTheCall = false;
        // The connection is direct, so this body runs inside setObjectName(), with the editor
        // still on the call stack. It records that the editor exists, has left the window and is
        // hidden. The flag starts out false, so the test also fails if the signal never arrives.
        connect(editor.data(), &QObject::objectNameChanged, this, [&] {
            fixture->appState.setSidebarSelection(Kind::snippets);
            fixture->snippets.reload();
            aliveInsideTheCall = !editor.isNull() && !view->isAncestorOf(editor) && editor->isHidden();
        });
        editor->setObjectName(QStringLiteral("renamed"));
        QVERIFY(aliveInsideTheCall);
        QVERIFY(view->detailScreen() != editor);
        // The screen must still be deleted in the end, once the event loop runs; staying alive for
        // good would leak one screen per change.
        QTRY_VERIFY(editor.isNull());
    }

    // Selection is one value shared by section and project buttons, so choosing in one group must
    // clear the other. Each step checks both the model's selection and what the buttons report.
    void railButtonsHighlightOnlyTheirOwnSection()
    {
        openWindow();
        controller->setColumnVisibility(MainWindowController::ColumnVisibility::detailOnly);
        // The pointer is used across several section changes, so the rail has to stay the same
        // widget while only its highlight moves.
        CollapsedSidebarIconRail *rail = view->iconRail();
        fixture->appState.setSidebarSelection(SidebarSection::project(library->research.id));
        QCOMPARE(selectedNames(rail->sectionButtons()), QStringList{});
        QCOMPARE(selectedNames(rail->projectButtons()), QStringList{"Research"});

        QTest::mouseClick(rail->sectionButtons().at(1), Qt::LeftButton);
        QCOMPARE(fixture->appState.sidebarSelection(), SidebarSection(Kind::allPrompts));
        QCOMPARE(selectedNames(rail->sectionButtons()), QStringList{"All Prompts"});
        QCOMPARE(selectedNames(rail->projectButtons()), QStringList{});
        QCOMPARE(Accessibility::value(rail->sectionButtons().at(0)), QString());

        QTest::mouseClick(rail->sectionButtons().at(4), Qt::LeftButton);
        QCOMPARE(fixture->appState.sidebarSelection(), SidebarSection(Kind::settings));
        QCOMPARE(selectedNames(rail->sectionButtons()), QStringList{"Settings"});
        QVERIFY(!view->listScreen());

        QTest::mouseClick(rail->projectButtons().at(1), Qt::LeftButton);
        QCOMPARE(fixture->appState.sidebarSelection(), SidebarSection::project(library->marketing.id));
        QCOMPARE(selectedNames(rail->projectButtons()), QStringList{"Marketing"});
        // Choosing from the rail changes the section and must not bring the sidebar back.
        QVERIFY(controller->isNavigationSidebarMinified());
    }

    // Covers moving between buttons with Tab and activating them with both Space and Return,
    // ending with the button that restores the sidebar.
    void theRailIsReachedByKeyboard()
    {
        openWindow();
        controller->setColumnVisibility(MainWindowController::ColumnVisibility::detailOnly);
        const QList<IconRailButton *> sections = view->iconRail()->sectionButtons();
        sections.at(0)->setFocus(Qt::TabFocusReason);
        QVERIFY(sections.at(0)->hasFocus());
        // Sent to whichever widget has the focus, as a real key press would be, so this step fails
        // if focus is somewhere other than the first button.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QVERIFY(sections.at(1)->hasFocus());
        QTest::keyClick(sections.at(1), Qt::Key_Space);
        QCOMPARE(fixture->appState.sidebarSelection(), SidebarSection(Kind::allPrompts));
        // This key goes straight to the third button, so it checks activation by Return and not
        // the focus order.
        QTest::keyClick(sections.at(2), Qt::Key_Return);
        QCOMPARE(fixture->appState.sidebarSelection(), SidebarSection(Kind::triggers));
        QTest::keyClick(view->showNavigationButton(), Qt::Key_Return);
        QCoreApplication::processEvents();
        QVERIFY(!controller->isNavigationSidebarMinified());
    }

    void theFolderWatchingSwitchFollowsAndFlipsTheSetting()
    {
        // Switched on before the window opens, so the button has to read the setting when it is
        // built. Anything this logs is discarded by openWindow().
        fixture->settings.set(&AppSettings::automationEnabled, true);
        openWindow();
        controller->setColumnVisibility(MainWindowController::ColumnVisibility::detailOnly);
        FolderWatchingSwitchButton *toggle = view->iconRail()->folderWatchingSwitch();
        QCOMPARE(toggle->symbolName(), QStringLiteral("bolt.fill"));
        // The symbol's name is also kept as a property on the widget, and both must agree after
        // the button changes its picture.
        QCOMPARE(toggle->property(Symbols::nameProperty).toString(), QStringLiteral("bolt.fill"));
        QCOMPARE(toggle->toolTip(), QStringLiteral("Pause folder watching"));
        QCOMPARE(toggle->accessibleName(), QStringLiteral("Folder watching"));
        QCOMPARE(Accessibility::value(toggle), QStringLiteral("On"));
        QCOMPARE(toggle->accessibleDescription(), QStringLiteral("Pauses folder watching"));

        QTest::mouseClick(toggle, Qt::LeftButton);
        QVERIFY(!fixture->settings.settings().automationEnabled);
        // One click must stop the watcher exactly once. Taking the log compares it as a whole, so
        // a second call or an unrelated one would fail here.
        QCOMPARE(fixture->log.take(), QStringList{"watcher.stop"});
        QCOMPARE(toggle->symbolName(), QStringLiteral("bolt.slash"));
        QCOMPARE(toggle->toolTip(), QStringLiteral("Resume folder watching"));
        QCOMPARE(Accessibility::value(toggle), QStringLiteral("Off"));
        QCOMPARE(toggle->accessibleDescription(), QStringLiteral("Resumes folder watching"));

        // A change made elsewhere shows too.
        fixture->settings.set(&AppSettings::automationEnabled, true);
        QCOMPARE(toggle->symbolName(), QStringLiteral("bolt.fill"));
    }

    // Asking for a project's details from the rail is not the same as selecting it: Marketing
    // stays selected while Research's sheet opens.
    void projectDetailsFromTheRailOpenTheSheetWithoutSelectingIt()
    {
        openWindow();
        fixture->appState.setSidebarSelection(SidebarSection::project(library->marketing.id));
        // The rail is shown for this visibility value too, not only for the one that shows just
        // the detail.
        controller->setColumnVisibility(MainWindowController::ColumnVisibility::doubleColumn);
        IconRailButton *research = view->iconRail()->projectButtons().at(2);
        // Emits the signal directly instead of simulating a right click. Control comes back with
        // the menu still open, so the menu can be found as the active popup and has to be one that
        // does not block.
        Q_EMIT research->customContextMenuRequested(research->rect().center());
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        QVERIFY(menu);
        QCOMPARE(menu->actions().size(), 1);
        QCOMPARE(menu->actions().at(0)->text(), QStringLiteral("Project Details"));
        // Triggering an action from code runs it but does not dismiss the popup, so the menu is
        // closed by hand before the sheet is looked for.
        menu->actions().at(0)->trigger();
        menu->close();

        ProjectDetailsSheetScreen *sheet = view->iconRail()->projectDetailsSheet();
        QVERIFY(sheet);
        QTRY_VERIFY(sheet->isVisible());
        QCOMPARE(sheet->state().id(), ProjectDetailsSheetState::edit(library->research).id());
        QCOMPARE(sheet->state().project.name, QStringLiteral("Research"));
        QCOMPARE(fixture->appState.sidebarSelection(), SidebarSection::project(library->marketing.id));

        // Closing the sheet ends the model's sheet state.
        sheet->reject();
        // The model is cleared within reject() itself, while the sheet widget may go a little
        // later, which is why only the next check waits.
        QVERIFY(!fixture->projects.activeDetails());
        QTRY_VERIFY(!view->iconRail()->projectDetailsSheet());
    }

    // The rail presents the sheet through the same presenter as the sidebar: it follows the
    // model's details, and a sheet it replaces or closes is not answered.
    void theRailsSheetFollowsTheModel()
    {
        openWindow();
        controller->setColumnVisibility(MainWindowController::ColumnVisibility::detailOnly);
        CollapsedSidebarIconRail *rail = view->iconRail();
        QVERIFY(rail);
        fixture->projects.setActiveDetails(ProjectDetailsSheetState::edit(library->research));
        // QPointers are used here because the sheets are deleted during the test; each one going
        // null is how it shows that an old sheet is really gone.
        QPointer<ProjectDetailsSheetScreen> research = rail->projectDetailsSheet();
        QVERIFY(research);
        QCOMPARE(rail->sheetPresenter()->sheet(), research.data());
        // The cast gives both sides the same pointer type, which QCOMPARE needs. Having the rail
        // as parent ties the sheet's life to it and makes the window-modal block apply to this
        // window.
        QCOMPARE(research->parentWidget(), static_cast<QWidget *>(rail));
        QCOMPARE(research->windowModality(), Qt::WindowModal);

        // Another project's details replace the sheet; the replaced one's close clears nothing.
        fixture->projects.setActiveDetails(ProjectDetailsSheetState::edit(library->marketing));
        QTRY_VERIFY(!research);
        QVERIFY(rail->projectDetailsSheet());
        QCOMPARE(rail->projectDetailsSheet()->state().project.name, QStringLiteral("Marketing"));
        // The old sheet has closed by now. If its closing had been taken as the user's answer, it
        // would have cleared Marketing's details, which were set after it.
        QVERIFY(fixture->projects.activeDetails());

        // Clearing the details elsewhere closes it; a new value gets a new sheet.
        QPointer<ProjectDetailsSheetScreen> marketing = rail->projectDetailsSheet();
        fixture->projects.setActiveDetails(std::nullopt);
        QTRY_VERIFY(!marketing);
        QVERIFY(!rail->projectDetailsSheet());
        fixture->projects.openCreateSheet();
        QVERIFY(rail->projectDetailsSheet());
        QCOMPARE(rail->projectDetailsSheet()->state().kind, ProjectDetailsSheetState::Kind::create);
        // This is a close by the user on the current sheet, so unlike the replaced one it must
        // clear the model.
        rail->projectDetailsSheet()->reject();
        QVERIFY(!fixture->projects.activeDetails());
    }

    // The model only records which deletion is pending and the rail asks the question. The box is
    // looked up below the rail, so it also has to be the rail that presents it in the minified
    // layout.
    void theRailAsksBeforeDeletingAProject()
    {
        openWindow();
        controller->setColumnVisibility(MainWindowController::ColumnVisibility::detailOnly);
        fixture->projects.projectDeletionConfirmation(library->research);
        auto *box = view->iconRail()->findChild<QMessageBox *>(QStringLiteral("destructiveConfirmation"));
        QVERIFY(box);
        QTRY_VERIFY(box->isVisible());
        QCOMPARE(box->text(), QStringLiteral("Delete Research?"));
        // Cancelling has to clear the pending deletion as well; left in place, the model would
        // still be waiting for an answer.
        box->findChild<QAbstractButton *>(QStringLiteral("cancelButton"))->click();
        QVERIFY(!fixture->projects.pendingDeletion());
    }

    // A refused delete is shown, not dropped.
    void theWindowShowsAProjectError()
    {
        openWindow();
        // The default project cannot be deleted, so the call returns false and leaves a message in
        // the model, which the window then presents.
        QVERIFY(!fixture->projects.deleteProject(library->defaultProject));
        auto *alert = view->findChild<QMessageBox *>(QStringLiteral("alert"));
        QVERIFY(alert);
        QTRY_VERIFY(alert->isVisible());
        QCOMPARE(alert->text(), QStringLiteral("Default project cannot be deleted"));
        alert->accept();
        // Accepting the alert clears the message in the model, possibly after a turn of the event
        // loop. A message left behind would count as still being shown.
        QTRY_VERIFY(!fixture->projects.alertMessage());
    }

    // A run update does not reload at once but leaves a reload pending on the clock. Closing the
    // window has to drop it, so that it does not fire later for a window no longer in use.
    void closingTheWindowCancelsThePendingRunReload()
    {
        openWindow();
        controller->noteRunUpdate();
        QVERIFY(controller->isRunUpdateReloadPending());
        view->close();
        QVERIFY(!controller->isRunUpdateReloadPending());
        // Moves the clock on after the close, to show that the reload is truly cancelled and not
        // just reported as such. The log is read without taking it.
        clock.advance(1000);
        QVERIFY(!fixture->log.calls.contains(QStringLiteral("runs.reloadInBackground")));
    }

    // ---- Guided demo -----------------------------------------------------------------------

    void theTourIsDrawnOverTheWholeWindow()
    {
        openWindow();
        GuidedDemoOverlay *overlay = view->guidedDemoOverlay();
        QVERIFY(overlay);
        QVERIFY(!overlay->isDrawing());

        // Step 1 points at the sidebar's AI Profiles row.
        fixture->guidedDemo.showStep(QStringLiteral("open-ai-profiles"));
        QWidget *row = nullptr;
        // More than one object can be marked for the same target, so this picks a widget that is
        // visible and inside this window. Were there several, the last would be used.
        for (QObject *marked : guidedDemoMarkedObjects(GuidedDemoTarget::aiProfilesNav)) {
            auto *widget = qobject_cast<QWidget *>(marked);
            if (widget && widget->isVisible() && widget->window() == view.get())
                row = widget;
        }
        QVERIFY(row);
        // The overlay covers the whole window, so its coordinates are the window's. The row's
        // corner is mapped up to the window before the two are compared.
        QCOMPARE(overlay->targetRect(),
                 std::optional(QRect(row->mapTo(view.get(), QPoint(0, 0)), row->size())));
        QVERIFY(overlay->card()->isVisible());
        QCOMPARE(overlay->geometry(), view->rect());
        // Clicks pass the ring to the row.
        const QPoint onRow = overlay->targetRect()->center();
        // childAt() skips widgets that let mouse events through, so it finds what a click would
        // reach. A child of the row, such as its label, counts as well.
        QWidget *hit = view->childAt(onRow);
        QVERIFY(hit == row || row->isAncestorOf(hit));
        ScreenshotRenderer::render(*view, QStringLiteral("guided-demo-main-window-step1"), QSize(1100, 680),
                                   theme);
        QVERIFY(ScreenshotRenderer::unresolvedSymbols(*view).isEmpty());

        // The card's other actions go to the window's handler.
        overlay->handlePrimaryAction(GuidedDemoAction::openAIProfiles);
        QCOMPARE(fixture->appState.sidebarSelection(), SidebarSection(Kind::aiProfiles));

        // The New AI Profile row is not on screen in this window: the corner card says where it is.
        fixture->guidedDemo.showStep(QStringLiteral("create-profile"));
        // The action above changed the section, so the layout has to settle before the overlay can
        // tell that the target is missing.
        QCoreApplication::processEvents();
        QVERIFY(overlay->isDrawing());
        // With no target to point at, the card sits in the top trailing corner, its centre at
        // (916, 99) in a window 1100 pixels wide.
        QCOMPARE(overlay->cardCenter(), std::optional(QPointF(1100 - 184, 99)));
        ScreenshotRenderer::render(*view, QStringLiteral("guided-demo-main-window-fallback"),
                                   QSize(1100, 680), theme);

        // The sheet's steps are the sheet's.
        fixture->guidedDemo.showStep(QStringLiteral("name-project"));
        QVERIFY(!overlay->isDrawing());
        QVERIFY(!overlay->card()->isVisible());
        fixture->guidedDemo.showStep(std::nullopt);
        QVERIFY(!overlay->isDrawing());
    }

    // Collapsing the sidebar creates new child widgets in the window, and these would be stacked
    // above the tour. The test checks that the card is raised again afterwards.
    void theTourStaysOnTopWhenTheLayoutChanges()
    {
        openWindow();
        fixture->guidedDemo.showStep(QStringLiteral("create-profile"));
        GuidedDemoOverlay *overlay = view->guidedDemoOverlay();
        collapseSidebarByDragging();
        QVERIFY(view->iconRail());
        QCoreApplication::processEvents();
        const QPoint onCard = overlay->card()->geometry().center();
        QWidget *hit = view->childAt(onCard);
        QVERIFY(hit == overlay->card() || overlay->card()->isAncestorOf(hit));
        // Qt stacks siblings in the order of the children list, so being last means being drawn on
        // top. The card is a direct child of the window, not of the overlay.
        QCOMPARE(view->children().last(), overlay->card());

        // A scheme switch moves neither the step nor the card.
        const auto center = overlay->cardCenter();
        theme.setScheme(ColorScheme::dark);
        QCoreApplication::processEvents();
        // Goes back to light because the theme is shared with the other tests; the position is
        // compared only after both switches.
        theme.setScheme(ColorScheme::light);
        QCoreApplication::processEvents();
        QCOMPARE(overlay->cardCenter(), center);
        QCOMPARE(*fixture->guidedDemo.stepID, QStringLiteral("create-profile"));
    }

    // The celebration exists exactly as long as the manager holds a demo ID for it. The test ends
    // it in both directions: by deleting the view and by destroying the whole window.
    void theCelebrationShowsWhileTheManagerAsks()
    {
        openWindow();
        QVERIFY(!view->guidedDemoCompletion());
        fixture->guidedDemo.setCompletionScreenDemoID(GuidedDemoID::gettingStarted);
        QPointer<GuidedDemoCompletionView> celebration = view->guidedDemoCompletion();
        QVERIFY(celebration);
        QCOMPARE(celebration->geometry(), view->rect());
        // It covers the whole window, so without this attribute it would block clicks on
        // everything beneath it.
        QVERIFY(celebration->testAttribute(Qt::WA_TransparentForMouseEvents));
        // Puts the animation at its halfway point, so that the picture does not depend on when it
        // is taken.
        celebration->setProgress(0.5);
        ScreenshotRenderer::render(*view, QStringLiteral("guided-demo-main-window-celebration"),
                                   QSize(1100, 680), theme);
        // Its end, early or not, clears the manager's celebration and the view goes.
        delete celebration.data();
        QVERIFY(!fixture->guidedDemo.completionScreenDemoID());
        QVERIFY(!view->guidedDemoCompletion());

        // A celebration still showing when the window goes ends with it.
        fixture->guidedDemo.setCompletionScreenDemoID(GuidedDemoID::gettingStarted);
        QVERIFY(view->guidedDemoCompletion());
        // Destroyed while the fixture is still alive, so that the manager can be asked afterwards.
        // The reset in cleanup() then finds nothing left to do.
        view.reset();
        QVERIFY(!fixture->guidedDemo.completionScreenDemoID());
    }

    // Over the real screens, as the application shows the window.
    void rendersInLightAndDark()
    {
        ScreenParts parts(*library);
        parts.use.theme = &theme;
        parts.use.motion = &stillMotion;
        const ViewEnvironment environment = parts.environment();
        // The window goes before its parts, however the test ends.
        const auto dropWindow = qScopeGuard([this] {
            view.reset();
            controller.reset();
        });
        controller =
            std::make_unique<MainWindowController>(MainWindowController::Parts::from(environment), clock);
        view = std::make_unique<MainWindowView>(*controller, std::make_unique<ScreenFactory>(environment));
        view->resize(1100, 680);
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        QCoreApplication::processEvents();
        ScreenshotRenderer::render(*view, QStringLiteral("main-window-dashboard"), QSize(1100, 680), theme);
        QVERIFY(ScreenshotRenderer::unresolvedSymbols(*view).isEmpty());

        parts.appState.setSidebarSelection(SidebarSection::project(library->research.id));
        QCoreApplication::processEvents();
        ScreenshotRenderer::render(*view, QStringLiteral("main-window-project"), QSize(1100, 680), theme);

        collapseSidebarByDragging();
        QVERIFY(view->iconRail());
        QCoreApplication::processEvents();
        // Keeps the pictures, unlike the calls above, because the pixels are examined in both the
        // light and the dark one.
        const ScreenshotRenderer::Shots rail =
            ScreenshotRenderer::render(*view, QStringLiteral("main-window-rail"), QSize(1100, 680), theme);
        QVERIFY(ScreenshotRenderer::unresolvedSymbols(*view).isEmpty());
        // The projects' emoji are drawn in colour.
        const IconRailButton *first = view->iconRail()->projectButtons().at(0);
        // Covers the rail's project buttons: 64 pixels wide and four rows of 38, so 152 pixels
        // down from the top of the first button. A changed row height or number of seeded projects
        // has to be reflected here.
        const QRect avatars(first->mapTo(view.get(), QPoint(0, 0)), QSize(64, 4 * 38));
        QVERIFY(ScreenshotRenderer::hasSaturatedPixel(rail.light, avatars));
        QVERIFY(ScreenshotRenderer::hasSaturatedPixel(rail.dark, avatars));
    }
};

// Supplies main() with a QApplication, which widgets need. The class is declared in a source file,
// so the moc output has to be included below for its slots to be found and linked.
QTEST_MAIN(tst_MainWindowView)
#include "tst_MainWindowView.moc"
