/*
 * Drives the real sidebar widget in a shown window and checks what a user would see, click, tab
 * to, drop on or hear from a screen reader. Each test gets a new fixture and file panel from
 * init(), prepares data or settings, then calls build(), which places a SidebarView on the
 * fixture's models. Input goes in through widgets and events, and the results are read back from
 * the view, the app state, the stored projects and prompts, and the fixture's log. Sheets and
 * confirmations appear through the sidebar's presenters in answer to state in the projects model.
 * The last tests render screenshots and compare areas of them.
 */
#include "AccessibleTree.h"
#include "SidebarFixture.h"
#include "Views/Controls/ElidedLabel.h"
#include "Views/Controls/ProjectAvatarView.h"
#include "Views/Controls/ProjectColorPicker.h"
#include "Views/Controls/ProjectEmojiPicker.h"
#include "Views/Controls/SidebarSymbolButton.h"
#include "Views/Presenters/DestructiveConfirmationPresenter.h"
#include "Views/ProjectSheet/ProjectDetailsSheet.h"
#include "Views/ProjectSheet/ProjectDetailsSheetController.h"
#include "Views/Sidebar/FolderWatchingToggle.h"
#include "Views/Sidebar/ProjectSidebarRow.h"
#include "Views/Sidebar/SidebarController.h"
#include "Views/Sidebar/SidebarListModel.h"
#include "Views/Sidebar/SidebarView.h"
#include "Views/Style/Accessibility.h"
#include "Views/Style/Theme.h"
#include "support/DragFromMovingSource.h"
#include "support/FakeFileSelectionPanel.h"
#include "support/PaintedTexts.h"
#include "support/ScreenshotRenderer.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QUrl>
#include <QVBoxLayout>

using Kind = SidebarSection::Kind;

class tst_SidebarView : public QObject {
    Q_OBJECT

    Theme theme;
    // Outlives the window in each test: the sidebar and its sheets are built on the models,
    // settings and demo held here.
    std::unique_ptr<SidebarFixture> fixture;
    std::unique_ptr<FakeFileSelectionPanel> panel;
    std::unique_ptr<QWidget> window;
    // Owned by the window as its child. It is valid only between build() and cleanup().
    SidebarView *sidebar = nullptr;

    // Not part of init(), so a test can change settings or save projects first and see the sidebar
    // start from them. The default width of 240 is also the width the screenshots use.
    void build(int width = 240)
    {
        window = std::make_unique<QWidget>();
        window->resize(width, 620);
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        GuidedDemoManager &demo = fixture->demo;
        // The sheet factory below keeps plain pointers and references to the panel and demo, which
        // is why both have to outlive the window.
        FileSelectionPanel *chooser = panel.get();
        sidebar = new SidebarView(
            fixture->appState, fixture->projects, &fixture->prompts, fixture->settings, fixture->watcher,
            fixture->demo,
            [&demo, chooser](const ProjectDetailsSheetState &state, QWidget *parent) {
                // Runs each time the sidebar opens a sheet, so every opening gets a new widget.
                // The parent passed in by the sidebar owns it.
                return new ProjectDetailsSheet(state, demo, chooser, parent);
            },
            window.get());
        layout->addWidget(sidebar);
        window->show();
        // Row rectangles, focus and clicks need a window that is laid out and on screen.
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }

    // Goes through the model by section, so tests stay independent of row numbers, which shift as
    // projects come and go.
    QModelIndex rowOf(const SidebarSection &section) const
    {
        return sidebar->model()->index(sidebar->model()->rowOf(section));
    }
    QPoint centreOf(const SidebarSection &section) const
    {
        // visualRect() gives viewport coordinates. Mouse and drag events using this point must
        // therefore be sent to the viewport and not to the list itself.
        return sidebar->listView()->visualRect(rowOf(section)).center();
    }
    ProjectSidebarRow *rowFor(const Project &project) const
    {
        // Matches by id and not by name, so a renamed project is still found. The result is null
        // once the project has no row.
        for (ProjectSidebarRow *row : sidebar->projectRows()) {
            if (row->project().id == project.id)
                return row;
        }
        return nullptr;
    }
    ProjectDetailsSheet *sheet() const
    {
        // Null when no sheet is open, since qobject_cast passes null through. Tests use that to
        // see a sheet close.
        return qobject_cast<ProjectDetailsSheet *>(sidebar->sheetPresenter()->sheet());
    }
    QStringList rowTitles() const
    {
        QStringList titles;
        for (int row = 0; row < sidebar->model()->rowCount(); ++row) {
            const SidebarListModel::Row *entry = sidebar->model()->rowAt(row);
            // A header gets "# " in front, and a symbol, if there is one, follows the title: "#
            // Library", "Triggers bolt", "Marketing". One list then shows kind, text, icon and
            // order.
            titles.append(
                (entry->kind == SidebarListModel::RowKind::header ? QStringLiteral("# ") : QString()) +
                entry->title + (entry->symbol.isEmpty() ? QString() : QLatin1Char(' ') + entry->symbol));
        }
        return titles;
    }
    // Sends a drag over `position` of the list and drops it there; whether the drop was accepted.
    bool drop(const QPoint &position, QMimeData *data, bool *movedOver = nullptr)
    {
        // An item view receives its drag events on the viewport, and the positions are in the
        // viewport's coordinates.
        QWidget *viewport = sidebar->listView()->viewport();
        QDragEnterEvent enter(position, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &enter);
        QDragMoveEvent move(position, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &move);
        if (movedOver)
            *movedOver = move.isAccepted();
        // Sent even if the move was refused, so the drop handler has to refuse by itself and
        // cannot lean on the earlier answer.
        QDropEvent dropped(QPointF(position), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &dropped);
        return dropped.isAccepted();
    }

private Q_SLOTS:
    // Fixes the scheme the tests start from. The rendering tests set it back to light after
    // drawing, because the theme is shared by all tests here.
    void initTestCase() { theme.setScheme(ColorScheme::light); }

