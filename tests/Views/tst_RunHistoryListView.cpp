// The run list over a real encrypted library: its texts and accessible names, the search field and
// its clear button, the table's selection bound to the model's, the guided demo's spotlight on the
// followed run, and the Run History section rendered in light and dark.
#include "AccessibleTree.h"
#include "MainWindowFixture.h"
#include "ScreenParts.h"
#include "Storage/RunRecord.h"
#include "Utilities/UuidText.h"
#include "Views/Controls/EmptyDetailView.h"
#include "Views/Controls/RunStatusDot.h"
#include "Views/GuidedDemo/GuidedDemoManager.h"
#include "Views/MainWindow/MainWindowView.h"
#include "Views/RunHistory/RunDetailController.h"
#include "Views/RunHistory/RunDetailView.h"
#include "Views/RunHistory/RunHistoryListView.h"
#include "Views/RunHistory/RunHistoryLoadingDetailView.h"
#include "Views/RunHistory/RunHistoryTableModel.h"
#include "Views/RunHistory/RunHistoryViewModel.h"
#include "Views/Shell/ScreenFactory.h"
#include "Views/Style/Accessibility.h"
#include "Views/Style/Motion.h"
#include "Views/Style/Theme.h"
#include "support/InMemorySettingsStore.h"
#include "support/LayoutAudit.h"
#include "support/PaintedTexts.h"
#include "support/ScreenshotRenderer.h"
#include "support/SeededLibrary.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QThreadPool>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// A guided demo stuck on one step, following one run.
class ScriptedDemo final : public GuidedDemoManager {
public:
    explicit ScriptedDemo(SettingsStore &defaults) : GuidedDemoManager(defaults) {}

    // Empty until script() is first called, so a view built before that sees a demo with no
    // current step.
    std::optional<GuidedDemoStep> currentStep() const override { return m_step; }

    // Moves the demo to a step and a followed run in one go. The step and the run are both in
    // place before stateChanged goes out, so a listener that reads them from its slot gets the new
    // pair and not one new value beside an old one.
    void script(const QString &stepID, const std::optional<QUuid> &runID)
    {
        GuidedDemoStep step;
        step.id = stepID;
        m_step = step;
        setTrackedRunID(runID);
        Q_EMIT stateChanged();
    }

private:
    std::optional<GuidedDemoStep> m_step;
};

// Start times count in minutes from 08:00 UTC on one fixed day, so a larger number is a later run.
// at(100) is 09:40 the same day, and at(1443) falls on the next day at 08:03.
QDateTime at(int minute)
{
    return QDateTime(QDate(2026, 4, 15), QTime(8, 0), Qt::UTC).addSecs(minute * 60);
}

// Builds a run in memory with every listed column filled. Nothing is stored until the test passes
// it to save(). The id is new on each call, while the other values follow from the arguments, so
// two runs with the same minute share a session text but are still different runs.
Run run(const QString &name, int minute, RunStatus status = RunStatus::succeeded)
{
    Run value;
    value.id = UuidText::generate();
    value.promptNameSnapshot = name;
    value.model = QStringLiteral("claude-sonnet-4-5");
    value.inputSummary = QStringLiteral("notes.md");
    value.status = status;
    value.startedAt = at(minute);
    // A run that has not ended has no duration, so the field stays unset for queued and running.
    // For the others it varies with the minute: 10 gives 1500 + 370 = 1870 ms.
    if (status != RunStatus::queued && status != RunStatus::running)
        value.durationMs = 1500 + minute * 37;
    // The minute is padded with zeros to twelve digits, which keeps the text at one length: minute
    // 10 ends in 000000000010.
    value.sessionId = QStringLiteral("0199a5c2-77f1-7d33-a8e1-%1").arg(minute, 12, 10, QLatin1Char('0'));
    value.totalTokens = 18420 + minute;
    // Minute 10 costs 0.125 and minute 0 costs exactly zero, which is a set value and not a
    // missing one.
    value.costUsd = 0.0125 * minute;
    return value;
}

// A run started by another run. The root is passed separately because it differs from the parent
// below the first level: a grandchild names the child as its parent and the first run as its root,
// with depth 2.
Run chained(const QString &name, int minute, const Run &parent, const QUuid &root, int depth)
{
    Run value = run(name, minute);
    value.triggerType = RunOrigin::chained;
    // The parent's name is copied into the child, so the child carries it even when the parent
    // itself is not in the library.
    value.triggerNameSnapshot = parent.promptNameSnapshot;
    value.parentRunId = parent.id;
    value.rootRunId = root;
    value.chainDepth = depth;
    return value;
}

// Prompt names in the order of the table model's rows, after any search. It reads the model and
// not the painted cells, so it also works on a view that has not been shown.
QStringList tableNames(const RunHistoryListView &view)
{
    QStringList names;
    for (const RunHistoryDisplayRow &row : view.tableModel()->rows())
        names.append(row.run.promptNameSnapshot());
    return names;
}

} // namespace

// Each test gets its own library, thread pool and view model from init(), while the theme, the
// idle demo and the default locale are shared by all of them. Views are locals of the tests, so
// they are gone before cleanup() destroys the model they were built over. A test that changes the
// theme or the locale has to put it back.
class tst_RunHistoryListView : public QObject {
    Q_OBJECT

    Theme theme;
    // No tour runs: no run carries the demo's target.
    InMemorySettingsStore idleDemoDefaults;
    // Declared after its settings store, because members are built in declaration order and the
    // manager is given a reference to that store.
    GuidedDemoManager idleDemo{idleDemoDefaults};
    std::unique_ptr<SeededLibrary> library;
    std::unique_ptr<QThreadPool> screenPool;
    std::unique_ptr<RunHistoryViewModel> model;

