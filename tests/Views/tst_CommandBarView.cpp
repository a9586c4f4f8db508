// The command bar's widget offscreen, over the seeded encrypted library: empty states, the pinned
// header, hover and click, the selected row's buttons, keys, accessible names and actions, a
// keyboard walk, a live scheme switch, and PNGs in light and dark.
#include "Views/CommandBar/CommandBarActionButton.h"
#include "Views/CommandBar/CommandBarPane.h"
#include "Views/CommandBar/CommandBarResultRow.h"
#include "Views/CommandBar/CommandBarView.h"
#include "Views/CommandBar/CommandBarWindowResizer.h"
#include "Views/Controls/SymbolPushButton.h"
#include "Views/Style/Motion.h"
#include "Views/Style/Theme.h"
#include "support/PaintedTexts.h"
#include "support/ScreenshotRenderer.h"

#include "AccessibleTree.h"
#include "CommandBarFixture.h"

#include <QAccessible>
#include <QApplication>
#include <QCursor>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

// Drives the command bar's widget with synthetic keys, mouse events and accessibility actions, and
// checks the result in the widgets, in the model and in the fixture's records of runs, files and
// windows. For each test function init() makes a new fixture; the test seeds it with prompts, then
// show() builds the view over a model made from the fixture's collaborators. Two tests build their
// own view, one to host it in an outer window and one to place it before it appears. The theme and
// the motion setting outlive the single tests, so cleanup() puts the theme back, and it drops the
// view before the fixture that the view's model was built from.
class tst_CommandBarView : public QObject {
    Q_OBJECT

    std::unique_ptr<CommandBarFixture> f;
    // Declared between the fixture and the view: members are destroyed in reverse order, so the
    // view goes first and the objects it was given by reference go after it.
    Theme theme;
    Motion motion;
    std::unique_ptr<CommandBarView> view;

    // Seeding comes before this call, so the bar opens with the test's prompts in place. The
    // checks after it read sizes and visibility at once, which is why it waits until the window is
    // exposed.
    void show()
    {
        view = std::make_unique<CommandBarView>(new CommandBarModel(f->collaborators()), theme, motion);
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
    }
    // Valid after the view has been built. The test that hosts its own bar leaves the view member
    // empty and has to go through bar->model().
    CommandBarModel &model() const { return view->model(); }
    // Sends one key click for each character, so the text passes through the field's normal input
    // handling and is added at the caret; existing text has to be cleared first.
    void type(const QString &text) { QTest::keyClicks(view->searchField(), text); }

private Q_SLOTS:
    void initTestCase()
    {
        theme.setScheme(ColorScheme::light);
        // Set once for the whole run and not touched by cleanup(). The tests compare sizes and
        // visibility straight after a change, with no wait for an animation.
        motion.setReduceMotion(true);
    }
    void init() { f = std::make_unique<CommandBarFixture>(); }
    void cleanup()
    {
        // The view goes first: its model was built from the fixture's collaborators, and with the
        // view gone the theme changes below have no bar left to restyle.
        view.reset();
        theme.setScheme(ColorScheme::light);
        // onlyTheSelectedRowShowsItsButtons() turns this on and expects the checkmark to be hidden
        // beforehand, so the setting must not leak from one test to the next.
        theme.setDifferentiateWithoutColor(false);
        f.reset();
    }

    void emptyStatesSayWhatToDo()
    {
        show();
        QVERIFY(view->emptyState()->isVisible());
        QVERIFY(!view->pinnedHeader()->isVisible());
        QVERIFY(!view->list()->isVisible());
        QCOMPARE(view->emptyTitle()->text(), QStringLiteral("No pinned prompts yet"));
        // findChildren() lists the labels in child order, so last() is the hint below the title. A
        // label added after it in the empty state would break this lookup.
        QVERIFY(view->emptyState()->findChildren<QLabel *>().last()->text().startsWith(
            QStringLiteral("Pin up to three favorites")));
        QCOMPARE(view->size(), QSize(960, 365));

        // A query that matches nothing selects the other pair of texts: the title depends on
        // whether the query is blank, not just on the list having no rows.
        type(QStringLiteral("zzzz"));
        QCOMPARE(view->emptyTitle()->text(), QStringLiteral("No matching prompts"));
        QCOMPARE(view->emptyState()->findChildren<QLabel *>().last()->text(),
                 QStringLiteral("Try a different prompt name, project, or description."));
    }