    void init()
    {
        fixture = std::make_unique<SidebarFixture>();
        panel = std::make_unique<FakeFileSelectionPanel>();
    }

    void cleanup()
    {
        // The window goes first and takes the sidebar and any open sheet with it. Only then may
        // the panel and the fixture they use be destroyed.
        window.reset();
        sidebar = nullptr;
        panel.reset();
        fixture.reset();
    }

    void theThreeSectionsInOrder()
    {
        build();
        QCOMPARE(rowTitles(), (QStringList{"# Library", "Dashboard rectangle.grid.2x2",
                                           "All Prompts tray.full", "Triggers bolt", "Snippets curlybraces",
                                           "# Projects", "Default", "Marketing", "Research", "Writing",
                                           "# Configuration", "Settings gearshape", "AI Profiles cpu",
                                           "Run History list.bullet.rectangle", "Help questionmark.circle"}));
        // Every symbol name used in the sidebar has to lead to a drawable icon.
        QVERIFY(ScreenshotRenderer::unresolvedSymbols(*sidebar).isEmpty());
        // Headers are never selected.
        for (const QString header : {"Library", "Projects", "Configuration"}) {
            // Finds the header by its "# " prefix, so a project that happened to be called Library
            // could not be mistaken for it.
            const int row = rowTitles().indexOf(QStringLiteral("# ") + header);
            QVERIFY(!sidebar->model()->flags(sidebar->model()->index(row)).testFlag(Qt::ItemIsSelectable));
        }
        QCOMPARE(sidebar->findChild<QWidget *>(QStringLiteral("aiProfilesNav"))->property("guidedDemoTarget"),
                 QVariant(QStringLiteral("aiProfilesNav")));

        // With no projects, only the header and its "+".
        fixture->projects.setProjects({});
        // The Library header and its four rows take indexes 0 to 4, so index 5 is the Projects
        // header. With the four project rows gone, Configuration follows directly at 6.
        QCOMPARE(rowTitles().mid(5, 2), (QStringList{"# Projects", "# Configuration"}));
        QVERIFY(sidebar->newProjectButton());
        QVERIFY(sidebar->projectRows().isEmpty());
    }

