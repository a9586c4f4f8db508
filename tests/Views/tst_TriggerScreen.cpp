// The triggers screen's widgets offscreen over a real library: the list's states and rows, the
// detail's empty state and editor, the header's switch, the chooser, the event chips' look, the
// prompt rows and picker, the one delete question, names for assistive technology, the keyboard,
// a live scheme switch, and renders in both schemes.
#include "AccessibleTree.h"
#include "ScreenParts.h"
#include "TriggerLibraryFixture.h"
#include "Views/Controls/EditableNameField.h"
#include "Views/Controls/ElidedLabel.h"
#include "Views/Controls/EmptyDetailView.h"
#include "Views/Controls/ListScreenHeader.h"
#include "Views/Presenters/DestructiveConfirmationPresenter.h"
#include "Views/Shell/ScreenFactory.h"
#include "Views/Style/Motion.h"
#include "Views/Style/Symbols.h"
#include "Views/Style/Theme.h"
#include "Views/Triggers/TriggerDetailView.h"
#include "Views/Triggers/TriggerEditorModel.h"
#include "Views/Triggers/TriggerEditorParts.h"
#include "Views/Triggers/TriggerEditorView.h"
#include "Views/Triggers/TriggerListView.h"
#include "support/FakeFileSelectionPanel.h"
#include "support/ManualClock.h"
#include "support/PaintedTexts.h"
#include "support/ScreenshotRenderer.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;
using TriggerEditorParts::SelectionChip;

namespace {

// A widget without an accessible interface gives an empty string here, so a check for a non-empty
// name fails both for a missing interface and for a missing name.
QString accessibleName(QWidget *widget)
{
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(widget);
    return face ? face->text(QAccessible::Name) : QString();
}

// An empty result can mean an empty value or no interface at all. The unselected chip, which
// should report no value, is compared with exactly that.
QString accessibleValue(QWidget *widget)
{
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(widget);
    return face ? face->text(QAccessible::Value) : QString();
}

// The lines come in the order of the row's object tree, which the expected lists in the tests have
// to match. Labels of other classes are not collected.
QStringList texts(QWidget *row)
{
    QStringList result;
    for (auto *line : row->findChildren<ElidedLabel *>())
        result.append(line->text());
    return result;
}

// Looks through the whole application, not one window, so a second box opened by another column
// would be counted too. Hidden boxes are left out, because an answered one may still exist as an
// object.
QList<QMessageBox *> openQuestions()
{
    QList<QMessageBox *> boxes;
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *box = qobject_cast<QMessageBox *>(widget); box && box->isVisible())
            boxes.append(box);
    return boxes;
}

} // namespace

// Qt Test runs init() and cleanup() around each test slot and each data row, so the library, clock
// and chooser are new every time. The theme and motion objects live as long as the class, so
// whatever a test changes on the theme has to be put back.
class tst_TriggerScreen : public QObject {
    Q_OBJECT

    Theme theme;
    Motion motion;
    std::unique_ptr<TriggerLibraryFixture> f;
    // Time moves only when a test calls advance(), so a delayed save can be observed both before
    // and after it happens, without real waiting.
    std::unique_ptr<ManualClock> clock;
    std::unique_ptr<FakeFileSelectionPanel> chooser;
    Prompt alpha;
    Prompt beta;

    // The window is a value and owns both columns as its children, so the raw pointers need no
    // delete. editor() asks the detail again at each call, because the editor is null with nothing
    // selected and can change with the selection.
    struct Screen {
        QWidget window;
        TriggerListView *list = nullptr;
        TriggerDetailView *detail = nullptr;
        TriggerEditorView *editor() const { return detail->editor(); }
    };
    // The returned screen works on the fixture's model, the clock and the chooser, so it must be
    // destroyed before cleanup() resets them. Each test holds it in a local variable, which
    // ensures that. A trigger selected before this call has its editor ready on return.
    std::unique_ptr<Screen> openScreen()
    {
        auto screen = std::make_unique<Screen>();
        auto *row = new QHBoxLayout(&screen->window);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        screen->list = new TriggerListView(f->model, false, &screen->window);
        // With no margins or spacing, the stretch factor gives the detail the rest of the width:
        // 1100 - 300 = 800 pixels at the default size.
        screen->list->setFixedWidth(300);
        screen->detail = new TriggerDetailView(f->model, *clock, *chooser, theme, motion, &screen->window);
        row->addWidget(screen->list);
        row->addWidget(screen->detail, 1);
        screen->window.resize(1100, 820);
        screen->window.show();
        settle();
        return screen;
    }