    void pinnedHeaderShowsOnlyWithABlankQuery()
    {
        f->pinResearch(2);
        show();
        QVERIFY(view->pinnedHeader()->isVisible());
        // The accessor's type is wider than QLabel and the cast is unchecked, so the header has to
        // remain a QLabel. The painted text is in capitals, while the accessible name checked
        // below keeps title case.
        QCOMPARE(static_cast<QLabel *>(view->pinnedHeader())->text(), QStringLiteral("PINNED PROMPTS"));
        QAccessibleInterface *heading = QAccessible::queryAccessibleInterface(view->pinnedHeader());
        QCOMPARE(heading->role(), QAccessible::Heading);
        QCOMPARE(heading->text(QAccessible::Name), QStringLiteral("Pinned Prompts"));
        QCOMPARE(view->rows().size(), 2);
        // Adds up to 406: 131 for the header, 42 for the heading, two rows of 88 with one divider
        // of 1 between them, then 10 and 46 below the list.
        QCOMPARE(view->size(), QSize(960, 131 + 42 + 2 * 88 + 1 + 10 + 46));
        type(QStringLiteral("Summ"));
        QVERIFY(!view->pinnedHeader()->isVisible());
        view->searchField()->clear();
        // Three spaces are text but still a blank query, so the heading and both pinned rows come
        // back just as for an empty field. The field is cleared first because type() would
        // otherwise extend "Summ".
        type(QStringLiteral("   "));
        QVERIFY(view->pinnedHeader()->isVisible());
        QCOMPARE(view->rows().size(), 2);
    }

    void hoverAndClickSelectWithoutRunning()
    {
        f->pinResearch(3);
        show();
        QCOMPARE(model().selectedIndex(), 0);
        CommandBarResultRow *second = view->rows().at(1);
        // Entering alone does not select; moving over the row does.
        QEnterEvent enter(QPointF(50, 40), QPointF(50, 40), second->mapToGlobal(QPointF(50, 40)));
        // sendEvent() delivers before it returns, so the selection can be compared on the next
        // line without waiting.
        QApplication::sendEvent(second, &enter);
        QCOMPARE(model().selectedIndex(), 0);
        // Ten pixels away from the point of the Enter, so the row sees a position that has really
        // changed.
        QTest::mouseMove(second, QPoint(60, 40));
        QCOMPARE(model().selectedIndex(), 1);
        QTest::mouseClick(view->rows().at(2), Qt::LeftButton, {}, QPoint(120, 40));
        QCOMPARE(model().selectedIndex(), 2);
        // The click has moved the selection to the third row, yet no run was started and no file
        // was asked for: running takes a button, a key or an action.
        QVERIFY(f->runs.calls.isEmpty());
        QVERIFY(f->files.asked().isEmpty());
    }

    // Rows replaced under a pointer that rests over the list, in a window that follows the bar's
    // size: deleting the row under the pointer makes Qt send an Enter to what lies there now, and
    // neither that nor the Enters sent here may select a row (or reach a freed one, which the
    // sanitizer build sees). Typing always leaves the first row selected.
    void rowsReplacedUnderARestingPointerKeepTheFirstSelected_data()
    {
        // Zero-based, as rows().at() expects: "over the second row" passes 1.
        QTest::addColumn<int>("pointerRow");
        QTest::addColumn<QStringList>("queries");
        // From eight results (the pointer's row among them) to one, eight again, the three pinned,
        // none; each differs from the one before.
        const QStringList counts{
            QStringLiteral("Zephyr 1"),    QStringLiteral("Zeph"), QString(),
            QStringLiteral("Zephyr 2"),    QStringLiteral("zzzz"), QStringLiteral("Zephyr"),
            QStringLiteral("Zephyr draft")};
        QTest::newRow("over the second row") << 1 << counts;
        QTest::newRow("over the third row") << 2 << counts;
        QTest::newRow("over the fifth row") << 4 << counts;
        // Over three rounds this alternates one result and eight, so the row under the pointer is
        // taken away and put back each time.
        QTest::newRow("one, eight") << 3 << QStringList{QStringLiteral("Zephyr 7"), QStringLiteral("Zephyr")};
    }
    void rowsReplacedUnderARestingPointerKeepTheFirstSelected()
    {
        QFETCH(int, pointerRow);
        QFETCH(QStringList, queries);
        // These are the three rows that the blank query in the data brings up.
        f->pinResearch(3);
        // Eight matches for "Zephyr", so the largest pointerRow, 4, is a valid index when the row
        // is looked up below. Each number is a single digit, which lets "Zephyr 1" match one
        // prompt.
        for (int i = 1; i <= 8; ++i)
            f->addPrompt(QStringLiteral("Zephyr %1").arg(i));
        // A local that owns the bar through the parent chain, so both are destroyed when the
        // function returns, before cleanup() resets the fixture.
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *bar = new CommandBarView(new CommandBarModel(f->collaborators()), theme, motion, &window);
        layout->addWidget(bar);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        bar->model().setQuery(QStringLiteral("Zephyr"));
        // The layout passes the bar's new size to the window through the event loop, hence the
        // retry instead of a direct comparison.
        QTRY_COMPARE(window.size(), bar->size());

        // The user moves the pointer over a row, then leaves it there and types.
        CommandBarResultRow *under = bar->rows().at(pointerRow);
        // Places the real cursor, which QCursor::pos() and widgetAt() read later on; the
        // mouseMove() after it delivers the movement that selects the row.
        QCursor::setPos(under->mapToGlobal(under->rect().center()));
        QTest::mouseMove(under, under->rect().center());
        QTRY_COMPARE(bar->model().selectedIndex(), pointerRow);

        // Repeating the list also tests the step from its last query back to its first.
        for (int round = 0; round < 3; ++round) {
            for (const QString &query : std::as_const(queries)) {
                // setText() emits textChanged but not textEdited, so the model is given the query
                // directly as well, and the test does not depend on which signal leads from the
                // field to the model.
                bar->searchField()->setText(query);
                bar->model().setQuery(query);
                // The window takes the bar's size on the next turn; the rows move under the pointer.
                QTRY_COMPARE(window.size(), bar->size());
                // Looked up afresh, since the earlier row may be gone. A shorter list can leave
                // the pointer outside the window, and widgetAt() then returns null.
                if (QWidget *now = QApplication::widgetAt(QCursor::pos())) {
                    QEnterEvent enter(now->mapFromGlobal(QCursor::pos()), now->mapFromGlobal(QCursor::pos()),
                                      QCursor::pos());
                    QApplication::sendEvent(now, &enter);
                }
                // Lets whatever the Enter has queued take effect before the selection is read.
                QCoreApplication::processEvents();
                // Fetched again for each query: pointers from an earlier round, including the row
                // first hovered, may refer to deleted rows.
                const QList<CommandBarResultRow *> rows = bar->rows();
                QCOMPARE(rows.size(), bar->model().displayedResults().size());
                // With no results there is no first row to check.
                if (rows.isEmpty())
                    continue;
                // QVERIFY2 instead of QCOMPARE, so that a failure names the query that caused it.
                QVERIFY2(bar->model().selectedIndex() == 0, qPrintable(query));
                // Checks the widgets as well as the model's index: the first row shows as selected
                // and each other row does not.
                for (int i = 0; i < rows.size(); ++i)
                    QCOMPARE(rows.at(i)->isSelected(), i == 0);
            }
        }
    }