    void theNewProjectButtonAndTheProjectRows()
    {
        build();
        auto *plus = qobject_cast<SidebarSymbolButton *>(sidebar->newProjectButton());
        QCOMPARE(plus->symbolName(), QStringLiteral("plus"));
        QCOMPARE(plus->size(), QSize(20, 20));
        QCOMPARE(plus->toolTip(), QStringLiteral("New Project"));
        QCOMPARE(plus->accessibleName(), QStringLiteral("New project"));
        QCOMPARE(plus->property("guidedDemoTarget"), QVariant(QStringLiteral("newProjectButton")));
        // Tests for the Tab bit alone; the button may accept focus in other ways too.
        QVERIFY(plus->focusPolicy() & Qt::TabFocus);

        // One accessible button per project, named for it.
        QStringList names;
        for (ProjectSidebarRow *row : sidebar->projectRows()) {
            ProjectDetailsButton *button = row->detailsButton();
            QCOMPARE(button->objectName(), QStringLiteral("ProjectDetailsClickTarget"));
            QCOMPARE(button->symbolName(), QStringLiteral("info.circle"));
            QCOMPARE(button->size(), QSize(24, 22));
            QCOMPARE(button->toolTip(), QStringLiteral("Project details"));
            QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(button);
            QCOMPARE(accessible->role(), QAccessible::Button);
            names.append(accessible->text(QAccessible::Name));
            QCOMPARE(row->avatar()->avatarSize(), 20.0);
            QVERIFY(row->nameText()->width() <= ProjectSidebarRow::maximumNameWidth);
        }
        QCOMPARE(names, (QStringList{"Project details for Default", "Project details for Marketing",
                                     "Project details for Research", "Project details for Writing"}));
        // Counts the buttons in the whole widget tree and not through projectRows(), so a button
        // left over from an earlier set of rows would show up.
        QCOMPARE(sidebar->findChildren<QAbstractButton *>(QStringLiteral("ProjectDetailsClickTarget")).size(),
                 4);

        // A reader walking the tree reaches the "+" and every details button (they sit over the
        // list's rows, where the list's own tree does not go), and can walk back up from each.
        QList<QWidget *> placed{plus};
        for (ProjectSidebarRow *row : sidebar->projectRows())
            placed.append(row->detailsButton());
        for (QWidget *button : std::as_const(placed)) {
            // Searches downwards from the sidebar, as a screen reader would. Asking for the
            // button's interface directly would succeed even if no path led to it.
            QAccessibleInterface *element = AccessibleTree::find(sidebar, button);
            QVERIFY2(element, qPrintable(button->accessibleName()));
            QCOMPARE(element->role(), QAccessible::Button);
            QVERIFY(element->state().focusable);
            QAccessibleInterface *parent = element->parent();
            QVERIFY(parent);
            // The way up has to match the way down: the parent must find this element among its
            // children at the index it reports.
            QCOMPARE(parent->child(parent->indexOfChild(element)), element);
        }

        // A long name stops at 150 px and is cut; the button stays in the column's ideal width.
        Project longName = fixture->library.writing;
        // The phrase has 51 characters, so the name comes to about 5,100, well beyond the 1,000
        // used below to recognise that the row has taken the new name.
        longName.name = QStringLiteral("A project name far too long for the sidebar column ").repeated(100);
        QVERIFY(fixture->projects.saveProject(longName));
        QTRY_VERIFY(rowFor(longName) && rowFor(longName)->project().name.size() > 1000);
        // Looked up again after the save, because the earlier loop's row pointers may no longer be
        // the rows on show.
        ProjectSidebarRow *row = rowFor(longName);
        QTRY_COMPARE(row->nameText()->width(), ProjectSidebarRow::maximumNameWidth);
        // The label hands on only a bounded piece of the text, so its cost does not grow with the
        // length of the name.
        QVERIFY(row->nameText()->shownText().size() <= ElidedLabel::firstLineCharacters + 1);
        QVERIFY(row->detailsButton()->geometry().left() >=
                row->nameText()->geometry().right() + ProjectSidebarRow::minimumGap);
        // Maps the button's right edge into window coordinates, since its own geometry is relative
        // to the row.
        QVERIFY(row->mapTo(window.get(), row->detailsButton()->geometry().topRight()).x() <= window->width());
        // A narrow column never squeezes the name.
        window->resize(200, 620);
        QCoreApplication::sendPostedEvents(); // the layouts' requests
        // A layout whose minimum were wider would push the window back out, so this shows that the
        // sidebar really accepts 200 pixels.
        QCOMPARE(window->width(), 200);
        QCOMPARE(rowFor(longName)->nameText()->width(), ProjectSidebarRow::maximumNameWidth);
    }

    void theSelectionIsTheNavigationStateBothWays()
    {
        build();
        // Goes through the viewport like a real click, so this also covers the path from the
        // list's selection to the app state.
        QTest::mouseClick(sidebar->listView()->viewport(), Qt::LeftButton, {}, centreOf(Kind::runHistory));
        QCOMPARE(fixture->appState.sidebarSelection(), SidebarSection(Kind::runHistory));
        // Clicking the project row's name (its widget) selects it as well.
        const SidebarSection research = SidebarSection::project(fixture->library.research.id);
        QTest::mouseClick(sidebar->listView()->viewport(), Qt::LeftButton, {}, centreOf(research));
        QCOMPARE(fixture->appState.sidebarSelection(), research);

        // A header click changes nothing.
        QTest::mouseClick(sidebar->listView()->viewport(), Qt::LeftButton, {},
                          sidebar->listView()->visualRect(sidebar->model()->index(0)).center());
        QCOMPARE(fixture->appState.sidebarSelection(), research);
        // The highlight has to stay as well as the state. Otherwise the list would show nothing
        // selected while the app still shows research.
        QVERIFY(sidebar->listView()->selectionModel()->isSelected(rowOf(research)));

        // A change made elsewhere moves the highlight.
        fixture->appState.setSidebarSelection(Kind::snippets);
        // Compares the full list of selected indexes, so the old row must have lost its highlight
        // too.
        QCOMPARE(sidebar->listView()->selectionModel()->selectedIndexes(),
                 QModelIndexList{rowOf(Kind::snippets)});

        // The arrow keys pass over the headers.
        sidebar->listView()->setFocus();
        // Snippets is the last row of Library and the Projects header comes next, so a single Down
        // has to land on Default.
        QTest::keyClick(sidebar->listView(), Qt::Key_Down);
        QCOMPARE(fixture->appState.sidebarSelection(),
                 SidebarSection::project(fixture->library.defaultProject.id));
        QTest::keyClick(sidebar->listView(), Qt::Key_Up);
        QCOMPARE(fixture->appState.sidebarSelection(), SidebarSection(Kind::snippets));
        fixture->appState.setSidebarSelection(Kind::dashboard);
        // Dashboard is the first selectable row, with only the Library header above it, so Up
        // leaves the selection where it is.
        QTest::keyClick(sidebar->listView(), Qt::Key_Up);
        QCOMPARE(fixture->appState.sidebarSelection(), SidebarSection(Kind::dashboard));
    }

