/*
 * Drives a real PromptSidebarView, with its model and controller, through Qt Test and checks what
 * a user would see, hear or reach by keyboard. Each test builds its own fixture and Sidebar, puts
 * prompts or runs in place, shows the view and then acts on it by key, mouse, posted event or a
 * direct call on the model. Results are read back from widget texts, painted texts, geometry,
 * accessible names, screenshots and the fixture's fakes. Prompts and runs are stored before
 * show(), and posted events are flushed before geometry is read, because layouts are recomputed
 * through posted events. The light or dark scheme is shared between tests through the class's
 * theme; the library, settings and runs belong to one test.
 */
#include "ScreenParts.h"
#include "Views/PromptSidebar/PromptSidebarView.h"

#include "Views/Shell/ScreenFactory.h"
#include "Views/Shell/ViewEnvironment.h"

#include "PromptSidebarFixture.h"
#include "Utilities/ShownText.h"
#include "Views/Controls/ElidedLabel.h"
#include "Views/Controls/SearchField.h"
#include "Views/Formatting/RelativeRunTime.h"
#include "Views/PromptSidebar/PromptSidebarController.h"
#include "Views/PromptSidebar/PromptSidebarRow.h"
#include "Views/PromptSidebar/PromptSidebarRowModel.h"
#include "Views/Style/Theme.h"

#include "support/DragFromMovingSource.h"
#include "support/ManualClock.h"
#include "support/PaintedTexts.h"
#include "support/RecordingAnnouncer.h"
#include "support/ScreenshotRenderer.h"

#include <QAccessible>
#include <QCheckBox>
#include <QDragEnterEvent>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QUrl>

namespace {

// Reads the name an assistive client would get, not a widget property. A widget without an
// interface gives an empty string, the same as a widget without a name, so a comparison fails with
// a readable message instead of dereferencing null.
QString accessibleName(QWidget *widget)
{
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(widget);
    return face ? face->text(QAccessible::Name) : QString();
}

// The sidebar with all it works with, for one test. Member order matters: the view is built from
// the controller, model and fakes, so it is declared last and destroyed first, then the
// controller, then the model, and the fixture last. A settings service or clock passed in comes
// from the test and must be declared before the Sidebar, so that it outlives it.
struct Sidebar {
    // The model over `settings`, or over the fixture's.
    explicit Sidebar(SettingsService *settings = nullptr,
                     const MonotonicClock &clock = MonotonicClock::system())
    {
        // Null means the fixture's own settings. A test passes a service of its own when the
        // stored settings have to hold something before the model is made, as the test with the
        // huge query does.
        model = settings ? f.makeModel(*settings) : f.makeModel();
        controller = std::make_unique<PromptSidebarController>(
            *model,
            PromptSidebarController::Collaborators{.runs = f.runs, .appState = f.appState, .clock = clock});
        // Set before the view exists, so nothing it shows is animated. Tests such as the drag test
        // read an opacity of exactly 0.0 or 1.0 right after sending an event, without waiting; a
        // running fade would give a value in between.
        motion.setReduceMotion(true);
        view = std::make_unique<PromptSidebarView>(PromptSidebarView::Collaborators{
            .viewModel = *model,
            .controller = *controller,
            .appState = f.appState,
            .runs = f.runs,
            .announcer = announcer,
            .clipboard = clipboard,
            .fileSelection = files,
            .motion = motion,
            .theme = theme,
            .clock = clock,
        });
        // 332 is the full panel width. Tests about tight fits resize to 316 instead, which is 332
        // less 8 on each side.
        view->resize(332, 800);
    }
    PromptSidebarFixture f;
    RecordingAnnouncer announcer;
    screenparts::SetClipboard clipboard;
    FakeFileSelectionPanel files;
    // Changes land at once.
    Motion motion;
    Theme theme;
    std::unique_ptr<PromptSidebarViewModel> model;
    std::unique_ptr<PromptSidebarController> controller;
    std::unique_ptr<PromptSidebarView> view;
};

// A run of `prompt` stored as ended at `endedAt`.
void storeRun(PromptSidebarFixture &f, const Prompt &prompt, const QDateTime &endedAt)
{
    // The library's first run serves as a template, so the fixture must hold at least one. What is
    // not overwritten below stays as in that run; the id is new, so saving adds a run and does not
    // replace the template.
    Run run = f.library.runs.first();
    run.id = UuidText::generate();
    run.promptID = prompt.id;
    run.status = RunStatus::succeeded;
    // The run lasts five seconds, which keeps the start before the end whatever time the caller
    // passes.
    run.startedAt = endedAt.addSecs(-5);
    run.completedAt = endedAt;
    // A failed QVERIFY in a helper would only return from the helper and let the test go on
    // without its run. qFatal ends the program at the cause.
    if (!f.library.runRepository().saveRun(run))
        qFatal("the run was not stored");
}

// The widgets Tab reaches from `start`, in order, until it comes back.
QList<QWidget *> tabWalk(QWidget *start)
{
    // Sends real Tab presses, so the window must be active or focusWidget() stays null and the
    // list comes back empty.
    QList<QWidget *> walked;
    start->setFocus(Qt::TabFocusReason);
    // The cap of 80 only guards against a walk that never closes. The usual end is a widget met
    // for the second time. A control that keeps Tab for itself also ends the walk there, and the
    // controls after it are then missing from the list.
    for (int i = 0; i < 80 && QApplication::focusWidget(); ++i) {
        QWidget *focused = QApplication::focusWidget();
        if (walked.contains(focused))
            break;
        walked << focused;
        QTest::keyClick(focused, Qt::Key_Tab);
    }
    return walked;
}

// Used for failure messages only: it turns a wrong Tab order into a readable line of object names.
// A widget without an object name leaves a gap of two spaces.
QString names(const QList<QWidget *> &widgets)
{
    QStringList names;
    for (QWidget *widget : widgets)
        names << widget->objectName();
    return names.join(QLatin1Char(' '));
}

} // namespace

// Qt Test runs each private slot as one test, in the order declared, and calls a slot ending in
// _data first to get the rows for the test of the same name. The theme here is the one given to
// the screenshot renderer; it is a different object from the Theme inside each Sidebar. A test
// that changes its scheme has to set it back to light for those after it.
class tst_PromptSidebarView : public QObject {
    Q_OBJECT

    Theme theme;

private Q_SLOTS:
    // Runs once, before the first test. Accessibility is switched on by hand because no screen
    // reader need be running where the tests run, and Qt leaves accessibility inactive until
    // something asks for it.
    void initTestCase()
    {
        theme.setScheme(ColorScheme::light);
        QAccessible::setActive(true);
    }