    // The pointer rests where the third pinned row appears when the bar opens: the first row is
    // selected all the same and Return runs it; a real movement then selects by hover.
    void openingUnderARestingPointerSelectsTheFirstRow()
    {
        f->pinResearch(3);
        // The third row's middle: header 131, heading 42, two rows and their dividers, half a row.
        const QPoint origin(200, 150);
        // The offset is 131 + 42 + 178 + 44 = 395 down, where 89 is a row of 88 plus its divider.
        // From the origin (200, 150) this gives the screen point (500, 545).
        const QPoint overThird = origin + QPoint(300, 131 + 42 + 2 * 89 + 44);
        // Set before the window exists, so that the bar is mapped under a pointer already at rest.
        QCursor::setPos(overThird);
        // Built by hand because show() would display the view before move() could place it under
        // the pointer.
        view = std::make_unique<CommandBarView>(new CommandBarModel(f->collaborators()), theme, motion);
        view->move(origin);
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        // Proves that the arithmetic above hits the third row; without it the checks that hover
        // selects nothing could pass with the pointer somewhere else.
        QCOMPARE(QApplication::widgetAt(overThird), view->rows().at(2));
        // What the window system reports for a window mapped under the pointer: an Enter, and a
        // move to where the pointer already is.
        QCursor::setPos(overThird);
        // The local point (300, 44) is the same place as overThird, seen from the third row: half
        // of 88 down.
        QEnterEvent enter(QPointF(300, 44), QPointF(300, 44), overThird);
        QApplication::sendEvent(view->rows().at(2), &enter);
        QCoreApplication::processEvents();
        QCOMPARE(model().selectedIndex(), 0);
        QVERIFY(view->rows().at(0)->isSelected());
        QVERIFY(!view->rows().at(2)->isSelected());

        f->runs.prepareRuns(1);
        QTest::keyClick(view->searchField(), Qt::Key_Return);
        QCOMPARE(f->runs.calls.size(), 1);
        // Compares the identity of the prompt, so a run of the hovered third row would be caught
        // even though the number of runs is right.
        QCOMPARE(f->runs.calls.first().prompt.id, view->rows().at(0)->result().prompt.id);

        // Five pixels to the right stays within the third row but differs from the resting
        // position, which is what makes it a movement. It arrives through the event loop, so the
        // check retries.
        QCursor::setPos(overThird + QPoint(5, 0));
        QTRY_COMPARE(model().selectedIndex(), 2);
    }