    // By keyboard alone: from the list, Tab reaches "+", then the project rows' buttons, then the
    // folder-watching toggle; Return on "+" opens the sheet in its name, and Tab walks the sheet.
    void aKeyboardWalkCreatesAProject()
    {
        build();
        // Keyboard focus works only in an active window, so the walk waits for that before it
        // sends any key.
        QApplication::setActiveWindow(window.get());
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        QListView *list = sidebar->listView();
        list->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(list->hasFocus());
        QList<QWidget *> stops;
        // Seven steps from the list: the "+", four details buttons, the toggle, and one more that
        // is recorded but not checked.
        for (int i = 0; i < 7; ++i) {
            // The key goes to whichever widget has focus now, so each step starts where the one
            // before ended.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            stops.append(QApplication::focusWidget());
        }
        QCOMPARE(stops.at(0), static_cast<QWidget *>(sidebar->newProjectButton()));
        for (int i = 0; i < 4; ++i)
            QCOMPARE(stops.at(1 + i), static_cast<QWidget *>(sidebar->projectRows().at(i)->detailsButton()));
        QCOMPARE(stops.at(5), static_cast<QWidget *>(sidebar->folderWatchingToggle()));
        for (QWidget *stop : std::as_const(stops).first(6)) {
            QVERIFY(stop->isVisible() && stop->isEnabled());
            QVERIFY(!stop->accessibleName().isEmpty());
        }
        // And back.
        sidebar->folderWatchingToggle()->setFocus(Qt::TabFocusReason);
        // From the toggle, four steps back cover the details buttons and the fifth arrives at the
        // "+".
        for (int i = 0; i < 5; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(sidebar->newProjectButton()));

        QTest::keyClick(sidebar->newProjectButton(), Qt::Key_Return);
        QVERIFY(sheet());
        // The sheet is a window of its own and has to be active before its name field can hold
        // focus.
        QApplication::setActiveWindow(sheet());
        QVERIFY(QTest::qWaitForWindowActive(sheet()));
        QTRY_VERIFY(sheet()->nameField()->hasFocus());
        QTest::keyClicks(sheet()->nameField(), QStringLiteral("Keys"));
        QList<QWidget *> sheetStops{sheet()->nameField()};
        // With the name field that makes seven stops. The first five are compared in order; the
        // last two only have to be visible and enabled.
        for (int i = 0; i < 6; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            sheetStops.append(QApplication::focusWidget());
        }
        const QList<QWidget *> expected{
            static_cast<QWidget *>(sheet()->nameField()), static_cast<QWidget *>(sheet()->pencilButton()),
            static_cast<QWidget *>(sheet()->emojiPicker()), static_cast<QWidget *>(sheet()->colorPicker()),
            static_cast<QWidget *>(sheet()->descriptionField())};
        QCOMPARE(sheetStops.mid(0, 5), expected);
        for (QWidget *stop : std::as_const(sheetStops))
            QVERIFY2(stop->isVisible() && stop->isEnabled(), stop->metaObject()->className());
        sheet()->nameField()->setFocus();
        // Return in the name field confirms the sheet, so no mouse is needed at any point. The
        // fixture's four projects become five.
        QTest::keyClick(sheet()->nameField(), Qt::Key_Return);
        QTRY_VERIFY(!sheet());
        QCOMPARE(fixture->projects.projects().size(), 5);
    }

    void creatingAProjectSelectsIt()
    {
        build();
        // Starts from an unrelated section, so that the later selection of the new project is a
        // real change.
        fixture->appState.setSidebarSelection(Kind::help);
        sidebar->newProjectButton()->click();
        QVERIFY(sheet());
        QCOMPARE(sheet()->windowTitle(), QStringLiteral("Create Project"));
        QVERIFY(sheet()->isVisible());
        // Window modal blocks only the window the sheet belongs to, not the whole application.
        QCOMPARE(sheet()->windowModality(), Qt::WindowModal);
        QVERIFY(!sheet()->deleteButton()->isVisible());
        // The name is still empty, so there is nothing to confirm yet.
        QVERIFY(!sheet()->confirmButton()->isEnabled());
        QCOMPARE(sheet()->width(), ProjectDetailsSheet::sheetWidth);

        // Return does nothing while the name is blank.
        sheet()->nameField()->setFocus();
        // Spaces alone count as blank: after Return the sheet is still open and there are still
        // four projects.
        QTest::keyClicks(sheet()->nameField(), QStringLiteral("   "));
        QTest::keyClick(sheet()->nameField(), Qt::Key_Return);
        QVERIFY(sheet() && sheet()->isVisible());
        QCOMPARE(fixture->projects.projects().size(), 4);

        // Typed after the three spaces already there, so the field now holds "   Inbox ".
        QTest::keyClicks(sheet()->nameField(), QStringLiteral("Inbox "));
        QTest::keyClick(sheet()->nameField(), Qt::Key_Return);
        QTRY_VERIFY(!sheet());
        QVERIFY(!fixture->projects.activeDetails());
        QCOMPARE(fixture->projects.projects().size(), 5);
        // The new project sorts in by name behind Default and before Marketing, which puts it at
        // index 1.
        const Project created = fixture->projects.projects().at(1);
        QCOMPARE(created.name, QStringLiteral("Inbox"));
        QCOMPARE(fixture->appState.sidebarSelection(), SidebarSection::project(created.id));
        QVERIFY(
            sidebar->listView()->selectionModel()->isSelected(rowOf(SidebarSection::project(created.id))));
        // The demo gets the untrimmed text, while the stored name is trimmed. The four spaces
        // before the name are one separator and the three typed first.
        QVERIFY(fixture->log.contains(QStringLiteral("demo.projectCreated    Inbox ")));
    }