    // The turn after an editor loaded its trigger, from which it saves.
    static void settle()
    {
        // Work the widgets posted to themselves is delivered first, then whatever events are still
        // waiting.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }

    // Only the path and the events differ from the default configuration. An empty event list is
    // kept as it is, and the editor then sums it up as "No events".
    WatchedFolderConfig folder(const QString &path, QList<WatchedFolderEvent> events)
    {
        WatchedFolderConfig config = TriggerViewModel::defaultFolderConfig();
        config.folderPath = path;
        config.allowedEvents = events;
        return config;
    }

private Q_SLOTS:
    // Set once for the class, as cleanup() doesn't touch the scheme. Tests that switch to dark go
    // back to light themselves.
    void initTestCase() { theme.setScheme(ColorScheme::light); }
    void init()
    {
        f = std::make_unique<TriggerLibraryFixture>();
        clock = std::make_unique<ManualClock>();
        chooser = std::make_unique<FakeFileSelectionPanel>();
        // The last argument becomes the second line of this prompt's row in the editor, and the
        // name is what removal buttons and questions quote.
        alpha =
            f->addPrompt(u"Summarize invoice"_s, AIProfileMode::fixed, false, 40, u"Totals and due dates"_s);
        beta = f->addPrompt(u"File receipt"_s, AIProfileMode::fixed, false, 30);
    }
    // Waiting events are delivered while the library, clock and chooser still exist, since
    // handlers may use them. The two theme flags are cleared here rather than in the tests, so
    // they are reset even when a check ends a test early.
    void cleanup()
    {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        f.reset();
        clock.reset();
        chooser.reset();
        theme.setIncreasedContrast(false);
        theme.setDifferentiateWithoutColor(false);
    }

    void withoutPromptsTheListShowsOnlyItsPlaceholder()
    {
        // Stored before the prompts are made unreadable, so the test can tell "no prompts" from
        // "no triggers".
        f->storeTrigger(u"Scans"_s, {alpha.id});
        // A failed prompt read lists none, while the triggers are still there.
        QVERIFY(f->library.exec(u"UPDATE prompts SET createdAt = x'00ff'"_s));
        auto screen = openScreen();
        QVERIFY(f->model.prompts().isEmpty());
        // The placeholder depends on the prompts alone: it shows although one trigger was read.
        QCOMPARE(f->model.triggers().size(), 1);
        QVERIFY(screen->list->showsNoPrompts());
        auto *placeholder = qobject_cast<EmptyDetailView *>(screen->list->noPromptsView());
        QCOMPARE(placeholder->title(), u"No prompts yet"_s);
        QCOMPARE(placeholder->icon(), u"text.alignleft"_s);
        QCOMPARE(placeholder->message(), u"Create a prompt before adding a folder trigger."_s);
        // Nothing is selected, so the detail shows its own empty view, with a different symbol and
        // text from the list's placeholder.
        QCOMPARE(screen->detail->emptyView()->icon(), u"bolt"_s);
        QCOMPARE(screen->detail->emptyView()->message(),
                 u"Create folder watchers that automatically run a prompt when files change."_s);
        ScreenshotRenderer::render(screen->window, u"triggers-no-prompts"_s, QSize(1100, 600), theme);
    }

    void onlyRuntimePromptsDimTheNewRowWithItsReason()
    {
        // Changes both prompts from init(). Prompts still exist, so the list keeps its rows and
        // only the row for a new trigger is turned off.
        QVERIFY(f->library.exec(u"UPDATE prompts SET aiProfileMode = 'chooseAtRuntime'"_s));
        auto screen = openScreen();
        QVERIFY(!screen->list->showsNoPrompts());
        NewTriggerGhostRow *ghost = screen->list->newTriggerRow();
        QVERIFY(!ghost->canCreate());
        // 0.55 is the dimmed value; a row that can create has 0.9, as the next test checks.
        QCOMPARE(ghost->opacity(), 0.55);
        // The whole row fades, its words with its tile.
        QCOMPARE(qobject_cast<QGraphicsOpacityEffect *>(ghost->graphicsEffect())->opacity(), 0.55);
        QCOMPARE(ghost->caption(), u"Choose-at-runtime prompts cannot be automated"_s);
        // The row for a new trigger is item 0 of the list's model, so stored triggers start at
        // item 1.
        const QModelIndex item = screen->list->listView()->model()->index(0, 0);
        QVERIFY(!(item.flags() & Qt::ItemIsEnabled));
        QCOMPARE(item.data(Qt::AccessibleDescriptionRole).toString(), ghost->caption());
        // Tries both ways to create a trigger, the click and Alt+N. Neither may get past the
        // disabled row, so the model stays without triggers and the fixture's log without entries.
        QTest::mouseClick(screen->list->listView()->viewport(), Qt::LeftButton, {},
                          screen->list->listView()->visualRect(item).center());
        QTest::keyClick(screen->list->listView(), Qt::Key_N, Qt::AltModifier);
        QVERIFY(f->model.triggers().isEmpty());
        QVERIFY(f->log.take().isEmpty());
    }

    void rowsSearchAndTheNoMatchLine()
    {
        // The last argument orders the triggers: the one stored with 2 counts as newer than this
        // one with 1 and comes first.
        f->storeTrigger(u"Scans"_s, {alpha.id, beta.id}, true, folder(u"/home/me/Invoices"_s, {}), 1);
        f->storeTrigger(QString(), {}, false, std::nullopt, 2);
        auto screen = openScreen();
        QVERIFY(screen->list->newTriggerRow()->canCreate());
        QCOMPARE(screen->list->newTriggerRow()->opacity(), 0.9);
        QCOMPARE(qobject_cast<QGraphicsOpacityEffect *>(screen->list->newTriggerRow()->graphicsEffect())
                     ->opacity(),
                 0.9);
        // The label does not exist until a search finds nothing, so a null pointer is the normal
        // state here.
        QVERIFY(!screen->list->noMatchLabel());
        const QList<QWidget *> rows = screen->list->triggerRows();
        QCOMPARE(rows.size(), 2);
        // Newest first: the unnamed, paused one without a folder.
        // Stored without a configuration, it reads back with an empty one.
        QCOMPARE(texts(rows.at(0)), (QStringList{u"No prompts"_s, u"No prompts \u2022 \u2014"_s}));
        QCOMPARE(rows.at(0)->findChild<QWidget *>(u"triggerStatusSymbol"_s)->property(Symbols::nameProperty),
                 QVariant(u"bolt.slash"_s));
        // With several prompts the line names the first and counts the others: two prompts give "+
        // 1 more".
        QCOMPARE(texts(rows.at(1)),
                 (QStringList{u"Scans"_s, u"Summarize invoice + 1 more \u2022 /home/me/Invoices"_s}));
        QCOMPARE(rows.at(1)->findChild<QWidget *>(u"triggerStatusSymbol"_s)->property(Symbols::nameProperty),
                 QVariant(u"bolt.fill"_s));
        // This model also counts the row for a new trigger, so triggerRows() entry 0 is index 1
        // here and entry 1 is index 2.
        const QAbstractItemModel *list = screen->list->listView()->model();
        // The first "No prompts" stands in for the missing name and the second is the prompt
        // summary. The dash shown for a missing folder is put into words as "No folder".
        QCOMPARE(list->index(1, 0).data(Qt::AccessibleTextRole).toString(),
                 u"No prompts, paused, No prompts, No folder"_s);
        QCOMPARE(list->index(2, 0).data(Qt::AccessibleTextRole).toString(),
                 u"Scans, enabled, Summarize invoice + 1 more, /home/me/Invoices"_s);
        QCOMPARE(list->index(2, 0).data(Qt::AccessibleDescriptionRole).toString(),
                 u"Opens the trigger editor"_s);

        // Typed into the field instead of set on the model, so the path from the field to the
        // filter is covered as well.
        QTest::keyClicks(screen->list->header()->searchField(), u"zzz"_s);
        QVERIFY(screen->list->triggerRows().isEmpty());
        QVERIFY(screen->list->noMatchLabel());
        QCOMPARE(screen->list->noMatchLabel()->text(), u"No triggers match your search."_s);
        // A blank query filters nothing, so both rows return. It is still text, though, so the
        // clear button stays and a click on it must empty the query.
        f->model.setSearchQuery(u" "_s);
        QCOMPARE(screen->list->triggerRows().size(), 2);
        QVERIFY(screen->list->header()->clearButton()->isVisibleTo(screen->list));
        QTest::mouseClick(screen->list->header()->clearButton(), Qt::LeftButton);
        QVERIFY(f->model.searchQuery().isEmpty());

        // A click selects; the detail follows.
        QListView *view = screen->list->listView();
        // Item 2 is "Scans" again, because the cleared search has brought both triggers back in
        // their old order.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(list->index(2, 0)).center());
        QVERIFY(screen->editor());
        QCOMPARE(screen->editor()->model()->edited().name, u"Scans"_s);
    }

    // Every text reads at 4.5:1 in both schemes: each row kind (enabled, paused) selected on the
    // accent or not, and the editor's chips, selected ("Added", "All file types") or not.
    void rowsAndChipsReadSelectedOrNot_data()
    {
        QTest::addColumn<ColorScheme>("scheme");
        QTest::newRow("light") << ColorScheme::light;
        QTest::newRow("dark") << ColorScheme::dark;
    }
    void rowsAndChipsReadSelectedOrNot()
    {
        QFETCH(ColorScheme, scheme);
        f->storeTrigger(u"Scans"_s, {alpha.id, beta.id}, true, folder(u"/home/me/Invoices"_s, {}), 1);
        f->storeTrigger(u"Paused"_s, {alpha.id}, false, folder(u"/home/me/Old"_s, {}), 2);
        // Set before the screen is opened, so the widgets are built in the scheme under test.
        theme.setScheme(scheme);
        auto screen = openScreen();
        QListView *view = screen->list->listView();
        // Two triggers plus the row for a new one.
        QCOMPARE(view->model()->rowCount(), 3);
        const QStringList rowFindings = lowContrastRows(*view);
        QVERIFY2(rowFindings.isEmpty(), qPrintable(rowFindings.join(u"\n"_s)));
        // Item 2 is "Scans", as "Paused" was stored as the newer one. Making it current is enough
        // to select it and open its editor.
        view->setCurrentIndex(view->model()->index(2, 0));
        settle();
        QVERIFY(screen->editor());
        // Turns one event on and leaves the other two off, so the measurement below meets chips in
        // both states.
        screen->editor()->eventChip(WatchedFolderEvent::fileAdded)->setFocus();
        QTest::keyClick(screen->editor()->eventChip(WatchedFolderEvent::fileAdded), Qt::Key_Space);
        QVERIFY(screen->editor()->model()->selectedEvents().contains(WatchedFolderEvent::fileAdded));
        // Takes the focus off the chip before its text is measured and the picture is rendered.
        screen->window.setFocus();
        settle();
        const QStringList findings = lowContrastTexts(*screen->detail);
        QVERIFY2(findings.isEmpty(), qPrintable(findings.join(u"\n  ")));
        ScreenshotRenderer::render(screen->window, u"triggers-selected-row"_s, QSize(1100, 680), theme);
        // The theme outlives this test, and the following ones expect light.
        theme.setScheme(ColorScheme::light);
    }

    // At the smallest window a long watched folder shows its start and its name around "…" and
    // its whole path as the tooltip; while edited it is whole again.
    void aLongWatchedFolderIsCutInTheMiddle()
    {
        const QString path =
            u"/home/someone/Documents/Projects/Quarterly reports/2026/Invoices from suppliers/watched0"_s;
        const Trigger trigger = f->storeTrigger(u"Scans"_s, {alpha.id}, true, folder(path, {}));
        // The trigger went straight into the store, so the model has to read it before it can be
        // selected by its id.
        f->model.reload();
        f->model.setSelectedID(trigger.id);
        auto screen = openScreen();
        // The window becomes 858 pixels wide. The list keeps its 300, which leaves 558 for the
        // detail, too little for the whole path.
        screen->window.resize(1100 - 240 - 2, 680);
        // The layout has to apply the new width first, or the field would be painted at its old
        // size.
        settle();
        QLineEdit *field = screen->editor()->folderField();
        // Only the painting is shortened. The field's text stays the full path, so a cut path
        // can't reach the trigger.
        QCOMPARE(field->text(), path);
        const QStringList painted = paintedTexts(*field);
        QCOMPARE(painted.size(), 1);
        const QString shown = painted.first();
        QVERIFY2(shown.size() < path.size() && shown.contains(u'\u2026'), qPrintable(shown));
        QVERIFY2(shown.startsWith(u"/home/"_s) && shown.endsWith(u"/watched0"_s), qPrintable(shown));
        QCOMPARE(field->toolTip(), path);
        ScreenshotRenderer::render(screen->window, u"smallest-window-trigger-folder"_s,
                                   QSize(1100 - 240 - 2, 680), theme);
        // A widget gets the keyboard focus only in an active window, and activation may arrive
        // later, hence the waiting check.
        screen->window.activateWindow();
        field->setFocus();
        QTRY_VERIFY(field->hasFocus());
        QVERIFY(!paintedTexts(*field).first().contains(u'\u2026'));
    }

    void theEditorsBlocksAndHeader()
    {
        const Trigger trigger =
            f->storeTrigger(u"Scans"_s, {alpha.id}, false, folder(u"/home/me/Scans"_s, {}));
        f->model.reload();
        f->model.setSelectedID(trigger.id);
        auto screen = openScreen();
        TriggerEditorView *editor = screen->editor();
        QVERIFY(editor);
        QCOMPARE(editor->sectionTitles(), (QStringList{u"1 Watch folder"_s, u"2 When to run"_s,
                                                       u"3 Prompts to run"_s, u"4 File type filters"_s}));
        QCOMPARE(editor->nameField()->text(), u"Scans"_s);
        QCOMPARE(editor->nameField()->placeholder(), u"Untitled trigger"_s);
        QCOMPARE(editor->folderSummary(), u"/home/me/Scans"_s);
        QCOMPARE(editor->eventsSummary(), u"No events"_s);
        QCOMPARE(editor->promptCount(), u"1 prompt"_s);
        // Both labels are looked up by object name, so renaming those objects breaks this check.
        // The loop only asks for some name; the exact text of one follows below.
        for (const char *summary : {"eventsSummary", "promptCount"}) {
            auto *label = editor->widget()->findChild<QWidget *>(QLatin1String(summary));
            QVERIFY2(label && !accessibleName(label).isEmpty(), summary);
        }
        QCOMPARE(accessibleName(editor->widget()->findChild<QWidget *>(u"promptCount"_s)), u"1 prompt"_s);
        QCOMPARE(editor->enableButton()->size(), QSize(104, 28));
        QCOMPARE(editor->folderField()->placeholderText(), u"/path/to/folder"_s);

        // Paused: pressing the button switches button and chip at once, the store after the delay.
        QCOMPARE(editor->enableButton()->symbolName(), u"bolt.slash"_s);
        // The name holds the state and what a press does, while the value checked below holds the
        // state alone. Both must change with the press.
        QCOMPARE(accessibleName(editor->enableButton()), u"Paused, enable trigger"_s);
        {
            // Checks the accessible tree of the whole window, list and editor together, while the
            // trigger is still paused.
            const QStringList faults = AccessibleTree::faults(&screen->window);
            QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
        }
        QCOMPARE(accessibleValue(editor->enableButton()), u"Paused"_s);
        QCOMPARE(editor->statusChip()->text(), u"Paused"_s);
        QTest::mouseClick(editor->enableButton(), Qt::LeftButton);
        QCOMPARE(editor->enableButton()->symbolName(), u"bolt.fill"_s);
        QCOMPARE(editor->enableButton()->text(), u"Enabled"_s);
        QCOMPARE(accessibleName(editor->enableButton()), u"Enabled, pause trigger"_s);
        QCOMPARE(accessibleValue(editor->enableButton()), u"Enabled"_s);
        // Only the first 13 characters, the length of "Pause trigger", are compared, so text after
        // them may change freely.
        QCOMPARE(editor->enableButton()->toolTip().left(13), u"Pause trigger"_s);
        QCOMPARE(editor->statusChip()->text(), u"Enabled"_s);
        QCOMPARE(editor->statusChip()->colorRole(), ThemeColor::green);
        // The editor already says "Enabled" while the store still has the old state. The save runs
        // inside advance(), so the store can be read right after it.
        QVERIFY(!f->stored(trigger.id)->enabled);
        clock->advance(TriggerEditorModel::saveDelayMilliseconds);
        QVERIFY(f->stored(trigger.id)->enabled);
        // The saved copy came back without rebuilding the editor.
        QCOMPARE(screen->editor(), editor);

        // A failed write shows its text under the header.
        f->refuseTriggerWrites();
        // The second press pauses the trigger again, and the write for it is refused. The chip
        // must keep showing the user's edit, "Paused", although the stored trigger is still
        // enabled.
        QTest::mouseClick(editor->enableButton(), Qt::LeftButton);
        clock->advance(TriggerEditorModel::saveDelayMilliseconds);
        QVERIFY(editor->saveErrorLabel()->isVisibleTo(editor));
        QVERIFY(editor->saveErrorLabel()->text().contains(u"disk full"_s));
        QCOMPARE(editor->statusChip()->text(), u"Paused"_s);
    }

    void chooseOpensTheChooserAndChipsShowTheirState()
    {
        const Trigger trigger = f->storeTrigger(u"Scans"_s, {alpha.id}, true, folder(u"/tmp"_s, {}));
        f->model.reload();
        f->model.setSelectedID(trigger.id);
        auto screen = openScreen();
        TriggerEditorView *editor = screen->editor();
        QTest::mouseClick(editor->chooseButton(), Qt::LeftButton);
        QCOMPARE(chooser->openCount(), 1);
        QCOMPARE(chooser->asked().last().title, u"Choose Watched Folder"_s);
        QCOMPARE(editor->chooseButton()->toolTip().left(21), u"Choose watched folder"_s);
        // The fake answers as if the user had picked this folder, and the path must show up in the
        // field at once.
        chooser->confirm({u"/tmp/My Scans"_s});
        QCOMPARE(editor->folderField()->text(), u"/tmp/My Scans"_s);

        SelectionChip *added = editor->eventChip(WatchedFolderEvent::fileAdded);
        SelectionChip *deleted = editor->eventChip(WatchedFolderEvent::fileDeleted);
        QCOMPARE(accessibleName(added), u"Added"_s);
        // An unselected chip has no value; once selected it reports "Selected". Its name is
        // "Added" throughout.
        QCOMPARE(accessibleValue(added), QString());
        // One chip is pressed with the mouse and the other with Space, so both inputs are covered.
        QTest::mouseClick(deleted, Qt::LeftButton);
        added->setFocus();
        QTest::keyClick(added, Qt::Key_Space);
        // "Deleted" was pressed first, yet "Added" comes first in the result: the events have a
        // fixed order that doesn't follow the order of the presses.
        QCOMPARE(editor->model()->selectedEvents(),
                 (QList{WatchedFolderEvent::fileAdded, WatchedFolderEvent::fileDeleted}));
        QCOMPARE(editor->eventsSummary(), u"Added, Deleted"_s);
        QCOMPARE(accessibleValue(added), u"Selected"_s);
        QVERIFY(QAccessible::queryAccessibleInterface(added)->state().selected);
        QVERIFY(!added->showsBadge());
        // The chips already exist when the setting changes, so they must react live. The badge
        // needs both the setting and a selected chip: "Updated" is unselected and gets none.
        theme.setDifferentiateWithoutColor(true);
        QVERIFY(added->showsBadge());
        QVERIFY(!editor->eventChip(WatchedFolderEvent::fileUpdated)->showsBadge());
        QCOMPARE(added->borderWidth(), 1.0);
        // The thicker border, 1.5 instead of 1.0, must also appear without reopening the editor.
        theme.setIncreasedContrast(true);
        QCOMPARE(added->borderWidth(), 1.5);
        ScreenshotRenderer::render(screen->window, u"triggers-chips-contrast"_s, QSize(1100, 820), theme);
    }

    // Both rows run the same test and differ only in how the match is added, so the state
    // afterwards has to be the same.
    void promptRowsPickerAndTheRemovalQuestion_data()
    {
        QTest::addColumn<bool>("withReturn");
        QTest::newRow("result clicked") << false;
        // Return in the search field adds the first match; the keyboard stays in the field.
        QTest::newRow("Return in the search") << true;
    }
    void promptRowsPickerAndTheRemovalQuestion()
    {
        QFETCH(bool, withReturn);
        const Trigger trigger = f->storeTrigger(u"Scans"_s, {alpha.id});
        f->model.reload();
        f->model.setSelectedID(trigger.id);
        auto screen = openScreen();
        TriggerEditorView *editor = screen->editor();
        QCOMPARE(editor->promptRows().size(), 1);
        QCOMPARE(texts(editor->promptRows().first()),
                 (QStringList{u"Summarize invoice"_s, u"Totals and due dates"_s}));
        QCOMPARE(accessibleName(editor->removeButtons().first()), u"Remove prompt Summarize invoice"_s);
        QVERIFY(!editor->resultsPanel()->isVisibleTo(editor));

        // Two spaces are text to clear, so the button appears, but they are no search, so the
        // results stay hidden.
        QTest::keyClicks(editor->promptSearchField(), u"  "_s);
        QVERIFY(editor->clearPromptSearchButton()->isVisibleTo(editor));
        QVERIFY(!editor->resultsPanel()->isVisibleTo(editor));
        // Typed after the two spaces, so the field now holds "  nothing". A search without matches
        // opens the panel with a line saying so.
        QTest::keyClicks(editor->promptSearchField(), u"nothing"_s);
        QVERIFY(editor->resultsPanel()->findChild<QLabel *>(u"noMatchingPrompts"_s));
        // keyClicks() adds to what is there, so without this the search would be "
        // nothingreceipt".
        editor->promptSearchField()->clear();
        QTest::keyClicks(editor->promptSearchField(), u"receipt"_s);
        // Only "File receipt" matches, so the first result is beta in both variants.
        QCOMPARE(editor->resultButtons().size(), 1);
        if (withReturn) {
            editor->window()->activateWindow();
            // Return must act from the field itself. The focus is checked again afterwards, as
            // adding a prompt rebuilds rows and could take it away.
            editor->promptSearchField()->setFocus(Qt::TabFocusReason);
            QTRY_VERIFY(editor->promptSearchField()->hasFocus());
            QTest::keyClick(editor->promptSearchField(), Qt::Key_Return);
            QVERIFY(editor->promptSearchField()->hasFocus());
        } else {
            QTest::mouseClick(editor->resultButtons().first(), Qt::LeftButton);
        }
        QCOMPARE(editor->promptRows().size(), 2);
        QVERIFY(editor->promptSearchField()->text().isEmpty());
        QCOMPARE(editor->promptCount(), u"2 prompts"_s);

        // Remove asks; Cancel keeps the prompt and clears the question.
        QTest::mouseClick(editor->removeButtons().first(), Qt::LeftButton);
        // The click has already returned while the question is open, so the dialog doesn't block
        // and the test can inspect it and press its buttons.
        QMessageBox *question = editor->removalPresenter()->dialog();
        QVERIFY(question);
        QCOMPARE(question->text(), u"Remove prompt?"_s);
        QCOMPARE(question->informativeText(), u"This removes Summarize invoice from this trigger."_s);
        QCOMPARE(editor->removalPresenter()->destructiveButton()->text(), u"Remove Summarize invoice"_s);
        editor->removalPresenter()->cancelButton()->click();
        QVERIFY(!editor->model()->promptPendingRemoval());
        QCOMPARE(editor->promptRows().size(), 2);
        // The first button still belongs to alpha, as the cancelled question changed nothing.
        QTest::mouseClick(editor->removeButtons().first(), Qt::LeftButton);
        editor->removalPresenter()->destructiveButton()->click();
        QCOMPARE(editor->promptRows().size(), 1);
        // The trigger's single promptID follows its list: with alpha gone, beta is the first and
        // only prompt left. The store receives the new list only after the save delay.
        QCOMPARE(editor->model()->edited().promptID, beta.id);
        clock->advance(TriggerEditorModel::saveDelayMilliseconds);
        QCOMPARE(f->stored(trigger.id)->promptIDs, QList<QUuid>{beta.id});
    }

    void oneDeleteQuestionAlthoughBothColumnsPresentIt()
    {
        const Trigger trigger = f->storeTrigger(u"Scans"_s, {alpha.id});
        f->model.reload();
        f->model.setSelectedID(trigger.id);
        auto screen = openScreen();
        TriggerEditorView *editor = screen->editor();
        // The new name is not saved yet. The question must use the edited name, not the stored
        // "Scans".
        editor->model()->setName(u"Scans renamed"_s);
        QTest::mouseClick(editor->deleteButton(), Qt::LeftButton);
        QCOMPARE(f->model.pendingDeletion()->title, u"Delete Scans renamed?"_s);
        // The list and the detail both watch the same pending deletion, but the user may see only
        // one box.
        QCOMPARE(openQuestions().size(), 1);
        // Called again for the same list, this gives access to the question that is already open;
        // pressing its button closes that box.
        auto *presenter = presentTriggerDeletions(screen->list, f->model);
        presenter->destructiveButton()->click();
        QCOMPARE(openQuestions().size(), 0);
        QVERIFY(!f->model.pendingDeletion());
        // Deletion must win over the rename still waiting to be saved: the trigger is gone from
        // the store and its editor is closed.
        QVERIFY(!f->stored(trigger.id));
        QVERIFY(!screen->editor());
    }

    void controlsHaveNamesAndTheSchemeSwitchKeepsAPendingEdit()
    {
        const Trigger scans =
            f->storeTrigger(u"Scans"_s, {alpha.id, beta.id}, true,
                            folder(u"/home/me/Scans"_s, {WatchedFolderEvent::fileAdded}), 1);
        f->storeTrigger(u"Archive"_s, {beta.id}, false, folder(u"/home/me/Archive"_s, {}), 0);
        f->model.reload();
        f->model.setSelectedID(scans.id);
        auto screen = openScreen();
        TriggerEditorView *editor = screen->editor();
        // Gives the search some text, so the clear button is visible and takes part in the sweep
        // below.
        editor->model()->setPromptSearchQuery(u"file"_s);
        QCOMPARE(accessibleName(editor->folderField()), u"Watched folder path"_s);
        QCOMPARE(accessibleName(editor->chooseButton()), u"Choose..."_s);
        QCOMPARE(accessibleName(editor->deleteButton()), u"Delete trigger"_s);
        QCOMPARE(accessibleName(editor->promptSearchField()), u"Search prompts"_s);
        QCOMPARE(accessibleName(editor->clearPromptSearchButton()), u"Clear search"_s);
        QCOMPARE(accessibleName(screen->list->header()->searchField()), u"Search triggers"_s);
        QCOMPARE(accessibleName(screen->list->listView()), u"Triggers"_s);
        // Every visible widget that Tab can reach needs a name of its own or on its parent. The
        // parent counts because a compound control may give the focus to an inner field and carry
        // the name itself.
        for (QWidget *root : {static_cast<QWidget *>(editor), static_cast<QWidget *>(screen->list)})
            for (QWidget *widget : root->findChildren<QWidget *>())
                if (widget->isVisibleTo(root) && widget->focusPolicy() & Qt::TabFocus)
                    QVERIFY2(!accessibleName(widget).isEmpty() ||
                                 !accessibleName(widget->parentWidget()).isEmpty(),
                             widget->metaObject()->className());
        QVERIFY(ScreenshotRenderer::unresolvedSymbols(screen->window).isEmpty());

        editor->model()->setName(u"Scans, pending"_s);
        QVERIFY(editor->model()->isSaveScheduled());
        // Switching the scheme may only restyle the widgets. A rebuilt editor could lose the
        // waiting save or the typed name, so the schedule, the name and the editor's pointer are
        // all compared.
        theme.setScheme(ColorScheme::dark);
        QVERIFY(editor->model()->isSaveScheduled());
        QCOMPARE(editor->model()->edited().name, u"Scans, pending"_s);
        QCOMPARE(screen->editor(), editor);
        theme.setScheme(ColorScheme::light);
        ScreenshotRenderer::render(screen->window, u"triggers-configured"_s, QSize(1100, 900), theme);
        // The save scheduled before the two scheme switches must still run and write the pending
        // name.
        clock->advance(TriggerEditorModel::saveDelayMilliseconds);
        QCOMPARE(f->stored(scans.id)->name, u"Scans, pending"_s);
    }

    // Tab walks the list's search, the list, then the editor top to bottom; one-line fields pass
    // Tab on; Alt+N, Alt+E, Alt+C, Alt+A and Ctrl+Delete act.
    void theScreenWorksFromTheKeyboard()
    {
        const Trigger trigger = f->storeTrigger(u"Scans"_s, {alpha.id}, true, folder(u"/tmp"_s, {}));
        f->model.reload();
        f->model.setSelectedID(trigger.id);
        auto screen = openScreen();
        // focusWidget() is null until a window of the application is active, so the window is
        // first shown, then activated, and the first focus is waited for.
        QVERIFY(QTest::qWaitForWindowExposed(&screen->window));
        screen->window.activateWindow();
        TriggerEditorView *editor = screen->editor();
        screen->list->header()->searchField()->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), screen->list->header()->searchField());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), screen->list->listView());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QVERIFY(editor->isAncestorOf(QApplication::focusWidget()));
        int lastY = -1;
        QStringList walked;
        // The limit of 40 ends the walk if Tab never leaves the editor. Normally it stops as soon
        // as the focus is outside.
        for (int stop = 0; stop < 40; ++stop) {
            QWidget *focus = QApplication::focusWidget();
            if (!editor->isAncestorOf(focus))
                break;
            const QString name = accessibleName(focus).isEmpty() ? accessibleName(focus->parentWidget())
                                                                 : accessibleName(focus);
            QVERIFY2(!name.isEmpty(), focus->metaObject()->className());
            const int y = focus->mapTo(editor->widget(), QPoint(0, 0)).y();
            // Each stop may start at most 4 pixels above the one before, which lets controls of
            // different heights share a line. After a stop at 100, one at 96 passes and one at 95
            // fails.
            QVERIFY2(y + 4 >= lastY, qPrintable(walked.join(u", ") + u" then "_s + name));
            lastY = y;
            walked.append(name);
            QTest::keyClick(focus, Qt::Key_Tab);
        }
        // Looks only for presence; the order was checked by position during the walk. The first
        // name reads "Enabled" because this trigger was stored enabled.
        for (const QString &stop : {u"Enabled, pause trigger"_s, u"Delete trigger"_s,
                                    u"Watched folder path"_s, u"Choose..."_s, u"Added"_s, u"Updated"_s,
                                    u"Deleted"_s, u"Remove prompt Summarize invoice"_s, u"Search prompts"_s})
            QVERIFY2(walked.contains(stop), qPrintable(walked.join(u", ")));

        // Starts in a text field on purpose: the shortcuts must work while a field that takes
        // typed text has the focus.
        editor->folderField()->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_E, Qt::AltModifier);
        QVERIFY(!editor->model()->edited().enabled);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_C, Qt::AltModifier);
        QCOMPARE(chooser->openCount(), 1);
        // Answers the chooser so that no open request is left behind for the keys that follow.
        chooser->cancel();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::AltModifier);
        QCOMPARE(QApplication::focusWidget(), editor->promptSearchField());
        // The focus is in the search field now, so the shortcut must reach the trigger and not be
        // used up as text editing.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete, Qt::ControlModifier);
        QVERIFY(f->model.pendingDeletion());
        // Withdraws the question without deleting. The count of 2 below relies on the first
        // trigger still being there.
        f->model.setPendingDeletion(std::nullopt);
        screen->list->listView()->setFocus();
        // Creates a second trigger and selects it, so the editor now shows the new one.
        QTest::keyClick(screen->list->listView(), Qt::Key_N, Qt::AltModifier);
        QCOMPARE(f->model.triggers().size(), 2);
        QCOMPARE(screen->editor()->model()->edited().name, u"New Trigger"_s);
    }

    void aNewTriggerRender()
    {
        auto screen = openScreen();
        // Item 0 is the row for a new trigger. This covers creation with the mouse, where the
        // keyboard test uses Alt+N.
        QTest::mouseClick(
            screen->list->listView()->viewport(), Qt::LeftButton, {},
            screen->list->listView()->visualRect(screen->list->listView()->model()->index(0, 0)).center());
        QVERIFY(screen->editor());
        // The editor counts "0 prompts", while a row in the list says "No prompts" for the same
        // state.
        QCOMPARE(screen->editor()->promptCount(), u"0 prompts"_s);
        QCOMPARE(screen->editor()->folderSummary(), u"Choose a folder"_s);
        ScreenshotRenderer::render(screen->window, u"triggers-new-trigger"_s, QSize(1100, 820), theme);
    }

    void theFactoryBuildsTheRealScreenOverTheRealModel()
    {
        ScreenParts parts(f->library);
        // The parts hold pointers to objects owned by this test, so they must not outlive them.
        parts.use.triggers = &f->model;
        parts.use.watcher = &f->watcher;
        parts.use.fileSelection = chooser.get();
        parts.use.theme = &theme;
        const ScreenFactory factory = parts.screens();
        // The factory returns widgets without a parent to own them here, so the test does.
        // Declared last, they are destroyed before the parts and the model they use.
        std::unique_ptr<QWidget> list(factory.triggerList());
        std::unique_ptr<QWidget> detail(factory.triggerDetail());
        // The factory's return type doesn't tell which widget was built, so the casts check that
        // these are the real columns.
        QVERIFY(qobject_cast<TriggerListView *>(list.get()));
        QVERIFY(qobject_cast<TriggerDetailView *>(detail.get()));
    }
};

// Supplies main() with a QApplication, which widgets need. The generated moc file is included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(tst_TriggerScreen)
#include "tst_TriggerScreen.moc"