    void onlyTheSelectedRowShowsItsButtons()
    {
        f->pinResearch(1);
        // The test counts on this prompt, pinned after the first, being listed ahead of it; the
        // name check below guards that order.
        f->addPrompt(QStringLiteral("Needs file"), [](Prompt &p) {
            p.requiresInput = true;
            p.isPinned = true;
        });
        show();
        QCOMPARE(view->rows().size(), 2);
        CommandBarResultRow *needsInput = view->rows().first();
        QCOMPARE(needsInput->result().prompt.name, QStringLiteral("Needs file"));
        QVERIFY(needsInput->runButton()->isVisible());
        QVERIFY(!view->rows().at(1)->runButton()->isVisible());
        // The button stays visible but disabled, and its tooltip gives the reason. Run with file
        // stays enabled, because the file supplies the input that the prompt requires.
        QVERIFY(!needsInput->runButton()->isEnabled());
        QCOMPARE(needsInput->runButton()->toolTip(),
                 QStringLiteral("This prompt requires input before it can run."));
        QVERIFY(needsInput->runWithFileButton()->isEnabled());
        // The unselected row's button is hidden, yet its tooltip can be read, so the normal text
        // is checked without moving the selection.
        QCOMPARE(view->rows().at(1)->runButton()->toolTip(), QStringLiteral("Run this prompt"));
        QCOMPARE(needsInput->runWithFileButton()->toolTip(),
                 QStringLiteral("Choose a file and run this prompt"));
        QCOMPARE(needsInput->pasteAndRunButton()->toolTip(),
                 QStringLiteral("Paste clipboard contents and run this prompt"));

        // No divider under the last row.
        QCOMPARE(view->rowDividers().size(), 1);
        // Two rows make one divider, and it has to lie above the second row, not beneath it.
        QVERIFY(view->rowDividers().first()->geometry().top() < view->rows().last()->geometry().top());

        // The checkmark shows selection without colour, when asked for.
        QVERIFY(!needsInput->checkmark()->isVisible());
        // Switched while the bar is open. The row pointers are used again below, so the change has
        // to update the existing rows and not replace them.
        theme.setDifferentiateWithoutColor(true);
        QVERIFY(needsInput->checkmark()->isVisible());
        // Both rectangles are in their parent's coordinates, so the comparison has meaning as long
        // as the checkmark and the button share a parent.
        QVERIFY(needsInput->checkmark()->geometry().right() < needsInput->runButton()->geometry().left());
        QVERIFY(!view->rows().at(1)->checkmark()->isVisible());
    }

    void rowTextsFallBack_data()
    {
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("excerpt");
        // The description wins although the prompt has a text.
        QTest::newRow("description") << QStringLiteral("Short summary") << QStringLiteral("Body")
                                     << QStringLiteral("Short summary");
        // With no description the text is used: the outer blanks are dropped and the line break
        // becomes one space.
        QTest::newRow("text on one line") << QStringLiteral("") << QStringLiteral("  1. First\n2. Second  \n")
                                          << QStringLiteral("1. First 2. Second");
        // A text of line breaks and blanks has nothing left to show, so the fixed phrase takes its
        // place.
        QTest::newRow("nothing") << QStringLiteral("  ") << QStringLiteral("\n \n")
                                 << QStringLiteral("No description");
    }
    void rowTextsFallBack()
    {
        QFETCH(QString, description);
        QFETCH(QString, text);
        QFETCH(QString, excerpt);
        Prompt prompt;
        prompt.name = QStringLiteral("Name");
        prompt.description = description;
        prompt.promptText = text;
        // A blank description (not empty) is the description, as given, trimmed.
        if (description.trimmed().isEmpty() && !description.isEmpty())
            prompt.description = QString();
        // Called without a row, so the fallback order is tested apart from the widget.
        QCOMPARE(CommandBarResultRow::excerpt(prompt), excerpt);
        // The result is given no project name, and the label says "Project" where the name would
        // stand. The excerpt forms the last part, so the three cases test the label too.
        CommandBarResultRow row({prompt, QString()}, {}, nullptr, nullptr);
        QCOMPARE(row.accessibleLabel(), QStringLiteral("Name, Project, ") + excerpt);
    }