    // Writes to the library alone. A test that wants the list to show the run calls
    // model->reload() afterwards.
    void save(const Run &value) { QVERIFY(library->runRepository().saveRun(value)); }

    // The index is in column 0, the prompt. A caller that needs another cell of the same run takes
    // it with siblingAtColumn().
    QModelIndex rowOf(const RunHistoryListView &view, const QUuid &id) const
    {
        return view.tableModel()->index(view.tableModel()->rowOf(id), 0);
    }

private Q_SLOTS:
    // Dates, numbers and counts are formatted by locale, so the default is fixed here instead of
    // being taken from the machine that runs the tests.
    void initTestCase()
    {
        theme.setScheme(ColorScheme::light);
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }

    // The library comes first because the model is built over its pool. The list is loaded before
    // the test starts: reload() has the rows ready when it returns, so tests compare them
    // directly, whereas the content of a selected run arrives later and is waited for.
    void init()
    {
        library = std::make_unique<SeededLibrary>();
        screenPool = std::make_unique<QThreadPool>();
        screenPool->setMaxThreadCount(2);
        model = std::make_unique<RunHistoryViewModel>(library->pool(), *screenPool);
        model->reload();
    }

    // The reverse of init(). The model goes before the two pools it uses, and the thread pool goes
    // before the library: its destructor waits for jobs still running, which may be reading from
    // the library.
    void cleanup()
    {
        model.reset();
        screenPool.reset();
        library.reset();
    }

    void textsNamesAndKeyboardOrder()
    {
        RunHistoryListView view(*model, idleDemo, false);
        view.resize(700, 400);
        view.show();
        // Visibility, focus and geometry are meaningful only once the window is on screen, so the
        // tests that check them wait here first.
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QCOMPARE(view.objectName(), QStringLiteral("RunHistoryListView"));
        QCOMPARE(view.titleLabel()->text(), QStringLiteral("Run History"));
        QCOMPARE(view.countLabelWidget()->text(), QStringLiteral("3 runs"));
        QCOMPARE(view.searchField()->placeholderText(), QStringLiteral("Search run history..."));
        QCOMPARE(view.searchField()->accessibleName(), QStringLiteral("Search run history"));
        QCOMPARE(view.clearButton()->accessibleName(), QStringLiteral("Clear search"));
        QCOMPARE(view.clearButton()->toolTip(), QStringLiteral("Clear search"));
        // Header texts are read through the model the table has installed, so the check covers
        // what the table is given to show.
        QStringList headers;
        for (int column = 0; column < view.tableModel()->columnCount(); ++column)
            headers.append(view.table()->model()->headerData(column, Qt::Horizontal).toString());
        QCOMPARE(headers, (QStringList{"Prompt", "Input", "Model", "Status", "Started", "Duration", "Origin",
                                       "Session", "Total Tokens", "Cost USD"}));
        // The rows run opposite to library->runs: runs.at(0) is the bottom row and runs.at(2) the
        // top one. Tests that pick a run by its place in library->runs depend on this.
        QCOMPARE(tableNames(view), (QStringList{"Launch post", "Find sources", "Summarize paper"}));
        QCOMPARE(view.table()->selectionMode(), QAbstractItemView::SingleSelection);
        {
            // The faults are joined into the failure message, so a failing run tells which
            // elements are wrong and not just that some are.
            const QStringList faults = AccessibleTree::faults(&view);
            QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
        }
        // With sorting on, a click on a header could reorder the rows, and the order would no
        // longer be the one the model decides.
        QVERIFY(!view.table()->isSortingEnabled());
        QVERIFY(ScreenshotRenderer::unresolvedSymbols(view).isEmpty());
        // Icons are recognised by the symbolName property their widgets carry, which checks which
        // icon is used without comparing pixels.
        QStringList symbols;
        for (const QWidget *child : view.findChildren<QWidget *>())
            if (child->property("symbolName").isValid())
                symbols.append(child->property("symbolName").toString());
        QVERIFY(symbols.contains(QStringLiteral("magnifyingglass")));
        QVERIFY(symbols.contains(QStringLiteral("xmark.circle.fill")));

        // Search field, clear button, table.
        model->setSearchQuery(QStringLiteral("post"));
        QVERIFY(view.clearButton()->isVisible());
        view.searchField()->setFocus();
        QTRY_VERIFY(view.searchField()->hasFocus());
        QTest::keyClick(&view, Qt::Key_Tab);
        QTRY_VERIFY(view.clearButton()->hasFocus());
        QTest::keyClick(&view, Qt::Key_Tab);
        QTRY_VERIFY(view.table()->hasFocus());
        // The table shows it holds the keyboard, and stops showing it when Tab leaves.
        auto *ring = view.table()->findChild<QWidget *>(QStringLiteral("focusRing"));
        QVERIFY(ring);
        QVERIFY(ring->isVisible());
        // The ring is a child of the table, so its geometry is in the table's coordinates. Equal
        // to rect(), it encloses the whole table with its headers and not just the viewport.
        QCOMPARE(ring->geometry(), view.table()->rect());
        QCOMPARE(view.countLabelWidget()->text(), QStringLiteral("1 of 3 runs"));
        // The table is one stop, named for a reader: Tab leaves it, Shift+Tab comes back.
        QCOMPARE(view.table()->accessibleName(), QStringLiteral("Runs"));
        // With this property on, Tab would step from cell to cell, and a keyboard user would have
        // to pass through the cells to get out of the table.
        QVERIFY(!view.table()->tabKeyNavigation());
        QTest::keyClick(view.table(), Qt::Key_Tab);
        QTRY_VERIFY(!view.table()->hasFocus());
        QVERIFY(!ring->isVisible());
        // The key is sent to whichever widget has the focus now, so the test does not depend on
        // what follows the table in the Tab order.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        QTRY_VERIFY(view.table()->hasFocus());
        // Return on the clear button clears, and the field takes the focus back.
        view.clearButton()->setFocus();
        QTRY_VERIFY(view.clearButton()->hasFocus());
        // The button hides itself as a result of its own key press, so the focus has to be handed
        // on. The search field takes it, ready for a new query.
        QTest::keyClick(view.clearButton(), Qt::Key_Return);
        QCOMPARE(model->searchQuery(), QString());
        QVERIFY(!view.clearButton()->isVisible());
        QTRY_VERIFY(view.searchField()->hasFocus());
    }