    void aFailedSaveKeepsTheSheetWithItsEdits()
    {
        build();
        fixture->appState.setSidebarSelection(Kind::triggers);
        rowFor(fixture->library.writing)->detailsButton()->click();
        QVERIFY(sheet());
        // Writes are broken only after the sheet is open, so the failure hits the save and not the
        // opening.
        QVERIFY(fixture->breakProjectWrites());
        fixture->log.clear();
        sheet()->nameField()->setFocus();
        sheet()->nameField()->selectAll();
        QTest::keyClicks(sheet()->nameField(), QStringLiteral("Drafts"));
        sheet()->confirmButton()->click();

        QVERIFY(sheet() && sheet()->isVisible());
        QCOMPARE(sheet()->nameField()->text(), QStringLiteral("Drafts"));
        // The active details have to survive the failure, since clearing them is what closes the
        // sheet and would lose the typed name.
        QVERIFY(fixture->projects.activeDetails());
        QVERIFY(fixture->projects.alertMessage());
        QCOMPARE(fixture->appState.sidebarSelection(), SidebarSection(Kind::triggers));
        QVERIFY(fixture->log.filter(QStringLiteral("projectCreated")).isEmpty());
        // The typed name lives only in the sheet; the stored project keeps its old one, and the
        // section has not changed either.
        QCOMPARE(fixture->storedProject(fixture->library.writing.id)->name, fixture->library.writing.name);
    }

    void detailsOpenFromTheButtonAndTheMenu_data()
    {
        QTest::addColumn<bool>("fromMenu");
        QTest::newRow("details button") << false;
        QTest::newRow("context menu") << true;
    }
    void detailsOpenFromTheButtonAndTheMenu()
    {
        QFETCH(bool, fromMenu);
        build();
        fixture->appState.setSidebarSelection(Kind::dashboard);
        const Project research = fixture->library.research;
        if (fromMenu) {
            // The test takes ownership of the menu and triggers its action directly, without
            // popping it up on screen.
            std::unique_ptr<QMenu> menu(sidebar->projectMenu(research));
            QCOMPARE(menu->actions().size(), 1);
            QCOMPARE(menu->actions().first()->text(), QStringLiteral("Project Details\u2026"));
            menu->actions().first()->trigger();
        } else {
            rowFor(research)->detailsButton()->click();
        }
        QVERIFY(sheet());
        QCOMPARE(sheet()->windowTitle(), QStringLiteral("Project Details"));
        QCOMPARE(sheet()->nameField()->text(), research.name);
        // Asks whether the button would show within the sheet, so the answer does not depend on
        // the sheet's own state on screen.
        QVERIFY(sheet()->deleteButton()->isVisibleTo(sheet()));
        QCOMPARE(fixture->appState.sidebarSelection(), SidebarSection(Kind::dashboard));
    }

    void escapeAfterClearingTheFolderLeavesTheProjectAlone()
    {
        Project research = fixture->library.research;
        research.artifactFolderPath = QStringLiteral("/srv/research");
        // Saved before build(), so the sidebar's rows already carry the folder when the sheet
        // opens.
        QVERIFY(fixture->projects.saveProject(research));
        build();
        rowFor(research)->detailsButton()->click();
        QVERIFY(sheet());
        // The accessible name gives the whole path, even where the visible label might have to
        // shorten it.
        QCOMPARE(sheet()->folderLabel()->accessibleName(), QStringLiteral("/srv/research"));
        QVERIFY(sheet()->clearFolderButton()->isVisibleTo(sheet()));
        sheet()->clearFolderButton()->click();
        // The button hides once the sheet's own copy has no folder, which shows that the click
        // took effect before Escape throws it away.
        QVERIFY(!sheet()->clearFolderButton()->isVisibleTo(sheet()));
        QTest::keyClick(sheet(), Qt::Key_Escape);
        QTRY_VERIFY(!sheet());
        QVERIFY(!fixture->projects.activeDetails());
        QCOMPARE(fixture->storedProject(research.id)->artifactFolderPath,
                 std::optional<QString>(QStringLiteral("/srv/research")));
    }