    void arrowsInTheFieldMoveTheSelectionAndKeepTheCaret()
    {
        for (int i = 1; i <= 3; ++i)
            f->addPrompt(QStringLiteral("Zephyr %1").arg(i));
        show();
        type(QStringLiteral("Zeph"));
        // Placed in the middle of "Zeph", so that a jump to either end of the text by the arrow
        // keys would be noticed.
        view->searchField()->setCursorPosition(2);
        QTest::keyClick(view->searchField(), Qt::Key_Down);
        QTest::keyClick(view->searchField(), Qt::Key_Down);
        // From the first row, at 0, two Downs reach 2; the Up that follows goes back to 1.
        QCOMPARE(model().selectedIndex(), 2);
        QTest::keyClick(view->searchField(), Qt::Key_Up);
        QCOMPARE(model().selectedIndex(), 1);
        QCOMPARE(view->searchField()->cursorPosition(), 2);
        QCOMPARE(view->searchField()->text(), QStringLiteral("Zeph"));
        QVERIFY(view->rows().at(1)->runButton()->isVisible());
        // Left and Right move the caret, never the selection.
        QTest::keyClick(view->searchField(), Qt::Key_Right);
        QTest::keyClick(view->searchField(), Qt::Key_Right);
        QTest::keyClick(view->searchField(), Qt::Key_Left);
        // From 2, two Rights reach 4, the end of "Zeph", and one Left steps back to 3.
        QCOMPARE(view->searchField()->cursorPosition(), 3);
        QCOMPARE(model().selectedIndex(), 1);

        // Return runs the selected row.
        f->runs.prepareRuns(1);
        // Pressed with the second row selected, so the prompt that runs must be the one at index
        // 1, not the first result.
        QTest::keyClick(view->searchField(), Qt::Key_Return);
        QCOMPARE(f->runs.calls.size(), 1);
        QCOMPARE(f->runs.calls.first().prompt.id, model().results().at(1).prompt.id);
        QVERIFY(view->pane()->isVisible());
        // The prepared run has not finished, so the pane offers to stop it.
        QVERIFY(view->pane()->stopButton()->isVisible());
    }

    void escapeClosesTheBarAndRestoresFocus()
    {
        // Set before openCommandBar(), because the window that is active when the bar opens is the
        // one Escape has to return to. It is also listed as existing, so there is still a window
        // to activate.
        f->windows.activeForeign = 7;
        f->windows.existingForeignWindows.insert(7);
        f->appState.openCommandBar();
        show();
        QTest::keyClick(view->searchField(), Qt::Key_Escape);
        QVERIFY(!f->appState.isCommandBarPresented());
        // Comparing the whole list also shows that the window was activated exactly once.
        QCOMPARE(f->windows.activatedForeignWindows, QList<WindowSystem::ForeignWindow>{7});
    }

    void everyControlIsNamedAndTheRowsAct()
    {
        f->pinResearch(1);
        f->addPrompt(QStringLiteral("Needs file"), [](Prompt &p) {
            p.requiresInput = true;
            p.isPinned = true;
        });
        show();
        {
            // The field's second focus request would land in the middle of the focus check.
            QTRY_VERIFY(!view->isFocusRetryPending());
            // Returns a description of each fault found under the view, so an empty list passes
            // and a failure prints them together, one on a line.
            const QStringList faults = AccessibleTree::faults(view.get());
            QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
        }
        QAccessibleInterface *search = QAccessible::queryAccessibleInterface(view->searchField());
        QCOMPARE(search->text(QAccessible::Name), QStringLiteral("Search prompts"));
        QCOMPARE(QAccessible::queryAccessibleInterface(view->footer())->text(QAccessible::Name),
                 QStringLiteral("Use up and down arrows to navigate, Return to select, Escape to close."));
        QCOMPARE(QAccessible::queryAccessibleInterface(view->list())->text(QAccessible::Name),
                 QStringLiteral("Prompts"));

        CommandBarResultRow *first = view->rows().first();
        QAccessibleInterface *row = QAccessible::queryAccessibleInterface(first);
        QCOMPARE(row->role(), QAccessible::ListItem);
        // The name is built from the prompt's name, its project and its excerpt, in that order.
        QCOMPARE(row->text(QAccessible::Name), QStringLiteral("Needs file, Research, About Needs file"));
        // Selection is reported twice, as a value text and as a state flag; the unselected row
        // must have neither.
        QCOMPARE(row->text(QAccessible::Value), QStringLiteral("Selected"));
        QVERIFY(row->state().selected);
        QAccessibleInterface *other = QAccessible::queryAccessibleInterface(view->rows().at(1));
        QCOMPARE(other->text(QAccessible::Value), QString());
        QVERIFY(!other->state().selected);
        // The whole list is compared, so the order and the wording are fixed. doAction() is called
        // with these same strings further down.
        QCOMPARE(row->actionInterface()->actionNames(),
                 (QStringList{QStringLiteral("Run"), QStringLiteral("Run with file"),
                              QStringLiteral("Paste and run")}));
        for (CommandBarActionButton *button :
             {first->runButton(), first->runWithFileButton(), first->pasteAndRunButton()})
            QVERIFY(!QAccessible::queryAccessibleInterface(button)->text(QAccessible::Name).isEmpty());
        // The button's name differs from the row action's "Run with file", although both lead to
        // choosing a file.
        QCOMPARE(QAccessible::queryAccessibleInterface(first->runWithFileButton())->text(QAccessible::Name),
                 QStringLiteral("Run with..."));

        // "Run" does nothing for a prompt that requires input; the others act.
        row->actionInterface()->doAction(QStringLiteral("Run"));
        // Neither a run nor an error: the action is silently ignored, in line with the disabled
        // button.
        QVERIFY(f->runs.calls.isEmpty());
        QVERIFY(!model().errorMessage());
        row->actionInterface()->doAction(QStringLiteral("Run with file"));
        QCOMPARE(f->files.openCount(), 1);
        // Called on the unselected row, so the action first has to select it. The fixture's
        // clipboard holds nothing, which gives the error checked below.
        other->actionInterface()->doAction(QStringLiteral("Paste and run"));
        QCOMPARE(model().selectedIndex(), 1);
        QCOMPARE(model().errorMessage(), std::optional<QString>(QStringLiteral("Clipboard is empty.")));

        // The panes' controls.
        f->runs.prepareRuns(1, RunStatus::running);
        // The interface was fetched before the selection moved, so a change of selection has to
        // keep the row widgets alive. The running status is prepared beforehand, so that the pane
        // shows its Stop button.
        other->actionInterface()->doAction(QStringLiteral("Run"));
        QCOMPARE(QAccessible::queryAccessibleInterface(view->pane()->stopButton())->text(QAccessible::Name),
                 QStringLiteral("Stop"));
        {
            // The field's second focus request would land in the middle of the focus check.
            QTRY_VERIFY(!view->isFocusRetryPending());
            // Repeated because the pane now adds controls that the first pass did not see.
            const QStringList faults = AccessibleTree::faults(view.get());
            QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
        }
    }