    // Follows one sidebar through its header, footer and empty list. The steps build on each
    // other: the single space typed near the end is still the query when the selection changes
    // after it, so reordering them changes what the later checks see.
    void headerFilterAndEmptyStates()
    {
        Sidebar s;
        s.view->show();
        QVERIFY(s.view->rows().isEmpty()); // nothing pinned
        QCOMPARE(s.view->emptyTitle()->text(), QStringLiteral("No Pinned Prompts"));
        QCOMPARE(s.view->selectionButton()->text(), QStringLiteral("Pinned Prompts"));
        // The title fits whole inside the panel: the search box gives way, not the menu's title.
        for (const auto &selection :
             {PromptSidebarPromptSelection::allProjects(), PromptSidebarPromptSelection::pinnedPrompts()}) {
            // The loop ends on the pinned selection, the one the sidebar opened with, so the
            // checks after it start from the same state as those before it.
            s.model->setPromptSelection(selection);
            QToolButton *button = s.view->selectionButton();
            // Changing the title posts a layout request. Without this flush the widths read below
            // would still be those of the previous title.
            QApplication::sendPostedEvents();
            const int needed = QFontMetrics(button->font()).horizontalAdvance(button->text());
            // Asks for 20 pixels beyond the bare text. The next check keeps the button's right
            // edge off the panel's edge: in a view 332 wide it must end before 320.
            QVERIFY2(button->width() >= needed + 20, qPrintable(button->text()));
            QVERIFY(button->geometry().right() < s.view->width() - 12);
            QVERIFY(s.view->title()->width() >=
                    QFontMetrics(s.view->title()->font()).horizontalAdvance(s.view->title()->text()));
        }
        QCOMPARE(s.view->shortcutHint()->text(), QStringLiteral("Super+Alt+Space"));
        // The footer shows the shortcut in force, and none when the stored one cannot be a hot key.
        const QString sidebarKey = rawValue(AppShortcutID::togglePromptSidebar);
        QMap<QString, AppKeyboardShortcut> shortcuts = s.f.settings.settings().keyboardShortcuts;
        // The command bit reads as Ctrl and the option bit as Alt in the footer, and the letter is
        // shown in capitals. No event loop runs between set() and the check, so the view must
        // follow the settings synchronously.
        shortcuts.insert(sidebarKey, AppKeyboardShortcut{15, QStringLiteral("r"),
                                                         AppKeyboardShortcut::commandBit |
                                                             AppKeyboardShortcut::optionBit});
        s.f.settings.set(&AppSettings::keyboardShortcuts, shortcuts);
        QCOMPARE(s.view->shortcutHint()->text(), QStringLiteral("Ctrl+Alt+R"));
        QCOMPARE(accessibleName(s.view->shortcutHint()), QStringLiteral("Sidebar shortcut: Ctrl+Alt+R"));
        // Shift alone with a letter is the example of a shortcut that cannot be a hot key: the
        // hint is hidden instead of naming keys that would do nothing. Putting the default back
        // below shows that the hint returns, text included.
        shortcuts.insert(sidebarKey,
                         AppKeyboardShortcut{15, QStringLiteral("r"), AppKeyboardShortcut::shiftBit});
        s.f.settings.set(&AppSettings::keyboardShortcuts, shortcuts);
        QVERIFY(s.view->shortcutHint()->isHidden());
        shortcuts.insert(sidebarKey, defaultShortcut(AppShortcutID::togglePromptSidebar));
        s.f.settings.set(&AppSettings::keyboardShortcuts, shortcuts);
        QVERIFY(!s.view->shortcutHint()->isHidden());
        QCOMPARE(s.view->shortcutHint()->text(), QStringLiteral("Super+Alt+Space"));
        auto *appButton = s.view->findChild<QToolButton *>(QStringLiteral("openMainWindow"));
        QVERIFY(appButton && !appButton->icon().isNull());
        QCOMPARE(accessibleName(appButton), QStringLiteral("Open Vellumcraft"));
        appButton->click();
        QCOMPARE(s.f.windows.raisedMainWindow, 1);

        QStringList entries;
        // The menu's actions are read without opening it, since an open popup would hold the test.
        // Separators are written as "-", so the first three entries can be compared with their
        // order; the projects after them are only looked up by name.
        for (QAction *action : s.view->selectionButton()->menu()->actions()) {
            QVERIFY(!action->isCheckable());
            entries << (action->isSeparator() ? QStringLiteral("-") : action->text());
        }
        QCOMPARE(entries.mid(0, 3), (QStringList{"Pinned Prompts", "All Projects", "-"}));
        QVERIFY(entries.contains(s.f.library.research.name));

        // A single space is a query: the clear button shows, and the list says "No Prompts".
        QTest::keyClicks(s.view->searchField()->lineEdit(), QStringLiteral(" "));
        QVERIFY(s.view->searchField()->clearButton()->isVisible());
        QCOMPARE(s.model->searchQuery(), QStringLiteral(" "));

        // A fresh id belongs to no project in the library. The button then falls back to the plain
        // word "Project", and the empty list changes its title because the selection is no longer
        // the pinned one.
        s.model->setPromptSelection(PromptSidebarPromptSelection::project(QUuid::createUuid()));
        QCOMPARE(s.view->selectionButton()->text(), QStringLiteral("Project"));
        QCOMPARE(s.view->emptyTitle()->text(), QStringLiteral("No Prompts"));

        s.view->historyButton()->click();
        QVERIFY(s.f.appState.pendingOpenRequest());
    }

    // A search text edited by hand to 10 MB opens cut to what the field takes, and the field, the
    // model and the stored settings go on following what is typed.
    void aHugeStoredQueryOpensCutToTheFieldAndTakesTyping()
    {
        // The store is filled before the service is made, so the service meets the long text as
        // stored data and not as a change made through it. The JSON is put together by hand for
        // the same reason: going through the settings type could cut the text before it was ever
        // stored.
        InMemorySettingsStore defaults;
        const QByteArray huge(10 * 1024 * 1024, 'q');
        defaults.preset(SettingsService::key(), "{\"promptSidebarSearchQuery\":\"" + huge + "\"}");
        SettingsService settings(defaults);
        Sidebar s(&settings);
        s.view->show();
        QLineEdit *field = s.view->searchField()->lineEdit();
        const qsizetype limit = AppSettings::maximumSearchQueryLength;
        // Four places must agree on the length: the field's own limit, the settings, the model and
        // the text in the field. If the field alone cut the text, it would differ from the model's
        // query from the start.
        QCOMPARE(field->maxLength(), limit);
        QCOMPARE(settings.settings().promptSidebarSearchQuery.size(), limit);
        QCOMPARE(s.model->searchQuery().size(), limit);
        QCOMPARE(field->text(), s.model->searchQuery());

        field->setFocus();
        QTRY_VERIFY(field->hasFocus());
        // A full QLineEdit refuses further characters, so one has to go first. Backspace at the
        // end leaves limit - 1 characters, and "x" brings the text back to the limit with "qx" as
        // its last two.
        QTest::keyClick(field, Qt::Key_End);
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, QStringLiteral("x"));
        QCOMPARE(field->text().size(), limit);
        QVERIFY(field->text().endsWith(QStringLiteral("qx")));
        QCOMPARE(s.model->searchQuery(), field->text());
        QCOMPARE(settings.settings().promptSidebarSearchQuery, field->text());