    void clearingActiveDetailsElsewhereClosesTheSheet()
    {
        build();
        rowFor(fixture->library.research)->detailsButton()->click();
        // A QPointer turns null when the widget is deleted. A plain pointer could not tell a
        // deleted sheet from an open one.
        QPointer<ProjectDetailsSheet> open = sheet();
        QVERIFY(open);
        // Changes the model directly, with no click in the sheet, to show that the sheet follows
        // the state and not just its own buttons.
        fixture->projects.setActiveDetails(std::nullopt);
        QTRY_VERIFY(!open);
        // A new value gets a new sheet with a new working copy.
        fixture->projects.openCreateSheet();
        QVERIFY(sheet());
        QCOMPARE(sheet()->state().kind, ProjectDetailsSheetState::Kind::create);
    }

    void focusingTheNameReportsTheNamingStepBeforeTyping_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("pencil") << QStringLiteral("pencil");
        QTest::newRow("click") << QStringLiteral("click");
        QTest::newRow("tab") << QStringLiteral("tab");
        QTest::newRow("type") << QStringLiteral("type");
    }
    void focusingTheNameReportsTheNamingStepBeforeTyping()
    {
        QFETCH(QString, how);
        build();
        sidebar->newProjectButton()->click();
        QVERIFY(sheet());
        QApplication::setActiveWindow(sheet());
        QVERIFY(QTest::qWaitForWindowActive(sheet()));
        // The sheet opens in the name, which is not yet the naming step.
        QTRY_VERIFY(sheet()->nameField()->hasFocus());
        QVERIFY(!fixture->log.contains(QStringLiteral("demo.projectNameEdited")));
        // Handled apart from the other ways, because the sheet already opens with focus in the
        // name: here the first typed character has to report the step.
        if (how == QLatin1String("type")) {
            fixture->log.clear();
            QTest::keyClicks(sheet()->nameField(), QStringLiteral("I"));
            QCOMPARE(fixture->log.filter(QStringLiteral("demo.")), QStringList{"demo.projectNameEdited"});
            return;
        }
        // Takes focus out of the name first, so that each way below really brings it back. The log
        // is then cleared to leave out anything this move caused.
        sheet()->descriptionField()->setFocus(Qt::OtherFocusReason);
        fixture->log.clear();
        if (how == QLatin1String("pencil")) {
            QCOMPARE(sheet()->pencilButton()->accessibleName(), QStringLiteral("Edit project name"));
            sheet()->pencilButton()->click();
        } else if (how == QLatin1String("click")) {
            QTest::mouseClick(sheet()->nameField(), Qt::LeftButton);
        } else {
            // The pencil comes right after the name in the tab order, so one Backtab from it
            // reaches the name.
            sheet()->pencilButton()->setFocus(Qt::OtherFocusReason);
            fixture->log.clear();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        }
        QTRY_VERIFY(sheet()->nameField()->hasFocus());
        // Exactly one entry in the whole log: returning to the name reports the step once and
        // causes nothing else.
        QCOMPARE(fixture->log, QStringList{"demo.projectNameEdited"});
        // Nothing was typed, so the report came from the focus and not from a change of text.
        QCOMPARE(sheet()->nameField()->text(), QString());
    }

    void deletingAProjectAsksThenDeletes()
    {
        build();
        const Project research = fixture->library.research;
        // Selects the project about to be deleted, so the test also sees where the selection goes
        // when its section disappears.
        fixture->appState.setSidebarSelection(SidebarSection::project(research.id));
        rowFor(research)->detailsButton()->click();
        QVERIFY(sheet());
        sheet()->deleteButton()->click();
        // The sheet has to be gone before the question appears; the project itself is still stored
        // at this point.
        QTRY_VERIFY(!sheet());
        QVERIFY(!fixture->projects.activeDetails());

        QMessageBox *box = sidebar->confirmationPresenter()->dialog();
        QVERIFY(box);
        QCOMPARE(box->text(), QStringLiteral("Delete Research?"));
        QCOMPARE(
            box->informativeText(),
            QStringLiteral("This will permanently delete the project. This project contains 3 prompts, and "
                           "deleting it will permanently delete those prompts too. Any triggers using those "
                           "prompts will be removed or updated."));
        QCOMPARE(sidebar->confirmationPresenter()->destructiveButton()->text(),
                 QStringLiteral("Delete Project"));
        sidebar->confirmationPresenter()->destructiveButton()->click();
        // The pending deletion is the state behind the question. Once it is cleared, the project
        // can be checked as gone from storage and from the rows.
        QTRY_VERIFY(!fixture->projects.pendingDeletion());
        QVERIFY(!fixture->storedProject(research.id));
        QVERIFY(!rowFor(research));
        // The selected section no longer exists, so the app falls back to All Prompts.
        QCOMPARE(fixture->appState.sidebarSelection(), SidebarSection(Kind::allPrompts));
    }

    void promptsDropOnlyOnProjectRows()
    {
        build();
        const Prompt prompt = fixture->library.researchPrompts.first();
        // The payload the prompt list drags.
        QMimeData data;
        data.setText(UuidText::format(prompt.id));
        // Starts as true, so that the false expected below can only come from a refused move.
        bool over = true;

        QVERIFY(!drop(centreOf(Kind::allPrompts), &data, &over));
        QVERIFY(!over);
        // Row 0 is the Library header, which takes no prompts either.
        QVERIFY(!drop(sidebar->listView()->visualRect(sidebar->model()->index(0)).center(), &data, &over));
        QVERIFY(!over);

        QMimeData file;
        file.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/notes.txt"))});
        // The same project row accepts the prompt just below, so here it is the payload that is
        // refused and not the place.
        QVERIFY(!drop(centreOf(SidebarSection::project(fixture->library.writing.id)), &file, &over));

        QVERIFY(drop(centreOf(SidebarSection::project(fixture->library.writing.id)), &data, &over));
        QVERIFY(over);
        // The move runs only after the drop has returned, so the stored prompt is polled until it
        // changes.
        QTRY_COMPARE(fixture->stored(prompt.id)->projectID, fixture->library.writing.id);
    }

    // The prompt moves to the project, but the list it was dragged from keeps its row: the drop is
    // a copy for the drag's source, also when the source offers a move.
    void aPromptDropIsACopyForItsSource()
    {
        build();
        const Prompt prompt = fixture->library.researchPrompts.first();
        QMimeData data;
        data.setText(UuidText::format(prompt.id));
        // Stands in for a source that proposes a move. If the list took the drop as a move, such a
        // source would remove its own row.
        const auto answers =
            DragFromMovingSource::send(sidebar->listView()->viewport(),
                                       centreOf(SidebarSection::project(fixture->library.writing.id)), &data);
        QCOMPARE(answers.proposed, Qt::MoveAction);
        QVERIFY(answers.takenAsCopy());
        // Copy is only the answer to the drag's source; the stored prompt itself does change its
        // project.
        QTRY_COMPARE(fixture->stored(prompt.id)->projectID, fixture->library.writing.id);
    }

    void theFolderWatchingControl_data()
    {
        QTest::addColumn<bool>("on");
        QTest::addColumn<QStringList>("look");
        QTest::newRow("on") << true
                            << QStringList{"bolt.fill", "Triggers On", "Click to pause folder watching", "On",
                                           "Pauses folder watching"};
        QTest::newRow("off") << false
                             << QStringList{"bolt.slash", "Triggers Paused",
                                            "Click to resume folder watching", "Off",
                                            "Resumes folder watching"};
    }
    void theFolderWatchingControl()
    {
        QFETCH(bool, on);
        QFETCH(QStringList, look);
        // Set before build(), so the toggle's first look comes from the stored setting and not
        // from a later change.
        fixture->settings.set(&AppSettings::automationEnabled, on);
        build();
        FolderWatchingToggle *toggle = sidebar->folderWatchingToggle();
        QCOMPARE(toggle->objectName(), QStringLiteral("folder-watching-toggle"));
        // Same order as the table: symbol, title, subtitle, accessible value, accessible
        // description.
        QCOMPARE((QStringList{toggle->property("symbolName").toString(), toggle->title(), toggle->subtitle(),
                              Accessibility::value(toggle), toggle->accessibleDescription()}),
                 look);
        QCOMPARE(toggle->accessibleName(), QStringLiteral("Folder watching"));
        QCOMPARE(toggle->width(), sidebar->width());

        // Space toggles; the look follows the stored setting, however it changed.
        toggle->setFocus();
        fixture->log.clear();
        QTest::keyClick(toggle, Qt::Key_Space);
        QCOMPARE(fixture->settings.settings().automationEnabled, !on);
        QCOMPARE(toggle->isOn(), !on);
        // Turning off stops the watcher and turning on reloads it; the list must hold that single
        // call and no other.
        QCOMPARE(fixture->log.filter(QStringLiteral("watcher.")),
                 QStringList{on ? QStringLiteral("watcher.stop") : QStringLiteral("watcher.reload")});
        // Goes past the toggle straight to the settings, so the toggle has to pick up a change it
        // did not make.
        fixture->settings.set(&AppSettings::automationEnabled, on);
        QCOMPARE(toggle->isOn(), on);

        // What a reader reads: a checkable button whose checked state follows a click and a press
        // through the interface, and the setting however it changed.
        QAccessibleInterface *element = QAccessible::queryAccessibleInterface(toggle);
        QCOMPARE(element->role(), QAccessible::Button);
        QVERIFY(element->state().checkable);
        QCOMPARE(bool(element->state().checked), on);
        QTest::mouseClick(toggle, Qt::LeftButton);
        QCOMPARE(bool(element->state().checked), !on);
        // Presses through the accessible interface, as assistive software does. Starting from on,
        // the click gives off and this press gives on again.
        element->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(bool(element->state().checked), on);
        // The third route, a change of the setting alone, must reach the reported checked state as
        // well.
        fixture->settings.set(&AppSettings::automationEnabled, !on);
        QCOMPARE(bool(element->state().checked), !on);
        // Checks the whole sidebar's accessible tree and prints the faults found, one per line, if
        // there are some.
        QVERIFY2(AccessibleTree::faults(sidebar).isEmpty(),
                 qPrintable(AccessibleTree::faults(sidebar).join(QLatin1Char('\n'))));
    }

    void aHiddenSidebarPresentsNothing()
    {
        build();
        sidebar->hide();
        // Sets the state that normally opens a sheet. The hidden sidebar must not present it, but
        // the state is kept.
        fixture->projects.openCreateSheet();
        QVERIFY(!sheet());
        fixture->projects.projectDeletionConfirmation(fixture->library.writing);
        QVERIFY(!sidebar->confirmationPresenter()->dialog());
        sidebar->show();
        // Showing the sidebar presents what was asked for in the meantime, both the sheet and the
        // confirmation.
        QVERIFY(sheet());
        QVERIFY(sidebar->confirmationPresenter()->dialog());
    }

    void rendersTheSidebar()
    {
        fixture->settings.set(&AppSettings::automationEnabled, true);
        build();
        fixture->appState.setSidebarSelection(SidebarSection::project(fixture->library.research.id));
        // Gives one picture per colour scheme, taken with watching on and research selected, to
        // compare with the second pair below.
        const ScreenshotRenderer::Shots on =
            ScreenshotRenderer::render(*window, QStringLiteral("sidebar-on"), QSize(240, 620), theme);
        // Drawn where it is at 125 % and 200 % display scale, so that a click lands on what it shows.
        for (const qreal ratio : {1.25, 2.0}) {
            // Lists the texts that change place at this display scale; an empty list means that
            // none moved.
            const QStringList moved = textsMovedByScale(*window, ratio);
            QVERIFY2(moved.isEmpty(), qPrintable(moved.join(u'\n')));
        }
        // Maps a widget's area into window coordinates, because the pictures show the whole
        // window.
        const auto areaOf = [&](const QWidget *widget) {
            return QRect(widget->mapTo(window.get(), QPoint(0, 0)), widget->size());
        };
        ProjectSidebarRow *research = rowFor(fixture->library.research);
        QVERIFY(research);
        const QRect researchRow = areaOf(research);
        const QRect researchName = areaOf(research->nameText());
        const QRect toggle = areaOf(sidebar->folderWatchingToggle());
        // Both the setting and the selection change between the two pairs, so each shows in its
        // own area: the toggle and the research row.
        fixture->settings.set(&AppSettings::automationEnabled, false);
        fixture->appState.setSidebarSelection(Kind::runHistory);
        const ScreenshotRenderer::Shots off =
            ScreenshotRenderer::render(*window, QStringLiteral("sidebar-off"), QSize(240, 620), theme);
        // Rendering goes through both schemes on the shared theme, so later tests need it set
        // back.
        theme.setScheme(ColorScheme::light);

        // In both schemes: the project's name reads, the selection moves off its row and the
        // folder-watching control shows the change.
        for (const auto &[shown, hidden] : {std::pair(on.light, off.light), std::pair(on.dark, off.dark)}) {
            QVERIFY(!shown.isNull() && !hidden.isNull());
            // The name has to stand out from its background whether its row is selected or not.
            QVERIFY(ScreenshotRenderer::inkContrast(shown, researchName) > 0.4);
            QVERIFY(ScreenshotRenderer::inkContrast(hidden, researchName) > 0.4);
            QVERIFY(shown.copy(researchRow) != hidden.copy(researchRow));
            QVERIFY(shown.copy(toggle) != hidden.copy(toggle));
        }
        // (Inside the list's focus ring.)
        const QPoint inRow = researchRow.topLeft() + QPoint(4, 4);
        // The same point of the selected row has to be lighter in the light scheme, so the
        // pictures really were drawn in two schemes.
        QVERIFY(on.light.pixelColor(inRow).lightness() > on.dark.pixelColor(inRow).lightness());
    }

    void rendersTheSheet()
    {
        Project research = fixture->library.research;
        research.artifactFolderPath = QStringLiteral("/home/someone/Documents/Research/artifacts/2024");
        research.description = QStringLiteral("Papers and notes");
        QVERIFY(fixture->projects.saveProject(research));
        build();
        fixture->projects.openCreateSheet();
        QVERIFY(sheet());
        QVERIFY(ScreenshotRenderer::unresolvedSymbols(*sheet()).isEmpty());
        ScreenshotRenderer::renderShown(*sheet(), QStringLiteral("project-sheet-create"), theme);
        // Replaces the create state by an edit state without closing anything in between. Index 2
        // is Research, after Default and Marketing, which the name check below confirms.
        fixture->projects.setActiveDetails(
            ProjectDetailsSheetState::edit(fixture->projects.projects().at(2)));
        QVERIFY(sheet());
        QCOMPARE(sheet()->nameField()->text(), QStringLiteral("Research"));
        ScreenshotRenderer::renderShown(*sheet(), QStringLiteral("project-sheet-edit"), theme);
        theme.setScheme(ColorScheme::light);
    }
};

// Uses the full application object, unlike the controller's tests, because widgets cannot exist
// without a QApplication.
QTEST_MAIN(tst_SidebarView)
#include "tst_SidebarView.moc"