    void keyboardWalkReachesEveryControl()
    {
        f->pinResearch(2);
        show();
        view->activateWindow();
        // QApplication::focusWidget() reports focus within the active window, so the walk cannot
        // start until this one is active.
        QVERIFY(QTest::qWaitForWindowActive(view.get()));
        QTRY_COMPARE(QApplication::focusWidget(), view->searchField());
        CommandBarResultRow *row = view->rows().first();
        // The second row's buttons are hidden and Tab passes over them, so four steps lead round
        // to the field again.
        const QList<QWidget *> expected{row->runButton(), row->runWithFileButton(), row->pasteAndRunButton(),
                                        view->searchField()};
        for (QWidget *next : expected) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), next);
        }

        // A finished run's pane joins the walk, and Tab leaves its text.
        const QUuid id = f->runs.prepareRuns(1, RunStatus::succeeded).first();
        // Finished before the bar starts it, so the run is already complete when the pane first
        // shows it.
        f->runs.finish(id, RunStatus::succeeded, QStringLiteral("one\ntwo\nthree\nfour"));
        // A mnemonic presses its button as a click would, a moment later.
        QTest::keyClick(view->searchField(), Qt::Key_R, Qt::AltModifier);
        QTRY_COMPARE(f->runs.calls.size(), 1);
        QTRY_VERIFY(view->pane()->openInRunHistoryButton()->isVisible());
        view->searchField()->setFocus();
        QList<QWidget *> walked;
        // Six steps make the longer round: the row's three buttons, the pane's two controls, then
        // the field.
        for (int i = 0; i < 6; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            walked.append(QApplication::focusWidget());
        }
        QVERIFY(walked.contains(view->pane()->openInRunHistoryButton()));
        QVERIFY(walked.contains(view->pane()->preview()));
        QCOMPARE(walked.last(), view->searchField());
    }

    void mnemonicsRunStopAndOpen()
    {
        f->pinResearch(1);
        show();
        view->activateWindow();
        // Shortcuts are matched in the active window, so the Alt keys below need it to be active.
        QVERIFY(QTest::qWaitForWindowActive(view.get()));
        // Alt+P pastes and runs. Without text on the clipboard it would end in an error and leave
        // no run for Alt+S to stop.
        f->clipboard.setText(QStringLiteral("words"));
        const QUuid id = f->runs.prepareRuns(1, RunStatus::running).first();
        QTest::keyClick(view->searchField(), Qt::Key_P, Qt::AltModifier);
        QTRY_COMPARE(f->runs.calls.size(), 1);
        QCOMPARE(f->runs.calls.first().options.text, QStringLiteral("words"));
        QTest::keyClick(view->searchField(), Qt::Key_S, Qt::AltModifier);
        // Compares the cancelled runs with the id that was prepared, so stopping some other run,
        // or stopping twice, would fail.
        QTRY_COMPARE(f->runs.cancelled, QList<QUuid>{id});
        QTest::keyClick(view->searchField(), Qt::Key_W, Qt::AltModifier);
        QTRY_COMPARE(f->files.openCount(), 1);
        const QUuid done = f->runs.prepareRuns(1, RunStatus::succeeded).first();
        f->runs.finish(done, RunStatus::succeeded, QStringLiteral("done"));
        // Started through the model, since the key under test here is Alt+O, which needs a
        // completed run in the pane.
        model().runRow(0);
        QTRY_VERIFY(view->pane()->openInRunHistoryButton()->isVisible());
        QTest::keyClick(view->searchField(), Qt::Key_O, Qt::AltModifier);
        QTRY_COMPARE(f->appState.selectedRunID(), done);
    }

    void schemeSwitchKeepsQuerySelectionAndPane()
    {
        for (int i = 1; i <= 3; ++i)
            f->addPrompt(QStringLiteral("Zephyr %1").arg(i));
        show();
        type(QStringLiteral("Zephyr"));
        QTest::keyClick(view->searchField(), Qt::Key_Down);
        // With the fixture's clipboard empty this fails at once, which fills the pane with an
        // error without preparing a run.
        model().pasteAndRunRow(1);
        // The test begins in light, so starting with dark makes each of the three passes a real
        // change of scheme.
        for (ColorScheme scheme : {ColorScheme::dark, ColorScheme::light, ColorScheme::dark}) {
            theme.setScheme(scheme);
            QCoreApplication::processEvents();
            QCOMPARE(view->searchField()->text(), QStringLiteral("Zephyr"));
            QCOMPARE(model().selectedIndex(), 1);
            QVERIFY(view->pane()->errorLabel()->isVisible());
            // grab() forces the whole view to paint in the new scheme, even if no repaint has
            // happened yet.
            QVERIFY(!view->grab().isNull());
        }
    }

    void screenshots_data()
    {
        // The state selects the setup and also becomes part of the image's name.
        QTest::addColumn<QString>("state");
        QTest::newRow("pinned") << QStringLiteral("pinned");
        QTest::newRow("search") << QStringLiteral("search");
        QTest::newRow("running") << QStringLiteral("running");
        QTest::newRow("result") << QStringLiteral("result");
        QTest::newRow("error") << QStringLiteral("error");
        QTest::newRow("empty") << QStringLiteral("empty");
    }
    void screenshots()
    {
        QFETCH(QString, state);
        // The "empty" state still gets the six drafts below: it shows a library with prompts but
        // none pinned, not an empty library.
        if (state != QStringLiteral("empty"))
            f->pinResearch(3);
        for (int i = 1; i <= 6; ++i)
            f->addPrompt(QStringLiteral("Zephyr draft %1").arg(i), [i](Prompt &p) {
                // The second draft has no description, so one row in the images shows the excerpt
                // taken from the prompt's text.
                if (i == 2)
                    p.description = QString();
            });
        show();
        if (state == QStringLiteral("search")) {
            type(QStringLiteral("Zephyr"));
            model().moveSelection(CommandBarModel::Direction::down);
        } else if (state == QStringLiteral("running")) {
            f->runs.prepareRuns(1, RunStatus::running);
            model().runRow(0);
        } else if (state == QStringLiteral("result")) {
            const QUuid id = f->runs.prepareRuns(1).first();
            model().runRow(0);
            // Finished after runRow(), so the bar follows the run to its end. The output has four
            // lines, one more than the preview shows.
            f->runs.finish(
                id, RunStatus::succeeded,
                QStringLiteral("# Summary\n- The paper tests three models.\n- All agree.\nMore lines"));
            // The end of the run reaches the model through the event loop, and the image must not
            // be taken before that.
            QTRY_VERIFY(model().completedRunID());
        } else if (state == QStringLiteral("error")) {
            const QUuid id = f->runs.prepareRuns(1).first();
            model().runRow(1);
            f->runs.finish(id, RunStatus::failed, QString(),
                           QStringLiteral("claude exited with status 1: rate limited"));
            QTRY_VERIFY(model().errorMessage());
        }
        QCoreApplication::processEvents();
        if (state == QStringLiteral("result")) {
            // The three lines and the "…" all show, with nothing to scroll.
            QPlainTextEdit *preview = view->pane()->preview();
            // Three lines of the output and one line for the "…" make four blocks; "More lines" is
            // left out.
            QCOMPARE(preview->blockCount(), 4);
            QVERIFY(preview->isVisible() && preview->height() > 0);
            // A scroll bar whose maximum is 0 has no range, so the viewport holds the four lines
            // completely.
            QCOMPARE(preview->verticalScrollBar()->maximum(), 0);
        }
        const ScreenshotRenderer::Shots shots =
            ScreenshotRenderer::render(*view, QStringLiteral("CommandBar-") + state, view->size(), theme);
        QVERIFY(!shots.light.isNull());
        QVERIFY(!shots.dark.isNull());
        QCOMPARE(ScreenshotRenderer::unresolvedSymbols(*view), QStringList());
        // Drawn where it is at 125 % and 200 % display scale, so that a click lands on what it shows.
        for (const qreal ratio : {1.25, 2.0}) {
            // Lists the texts whose position changes at this scale, so that a failure names them.
            const QStringList moved = textsMovedByScale(*view, ratio);
            QVERIFY2(moved.isEmpty(), qPrintable(moved.join(u'\n')));
        }
    }

    // The pointer moved over the second of three pinned rows, in light and dark: that row alone is
    // filled as the selection, its run buttons and texts are painted whole, and every name reads
    // against the bar.
    void screenshotHovered()
    {
        f->pinResearch(3);
        show();
        CommandBarResultRow *hovered = view->rows().at(1);
        QTest::mouseMove(hovered, QPoint(300, 40));
        QCOMPARE(model().selectedIndex(), 1);
        QVERIFY(hovered->runButton()->isVisible());
        const ScreenshotRenderer::Shots shots =
            ScreenshotRenderer::render(*view, QStringLiteral("CommandBar-hovered"), view->size(), theme);
        // Checked again because rendering in both schemes must not disturb the hover selection.
        QCOMPARE(model().selectedIndex(), 1);
        for (const QImage &shot : {shots.light, shots.dark}) {
            QVERIFY(!shot.isNull());
            // The images are rendered at the view's own size, so a point in a row, mapped to the
            // view, can be used directly as a pixel position.
            const auto at = [&](int row, QPoint point) {
                return shot.pixel(view->rows().at(row)->mapTo(view.get(), point));
            };
            // The point (30, 4) lies above the name's line, which starts at 12, so it samples the
            // row's fill. The two unselected rows must agree there, and the hovered one must
            // differ.
            QCOMPARE(at(0, QPoint(30, 4)), at(2, QPoint(30, 4)));
            QVERIFY(at(1, QPoint(30, 4)) != at(0, QPoint(30, 4)));
            for (CommandBarResultRow *row : view->rows()) {
                // The name's line, right of the avatar.
                const QRect name(row->mapTo(view.get(), QPoint(70, 12)), QSize(200, 24));
                QVERIFY2(ScreenshotRenderer::inkContrast(shot, name) > 0.4,
                         qPrintable(row->result().prompt.name));
            }
        }
        const QStringList texts = paintedTexts(*hovered);
        // U+2026 is the character Qt puts into elided text, so finding it in the joined texts
        // would mean that something was cut short.
        QVERIFY2(!texts.join(QString()).contains(QChar(0x2026)), qPrintable(texts.join(u'|')));
        // Also shows that texts were collected at all, since the check for "…" would pass on an
        // empty list.
        QVERIFY2(texts.contains(QStringLiteral("Run")), qPrintable(texts.join(u'|')));
    }

    void windowFrameKeepsTopAndCentre_data()
    {
        QTest::addColumn<QRect>("frame");
        QTest::addColumn<QSizeF>("wanted");
        // An empty result means that the window's frame is to be left as it is.
        QTest::addColumn<std::optional<QRect>>("result");
        QTest::newRow("shrinks upwards") << QRect(480, 300, 960, 600) << QSizeF(960, 365)
                                         << std::optional<QRect>(QRect(480, 300, 960, 365));
        QTest::newRow("grows downwards") << QRect(480, 300, 960, 365) << QSizeF(960, 719)
                                         << std::optional<QRect>(QRect(480, 300, 960, 719));
        // The centre is at 500 + 450 = 950; half of the new width, 480, to its left gives x = 470.
        // The top stays at 100.
        QTest::newRow("keeps the centre") << QRect(500, 100, 900, 400) << QSizeF(960, 400)
                                          << std::optional<QRect>(QRect(470, 100, 960, 400));
        // The width differs by 0.4 and the height by exactly 0.5, so the limit itself still counts
        // as no change.
        QTest::newRow("within half a pixel")
            << QRect(480, 300, 960, 365) << QSizeF(960.4, 365.5) << std::optional<QRect>();
    }
    void windowFrameKeepsTopAndCentre()
    {
        QFETCH(QRect, frame);
        QFETCH(QSizeF, wanted);
        QFETCH(std::optional<QRect>, result);
        // frameFor() works from its two arguments alone, so the geometry is tested without a
        // window.
        QCOMPARE(CommandBarWindowResizer::frameFor(frame, wanted), result);
    }
};

// Creates the QApplication that widgets need and runs the private slots. The class is declared in
// a .cpp file, so the moc output has to be included after it.
QTEST_MAIN(tst_CommandBarView)
#include "tst_CommandBarView.moc"