    // In a narrow window the arrow keys reach every column: the table scrolls to the current one.
    void theArrowKeysReachEveryColumn()
    {
        RunHistoryListView view(*model, idleDemo, false);
        // Much narrower than the ten columns together, so the last one can come into view only by
        // scrolling.
        view.resize(320, 400);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QTableView *table = view.table();
        table->setFocus();
        QTRY_VERIFY(table->hasFocus());
        table->setCurrentIndex(table->model()->index(0, 0));
        const int last = table->model()->columnCount() - 1;
        // Ten columns take nine presses from the first one.
        for (int i = 0; i < last; ++i)
            QTest::keyClick(table, Qt::Key_Right);
        // Arrow keys move by the order on screen, while currentIndex() reports the model's column.
        // logicalIndex() translates the last place on screen into the column shown there, so the
        // check holds for any column order.
        QCOMPARE(table->currentIndex().column(), table->horizontalHeader()->logicalIndex(last));
        QVERIFY(table->horizontalScrollBar()->value() > 0);
        QVERIFY(table->viewport()->rect().intersects(table->visualRect(table->currentIndex())));
        QVERIFY(table->hasFocus());
    }

    // Home and End, with Ctrl or without, go to the first and the last run shown: the run there is
    // selected (never none, also when it is the only one or already selected), and its prompt name
    // is in view, not scrolled away to the last columns.
    void homeAndEndGoToTheFirstAndLastRunWithItsNameInView_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("control");
        // Two queries, two modifiers and two keys make eight cases. FIND leaves the single run
        // "Find sources", because the search ignores case; there Home and End both lead to the row
        // that is already selected.
        for (const QString &query : {QString(), u"FIND"_s})
            for (const bool control : {true, false})
                for (const int key : {int(Qt::Key_End), int(Qt::Key_Home)})
                    QTest::newRow(qPrintable((control ? u"Ctrl+"_s : QString()) +
                                             (key == Qt::Key_End ? u"End"_s : u"Home"_s) +
                                             (query.isEmpty() ? u", every run"_s : u", one found"_s)))
                        << query << key << control;
    }
    void homeAndEndGoToTheFirstAndLastRunWithItsNameInView()
    {
        QFETCH(QString, query);
        QFETCH(int, key);
        QFETCH(bool, control);
        RunHistoryListView view(*model, idleDemo, false);
        view.resize(320, 400);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // The search is applied by the time the call returns, so the row count can be read on the
        // next lines without waiting.
        model->setSearchQuery(query);
        QTableView *table = view.table();
        const int rows = table->model()->rowCount();
        QCOMPARE(rows, query.isEmpty() ? 3 : 1);
        // From the run in the middle (the only one when one is found), chosen by the keyboard.
        model->setSelectedID(view.tableModel()->runIDAt(rows / 2));
        table->setFocus();
        QTRY_VERIFY(table->hasFocus());
        // Confirms that the table's current index has followed the selection made in the model.
        // Otherwise the key below would start from some other cell and the case would not test
        // what it names.
        QCOMPARE(table->currentIndex().row(), rows / 2);

        QTest::keyClick(table, Qt::Key(key), control ? Qt::ControlModifier : Qt::NoModifier);
        // End leads to row 2 of three, or to row 0 when a single run is shown. Home leads to row 0
        // in both cases.
        const int row = key == Qt::Key_End ? rows - 1 : 0;
        QCOMPARE(model->selectedID(), view.tableModel()->runIDAt(row));
        // Counted apart from the model's selection, since the model could still hold the run while
        // the table had lost its highlight.
        QCOMPARE(table->selectionModel()->selectedRows().size(), 1);
        QCOMPARE(table->currentIndex().row(), row);
        // Both rectangles are in viewport coordinates. The check asks for the whole prompt cell
        // inside the view, so the column has to fit in a list 320 wide and the table has to be
        // scrolled back to the left.
        const QRect name = table->visualRect(table->model()->index(row, RunHistoryTableModel::prompt));
        QVERIFY2(
            table->viewport()->rect().contains(name),
            qPrintable(u"the name at %1 in a view %2 wide"_s.arg(name.x()).arg(table->viewport()->width())));
        QVERIFY(table->hasFocus());
    }

    void searchFieldAndClearButton()
    {
        RunHistoryListView view(*model, idleDemo, false);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QSignalSpy queryChanged(model.get(), &RunHistoryViewModel::searchQueryChanged);
        QVERIFY(!view.clearButton()->isVisible());

        QTest::keyClicks(view.searchField(), QStringLiteral("FIND"));
        QCOMPARE(model->searchQuery(), QStringLiteral("FIND"));
        // One change for each of the four letters: the field passes every keystroke on at once,
        // without waiting for the typing to pause.
        QCOMPARE(queryChanged.size(), 4);
        QCOMPARE(tableNames(view), QStringList{"Find sources"});
        QCOMPARE(view.countLabelWidget()->text(), QStringLiteral("1 of 3 runs"));
        QVERIFY(view.clearButton()->isVisible());

        // A query of spaces shows every run and still offers to clear it.
        model->setSearchQuery(QStringLiteral("   "));
        QCOMPARE(view.searchField()->text(), QStringLiteral("   "));
        QCOMPARE(tableNames(view).size(), 3);
        QCOMPARE(view.countLabelWidget()->text(), QStringLiteral("3 runs"));
        QVERIFY(view.clearButton()->isVisible());

        // The model's change reaches the field without the field writing it back.
        queryChanged.clear();
        model->setSearchQuery(QStringLiteral("post"));
        QCOMPARE(view.searchField()->text(), QStringLiteral("post"));
        // One signal for one call. A field that answered its own update by setting the query again
        // could add to this count.
        QCOMPARE(queryChanged.size(), 1);

        // Clearing with the mouse empties the model's query and the field together and leaves the
        // keyboard in the field, as Return on the button does.
        QTest::mouseClick(view.clearButton(), Qt::LeftButton);
        QCOMPARE(model->searchQuery(), QString());
        QCOMPARE(view.searchField()->text(), QString());
        QCOMPARE(tableNames(view).size(), 3);
        QVERIFY(!view.clearButton()->isVisible());
        QVERIFY(view.searchField()->hasFocus());
    }

    void choosingARowSelectsTheRunOnce()
    {
        RunHistoryListView view(*model, idleDemo, false);
        view.resize(700, 400);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // The middle row of the table, so there is a row on either side for the arrow keys further
        // down.
        const Run chosen = library->runs.at(1);
        QSignalSpy selected(model.get(), &RunHistoryViewModel::selectedIDChanged);
        QSignalSpy loading(model.get(), &RunHistoryViewModel::loadingSelectedRunChanged);
        // The click lands in the status column to show that any cell stands for its run, not just
        // the prompt. The rectangle is in viewport coordinates, which is why the click goes to the
        // viewport and not to the table.
        const QRect cell =
            view.table()->visualRect(rowOf(view, chosen.id).siblingAtColumn(RunHistoryTableModel::status));
        QTest::mouseClick(view.table()->viewport(), Qt::LeftButton, {}, cell.center());
        QCOMPARE(model->selectedID(), std::optional(chosen.id));
        QCOMPARE(selected.size(), 1);
        // The selection changes at once but the run's content is loaded in the background. The
        // state in between is checked here and the finished load is waited for on the next line.
        QVERIFY(model->isLoadingSelectedRun());
        QTRY_COMPARE(model->selectedRun(), std::optional(chosen));

        loading.clear();
        // A second click on the selected run must neither announce the selection again nor start
        // another load. The count stays at the one signal of the first click.
        QTest::mouseClick(view.table()->viewport(), Qt::LeftButton, {}, cell.center());
        QCOMPARE(selected.size(), 1);
        QVERIFY(loading.isEmpty());

        // Arrows move the selection.
        view.table()->setFocus();
        // From the middle row, Down reaches the bottom one, runs.at(0). Two steps Up then reach
        // the top one, runs.at(2).
        QTest::keyClick(view.table(), Qt::Key_Down);
        QCOMPARE(model->selectedID(), std::optional(library->runs.at(0).id));
        QTest::keyClick(view.table(), Qt::Key_Up);
        QTest::keyClick(view.table(), Qt::Key_Up);
        QCOMPARE(model->selectedID(), std::optional(library->runs.at(2).id));
    }

    // A run opened from another screen brings the keyboard to its row: at once while the list
    // shows, or when it shows (a new section's list shows a turn after it is made); and once only.
    void aKeyboardRequestBringsTheKeyboardToTheSelectedRun_data()
    {
        QTest::addColumn<bool>("shown");
        QTest::newRow("list shown") << true;
        QTest::newRow("list shown later") << false;
    }

    void aKeyboardRequestBringsTheKeyboardToTheSelectedRun()
    {
        QFETCH(bool, shown);
        QWidget window;
        // Stands in for a widget of another screen that holds the keyboard before the request is
        // made.
        auto *elsewhere = new QLineEdit(&window);
        auto *view = new RunHistoryListView(*model, idleDemo, false, &window);
        auto *column = new QVBoxLayout(&window);
        column->addWidget(elsewhere);
        column->addWidget(view);
        window.resize(700, 400);
        // Set before the window is shown: a child hidden explicitly stays hidden when its parent
        // appears, which gives the "list shown later" case.
        view->setVisible(shown);
        window.show();
        window.activateWindow();
        // The window must be active and not merely exposed, because a widget receives the keyboard
        // focus only in the active window.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        elsewhere->setFocus();
        QTRY_VERIFY(elsewhere->hasFocus());

        const Run opened = library->runs.at(1);
        model->setSelectedID(opened.id);
        // Made after the selection, since the request concerns the run selected in the model. The
        // selection by itself does not ask for the keyboard.
        model->requestKeyboardOnSelection();
        if (!shown) {
            // While the list is hidden the request waits and the focus stays where it is.
            QVERIFY(elsewhere->hasFocus());
            view->show();
        }
        QTRY_VERIFY(view->table()->hasFocus());
        QCOMPARE(view->table()->currentIndex().row(), view->tableModel()->rowOf(opened.id));

        // Taken: the list shown again leaves the keyboard where the user has put it since.
        elsewhere->setFocus();
        view->hide();
        view->show();
        // Gives anything queued by showing the list a chance to run. The next check is that
        // nothing happens, which cannot be waited for, so it would prove little without this turn.
        QCoreApplication::processEvents();
        QVERIFY(elsewhere->hasFocus());
    }

    // The table follows the model but never writes back what it did not choose.
    void reloadsAndSearchesKeepTheSelection()
    {
        RunHistoryListView view(*model, idleDemo, false);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const QUuid chosen = library->runs.at(0).id;
        model->setSelectedID(chosen);
        QVERIFY(view.table()->selectionModel()->isRowSelected(view.tableModel()->rowOf(chosen)));
        // The first load must be over before the spies below are made, or its closing signal would
        // be counted with theirs.
        QTRY_VERIFY(!model->isLoadingSelectedRun());

        QSignalSpy selected(model.get(), &RunHistoryViewModel::selectedIDChanged);
        QSignalSpy loading(model.get(), &RunHistoryViewModel::loadingSelectedRunChanged);
        // Starts at minute 100 and lands in the top row, which pushes the chosen run from row 2 to
        // row 3. The selection has to move with the run and not stay on the row number.
        save(run(QStringLiteral("Newer run"), 100));
        model->reload();
        QCOMPARE(tableNames(view).first(), QStringLiteral("Newer run"));
        QCOMPARE(view.table()->selectionModel()->selectedRows().size(), 1);
        QCOMPARE(view.table()->selectionModel()->selectedRows().first().row(),
                 view.tableModel()->rowOf(chosen));

        // Hidden by the search: no row shows it, the model keeps it; back when the search goes.
        model->setSearchQuery(QStringLiteral("post"));
        QVERIFY(view.table()->selectionModel()->selectedRows().isEmpty());
        QCOMPARE(model->selectedID(), std::optional(chosen));
        model->setSearchQuery(QString());
        QCOMPARE(view.table()->selectionModel()->selectedRows().first().row(),
                 view.tableModel()->rowOf(chosen));

        // Chosen elsewhere (a notification, a lineage row): the table follows.
        model->setSelectedID(library->runs.at(2).id);
        QCOMPARE(view.table()->selectionModel()->selectedRows().first().row(),
                 view.tableModel()->rowOf(library->runs.at(2).id));
        // The one signal belongs to the explicit choice just above. The reload and both searches
        // changed which row is selected, or whether one is, without touching the model's
        // selection.
        QCOMPARE(selected.size(), 1);
        QTRY_VERIFY(!model->isLoadingSelectedRun());
        // Loading started once and ended once, for the new choice. A reload that fetched the
        // selected run's content again would have added two more.
        QCOMPARE(loading.size(), 2);
    }

    void theTitleMakesRoomForTheIconRail()
    {
        // Two lists over one model that differ in a single constructor argument, so any difference
        // in position comes from the minified sidebar.
        RunHistoryListView wide(*model, idleDemo, false);
        RunHistoryListView minified(*model, idleDemo, true);
        for (RunHistoryListView *view : {&wide, &minified}) {
            view->resize(600, 300);
            view->show();
            QVERIFY(QTest::qWaitForWindowExposed(view));
        }
        // Each position is measured inside its own view, which leaves out where the two windows
        // happen to be on the screen.
        const int shift = minified.titleLabel()->mapTo(&minified, QPoint()).x() -
                          wide.titleLabel()->mapTo(&wide, QPoint()).x();
        QCOMPARE(shift, RunHistoryListView::minifiedTitleInset);
        // The number is repeated on purpose: the line above compares with the constant and would
        // still pass if the constant and the layout changed together.
        QCOMPARE(RunHistoryListView::minifiedTitleInset, 52);
        // The search box is not moved.
        QCOMPARE(minified.searchField()->mapTo(&minified, QPoint()).x(),
                 wide.searchField()->mapTo(&wide, QPoint()).x());
        // The state can also change on a live view. The move is waited for, because the title need
        // not be in its new place when the call returns.
        minified.setNavigationSidebarMinified(false);
        QTRY_COMPARE(minified.titleLabel()->mapTo(&minified, QPoint()).x(),
                     wide.titleLabel()->mapTo(&wide, QPoint()).x());
    }

    void theFollowedRunCarriesTheDemoTargetWhileItRuns()
    {
        InMemorySettingsStore defaults;
        // Declared before the view, so it outlives the view that holds a reference to it.
        ScriptedDemo demo(defaults);
        RunHistoryListView view(*model, demo, false);
        view.resize(700, 300);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const Run running = library->runs.at(2);
        // Searches the table again on each call and keeps no result, because the indicator is a
        // widget that comes and goes with the demo's step.
        const auto targets = [&] {
            QList<RunStatusDot *> found;
            for (RunStatusDot *dot : view.table()->findChildren<RunStatusDot *>())
                if (dot->property(guidedDemoTargetProperty).toString() ==
                    QStringLiteral("runningRunIndicator"))
                    found.append(dot);
            return found;
        };
        QVERIFY(targets().isEmpty());

        demo.script(QStringLiteral("run-in-progress"), running.id);
        QCOMPARE(targets().size(), 1);
        RunStatusDot *dot = targets().first();
        QCOMPARE(dot->status(), RunStatus::running);
        QCOMPARE(dot->accessibleName(), QStringLiteral("Running"));
        // The cell is the run's prompt cell. The centre of the dot is mapped to the viewport, so
        // both are in the same coordinates before they are compared.
        const QRect cell = view.table()->visualRect(rowOf(view, running.id));
        QTRY_VERIFY(cell.contains(dot->mapTo(view.table()->viewport(), dot->rect().center())));

        // The run ends: the same indicator shows the new status.
        Run finished = running;
        // The copy keeps its id, so saving it updates the stored run and adds no second row.
        finished.status = RunStatus::succeeded;
        save(finished);
        model->reload();
        // The target stays although the run is over: it depends on the demo's step and the
        // followed run, not on the run's status. Here both are unchanged.
        QCOMPARE(targets().size(), 1);
        QCOMPARE(targets().first()->status(), RunStatus::succeeded);

        // Each of the two conditions is broken in turn: first another step with the same run, then
        // the right step with an id that no listed run has. Either is enough to remove the target.
        demo.script(QStringLiteral("review-run-summary"), running.id);
        QTRY_VERIFY(targets().isEmpty());
        demo.script(QStringLiteral("run-in-progress"), UuidText::generate());
        QTRY_VERIFY(targets().isEmpty());
    }

    void theFactoryBuildsTheRealListOverTheRealModel()
    {
        ScreenParts parts(*library);
        // The factory hands over a plain pointer without a parent, so the test owns the list. It
        // is declared after the parts and is therefore destroyed before them.
        std::unique_ptr<QWidget> list(parts.screens().minified().runHistoryList());
        auto *view = qobject_cast<RunHistoryListView *>(list.get());
        QVERIFY(view);
        QVERIFY(view->isNavigationSidebarMinified());
    }

    // In the main window: the section hosts the list, an opened run shows the loading state and
    // then the run, and a row the user picks routes the detail column.
    void theMainWindowHostsTheSection()
    {
        ScreenParts surroundings(*library);
        Motion motion;
        // The test's own theme, pool and model take the place of the defaults, so what the window
        // shows can be checked through the same model object. They are set before environment() is
        // called, because the environment is built from them.
        surroundings.use.theme = &theme;
        surroundings.use.motion = &motion;
        surroundings.use.screenThreadPool = screenPool.get();
        surroundings.use.runs = model.get();
        const ViewEnvironment environment = surroundings.environment();
        MainWindowController controller(MainWindowController::Parts::from(environment));
        MainWindowView window(controller, std::make_unique<ScreenFactory>(environment));
        // Each detail screen the window builds, by name.
        QStringList details;
        // Becomes null when the window deletes the screen, so a new screen that happens to get the
        // same address is not taken for the old one.
        QPointer<QWidget> lastDetail;
        connect(&controller, &MainWindowController::detailChanged, this, [&] {
            // The signal may come while the same screen is still up. Comparing with the last one
            // records each screen once, in the order they appear.
            if (window.detailScreen() && window.detailScreen() != lastDetail) {
                lastDetail = window.detailScreen();
                details.append(lastDetail->objectName());
            }
        });
        window.resize(1200, 560);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        surroundings.appState.setSidebarSelection(SidebarSection(SidebarSection::Kind::runHistory));
        QTRY_VERIFY(qobject_cast<RunHistoryListView *>(window.listScreen()));
        auto *list = qobject_cast<RunHistoryListView *>(window.listScreen());
        QCOMPARE(tableNames(*list), (QStringList{"Launch post", "Find sources", "Summarize paper"}));
        auto *empty = qobject_cast<EmptyDetailView *>(window.detailScreen());
        QVERIFY(empty);
        QCOMPARE(empty->title(), QStringLiteral("Select a run"));

        const Run opened = library->runs.at(1);
        // Starts the record afresh with the empty state as the known screen, so the list below
        // holds just what opening the run brings up.
        lastDetail = window.detailScreen();
        details.clear();
        // Goes through the app state, the way another screen would open a run, and not through the
        // list or its model.
        surroundings.appState.openRun(opened.id);
        QTRY_COMPARE(model->selectedRun(), std::optional(opened));
        // Compares the whole sequence: the loading screen comes first, then the run, with no other
        // screen before, between or after them.
        QTRY_COMPARE(details, (QStringList{"RunHistoryLoadingDetailView", "RunDetailView"}));
        QCOMPARE(list->table()->selectionModel()->selectedRows().first().row(),
                 list->tableModel()->rowOf(opened.id));
        QCOMPARE(qobject_cast<RunDetailView *>(window.detailScreen())->controller().run().id, opened.id);

        const Run picked = library->runs.at(0);
        const QRect cell = list->table()->visualRect(rowOf(*list, picked.id));
        QTest::mouseClick(list->table()->viewport(), Qt::LeftButton, {}, cell.center());
        QTRY_COMPARE(model->selectedRun(), std::optional(picked));
        QTRY_COMPARE(qobject_cast<RunDetailView *>(window.detailScreen())->controller().run().id, picked.id);
        ScreenshotRenderer::render(window, QStringLiteral("run-history-main-window"), QSize(1200, 560),
                                   theme);
        QVERIFY(ScreenshotRenderer::unresolvedSymbols(window).isEmpty());
    }

    // At the smallest window and the list's default width, the columns a run is told apart by
    // (prompt, status, time, cost) show whole without scrolling, and no text is cut or covered.
    void theSmallestWindowShowsTheKeyColumns()
    {
        // A locale whose dates are long ("11 Dec 2026 08:15:00"): the Started column still holds them.
        QLocale::setDefault(QLocale::c());
        // A failed check returns from the test at once. The guard runs on that path too, so the
        // tests that follow get their locale back.
        const auto restore =
            qScopeGuard([] { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); });
        // Clears the seeded runs, so the list holds exactly the forty made below and their texts
        // are known.
        QVERIFY(library->exec(QStringLiteral("DELETE FROM runs")));
        // Cycled through with minute % 5, so each status appears on eight of the forty runs and
        // the widest status text takes part in the measuring.
        const RunStatus statuses[] = {RunStatus::succeeded, RunStatus::failed, RunStatus::cancelled,
                                      RunStatus::running, RunStatus::queued};
        // Enough runs for the vertical scroll bar to take its share of the width.
        for (int minute = 0; minute < 40; ++minute)
            save(run(QStringLiteral("Summarize quarterly report %1").arg(minute), minute * 37,
                     statuses[minute % 5]));
        model->reload();

        ScreenParts surroundings(*library);
        surroundings.use.theme = &theme;
        surroundings.use.screenThreadPool = screenPool.get();
        surroundings.use.runs = model.get();
        const ViewEnvironment environment = surroundings.environment();
        MainWindowController controller(MainWindowController::Parts::from(environment));
        MainWindowView window(controller, std::make_unique<ScreenFactory>(environment));
        window.resize(1100, 680);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        surroundings.appState.setSidebarSelection(SidebarSection(SidebarSection::Kind::runHistory));
        QTRY_VERIFY(qobject_cast<RunHistoryListView *>(window.listScreen()));
        auto *list = qobject_cast<RunHistoryListView *>(window.listScreen());
        QTRY_COMPARE(list->tableModel()->rows().size(), 40);
        // Lets pending layout work finish, so the column widths measured below are the final ones.
        QCoreApplication::processEvents();

        QTableView *table = list->table();
        QHeaderView *header = table->horizontalHeader();
        // A condition of the test and not its result: if the rows fitted without the bar, the
        // columns would have more room than the case is meant to give them.
        QVERIFY(table->verticalScrollBar()->isVisible());
        QCOMPARE(table->horizontalScrollBar()->value(), 0);
        // The viewport's width leaves out the vertical scroll bar, so this is the room the columns
        // really have.
        const int room = table->viewport()->width();
        for (const int column : {RunHistoryTableModel::prompt, RunHistoryTableModel::status,
                                 RunHistoryTableModel::started, RunHistoryTableModel::costUsd}) {
            const QString name = RunHistoryTableModel::headerText(column);
            const int left = header->sectionViewportPosition(column);
            const int width = header->sectionSize(column);
            QVERIFY2(left >= 0 && left + width <= room,
                     qPrintable(name + QStringLiteral(" spans ") + QString::number(left) +
                                QStringLiteral("..") + QString::number(left + width) +
                                QStringLiteral(" of ") + QString::number(room)));
            // The column must hold its own heading as well as its values.
            QVERIFY2(header->sectionSizeHint(column) <= width, qPrintable(name));
            // The prompt's name is cut with an ellipsis; the other values show whole.
            if (column == RunHistoryTableModel::prompt)
                continue;
            // The widest value over all rows decides, since one long date or cost is enough to be
            // cut.
            int needed = 0;
            for (int row = 0; row < table->model()->rowCount(); ++row)
                needed =
                    std::max(needed, table->sizeHintForIndex(table->model()->index(row, column)).width());
            QVERIFY2(needed <= width, qPrintable(name + QStringLiteral(" needs ") + QString::number(needed)));
        }
        VERIFY_NO_LAYOUT_FINDINGS(LayoutAudit::clippedTexts(*list));
        VERIFY_NO_LAYOUT_FINDINGS(LayoutAudit::overlappingSiblings(*list));
        const auto shots = ScreenshotRenderer::render(window, QStringLiteral("smallest-window-run-history"),
                                                      QSize(1100, 680), theme);
        QVERIFY(!shots.light.isNull() && !shots.dark.isNull());
    }

    // The Prompt column takes the width the window has to spare: at the smallest window and a
    // wide one it takes what the columns a run is told apart by leave (all of them in view), and
    // where that is enough a chained parent's and child's names show whole; the rows read
    // selected and under the pointer in both schemes.
    void thePromptNameTakesTheSpareWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<ColorScheme>("scheme");
        QTest::newRow("1100 light") << 1100 << ColorScheme::light;
        QTest::newRow("1100 dark") << 1100 << ColorScheme::dark;
        QTest::newRow("1400 light") << 1400 << ColorScheme::light;
        QTest::newRow("1400 dark") << 1400 << ColorScheme::dark;
    }
    void thePromptNameTakesTheSpareWidth()
    {
        QFETCH(int, width);
        QFETCH(ColorScheme, scheme);
        theme.setScheme(scheme);
        // The theme is shared by all the tests, so it goes back to light even when a check below
        // ends this one early.
        const auto restore = qScopeGuard([this] { theme.setScheme(ColorScheme::light); });
        QVERIFY(library->exec(QStringLiteral("DELETE FROM runs")));
        // Parent and child are both saved, so the child is listed with its parent present, as a
        // chain.
        const Run parent = run(QStringLiteral("Chain parent digest"), 10);
        const Run child = chained(QStringLiteral("Collect the figures"), 12, parent, parent.id, 1);
        save(parent);
        save(child);
        save(run(QStringLiteral("Summarize paper"), 14, RunStatus::failed));
        model->reload();

        ScreenParts surroundings(*library);
        surroundings.use.theme = &theme;
        surroundings.use.screenThreadPool = screenPool.get();
        surroundings.use.runs = model.get();
        const ViewEnvironment environment = surroundings.environment();
        MainWindowController controller(MainWindowController::Parts::from(environment));
        MainWindowView window(controller, std::make_unique<ScreenFactory>(environment));
        window.resize(width, 680);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        surroundings.appState.setSidebarSelection(SidebarSection(SidebarSection::Kind::runHistory));
        QTRY_VERIFY(qobject_cast<RunHistoryListView *>(window.listScreen()));
        auto *list = qobject_cast<RunHistoryListView *>(window.listScreen());
        QTRY_COMPARE(list->tableModel()->rows().size(), 3);
        QCoreApplication::processEvents();

        QTableView *table = list->table();
        QHeaderView *header = table->horizontalHeader();
        const int room = table->viewport()->width();
        // All the width the leading columns leave, as far as the names need it.
        const int leading = header->sectionSize(RunHistoryTableModel::status) +
                            header->sectionSize(RunHistoryTableModel::started) +
                            header->sectionSize(RunHistoryTableModel::costUsd);
        // The width the longest prompt name would need to be shown whole, including what the cell
        // adds around the text.
        int names = 0;
        for (int row = 0; row < table->model()->rowCount(); ++row)
            names = std::max(names, table->sizeHintForIndex(table->model()->index(row, 0)).width());
        // The column must take the smaller of what the names need and what is left. With a room of
        // 600 and leading columns of 380, names of 180 require at least 180, while names of 300
        // require at least 220.
        QVERIFY2(header->sectionSize(RunHistoryTableModel::prompt) >= std::min(names, room - leading),
                 qPrintable(QStringLiteral("%1 of %2, names %3")
                                .arg(header->sectionSize(RunHistoryTableModel::prompt))
                                .arg(room - leading)
                                .arg(names)));
        // Whole names can be expected only where there is space for them. A name cut with an
        // ellipsis is painted as a different text, so looking for the exact name among the painted
        // texts finds the cut ones out.
        if (names <= room - leading) {
            const QStringList painted = paintedTexts(*table->viewport());
            for (const QString &name : {parent.promptNameSnapshot, child.promptNameSnapshot})
                QVERIFY2(painted.contains(name), qPrintable(painted.join(u" | ")));
        }
        for (const int column : {RunHistoryTableModel::prompt, RunHistoryTableModel::status,
                                 RunHistoryTableModel::started, RunHistoryTableModel::costUsd}) {
            const int left = header->sectionViewportPosition(column);
            QVERIFY2(left >= 0 && left + header->sectionSize(column) <= room,
                     qPrintable(RunHistoryTableModel::headerText(column)));
        }
        // Works on the colours of the current scheme, which is why each width is tested once in
        // light and once in dark.
        const QStringList findings = lowContrastRows(*table, 0);
        QVERIFY2(findings.isEmpty(), qPrintable(findings.join(u"\n")));
        // The renderer draws both schemes: once per pair of rows.
        if (scheme == ColorScheme::light)
            ScreenshotRenderer::render(window, QStringLiteral("run-history-%1").arg(width), QSize(width, 680),
                                       theme);
    }

    // The section as the window shows it: the list beside the detail column's three states.
    void rendersTheSectionInLightAndDark()
    {
        // The run detail shown beside the list, over parts that outlive the window.
        ScreenParts detailParts(*library);
        detailParts.use.theme = &theme;
        QVERIFY(library->exec(QStringLiteral("DELETE FROM runs")));
        // A chain of three generations. The grandchild's parent is the child, but its root is
        // still the first run, and the depths count up from the unchained root.
        const Run root = run(QStringLiteral("Summarize paper"), 10);
        const Run child = chained(QStringLiteral("Find sources"), 12, root, root.id, 1);
        const Run grandchild = chained(QStringLiteral("Compare findings"), 14, child, root.id, 2);
        Run cancelled = run(QStringLiteral("Launch post"), 16, RunStatus::cancelled);
        cancelled.errorMessage = QStringLiteral("Run stopped by user.");
        Run queued = run(QStringLiteral("Weekly digest"), 18, RunStatus::queued);
        // A run that has not begun has no tokens, cost or session yet, so this row shows how the
        // table draws missing values.
        queued.totalTokens.reset();
        queued.costUsd.reset();
        queued.sessionId.reset();
        queued.inputSummary.clear();
        // Its parent is no longer listed (purged, or older than the newest runs).
        const Run orphan = chained(QStringLiteral("Translate abstract"), 20, run(QStringLiteral("gone"), 1),
                                   UuidText::generate(), 3);
        Run failed = run(QStringLiteral("Draft outline"), 22, RunStatus::failed);
        failed.triggerType = RunOrigin::automated;
        failed.triggerNameSnapshot = QStringLiteral("Inbox");
        const Run running = run(QStringLiteral("Release notes"), 24, RunStatus::running);
        for (const Run &value : {root, child, grandchild, cancelled, queued, orphan, failed, running})
            save(value);
        model->reload();
        // Not shown; it is made for the rows of its table model, which check the order before
        // anything is drawn.
        const RunHistoryListView check(*model, idleDemo, false);
        // Newest first, except that a chain stays together under its root in the order it ran:
        // minutes 10, 12 and 14 at the end. The orphan, at minute 20, has no listed parent to
        // stand under and takes its place by time.
        QCOMPARE(tableNames(check),
                 (QStringList{"Release notes", "Draft outline", "Translate abstract", "Weekly digest",
                              "Launch post", "Summarize paper", "Find sources", "Compare findings"}));

        QWidget window;
        auto *row = new QHBoxLayout(&window);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(1);
        // Made without a parent. Adding it to the layout gives it to the window, which then
        // deletes it, and the same goes for the detail screens below.
        auto *list = new RunHistoryListView(*model, idleDemo, false);
        list->setFixedWidth(720);
        row->addWidget(list);
        auto *details = new QVBoxLayout;
        details->setSpacing(1);
        // Equal stretch gives the three states a third of the height each, so one picture shows
        // them all.
        details->addWidget(new RunHistoryLoadingDetailView, 1);
        details->addWidget(
            new EmptyDetailView(
                QStringLiteral("clock"), QStringLiteral("Select a run"),
                QStringLiteral("Choose a run from the list to see its output and transcript.")),
            1);
        details->addWidget(detailParts.screens().runDetail(root), 1);
        row->addLayout(details, 1);
        // Selects a row in the middle of the chain, so the pictures show a selected row that has
        // both a parent and a child. The load is waited for, so that it is not still running when
        // they are taken.
        model->setSelectedID(child.id);
        QTRY_VERIFY(!model->isLoadingSelectedRun());
        const auto shots =
            ScreenshotRenderer::render(window, QStringLiteral("run-history"), QSize(1180, 760), theme);
        QVERIFY(!shots.light.isNull() && !shots.dark.isNull());
        QVERIFY(ScreenshotRenderer::unresolvedSymbols(window).isEmpty());
        // The dots are in colour: green, red, the secondary grey of a stopped run.
        QVERIFY(ScreenshotRenderer::hasSaturatedPixel(shots.light, QRect(0, 0, 260, 760)));
    }
};

// Supplies main() with a QApplication, which widgets need. The .moc file is included after it
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(tst_RunHistoryListView)
#include "tst_RunHistoryListView.moc"