        // Typing over a selection replaces it, which takes the text from the limit down to six
        // characters in one go.
        field->selectAll();
        QTest::keyClicks(field, QStringLiteral("report"));
        QCOMPARE(field->text(), QStringLiteral("report"));
        QCOMPARE(s.model->searchQuery(), QStringLiteral("report"));
        // Parses the bytes in the store instead of asking the service again, so the check shows
        // that the typed text was written out and not merely held in memory.
        const auto stored =
            AppSettings::fromJson(QJsonDocument::fromJson(*defaults.data(SettingsService::key())).object());
        QVERIFY(stored);
        QCOMPARE(stored->promptSidebarSearchQuery, QStringLiteral("report"));
    }

    // In the panel (332 wide, less its outline's inset on each side) the selection's title and the
    // search placeholder are painted whole, whatever is selected: not "W…", "Ho…" or "Search prom…".
    void theSelectionTitleAndTheSearchPlaceholderShowWhole()
    {
        Sidebar s;
        // Renames copies of three of the fixture's projects and saves them under their own ids.
        // The repository is written to directly, so load() is called afterwards to bring the new
        // names into the model.
        Project work = s.f.library.research;
        work.name = QStringLiteral("Work");
        Project home = s.f.library.writing;
        home.name = QStringLiteral("Home");
        Project longName = s.f.library.marketing;
        longName.name = QStringLiteral("Quarterly planning and research");
        for (const Project &project : {work, home, longName})
            QVERIFY(s.f.library.projectRepository().saveProject(project));
        s.model->load();
        s.view->resize(332 - 2 * 8, 640);
        s.view->show();
        QVERIFY(QTest::qWaitForWindowExposed(s.view.get()));
        QLineEdit *search = s.view->searchField()->lineEdit();
        for (const auto &selection :
             {PromptSidebarPromptSelection::pinnedPrompts(), PromptSidebarPromptSelection::allProjects(),
              PromptSidebarPromptSelection::project(work.id),
              PromptSidebarPromptSelection::project(home.id)}) {
            s.model->setPromptSelection(selection);
            QApplication::sendPostedEvents();
            QToolButton *button = s.view->selectionButton();
            // paintedTexts gives what is drawn, which is where elision shows: text() would still
            // return the full title while the screen showed "W…". Comparing with a list of one
            // also fails if the title is drawn in pieces.
            QCOMPARE(paintedTexts(*button), QStringList{button->text()});
            // The placeholder is painted only while the field is empty, so this has to hold before
            // the painted text means anything. Either form of the placeholder is accepted here;
            // the loop below asks for the long one and leaves out "Home".
            QVERIFY(search->text().isEmpty());
            QVERIFY(search->placeholderText().startsWith(QStringLiteral("Search")));
            QCOMPARE(paintedTexts(*search), QStringList{search->placeholderText()});
        }
        // The full text wherever it fits: beside every title but a long project name.
        for (const auto &selection :
             {PromptSidebarPromptSelection::pinnedPrompts(), PromptSidebarPromptSelection::allProjects(),
              PromptSidebarPromptSelection::project(work.id)}) {
            s.model->setPromptSelection(selection);
            QApplication::sendPostedEvents();
            QCOMPARE(search->placeholderText(), QStringLiteral("Search prompts..."));
        }
        // A name too long for the row is cut, the search box keeping the width of its short
        // placeholder, which reads whole.
        s.model->setPromptSelection(PromptSidebarPromptSelection::project(longName.id));
        QApplication::sendPostedEvents();
        QVERIFY(s.view->selectionButton()->geometry().right() < s.view->width() - 12);
        QCOMPARE(search->placeholderText(), QStringLiteral("Search..."));
        QCOMPARE(paintedTexts(*search), QStringList{QStringLiteral("Search...")});
        // Rendered through the class's theme at the size the view already has, so the picture
        // shows the same cut title that was just measured.
        QVERIFY(!ScreenshotRenderer::render(*s.view, QStringLiteral("PromptSidebarView-long-project-name"),
                                            s.view->size(), theme)
                     .light.isNull());
    }

    // A package's project name with "&", a direction control and a line break shows on the
    // selection button and in the project menu as written, escaped and cut to a name's length:
    // neither obeys it, and the menu stays narrow.
    void aNameFromOutsideShowsEscapedInTheProjectMenu()
    {
        Sidebar s;
        Project project = s.f.library.research;
        // The name has 412 characters: 12 for "R&D ", the override character, "TROPER" and the
        // line break, and then 400 times "x". U+202E would turn the text after it right to left if
        // it were drawn as it is.
        project.name = QStringLiteral("R&D \u202eTROPER\n") + QString(400, u'x');
        QVERIFY(s.f.library.projectRepository().saveProject(project));
        s.model->load();
        s.model->setPromptSelection(PromptSidebarPromptSelection::project(project.id));
        QApplication::sendPostedEvents();
        // The ampersand is doubled because Qt takes a single "&" in a button or menu text as the
        // mark of a mnemonic and does not draw it. The other two characters come out as visible
        // escapes. The prefix is spelled out below, so the test does not rest on menuText alone.
        const QString shown = ShownText::menuText(project.name);
        QVERIFY(shown.startsWith(QStringLiteral("R&&D \\u202eTROPER\\nxxx")));
        QToolButton *button = s.view->selectionButton();
        QCOMPARE(button->text(), shown);
        // The accessible value is compared with the shortened name and not with the menu text,
        // whose doubled "&" is meant for drawing only.
        QCOMPARE(QAccessible::queryAccessibleInterface(button)->text(QAccessible::Value),
                 ShownText::shortened(project.name));
        // The menu must carry the same text as the button. At the 7 pixels a character given
        // below, 120 characters take about 840, which leaves some room under the limit of 1000.
        QMenu *menu = button->menu();
        QStringList items;
        for (const QAction *action : menu->actions())
            items.append(action->text());
        QVERIFY2(items.contains(shown), qPrintable(items.join(u'|')));
        // Each of the 120 characters on one line, about 7 pixels each; the name as stored would
        // make it some 3,000 pixels wide.
        QVERIFY2(menu->sizeHint().width() < 1000, qPrintable(QString::number(menu->sizeHint().width())));
    }

    // Rows are kept by prompt id. A change to one prompt reaches only that prompt's row, and a
    // relist reuses the existing row object, which the pointer comparison at the end proves. A
    // rebuilt row would lose the text typed into it.
    void rowsFollowTheListAndOnlyTheChangedRowRefreshes()
    {
        Sidebar s;
        const Prompt first = s.f.addPrompt(QStringLiteral("Alpha"), s.f.library.research,
                                           [](Prompt &p) { p.isPinned = true; });
        const Prompt second =
            s.f.addPrompt(QStringLiteral("Beta"), s.f.library.writing, [](Prompt &p) { p.isPinned = true; });
        s.view->show();
        QCOMPARE(s.view->rows().size(), 2);
        PromptSidebarRow *alpha = s.view->row(first.id);
        PromptSidebarRow *beta = s.view->row(second.id);
        QVERIFY(alpha && beta);
        // The spy sits on the row that must not change. Counting Alpha's signals would not show a
        // refresh of the whole list, since Alpha is expected to change in any case.
        QSignalSpy betaChanges(&beta->model(), &PromptSidebarRowModel::changed);
        s.model->setRunState(first.id, SidebarRunState{RunStatus::running, {}});
        QCOMPARE(alpha->model().content().runState->status, RunStatus::running);
        QCOMPARE(betaChanges.size(), 0);
        QCOMPARE(accessibleName(alpha), QStringLiteral("Alpha, pinned, Research, Running"));

        // A relist keeps the row (and what was typed in it).
        alpha->model().runAction();
        alpha->model().setInputText(QStringLiteral("typed"));
        s.model->reloadPrompts();
        QCOMPARE(s.view->row(first.id), alpha);
        QCOMPARE(alpha->model().inputText(), QStringLiteral("typed"));
    }

    // With "open run history after run" stored on, only the run options' Run with its box
    // ticked opens the history; a drop, the bar's Run and "Run now" never do.
    void onlyThePanelsRunOpensTheRunHistory_data()
    {
        // Every way of starting a run is one data row, naming the path and whether the history
        // should open. Only the ticked panel run expects true.
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("opens");
        QTest::newRow("drop") << QStringLiteral("drop") << false;
        QTest::newRow("bar Run") << QStringLiteral("bar") << false;
        QTest::newRow("Run now") << QStringLiteral("now") << false;
        QTest::newRow("panel Run, ticked") << QStringLiteral("panel") << true;
        QTest::newRow("panel Run, unticked") << QStringLiteral("panel-unticked") << false;
    }
    void onlyThePanelsRunOpensTheRunHistory()
    {
        QFETCH(QString, path);
        QFETCH(bool, opens);
        Sidebar s;
        const bool panel = path.startsWith(QLatin1String("panel"));
        const Prompt prompt = s.f.addPrompt(QStringLiteral("Alpha"), s.f.library.research, [&](Prompt &p) {
            p.isPinned = true;
            // This decides what runAction() does below: without required input it starts the run
            // at once, with it the row opens its options and waits for run(). The fixed profile
            // mode leaves no profile to be chosen first.
            p.requiresInput = panel;
            p.aiProfileMode = AIProfileMode::fixed;
        });
        // The stored wish is on for every path, also for those expected not to open anything. With
        // it off, the false rows would pass without showing that the path ignores it.
        s.f.runs.openHistory = true;
        // The fake is told ahead which run it will hand out, so the open request can be compared
        // with that id and not merely checked for being there.
        const QUuid run = s.f.runs.prepareRuns(1).first();
        s.view->show();
        PromptSidebarRow *row = s.view->row(prompt.id);
        QVERIFY(row);
        PromptSidebarRowModel &rowModel = row->model();
        if (path == QLatin1String("drop")) {
            InputAsset text;
            text.id = QUuid::createUuid();
            text.type = InputAssetType::text;
            text.content = QStringLiteral("dropped");
            rowModel.handleDroppedInputs({text});
        } else if (path == QLatin1String("bar")) {
            rowModel.runAction();
        } else if (path == QLatin1String("now")) {
            rowModel.runNow();
        } else {
            rowModel.runAction();
            QVERIFY(rowModel.isExpanded());
            rowModel.setInputText(QStringLiteral("typed"));
            // The argument is the state of the history box: true for "panel", false for
            // "panel-unticked".
            rowModel.run(path == QLatin1String("panel"));
        }
        // Checked on every path: exactly one run was started. Without this, a path that failed to
        // run would pass as one that does not open the history.
        QCOMPARE(s.f.runs.calls.size(), 1);
        const auto request = s.f.appState.pendingOpenRequest();
        QCOMPARE(request.has_value(), opens);
        if (opens)
            QCOMPARE(request->id, run);
    }

    // Five hundred pinned prompts: only the rows in view are built and read their latest run, and
    // a burst of run updates changes the rows of the prompts with runs and no other.
    void fiveHundredPromptsBuildOnlyTheRowsInView()
    {
        // Works in stages: build the first screen, send a burst of updates, scroll by one page,
        // then go to the end. The numbers of built rows, changed signals and database reads are
        // compared between stages, so a stage added in between shifts what the later ones measure.
        Sidebar s;
        const QString now = DatabaseDate::text(QDateTime::currentDateTimeUtc());
        QVERIFY(s.f.library.exec(
            QStringLiteral(
                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 500) "
                "INSERT INTO prompts (id, projectID, name, chainCode, chainCodeKey, promptText, "
                "isPinned, aiProfileMode, createdAt, updatedAt) "
                "SELECT printf('00000000-0000-4000-8000-%012d', i), '%1', printf('Prompt %03d', i), "
                "printf('prompt-%03d', i), printf('prompt-%03d', i), 'Do it.', 1, 'fixed', '%2', '%2' "
                "FROM n")
                .arg(UuidText::format(s.f.library.research.id), now)));
        s.view->show();
        QApplication::sendPostedEvents();
        const QList<Prompt> listed = s.model->prompts();
        QCOMPARE(listed.size(), 500);
        const QList<PromptSidebarRow *> built = s.view->rows();
        QVERIFY2(!built.isEmpty() && built.size() < 20, qPrintable(QString::number(built.size())));
        // Each built row reads its newest run once per relist (the load lists three times at most);
        // the rows not built read nothing.
        QVERIFY2(s.model->latestRunReads() <= built.size() * 3,
                 qPrintable(QString::number(s.model->latestRunReads())));

        // Four prompts play different parts. The first two are in view and known to the model
        // through setRunState. The third is in view but has a run only in the runs fake. The last
        // is known to the model but lies too far down to have a row.
        const Prompt &first = listed.at(0);
        const Prompt &second = listed.at(1);
        const Prompt &untracked = listed.at(2);
        const Prompt &below = listed.at(450);
        QVERIFY(!s.view->row(below.id));
        QHash<QUuid, QUuid> runOf;
        for (const Prompt &prompt : {first, second, untracked, below}) {
            Run run;
            run.id = UuidText::generate();
            run.promptID = prompt.id;
            run.status = RunStatus::queued;
            s.f.runs.runs.insert(run.id, run);
            runOf.insert(prompt.id, run.id);
        }
        for (const Prompt &prompt : {first, second, below})
            s.model->setRunState(prompt.id, SidebarRunState{RunStatus::queued, {}});

        QHash<PromptSidebarRow *, int> changes;
        for (PromptSidebarRow *row : built)
            connect(&row->model(), &PromptSidebarRowModel::changed, this,
                    [&changes, row] { ++changes[row]; });
        const qsizetype readsBefore = s.model->latestRunReads();
        // Even updates set running and odd ones queued. The runs start as queued, so update 0 is
        // already a real change, as is each one after it, and update 199 leaves them queued, which
        // is the state checked below.
        for (int update = 0; update < 200; ++update) {
            for (const QUuid &runID : std::as_const(runOf))
                s.f.runs.runs[runID].status = update % 2 ? RunStatus::queued : RunStatus::running;
            s.f.runs.notifyRunUpdate();
        }
        QCOMPARE(s.view->rows().size(), built.size());
        for (PromptSidebarRow *row : built) {
            const QUuid id = row->model().prompt().id;
            const bool followed = id == first.id || id == second.id || id == untracked.id;
            // Compares in both directions: a followed row that never changed fails, and so does a
            // row without a run that did.
            QVERIFY2(followed == changes.contains(row), qPrintable(row->model().prompt().name));
        }
        // A run the sidebar did not start shows too.
        QCOMPARE(s.model->runState(untracked.id)->status, RunStatus::queued);
        QCOMPARE(s.view->row(first.id)->model().content().runState->status, RunStatus::queued);
        QVERIFY(!s.view->row(below.id));
        QCOMPARE(s.model->runState(below.id)->status, RunStatus::queued);
        // Only the rows in view with runs read their latest run again, once per change (and each its
        // latest run id once, known from then on).
        const int followedChanges = changes.value(s.view->row(first.id)) +
                                    changes.value(s.view->row(second.id)) +
                                    changes.value(s.view->row(untracked.id));
        // Three rows and 200 changes make 600 signals at one signal per change. The bound of 400
        // asks for two thirds of that, which is more than a single row could give at that rate.
        QVERIFY(followedChanges >= 400);
        QVERIFY(s.model->latestRunReads() - readsBefore <= followedChanges + 3);

        // Scrolling down a page builds the rows that come into view, and no more.
        QScrollBar *bar = s.view->scrollArea()->verticalScrollBar();
        // One page down must add rows, yet stay under three times the first count, so a list that
        // builds everything on the first scroll fails here.
        bar->setValue(bar->value() + bar->pageStep());
        QApplication::sendPostedEvents();
        const qsizetype afterPage = s.view->rows().size();
        QVERIFY2(afterPage > built.size() && afterPage < 3 * built.size(),
                 qPrintable(QString::number(afterPage)));
        // The rows further down come with their state once they are reached.
        for (int i = 0; i < 200 && !s.view->row(below.id); ++i) {
            // The maximum is read afresh on each pass, because rows built on the way can move the
            // end of the list.
            bar->setValue(bar->maximum());
            QApplication::sendPostedEvents();
        }
        QVERIFY(s.view->row(below.id));
        QCOMPARE(s.view->row(below.id)->model().content().runState->status, RunStatus::queued);
    }

    // Sends the drag events straight to the list widget, since a real drag would run its own event
    // loop. The list takes part in the drag only to show it: entering sets the controller's state
    // and fades the rows, and the drop is refused but must still end that state, or the rows would
    // stay faded.
    void dragOverTheListFadesRowsAndRefusesTheDrop()
    {
        Sidebar s;
        const Prompt first = s.f.addPrompt(QStringLiteral("Alpha"), s.f.library.research,
                                           [](Prompt &p) { p.isPinned = true; });
        s.view->show();
        PromptSidebarRow *alpha = s.view->row(first.id);
        QMimeData data;
        data.setText(QStringLiteral("words"));
        QWidget *list = s.view->list();
        // Five pixels above the list's lower edge. With a single row in a view 800 high this lies
        // under the row, so the event concerns the list and not a row's own drop area.
        const QPoint below(10, list->height() - 5);
        QDragEnterEvent enter(below, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(list, &enter);
        QVERIFY(s.controller->isSidebarDropTargeted());
        QVERIFY(alpha->model().isSidebarDragActive());
        QCOMPARE(PromptSidebarRow::fadedOpacity(alpha->actionBar()), 0.0);
        QCOMPARE(alpha->dropHint()->text(), QStringLiteral("Drop items here"));
        QDragMoveEvent move(below, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(list, &move);
        QDropEvent drop(QPointF(below), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(list, &drop);
        QVERIFY(!drop.isAccepted());
        QVERIFY(!s.controller->isSidebarDragActive());
        QCOMPARE(PromptSidebarRow::fadedOpacity(alpha->actionBar()), 1.0);
    }

    // Reads the focus chain without pressing keys, so no active window is needed, and checks the
    // order of three landmarks and the accessible name of each stop. The Tab test further down
    // presses the key for real.
    void keyboardOrderAndNames()
    {
        Sidebar s;
        s.f.addPrompt(QStringLiteral("Alpha"), s.f.library.research, [](Prompt &p) { p.isPinned = true; });
        s.view->show();
        QCOMPARE(accessibleName(s.view->searchField()->lineEdit()), QStringLiteral("Search prompts"));
        QCOMPARE(accessibleName(s.view->list()), QStringLiteral("Prompts"));
        QList<QWidget *> order;
        QWidget *widget = s.view->searchField()->lineEdit();
        for (int i = 0; i < 30 && widget && !order.contains(widget); ++i) {
            order << widget;
            widget = widget->nextInFocusChain();
            // Skips what Tab would skip. The chain is a ring and the search field in it qualifies,
            // so this loop ends even if nothing else does; the outer loop stops once a widget
            // comes round again.
            while (widget && (!widget->isVisible() || !(widget->focusPolicy() & Qt::TabFocus)))
                widget = widget->nextInFocusChain();
        }
        const qsizetype search = order.indexOf(s.view->searchField()->lineEdit());
        const qsizetype selection = order.indexOf(s.view->selectionButton());
        const qsizetype run = order.indexOf(s.view->rows().first()->runButton());
        QStringList names;
        for (QWidget *reached : order)
            names << reached->metaObject()->className() + QStringLiteral(":") + reached->objectName();
        // A landmark that was not reached has index -1. The first test rules that out for the
        // search field, and the strict order rules it out for the other two.
        QVERIFY2(search >= 0 && search < selection && selection < run, qPrintable(names.join(' ')));
        // Each stop needs a name to be announced. The scroll area alone is let off, as the list
        // inside it has a name of its own.
        for (QWidget *reached : order)
            QVERIFY2(
                !accessibleName(reached).isEmpty() || qobject_cast<QScrollArea *>(reached),
                qPrintable(reached->metaObject()->className() + QStringLiteral(" ") + reached->objectName()));
    }

    // Under "Pinned Prompts" the empty list always says how to fill it, with or without a query.
    void theEmptyStateFollowsTheSelectionNotTheQuery_data()
    {
        QTest::addColumn<bool>("pinned");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("texts");
        const QStringList pinnedTexts{"No Pinned Prompts", "Pin prompts to keep them here."};
        const QStringList otherTexts{"No Prompts", "Search or change projects."};
        QTest::newRow("pinned, no query") << true << QString() << pinnedTexts;
        QTest::newRow("pinned, a query") << true << QStringLiteral("zzyzx") << pinnedTexts;
        QTest::newRow("all projects, a query") << false << QStringLiteral("zzyzx") << otherTexts;
    }
    // The query is set on the model and not typed, and matches no prompt; the check for no rows
    // confirms that before the texts are read. Title and detail are compared together, so a title
    // from one state beside a detail from the other fails.
    void theEmptyStateFollowsTheSelectionNotTheQuery()
    {
        QFETCH(bool, pinned);
        QFETCH(QString, query);
        QFETCH(QStringList, texts);
        Sidebar s;
        s.view->show();
        s.model->setPromptSelection(pinned ? PromptSidebarPromptSelection::pinnedPrompts()
                                           : PromptSidebarPromptSelection::allProjects());
        s.model->setSearchQuery(query);
        QVERIFY(s.view->rows().isEmpty());
        auto *detail = s.view->findChild<QLabel *>(QStringLiteral("emptyDetail"));
        QVERIFY(detail);
        QCOMPARE((QStringList{s.view->emptyTitle()->text(), detail->text()}), texts);
    }

    // Every row and its controls stay inside the panel's width in every state, also with the
    // scroll bar shown: text is cut instead.
    void everyRowFitsThePanel_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("scrolls");
        // Six states, each with and without the scroll bar, make twelve rows, tagged for example
        // "running" and "running, scroll bar".
        for (const bool scrolls : {false, true}) {
            const QString suffix = scrolls ? QStringLiteral(", scroll bar") : QString();
            for (const QString state : {"resting", "hovered with a last run", "running", "options open",
                                        "long names", "dragged over"})
                QTest::newRow(qPrintable(state + suffix)) << state << scrolls;
        }
    }
    // Puts one prompt in the state under test and then measures every visible part of its row
    // against the list's viewport. All states share one path, so the checks after the state is set
    // must hold in each of them.
    void everyRowFitsThePanel()
    {
        QFETCH(QString, state);
        QFETCH(bool, scrolls);
        Sidebar s;
        const AIProfile profile =
            s.f.addProfile(QStringLiteral("A profile with a rather long name for a picker"));
        const bool longNames = state == QLatin1String("long names");
        // Older than the prompt looked at, so listed below it.
        for (int i = 0; scrolls && i < 12; ++i)
            s.f.addPrompt(QStringLiteral("Filler %1").arg(i), s.f.library.writing, [](Prompt &p) {
                p.isPinned = true;
                p.updatedAt = p.updatedAt.addDays(-1);
            });
        Project project = s.f.library.research;
        if (longNames) {
            // Saved before the prompt is added, so that the row has the long project name from the
            // start.
            project.name = QStringLiteral("Research and development of the quarterly planning documents");
            QVERIFY(s.f.library.projectRepository().saveProject(project));
        }
        const Prompt prompt = s.f.addPrompt(
            longNames ? QStringLiteral("Summarise the meeting notes of the whole week into a list of "
                                       "action items for everyone")
                      : QStringLiteral("Summarise notes"),
            project, [&](Prompt &p) {
                p.chainCode = QStringLiteral("looked-at");
                p.isPinned = true;
                // Only this state needs the options panel. Required input makes runAction() open
                // it, and choosing the profile at run time together with the variable in the
                // prompt text gives it its widest content: the long profile name and the long
                // label.
                p.requiresInput = state == QLatin1String("options open");
                p.aiProfileMode = state == QLatin1String("options open") ? AIProfileMode::chooseAtRuntime
                                                                         : AIProfileMode::fixed;
                p.promptText = QStringLiteral("On {{VAR:a_rather_long_variable_name_for_the_label}}");
            });
        Q_UNUSED(profile);
        // Stored in every state, because the checks below expect the last-run button to be visible
        // whichever state is set.
        storeRun(s.f, prompt, QDateTime::currentDateTimeUtc().addSecs(-300));
        // The panel's content: 332 wide less its rounded outline's inset.
        s.view->resize(316, 640);
        s.view->show();
        QVERIFY(QTest::qWaitForWindowExposed(s.view.get()));
        PromptSidebarRow *row = s.view->row(prompt.id);
        QVERIFY(row);
        if (state == QLatin1String("hovered with a last run") || state == QLatin1String("long names")) {
            // Hover is set on the row's model, so the result does not depend on where the pointer
            // happens to be on the machine running the test.
            row->model().setHovered(true);
        } else if (state == QLatin1String("running")) {
            s.model->setRunState(prompt.id, SidebarRunState{RunStatus::running, {}});
        } else if (state == QLatin1String("options open")) {
            row->model().runAction();
            QVERIFY(row->optionsPanel());
        } else if (state == QLatin1String("dragged over")) {
            row->model().setDropTargeted(true);
        }
        QApplication::sendPostedEvents();
        QApplication::processEvents();
        QScrollArea *scroll = s.view->scrollArea();
        // (An open panel may make the list scroll by itself.)
        if (scrolls)
            QVERIFY(scroll->verticalScrollBar()->isVisible());
        QVERIFY(row->lastRunButton()->isVisible());
        // The time since the last run reads whole: its lead-in gives way first. On the hovered row
        // it gives way to the options, which read whole.
        const bool hovered = row->model().isHovered();
        // The button may draw its text in several pieces, so they are joined before the check. The
        // lead-in may be missing, but the time at the end may not, and an ellipsis is never
        // accepted. Painting nothing at all is allowed only while hovered.
        const QString lastRun = paintedTexts(*row->lastRunButton()).join(QString());
        QVERIFY2(!lastRun.contains(u'\u2026') &&
                     (lastRun.endsWith(row->model().lastRunShortText()) || (hovered && lastRun.isEmpty())),
                 qPrintable(lastRun));
        if (hovered) {
            QCOMPARE(paintedTexts(*row->runButton()), QStringList{QStringLiteral("Run")});
            QCOMPARE(paintedTexts(*row->pasteButton()), QStringList{QStringLiteral("Paste and run")});
        }
        // Inside the list's visible part, which ends where the scroll bar starts.
        const QRect inside = scroll->viewport()->rect();

        QVERIFY2(row->width() <= inside.width(),
                 qPrintable(QStringLiteral("%1 in %2").arg(row->width()).arg(inside.width())));
        // Hidden children and popups are left out: a hidden widget may have a stale place, and a
        // window's position is not relative to the row. Both right edges come from QRect::right(),
        // the last pixel inside, so equal values still fit.
        for (QWidget *child : row->findChildren<QWidget *>()) {
            if (!child->isVisibleTo(row) || child->isWindow())
                continue;
            const QRect placed(child->mapTo(scroll->viewport(), QPoint(0, 0)), child->size());
            QVERIFY2(placed.left() >= inside.left() && placed.right() <= inside.right(),
                     qPrintable(
                         QStringLiteral("%1 %2 at %3..%4 of %5")
                             .arg(QString::fromLatin1(child->metaObject()->className()), child->objectName())
                             .arg(placed.left())
                             .arg(placed.right())
                             .arg(inside.right())));
        }
    }

    // A prompt's name wraps between words on its two lines: never "Weekl|y" or "Summ|arize". A word
    // wider than the line is cut with "…" on its line, and a name longer than two lines ends in "…".
    void aNameWrapsBetweenWords_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("short words") << QStringLiteral("Weekly Report Summarize");
        QTest::newRow("longer than two lines")
            << QStringLiteral("Summarize the weekly report of every team into a list of action items");
        QTest::newRow("a word wider than the line")
            << QStringLiteral("Weekly Quartalsabschlussberichtszusammenfassungen summary");
        QTest::newRow("one long word") << QStringLiteral("Internationalisierungsprojektberichte");
    }
    // Replays the painted lines against the name. Each line must continue exactly where the one
    // before stopped, and a line without an ellipsis must stop at a space or at the end of the
    // name. "Weekl" followed by "y" fails because the rest then starts with a letter.
    void aNameWrapsBetweenWords()
    {
        QFETCH(QString, name);
        Sidebar s;
        const Prompt prompt = s.f.addPrompt(name, s.f.library.research, [](Prompt &p) {
            p.isPinned = true;
            p.chainCode = QStringLiteral("named");
        });
        s.view->resize(316, 640);
        s.view->show();
        QVERIFY(QTest::qWaitForWindowExposed(s.view.get()));
        QApplication::processEvents();
        PromptSidebarRow *row = s.view->row(prompt.id);
        QVERIFY(row);
        auto *label = row->findChild<ElidedLabel *>(QStringLiteral("promptName"));
        QVERIFY(label);
        const QStringList lines = paintedTexts(*label);
        QVERIFY(!lines.isEmpty() && lines.size() <= 2);
        QString rest = name;
        for (const QString &line : lines) {
            const bool cut = line.endsWith(u'\u2026');
            const QString shownPart = cut ? line.chopped(1) : line;
            QVERIFY2(rest.startsWith(shownPart), qPrintable(lines.join(u'|')));
            rest = rest.mid(shownPart.size());
            // After a cut line the remainder of the cut word is dropped. If "Quartals…" were
            // painted, the rest would begin "abschluss" and go on from " summary". Where no space
            // follows, indexOf gives -1, the 0 keeps the rest as it is, and the check after the
            // loop then wants the last line to end in an ellipsis.
            if (cut)
                rest = rest.mid(std::max<qsizetype>(0, rest.indexOf(u' ')));
            else
                QVERIFY2(rest.isEmpty() || rest.at(0).isSpace(), qPrintable(lines.join(u'|')));
            rest = rest.trimmed();
            // A line consisting of the ellipsis alone would tell the reader nothing, so a cut line
            // must show at least one character of its word.
            QVERIFY2(!cut || !shownPart.isEmpty(), qPrintable(lines.join(u'|')));
        }
        QVERIFY2(rest.isEmpty() || lines.last().endsWith(u'\u2026'), qPrintable(lines.join(u'|')));
        if (QTest::currentDataTag() == QLatin1String("a word wider than the line"))
            QVERIFY(!ScreenshotRenderer::render(*s.view, QStringLiteral("PromptSidebarView-long-word"),
                                                QSize(316, 640), theme)
                         .light.isNull());
    }

    // A run the sidebar did not start (the command bar's, a trigger's) shows on its row: the
    // badge while it runs and its run behind "View last run".
    void runsFromElsewhereShowOnTheirRow()
    {
        // Works through the runs fake only: the run is put into its map and an update announced,
        // without touching the sidebar's model or controller. That is how a run started in another
        // place reaches the sidebar.
        Sidebar s;
        const Prompt prompt = s.f.addPrompt(QStringLiteral("Alpha"), s.f.library.research,
                                            [](Prompt &p) { p.isPinned = true; });
        s.view->show();
        PromptSidebarRow *row = s.view->row(prompt.id);
        // The starting point: no run, so no button for one. isVisibleTo(row) asks whether the
        // button would show if the row did, which keeps the answer independent of the window.
        QVERIFY(row && !row->lastRunButton()->isVisibleTo(row));
        Run run;
        run.id = UuidText::generate();
        run.promptID = prompt.id;
        run.status = RunStatus::running;
        s.f.runs.runs.insert(run.id, run);
        s.f.runs.notifyRunUpdate();
        auto *badge = row->findChild<QLabel *>(QStringLiteral("runBadge"));
        QVERIFY(badge->isVisibleTo(row));
        // A gear while the run goes on, a check mark once it has succeeded.
        QCOMPARE(badge->text(), QString(QChar(0x2699)));
        QVERIFY(row->lastRunButton()->isVisibleTo(row));
        QCOMPARE(row->model().content().latestRunID, std::optional<QUuid>(run.id));
        row->lastRunButton()->click();
        QCOMPARE(s.f.appState.pendingOpenRequest()->id, run.id);

        s.f.runs.runs[run.id].status = RunStatus::succeeded;
        s.f.runs.notifyRunUpdate();
        QCOMPARE(badge->text(), QString(QChar(0x2713)));
        // Gone after the clearing delay, as for the sidebar's own runs.
        QTRY_VERIFY_WITH_TIMEOUT(!badge->isVisibleTo(row), 10000);
        // Clearing the badge must not forget the run: the row still leads to it.
        QCOMPARE(row->model().content().latestRunID, std::optional<QUuid>(run.id));
    }

    // The avatar, and the badge on it, follow the selection on rows kept across a switch.
    void keptRowsFollowTheSelection()
    {
        // Starts under the pinned selection, where a row can come from any project and shows its
        // avatar. Within one project the avatar is hidden. The row must be the same object each
        // time, since a new one would get its state right simply by being built.
        Sidebar s;
        const Prompt prompt = s.f.addPrompt(QStringLiteral("Alpha"), s.f.library.research,
                                            [](Prompt &p) { p.isPinned = true; });
        s.view->show();
        PromptSidebarRow *row = s.view->row(prompt.id);
        QVERIFY(row->avatar()->isVisibleTo(row));
        s.model->setPromptSelection(PromptSidebarPromptSelection::project(s.f.library.research.id));
        QCOMPARE(s.view->row(prompt.id), row);
        QVERIFY(!row->avatar()->isVisibleTo(row));
        s.model->setPromptSelection(PromptSidebarPromptSelection::allProjects());
        QCOMPARE(s.view->row(prompt.id), row);
        QVERIFY(row->avatar()->isVisibleTo(row));
    }

    // "Last run 5 min. ago" moves on with the clock while the sidebar stays open.
    void theLastRunTimeMovesOnWithTheClock()
    {
        // Declared before the Sidebar, which is given a reference to it. The test moves this clock
        // by hand and does not wait for real time.
        ManualClock clock(QDateTime::currentDateTimeUtc());
        Sidebar s(nullptr, clock);
        const Prompt prompt = s.f.addPrompt(QStringLiteral("Alpha"), s.f.library.research,
                                            [](Prompt &p) { p.isPinned = true; });
        const QDateTime ended = clock.now().addSecs(-120);
        storeRun(s.f, prompt, ended);
        s.view->show();
        QToolButton *lastRun = s.view->row(prompt.id)->lastRunButton();
        const QString before = lastRun->text();
        // The expected text comes from relativeRunTime with the same two times, so the test does
        // not depend on the wording of the time, only on the row using the clock it was given.
        QCOMPARE(before, QStringLiteral("Last run ") + relativeRunTime(ended, clock.now()));
        // Ten minutes in milliseconds, which takes the run's age from 2 to 12 minutes. The label
        // is read straight after, so the advance itself has to bring the refresh about.
        clock.advance(10 * 60 * 1000);
        QCOMPARE(lastRun->text(), QStringLiteral("Last run ") + relativeRunTime(ended, clock.now()));
        // Guards the comparison above: had both times given the same words, a label that never
        // moved would have passed.
        QVERIFY(lastRun->text() != before);
    }

    // Tab walks the header, then each row's controls in list order with an open options panel
    // right after its row, then History. A click on a row's button leaves the keyboard where it was.
    void tabWalksTheRowsInOrder()
    {
        Sidebar s;
        QList<Prompt> prompts;
        for (const QString name : {"Alpha", "Beta", "Gamma"}) {
            prompts << s.f.addPrompt(name, s.f.library.research, [&](Prompt &p) {
                p.isPinned = true;
                // Only Beta needs input, so runAction() opens its options, while the same call on
                // Alpha starts a run. The open panel thus sits between two closed rows, where a
                // wrong Tab order would show.
                p.requiresInput = name == QLatin1String("Beta");
                p.aiProfileMode = AIProfileMode::fixed;
            });
        }
        s.view->show();
        s.view->activateWindow();
        // Keyboard focus follows the active window. Without this wait the walk could start before
        // the window takes keys and find nothing.
        QVERIFY(QTest::qWaitForWindowActive(s.view.get()));
        const QList<PromptSidebarRow *> rows = s.view->rows();
        QCOMPARE(rows.size(), 3);
        rows[0]->model().runAction(); // Alpha runs; its row gets a latest run below
        PromptSidebarRow *open = s.view->row(prompts[1].id);
        open->model().runAction();
        QVERIFY(open->optionsPanel());

        const QList<QWidget *> walked = tabWalk(s.view->searchField()->lineEdit());
        // Turns a widget into its position in the walk, or -1 if Tab never reached it. The
        // expected controls are collected in the order wanted, so a rising list of positions means
        // the order is right; a missing control is caught by the test for -1.
        const auto at = [&](QWidget *widget) { return walked.indexOf(widget); };
        QList<qsizetype> order{at(s.view->searchField()->lineEdit()), at(s.view->selectionButton())};
        for (PromptSidebarRow *row : s.view->rows()) {
            order << at(row->optionsButton()) << at(row->runButton()) << at(row->pasteButton());
            if (row == open)
                // (Its Run is disabled until there is input.)
                order << at(open->optionsPanel()->findChild<QPlainTextEdit *>())
                      << at(open->historyCheckBox()) << at(open->panelCancelButton());
        }
        order << at(s.view->historyButton());
        QVERIFY2(!order.contains(-1) && std::is_sorted(order.cbegin(), order.cend()),
                 qPrintable(names(walked)));
        // Nothing of a row comes after a later row's first control.
        for (qsizetype i = 0; i + 1 < rows.size(); ++i) {
            for (QWidget *widget : walked) {
                if (s.view->rows()[i]->isAncestorOf(widget))
                    QVERIFY2(at(widget) < at(s.view->rows()[i + 1]->optionsButton()),
                             qPrintable(names(walked)));
            }
        }

        s.view->searchField()->lineEdit()->setFocus(Qt::OtherFocusReason);
        // Clicks on two different rows, with the search field focused beforehand. Both buttons act
        // on the click without taking the focus, so someone typing a search does not lose the
        // field.
        QTest::mouseClick(rows[2]->runButton(), Qt::LeftButton);
        QTest::mouseClick(rows[0]->pasteButton(), Qt::LeftButton);
        QCOMPARE(QApplication::focusWidget(), s.view->searchField()->lineEdit());
    }

    // The view takes the keyboard for its search field: what a hot key that focuses the sidebar
    // gives focus to.
    void focusingTheViewFocusesTheSearchField()
    {
        // The focus is given to the view itself, yet must end up in the line edit inside it. The
        // reason passed is the shortcut one, as when a hot key brings the sidebar up.
        Sidebar s;
        s.view->show();
        s.view->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(s.view.get()));
        s.view->setFocus(Qt::ShortcutFocusReason);
        QCOMPARE(QApplication::focusWidget(), s.view->searchField()->lineEdit());
    }

    // Builds the view as the application's screen factory does and not through Sidebar, putting
    // the fixture's services in the place of the default parts. The pinned prompt turning up as a
    // row shows that the factory handed on the right library. The result has no parent, so the
    // unique_ptr owns it and destroys it before the parts and the fixture.
    void builtByTheScreenFactory()
    {
        PromptSidebarFixture f;
        f.addPrompt(QStringLiteral("Alpha"), f.library.research, [](Prompt &p) { p.isPinned = true; });
        ScreenParts parts(f.library);
        parts.use.settings = &f.settings;
        parts.use.hub = &f.hub;
        parts.use.appState = &f.appState;
        parts.use.promptRuns = &f.runs;
        std::unique_ptr<QWidget> built(parts.screens().promptSidebar(nullptr));
        auto *view = qobject_cast<PromptSidebarView *>(built.get());
        QVERIFY(view);
        view->show();
        QCOMPARE(view->rows().size(), 1);
    }

    // In the panel, in light and dark: one row under the pointer with a last run, one with its
    // options panel open. Their texts are painted whole, nothing of a card lies in the list's right
    // margin, and every name reads against its card.
    void screenshotsHoveredAndWithOptionsOpen()
    {
        Sidebar s;
        s.f.addProfile(QStringLiteral("Claude"));
        const Prompt hovered = s.f.addPrompt(QStringLiteral("Summarise notes"), s.f.library.research,
                                             [](Prompt &p) { p.isPinned = true; });
        storeRun(s.f, hovered, QDateTime::currentDateTimeUtc().addSecs(-300));
        const Prompt open = s.f.addPrompt(QStringLiteral("Translate"), s.f.library.writing, [](Prompt &p) {
            p.isPinned = true;
            p.requiresInput = true;
            p.aiProfileMode = AIProfileMode::chooseAtRuntime;
            p.promptText = QStringLiteral("To {{VAR:language}}");
            // Sets the order of the rows: the hovered prompt is newest, this one is a minute older
            // and the resting one two, so they are listed from top to bottom in that order.
            p.updatedAt = p.updatedAt.addSecs(-60);
        });
        const Prompt resting =
            s.f.addPrompt(QStringLiteral("Draft reply"), s.f.library.research, [](Prompt &p) {
                p.isPinned = true;
                p.updatedAt = p.updatedAt.addSecs(-120);
            });
        // The panel at its tallest.
        s.view->resize(332 - 2 * 8, 760);
        s.view->show();
        QVERIFY(QTest::qWaitForWindowExposed(s.view.get()));
        PromptSidebarRow *pointed = s.view->row(hovered.id);
        PromptSidebarRow *expanded = s.view->row(open.id);
        QVERIFY(pointed && expanded && s.view->row(resting.id));
        expanded->model().runAction();
        QVERIFY(expanded->optionsPanel() && expanded->optionsPanel()->isVisibleTo(expanded));
        // Moves the pointer for real, unlike the width test that sets hover on the model, so the
        // row's own handling of the mouse is covered too. The event may arrive later, hence the
        // wait.
        QTest::mouseMove(pointed, pointed->rect().center());
        QTRY_VERIFY(pointed->model().isHovered());
        QApplication::sendPostedEvents();
        const auto shots = ScreenshotRenderer::render(
            *s.view, QStringLiteral("PromptSidebarView-hovered-options"), s.view->size(), theme);
        // Checked again after rendering, since a shot taken after the hover had ended would show a
        // resting row and prove nothing about the hovered one.
        QVERIFY(pointed->model().isHovered());

        // The hover titles show whole or not at all; the names are short enough to show whole.
        for (PromptSidebarRow *row : {pointed, expanded}) {
            for (auto [button, title] : {std::pair{row->runButton(), QStringLiteral("Run")},
                                         std::pair{row->pasteButton(), QStringLiteral("Paste and run")}}) {
                const QStringList painted = paintedTexts(*button);
                // Painting nothing is accepted, as a button may drop its title when there is no
                // room; half a title is not.
                QVERIFY2(painted.isEmpty() || painted == QStringList{title}, qPrintable(painted.join(u'|')));
            }
            QWidget *name = row->findChild<QWidget *>(QStringLiteral("promptName"));
            const QStringList lines = paintedTexts(*name);
            QVERIFY2(!lines.join(QString()).contains(QChar(0x2026)), qPrintable(lines.join(u'|')));
            // Every line it paints lies inside it.
            QVERIFY2(name->height() >= name->heightForWidth(name->width()), qPrintable(lines.join(u'|')));
        }
        QScrollArea *scroll = s.view->scrollArea();
        // The viewport in the view's coordinates, which are those of the screenshots.
        const QRect list(scroll->viewport()->mapTo(s.view.get(), QPoint(0, 0)), scroll->viewport()->size());
        for (const QImage &shot : {shots.light, shots.dark}) {
            QVERIFY(!shot.isNull());
            // Beside the cards' shadows, in the list's 12-pixel margins: the list's own background
            // on the right as on the left.
            for (int y = list.top(); y < list.bottom(); ++y)
                QVERIFY2(shot.pixel(list.right() - 4, y) == shot.pixel(list.left() + 4, y),
                         qPrintable(QString::number(y)));
            for (PromptSidebarRow *row : s.view->rows()) {
                // A row whose top left corner is scrolled out of the viewport has no name to be
                // found in the picture, so it is passed over.
                if (!list.contains(row->mapTo(s.view.get(), QPoint(0, 0))))
                    continue;
                auto *name = row->findChild<QWidget *>(QStringLiteral("promptName"));
                QVERIFY(name);
                const QRect area(name->mapTo(s.view.get(), QPoint(0, 0)), name->size());
                QVERIFY2(ScreenshotRenderer::inkContrast(shot, area) > 0.4, qPrintable(name->objectName()));
            }
        }
    }

    // Takes the pictures of the plain, dragged-over and empty sidebar and then switches the scheme
    // under a live view. The drag state is taken back before the switch, so the later checks see
    // ordinary rows.
    void screenshotsAndSchemeSwitch()
    {
        Sidebar s;
        const Prompt first = s.f.addPrompt(QStringLiteral("Summarise notes"), s.f.library.research,
                                           [](Prompt &p) { p.isPinned = true; });
        const Prompt second = s.f.addPrompt(QStringLiteral("Draft reply"), s.f.library.writing,
                                            [](Prompt &p) { p.isPinned = true; });
        s.view->show();
        s.model->setRunState(first.id, SidebarRunState{RunStatus::failed, {}});
        s.model->setRunState(second.id, SidebarRunState{RunStatus::running, {}});
        QTest::keyClicks(s.view->searchField()->lineEdit(), QStringLiteral("no such"));
        // The query is cleared in the model and in the field separately, so the picture shows both
        // rows again and the placeholder instead of the typed text.
        s.model->setSearchQuery(QString());
        s.view->searchField()->showQuery(QString());
        const auto shots =
            ScreenshotRenderer::render(*s.view, QStringLiteral("PromptSidebarView"), QSize(332, 640), theme);
        QVERIFY(!shots.light.isNull());
        // An empty list means that every symbol the view asks for was found.
        QCOMPARE(ScreenshotRenderer::unresolvedSymbols(*s.view), QStringList());
        // Drawn where it is at 125 % and 200 % display scale, so that a click lands on what it shows.
        for (const qreal ratio : {1.25, 2.0}) {
            const QStringList moved = textsMovedByScale(*s.view, ratio);
            QVERIFY2(moved.isEmpty(), qPrintable(moved.join(u'\n')));
        }

        // A drag over the list: every row faded to its drop hint.
        s.controller->setSidebarDropTargeted(true);
        const auto dragging = ScreenshotRenderer::render(
            *s.view, QStringLiteral("PromptSidebarView-dragging"), QSize(332, 640), theme);
        QVERIFY(!dragging.light.isNull());
        s.controller->setSidebarDropTargeted(false);

        s.view->show();
        PromptSidebarRow *row = s.view->row(first.id);
        // Text in a row is the thing easily lost if a scheme change rebuilt the list. It is set
        // before the switch and compared after going to dark and back, together with the row's
        // address.
        row->model().setInputText(QStringLiteral("kept"));
        row->model().runNow();
        // Changes the class's theme and not the one inside the Sidebar, and the hint's palette has
        // to follow all the same. Going back to light also leaves the shared theme as initTestCase
        // set it.
        theme.setScheme(ColorScheme::dark);
        // The footer's key hint stays in the secondary colour of the scheme shown.
        QLabel *hint = s.view->shortcutHint();
        QCOMPARE(hint->palette().color(QPalette::WindowText),
                 Theme::color(ColorScheme::dark, ThemeColor::secondaryLabel));
        theme.setScheme(ColorScheme::light);
        QCOMPARE(hint->palette().color(QPalette::WindowText),
                 Theme::color(ColorScheme::light, ThemeColor::secondaryLabel));
        QCOMPARE(s.view->row(first.id), row);
        QCOMPARE(row->model().inputText(), QStringLiteral("kept"));

        // A second sidebar with a library of its own, in which nothing is pinned, so the first
        // one's prompts cannot appear in the picture.
        Sidebar empty;
        const auto none = ScreenshotRenderer::render(*empty.view, QStringLiteral("PromptSidebarView-empty"),
                                                     QSize(332, 400), theme);
        QVERIFY(!none.dark.isNull());
    }
};

// Supplies main() with a QApplication and runs the slots. The .moc file is included below because
// the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(tst_PromptSidebarView)
#include "tst_PromptSidebarView.moc"
