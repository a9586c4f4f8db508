// The prompt list on screen (offscreen platform) over the seeded encrypted library: header texts
// per section, rows and their parts, search, selection in both directions, creating prompts, the
// row menu, the drag, the help icon, and PNG renders in light and dark.
#include "AccessibleTree.h"
#include "PromptLibraryFixture.h"
#include "ScreenParts.h"
#include "Views/Contracts/FolderWatcherControl.h"
#include "Views/Controls/ElidedLabel.h"
#include "Views/Controls/InfoHelpIcon.h"
#include "Views/Controls/NewPromptGhostRow.h"
#include "Views/Controls/ProjectAvatarView.h"
#include "Views/Controls/PromptAvatarView.h"
#include "Views/Controls/SymbolView.h"
#include "Views/GuidedDemo/GuidedDemoModel.h"
#include "Views/LibraryModels/SnippetsViewModel.h"
#include "Views/MainWindow/MainWindowController.h"
#include "Views/MainWindow/MainWindowView.h"
#include "Views/Presenters/DestructiveConfirmationPresenter.h"
#include "Views/Prompts/PromptListController.h"
#include "Views/Prompts/PromptListModel.h"
#include "Views/Prompts/PromptListView.h"
#include "Views/Prompts/PromptRow.h"
#include "Views/Shell/ScreenFactory.h"
#include "Views/Style/Accessibility.h"
#include "Views/Style/Motion.h"
#include "Views/Style/Theme.h"
#include "support/EmptyViewModels.h"
#include "support/LayoutAudit.h"
#include "support/PaintedTexts.h"
#include "support/RecordingAnnouncer.h"
#include "support/ScreenshotRenderer.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFrame>
#include <QFutureWatcher>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPaintEvent>
#include <QRegion>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Lists the rows in model order and writes "[new]" for the new-prompt row, so one comparison
// checks the order, the contents and whether that row is there. The Research project gives "[new]"
// and three names; an empty library gives an empty list.
QStringList rowNames(const PromptListModel &model)
{
    QStringList names;
    for (const PromptListModel::Row &row : model.rows())
        names.append(row.isNewPromptRow ? QStringLiteral("[new]") : row.content.prompt.name);
    return names;
}

// What the main window needs besides the prompts model, for the tests that host the list in it.
struct WindowParts {
    // Stores plain addresses of the fixture's models and of the theme, so both must outlive this
    // object. The tests that use it take the theme from the test class and the fixture from `f`,
    // which are both still there when the test's locals go.
    WindowParts(PromptLibraryFixture &f, Theme &theme) : parts(f.library)
    {
        parts.use.appState = &f.appState;
        parts.use.settings = &f.settings;
        parts.use.hub = &f.hub;
        parts.use.theme = &theme;
        parts.use.motion = &motion;
        parts.use.guidedDemo = &f.guidedDemo;
        parts.use.projects = &f.projects;
        parts.use.prompts = &f.prompts;
    }
    ViewEnvironment environment() const { return parts.environment(); }

    // Declared before `parts`, which holds its address: members are destroyed in reverse order, so
    // the pointer stays valid for as long as `parts` exists.
    Motion motion;
    ScreenParts parts;
};

} // namespace

// Each test run gets its own fixture from init(), usually puts the list on screen with show(),
// acts on it, and then compares up to four places that must agree: the list's selection model, the
// list controller, the prompts model and the stored library. The theme is the one object shared by
// all runs, so a test that changes its scheme has to put light back.
class tst_PromptListView : public QObject {
    Q_OBJECT

    Theme theme;
    // Holds the library and the models that the view refers to. It is declared before `window`, so
    // even without cleanup() the window would be destroyed first.
    std::unique_ptr<PromptLibraryFixture> f;
    std::unique_ptr<QWidget> window;
    // Not owned here: `window` is its parent and deletes it. It is set by show() and null before
    // that, so the helpers below that read it can be used only after show(). The main window test
    // never calls show() and reads its own list instead.
    PromptListView *view = nullptr;

    // The list in a window of its own, on screen, after the model's first load.
    // Until the prompts model's reads and searches on the pool are answered and shown, and the
    // queued work they leave has run: what a wait for "nothing more happens" stands for.
    bool settle() const
    {
        // A read in progress is recognised by its future watcher, a child object of the prompts
        // model; no such child means no answer is outstanding. The wait runs the event loop, which
        // the answers need in order to arrive. After five seconds it gives up and the function
        // returns false, so callers wrap it in QVERIFY.
        const bool answered = QTest::qWaitFor(
            [this] { return f->prompts.findChildren<QFutureWatcherBase *>().isEmpty(); }, 5000);
        // Two rounds, because work handled in the first may queue more, for example a selection
        // passed on one turn later.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        return answered;
    }

    // Builds the list and waits until it is on screen. Tests that need special stored data, a
    // changed project list or a demo step set that up before calling this, so that the first load
    // and the first layout already see it.
    void show(const SidebarSection &section, bool minified = false)
    {
        // The section is chosen and the prompts are loaded before the view exists, so the view is
        // built over a model that has already been asked for the right list.
        f->appState.setSidebarSelection(section);
        f->prompts.loadPrompts();
        window = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        view =
            new PromptListView(f->prompts, f->projects, f->appState, f->guidedDemo, minified, window.get());
        layout->addWidget(view);
        window->resize(380, 560);
        window->show();
        // Row rectangles, clicks and paint checks need a window that has been laid out and
        // exposed; without this wait they could work with geometry that is not final.
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }

    SidebarSection research() const { return SidebarSection::project(f->library.research.id); }

    // Looks the row up anew on each call. Indexes are not kept across changes, because a search, a
    // reload or a new prompt moves rows. It is meant for listed prompts: rowOf() gives -1 for one
    // that the list does not hold.
    QModelIndex indexOf(const QUuid &promptID) const
    {
        return view->model()->index(view->model()->rowOf(promptID));
    }

    // Asks the list's own selection model, not the controller or the prompts model, so that a test
    // can tell when one of the three lags behind. No selection becomes an empty optional, which
    // compares directly with PromptsViewModel's selectedID().
    std::optional<QUuid> listSelection() const
    {
        const QModelIndexList selected = view->listView()->selectionModel()->selectedIndexes();
        if (selected.isEmpty())
            return std::nullopt;
        return selected.first().data(PromptListModel::PromptIDRole).toUuid();
    }

    // Scrolls first, since the rectangle of a row outside the visible part lies outside the
    // viewport and the click would miss it. The click goes to the viewport, because that is the
    // widget of an item view that receives mouse events and whose coordinates visualRect() uses.
    void clickRow(const QModelIndex &index, Qt::MouseButton button = Qt::LeftButton)
    {
        QListView *list = view->listView();
        list->scrollTo(index);
        QTest::mouseClick(list->viewport(), button, Qt::NoModifier, list->visualRect(index).center());
    }

    // Reads what is stored, not what the model shows, so a test can prove that a creation reached
    // the library. The result is dereferenced unchecked, so the fetch has to succeed. The newest
    // prompt comes first, which the tests rely on when they take first() as the one just created.
    QList<Prompt> promptsIn(const Project &project) const
    {
        return *f->library.promptRepository().fetchPrompts(project.id);
    }

private Q_SLOTS:
    void initTestCase() { theme.setScheme(ColorScheme::light); }
    void init() { f = std::make_unique<PromptLibraryFixture>(); }
    // The order matters: destroying the window deletes the view, and the view refers to models
    // inside the fixture, so the fixture has to go last. Qt Test calls this after each data row
    // and also after a failed check.
    void cleanup()
    {
        view = nullptr;
        window.reset();
        f.reset();
    }

    // The sections are given as words and turned into real ones in the test itself. Qt Test calls
    // a data function before init(), so at this point there is no fixture to take a project's ID
    // from.
    void headerFollowsTheSection_data()
    {
        QTest::addColumn<QString>("section"); // "all", "research", "all-named", "unloaded"
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("placeholder");
        QTest::addColumn<QString>("accessibleName");
        QTest::newRow("All Prompts") << "all"
                                     << "All Prompts"
                                     << "Search all prompts..."
                                     << "Search all prompts";
        QTest::newRow("a project") << "research"
                                   << "Research"
                                   << "Search this project..."
                                   << "Search prompts in Research";
        // Shows which text follows what: the placeholder goes by the kind of section, so it says
        // "this project", while the field's accessible name goes by the title and therefore reads
        // the same as in All Prompts.
        QTest::newRow("a project named All Prompts") << "all-named"
                                                     << "All Prompts"
                                                     << "Search this project..."
                                                     << "Search all prompts";
        // A name from a package: its direction controls shown, not obeyed.
        QTest::newRow("a project named with an override") << "spoofed"
                                                          << "Invoice \\u202egpj.exe\\u202c"
                                                          << "Search this project..."
                                                          << "Search prompts in Invoice \u202egpj.exe\u202c";
        QTest::newRow("a project that is not loaded") << "unloaded"
                                                      << "Unknown"
                                                      << "Search this project..."
                                                      << "Search prompts in Unknown";
    }
    void headerFollowsTheSection()
    {
        QFETCH(QString, section);
        QFETCH(QString, title);
        QFETCH(QString, placeholder);
        QFETCH(QString, accessibleName);
        SidebarSection shown = research();
        if (section == QLatin1String("all")) {
            shown = SidebarSection::Kind::allPrompts;
        } else if (section == QLatin1String("all-named")) {
            // The rename is stored and the project list reloaded before show(), because the title
            // is taken from the loaded projects. Writing only to the repository would leave the
            // old name in the header.
            Project named = f->library.writing;
            named.name = QStringLiteral("All Prompts");
            QVERIFY(f->library.projectRepository().saveProject(named));
            f->projects.reloadProjects();
            shown = SidebarSection::project(named.id);
        } else if (section == QLatin1String("spoofed")) {
            Project named = f->library.writing;
            named.name = QStringLiteral("Invoice \u202egpj.exe\u202c");
            QVERIFY(f->library.projectRepository().saveProject(named));
            f->projects.reloadProjects();
            shown = SidebarSection::project(named.id);
        } else if (section == QLatin1String("unloaded")) {
            // A freshly generated ID matches no project, so the title falls back to "Unknown". The
            // section still counts as a project's, and the new-prompt row is expected as well.
            shown = SidebarSection::project(UuidText::generate());
        }
        show(shown);
        QCOMPARE(view->titleText()->text(), title);
        // The title's accessible name is the same escaped text as is drawn: for the override case
        // both contain a backslash and "u202e" as ordinary characters. The search field's
        // accessible name, checked below, keeps the control characters as they were stored.
        QCOMPARE(view->titleText()->accessibleName(), title);
        QCOMPARE(view->searchField()->placeholderText(), placeholder);
        QCOMPARE(view->searchField()->accessibleName(), accessibleName);
        QCOMPARE(view->clearButton()->accessibleName(), QStringLiteral("Clear search"));
        QCOMPARE(view->clearButton()->toolTip(), QStringLiteral("Clear search"));
        QVERIFY(ScreenshotRenderer::unresolvedSymbols(*view).isEmpty());

        // The ghost row leads only a project's list and is never selectable.
        const bool inProject = section != QLatin1String("all");
        // The model's row and the widget drawn for it have to come and go together. In All Prompts
        // newPromptRow() is null; the conversion to bool lets the pointer be compared with the
        // expected answer.
        QCOMPARE(view->model()->hasNewPromptRow(), inProject);
        QCOMPARE(bool(view->newPromptRow()), inProject);
        if (inProject) {
            const QModelIndex ghost = view->model()->index(0);
            QVERIFY(!(view->model()->flags(ghost) & Qt::ItemIsSelectable));
            QVERIFY(!(view->model()->flags(ghost) & Qt::ItemIsDragEnabled));
            QCOMPARE(ghost.data(Qt::AccessibleTextRole).toString(), QStringLiteral("New prompt"));
            QCOMPARE(ghost.data(Qt::AccessibleDescriptionRole).toString(),
                     QStringLiteral("Creates a fresh prompt in this list"));
            QCOMPARE(view->newPromptRow()->property(guidedDemoTargetProperty).toString(),
                     QStringLiteral("newPromptButton"));
            // The widget has to cover exactly the rectangle the list gives row 0, or clicks and
            // drawing would not match. The comparison is retried because the position may be set
            // after the window is first exposed.
            QTRY_COMPARE(view->newPromptRow()->geometry(), view->listView()->visualRect(ghost));
        }
        // Avatars and badges only in All Prompts.
        for (const PromptListModel::Row &row : view->model()->rows()) {
            if (row.isNewPromptRow)
                continue;
            QCOMPARE(row.content.showsProjectIcon, !inProject);
            QCOMPARE(row.content.showsProjectName, !inProject);
        }
    }

    // The new-prompt row alone in an empty project; nothing at all in an empty library.
    void emptyListsShowNoMessage()
    {
        // The seeded Writing project has no prompts, so its list shows what remains when there is
        // nothing to list.
        show(SidebarSection::project(f->library.writing.id));
        QCOMPARE(rowNames(*view->model()), QStringList{"[new]"});
        // Held first: the loop would otherwise walk a list inside a result already destroyed.
        const auto prompts = f->library.promptRepository().fetchPrompts();
        QVERIFY(prompts);
        for (const Prompt &prompt : *prompts)
            QVERIFY(f->library.promptRepository().deletePrompt(prompt.id));
        // The deletions above went straight to the repository and no notice was posted. Changing
        // the section is the step after them that brings the list up to date, and since that may
        // take a moment the check is retried.
        f->appState.setSidebarSelection(SidebarSection::Kind::allPrompts);
        QTRY_VERIFY(view->model()->rows().isEmpty());
        // findChild() searches every level below the view, so no plain QLabel may exist anywhere
        // in it. The header's texts pass because they are not QLabel objects; a plain label added
        // to the header would fail here although no message is shown.
        QVERIFY(!view->findChild<QLabel *>());
    }

    // In All Prompts a prompt whose project is not loaded keeps its row, with the generic tile
    // and the badge "Unknown".
    void aPromptWithoutALoadedProjectGetsTheGenericTile()
    {
        // Marketing is taken out of the loaded projects only. It stays in the library, and so does
        // its prompt, which now carries a project ID that no loaded project matches.
        QList<Project> loaded = f->projects.projects();
        loaded.removeIf([&](const Project &p) { return p.id == f->library.marketing.id; });
        f->projects.setProjects(loaded);
        show(SidebarSection::Kind::allPrompts);
        // Points into the model's own rows, so it is good only until the model changes. It is read
        // at once, with nothing in between that could reload the list.
        const PromptListModel::Row *row =
            view->model()->rowAt(view->model()->rowOf(f->library.marketingPrompt.id));
        QVERIFY(row);
        QVERIFY(!row->content.project);
        QCOMPARE(row->content.projectName, QStringLiteral("Unknown"));
        QCOMPARE(PromptRowContent::avatarKind(row->content), PromptRow::Avatar::generic);
        // The spoken text joins the parts with commas: the name, the project and the detail line.
        // The prompt is not pinned, so the word "pinned" does not appear, and the {{VAR:topic}}
        // placeholder is read as stored.
        QCOMPARE(indexOf(f->library.marketingPrompt.id).data(Qt::AccessibleTextRole).toString(),
                 QStringLiteral("Launch post, project Unknown, Work on {{VAR:topic}} for Launch post."));
    }

    // The cases spell out the choice of avatar: a project that is not loaded gives the generic one
    // in either kind of list, a loaded project gives its own in All Prompts, and none in its own
    // list, where it would be the same on every row. Being pinned has no influence.
    void rowPartsFollowTheirContent_data()
    {
        QTest::addColumn<bool>("projectLoaded");
        QTest::addColumn<bool>("inAllPrompts");
        QTest::addColumn<bool>("pinned");
        QTest::addColumn<PromptRow::Avatar>("avatar");
        QTest::newRow("All Prompts") << true << true << false << PromptRow::Avatar::project;
        QTest::newRow("All Prompts, pinned") << true << true << true << PromptRow::Avatar::project;
        QTest::newRow("All Prompts, project not loaded")
            << false << true << false << PromptRow::Avatar::generic;
        QTest::newRow("a project") << true << false << true << PromptRow::Avatar::none;
        QTest::newRow("a project, project not loaded")
            << false << false << false << PromptRow::Avatar::generic;
    }
    void rowPartsFollowTheirContent()
    {
        QFETCH(bool, projectLoaded);
        QFETCH(bool, inAllPrompts);
        QFETCH(bool, pinned);
        QFETCH(PromptRow::Avatar, avatar);
        // The content is filled in by hand, without model or list, so that combinations such as a
        // project's list whose project is not loaded can be tried directly. `project` stays empty
        // unless the case loads it.
        PromptRow::Content content;
        content.prompt = f->library.researchPrompts.at(0);
        content.prompt.isPinned = pinned;
        if (projectLoaded)
            content.project = f->library.research;
        content.projectName = projectLoaded ? f->library.research.name : QStringLiteral("Unknown");
        content.showsProjectIcon = inAllPrompts;
        content.showsProjectName = inAllPrompts;
        PromptRow row;
        row.setContent(content);
        row.resize(360, PromptRow::rowHeight());
        row.show();
        QCOMPARE(row.shownAvatar(), avatar);
        // isVisibleTo() tells whether a part would be seen whenever the row is, so the answer
        // depends on the part's own state and not on whether the row's window is already exposed.
        QCOMPARE(row.projectAvatar()->isVisibleTo(&row), avatar == PromptRow::Avatar::project);
        QCOMPARE(row.genericAvatar()->isVisibleTo(&row), avatar == PromptRow::Avatar::generic);
        QCOMPARE(row.projectAvatar()->avatarSize(), 30.0);
        QCOMPARE(row.genericAvatar()->avatarSize(), 30.0);
        // The avatars are kept from a screen reader because the row's own accessible name, checked
        // below, already says what it needs to about the project; otherwise the reader would meet
        // extra elements within a row.
        QVERIFY(Accessibility::isHidden(row.projectAvatar()) && Accessibility::isHidden(row.genericAvatar()));
        QCOMPARE(row.pin()->isVisibleTo(&row), pinned);
        QCOMPARE(row.pin()->symbolName(), QStringLiteral("pin.fill"));
        QCOMPARE(row.badge()->isVisibleTo(&row), inAllPrompts);
        QCOMPARE(row.nameText()->text(), content.prompt.name);
        QCOMPARE(row.accessibleName(), PromptRowContent::accessibilityLabelText(content));
        QCOMPARE(row.accessibleDescription(), QStringLiteral("Opens the prompt editor"));
        QVERIFY(ScreenshotRenderer::unresolvedSymbols(row).isEmpty());

        // Names from a package show their direction controls rather than obey them.
        content.prompt.name = QStringLiteral("Invoice \u202egpj.exe\u202c");
        content.projectName = QStringLiteral("Q\u202e3");
        // The same row object takes a second content, so a row has to replace what it showed
        // before. Only the name is compared afterwards.
        row.setContent(content);
        QCOMPARE(row.nameText()->text(), QStringLiteral("Invoice \\u202egpj.exe\\u202c"));
    }

    // In the list of the smallest window, a project's badge never takes room from the prompt's
    // name, and the pins of rows with badges of any width, or none, line up.
    void theNameKeepsItsLineAndPinsLineUp()
    {
        // A long badge, a short one and none at all. The project name is empty in the last case,
        // where the badge is not shown either.
        struct Case {
            QString project;
            bool badge;
        };
        const Case cases[] = {{QStringLiteral("Marketing and communications team"), true},
                              {QStringLiteral("Web"), true},
                              {QString(), false}};
        // Empty for the first row, which only records where its pin is. Each later row is compared
        // with the row before it, so all three pins end up at the same x.
        std::optional<int> pinX;
        for (const Case &shown : cases) {
            PromptRow::Content content;
            content.prompt.name = QStringLiteral("Commit message writer");
            content.prompt.description = QStringLiteral("Writes a commit message from a staged diff");
            content.prompt.isPinned = true;
            content.projectName = shown.project;
            content.showsProjectName = shown.badge;
            PromptRow row;
            row.setContent(content);
            // The list's default width at the smallest window, less its scroll bar.
            row.resize(385, PromptRow::rowHeight());
            row.show();
            QVERIFY(QTest::qWaitForWindowExposed(&row));
            // The label is asked about the width the layout really gave it, which is why the row
            // is shown and exposed first. "Commit message writer" has to fit in full even beside
            // the longest badge.
            QVERIFY2(!row.nameText()->isTruncated(row.nameText()->width()), qPrintable(shown.project));
            // Converted to the row's coordinates, since the pin's own position counts from its
            // direct parent and would say nothing about the row if the two were nested
            // differently.
            const int x = row.pin()->mapTo(&row, QPoint(0, 0)).x();
            if (pinX)
                QCOMPARE(x, *pinX);
            pinX = x;
            // The badge must lie inside the row only when it is shown; the geometry of a hidden
            // widget says nothing about the layout.
            QVERIFY(row.rect().contains(row.badge()->geometry()) || !shown.badge);
            VERIFY_NO_LAYOUT_FINDINGS(LayoutAudit::overlappingSiblings(row));
        }

        // All Prompts in the list column of the smallest window, a pinned prompt among them.
        Prompt pinned = f->library.researchPrompts.at(0);
        // Stored before show(), so the first load already brings a row with a pin among rows
        // without one.
        pinned.isPinned = true;
        QVERIFY(f->library.promptRepository().updatePrompt(pinned));
        show(SidebarSection(SidebarSection::Kind::allPrompts));
        // The rows above were 385 wide, which is this column's 400 less 15 for the scroll bar.
        // Here the real list does its own layout at that size.
        const QSize column(400, 680);
        window->resize(column);
        // Lets the layout work queued by the resize run, so that the audits measure the new size
        // and not the 380 by 560 that show() set.
        QCoreApplication::processEvents();
        VERIFY_NO_LAYOUT_FINDINGS(LayoutAudit::clippedTexts(*window));
        VERIFY_NO_LAYOUT_FINDINGS(LayoutAudit::overlappingSiblings(*window));
        const ScreenshotRenderer::Shots shots =
            ScreenshotRenderer::render(*window, QStringLiteral("smallest-window-all-prompts"), column, theme);
        QVERIFY(!shots.light.isNull() && !shots.dark.isNull());
    }

    // The pin takes the label's colour: black would vanish on a dark row.
    void thePinStaysVisibleInDark()
    {
        PromptRow::Content content;
        content.prompt.name = QStringLiteral("Pinned");
        content.prompt.isPinned = true;
        // The row is given no theme object, so the scheme has to be in force before the row is
        // built. A new row is made for each scheme, so this checks the colour a row starts with,
        // not a change while it is shown.
        for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
            theme.setScheme(scheme);
            PromptRow row;
            row.setContent(content);
            QCOMPARE(row.pin()->currentColor(), Theme::color(scheme, ThemeColor::label));
        }
        // The theme is shared by all tests, and the ones that follow expect the light scheme that
        // initTestCase() set.
        theme.setScheme(ColorScheme::light);
        // Lightness runs from 0 to 255. These two checks give the comparison above its meaning:
        // were the label colour the same in both schemes, a pin that never changed would pass too.
        QCOMPARE(Theme::color(ColorScheme::light, ThemeColor::label).lightness() < 50, true);
        QCOMPARE(Theme::color(ColorScheme::dark, ThemeColor::label).lightness() > 200, true);
    }

    // Every row's texts read on the selection and under the pointer, in both schemes, in every
    // prompt list (All Prompts and a project's): the selection is the one flat fill every list
    // has, deep enough for white text, not the style's shade lighter at its top.
    void everyRowReadsSelectedAndHovered_data()
    {
        QTest::addColumn<ColorScheme>("scheme");
        QTest::addColumn<bool>("project");
        QTest::newRow("All Prompts, light") << ColorScheme::light << false;
        QTest::newRow("All Prompts, dark") << ColorScheme::dark << false;
        QTest::newRow("a project, light") << ColorScheme::light << true;
        QTest::newRow("a project, dark") << ColorScheme::dark << true;
    }
    void everyRowReadsSelectedAndHovered()
    {
        QFETCH(ColorScheme, scheme);
        QFETCH(bool, project);
        theme.setScheme(scheme);
        // A failed check returns from the test at once, so the light scheme is restored by a guard
        // that runs on every way out rather than by a last line that might not be reached.
        const auto restore = qScopeGuard([this] { theme.setScheme(ColorScheme::light); });
        show(project ? research() : SidebarSection(SidebarSection::Kind::allPrompts));
        QVERIFY(settle());
        QListView *list = view->listView();
        // The checks below use row 1, which is a prompt in both kinds of list: the first one in a
        // project, where row 0 is the new-prompt row, and the second one in All Prompts.
        QVERIFY(list->model()->rowCount() > 2);
        // The rows' own texts are among those checked, not only the list's frame.
        const QString name = list->model()->index(1, 0).data(Qt::DisplayRole).toString();
        QVERIFY(!name.isEmpty());
        QVERIFY2(paintedTexts(*list->viewport()).contains(name), qPrintable(name));
        const QStringList findings = lowContrastRows(*list);
        QVERIFY2(findings.isEmpty(), qPrintable(findings.join(u"\n"_s)));
        // The selected row's ground is one colour from its top to its bottom.
        list->setCurrentIndex(list->model()->index(1, 0));
        QCoreApplication::processEvents();
        // The grabbed image is measured in device pixels, while row rectangles are in the widget's
        // units, so points are multiplied by the ratio: at a ratio of 2 the point (370, 41) is
        // read at (740, 82).
        const QImage image = list->viewport()->grab().toImage();
        const QRect row = list->visualRect(list->model()->index(1, 0));
        const qreal ratio = image.devicePixelRatio();
        // Both points lie two pixels in from the right edge, one just below the row's top and one
        // just above its bottom. A fill with a gradient would give two different colours.
        QCOMPARE(image.pixelColor(QPoint(row.right() - 2, row.top() + 1) * ratio),
                 image.pixelColor(QPoint(row.right() - 2, row.bottom() - 1) * ratio));
        // The renderer draws both schemes: once per pair of rows.
        if (scheme == ColorScheme::light)
            ScreenshotRenderer::render(
                *window, project ? u"prompt-list-project-selected"_s : u"prompt-list-all-selected"_s,
                window->size(), theme);
    }

    // Three results are expected for each prompt: what a reader says, the detail text as it is
    // stored, and the one line that is drawn. They differ in how they treat spaces and line
    // breaks, which is what most cases are about.
    void accessibilityLabelAndDetailLine_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("pinned");
        QTest::addColumn<bool>("showsProjectName");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<QString>("shownLine");
        QTest::newRow("all parts") << "Daily notes"
                                   << "Summarise my day"
                                   << "Body" << true << true
                                   << "Daily notes, pinned, project Work, Summarise my day"
                                   << "Summarise my day"
                                   << "Summarise my day";
        QTest::newRow("empty name") << ""
                                    << ""
                                    << "Text" << false << false << "Untitled prompt, Text"
                                    << "Text"
                                    << "Text";
        // Only a truly empty name is replaced by "Untitled prompt". Two spaces count as a name and
        // are kept, and with nothing to describe the prompt the spoken text ends there.
        QTest::newRow("name of spaces") << "  "
                                        << ""
                                        << "" << false << false << "  "
                                        << ""
                                        << "";
        // The same text in its three forms: spoken, it is trimmed at both ends but keeps its inner
        // line break; as detail it is untouched; drawn, it is cut at the first line break, keeps
        // its leading spaces and gets an ellipsis for the lines left out.
        QTest::newRow("two-line text, no description") << "Notes"
                                                       << ""
                                                       << "  First line\nSecond line \n"
                                                       << false << false << "Notes, First line\nSecond line"
                                                       << "  First line\nSecond line \n"
                                                       << "  First line\u2026";
        // Three spaces are not an empty description, so the detail line shows them and does not
        // fall back to "Text". The spoken text trims them, finds nothing left and ends after
        // "pinned".
        QTest::newRow("description of spaces") << "Notes"
                                               << "   "
                                               << "Text" << true << false << "Notes, pinned"
                                               << "   "
                                               << "   ";
        // With an empty description the text is used: the part before its line break is a single
        // space, and the ellipsis marks that more follows. Trimmed for speech nothing remains, so
        // the spoken text ends with the project.
        QTest::newRow("blank description and text") << "Notes"
                                                    << ""
                                                    << " \n\t " << false << true << "Notes, project Work"
                                                    << " \n\t "
                                                    << " \u2026";
    }
    void accessibilityLabelAndDetailLine()
    {
        QFETCH(QString, name);
        QFETCH(QString, description);
        QFETCH(QString, text);
        QFETCH(bool, pinned);
        QFETCH(bool, showsProjectName);
        QFETCH(QString, label);
        QFETCH(QString, detail);
        QFETCH(QString, shownLine);
        PromptRow::Content content;
        content.prompt.name = name;
        content.prompt.description = description;
        content.prompt.promptText = text;
        content.prompt.isPinned = pinned;
        // Set in every case, to show that the name alone is not enough: it is spoken only when
        // `showsProjectName` is true.
        content.projectName = QStringLiteral("Work");
        content.showsProjectName = showsProjectName;
        content.showsProjectIcon = showsProjectName;
        QCOMPARE(PromptRowContent::accessibilityLabelText(content), label);
        QCOMPARE(PromptRowContent::detailText(content.prompt), detail);
        QCOMPARE(ElidedLabel::firstLine(detail), shownLine);
    }

    void typingNarrowsTheList()
    {
        show(SidebarSection::Kind::allPrompts);
        // Kept for comparison, so the test does not depend on the exact number of seeded prompts.
        // Four is the least it can be: three in Research and one in Marketing.
        const int everyPrompt = view->model()->rowCount();
        QVERIFY(everyPrompt >= 4);
        QVERIFY(view->clearButton()->isHidden());
        view->searchField()->setFocus();
        // The keys arrive one by one, so the query passes through "p", "pa" and so on. The model
        // has the full query as soon as the last key is handled, hence the plain comparison; the
        // rows follow when the search is answered, hence the retried one.
        QTest::keyClicks(view->searchField(), QStringLiteral("paper"));
        QCOMPARE(f->prompts.searchQuery(), QStringLiteral("paper"));
        QVERIFY(!view->clearButton()->isHidden());
        QTRY_COMPARE(rowNames(*view->model()), QStringList{"Summarize paper"});

        // Clearing empties the query and the field and hides the button within the click itself.
        // Only the return of the full list may take longer.
        QTest::mouseClick(view->clearButton(), Qt::LeftButton);
        QVERIFY(f->prompts.searchQuery().isEmpty());
        QVERIFY(view->searchField()->text().isEmpty());
        QVERIFY(view->clearButton()->isHidden());
        QTRY_COMPARE(view->model()->rowCount(), everyPrompt);

        // Spaces search nothing, but the clear button is there to take them away.
        QTest::keyClicks(view->searchField(), QStringLiteral("   "));
        // The button goes by whether the field holds any text, not by whether that text searches
        // for something.
        QVERIFY(!view->clearButton()->isHidden());
        // The number of rows is expected not to change, and a retried comparison would pass at
        // once without proving anything. Waiting until all reads are done gives a wrong search the
        // time to show itself.
        QVERIFY(settle());
        QCOMPARE(view->model()->rowCount(), everyPrompt);
    }

    // List to model one turn later; model to list at once; a reload keeps a listed selection.
    void selectionFollowsBothWays()
    {
        show(research());
        const Prompt first = f->library.researchPrompts.at(0);
        const Prompt second = f->library.researchPrompts.at(1);
        clickRow(indexOf(first.id));
        // Directly after the click the controller has the new selection and the prompts model
        // still has none. The pair of checks pins down this delay of one turn; the retried check
        // after them sees it end.
        QCOMPARE(view->controller()->selection(), std::optional(first.id));
        QVERIFY(!f->prompts.selectedID());
        QTRY_COMPARE(f->prompts.selectedID(), std::optional(first.id));

        f->prompts.setSelectedID(second.id);
        QCOMPARE(view->controller()->selection(), std::optional(second.id));
        QCOMPARE(listSelection(), std::optional(second.id));

        // The selection is compared twice: right after the reload is asked for, when the old rows
        // may still be showing, and again after the answer has been shown. It may not be lost at
        // either moment.
        f->prompts.loadPrompts();
        QCOMPARE(listSelection(), std::optional(second.id));
        QVERIFY(settle());
        QCOMPARE(f->prompts.selectedID(), std::optional(second.id));

        // A right click opens the menu without selecting the row.
        clickRow(indexOf(first.id), Qt::RightButton);
        const QPoint at = view->listView()->visualRect(indexOf(first.id)).center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, view->listView()->viewport()->mapToGlobal(at));
        QApplication::sendEvent(view->listView()->viewport(), &event);
        // This line is reached only if the menu opens without blocking: sendEvent() has to return
        // while the menu is still on screen.
        QVERIFY(view->openMenu());
        QCOMPARE(view->openMenu()->actions().first()->text(), QStringLiteral("Pin"));
        QCOMPARE(listSelection(), std::optional(second.id));
        view->openMenu()->close();
        QVERIFY(settle());
        QCOMPARE(f->prompts.selectedID(), std::optional(second.id));
    }

    // The chosen prompt is "Summarize paper". Marketing's list and a search for "sources" leave it
    // out; All Prompts and a search for "paper" still hold it.
    void selectionEndsWhenThePromptLeavesTheList_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("stays");
        QTest::newRow("another project") << "section" << false;
        QTest::newRow("All Prompts") << "allPrompts" << true;
        QTest::newRow("a search that hides it") << "search" << false;
        QTest::newRow("a search that keeps it") << "search-kept" << true;
    }
    void selectionEndsWhenThePromptLeavesTheList()
    {
        QFETCH(QString, change);
        QFETCH(bool, stays);
        show(research());
        const Prompt chosen = f->library.researchPrompts.at(0); // Summarize paper
        clickRow(indexOf(chosen.id));
        QTRY_COMPARE(f->prompts.selectedID(), std::optional(chosen.id));

        if (change == QLatin1String("section"))
            f->appState.setSidebarSelection(SidebarSection::project(f->library.marketing.id));
        else if (change == QLatin1String("allPrompts"))
            f->appState.setSidebarSelection(SidebarSection::Kind::allPrompts);
        else
            QTest::keyClicks(view->searchField(), change == QLatin1String("search") ? "sources" : "paper");
        // Waits even where the selection is expected to stay, so that a late loss of it would be
        // noticed by the checks that follow.
        QVERIFY(settle());
        const std::optional<QUuid> expected = stays ? std::optional(chosen.id) : std::nullopt;
        QTRY_COMPARE(f->prompts.selectedID(), expected);
        QCOMPARE(view->controller()->selection(), expected);
        QCOMPARE(listSelection(), expected);

        // Showing the prompt again does not bring the selection back.
        if (change == QLatin1String("search"))
            QTest::mouseClick(view->clearButton(), Qt::LeftButton);
        else if (change == QLatin1String("section"))
            f->appState.setSidebarSelection(research());
        QVERIFY(settle());
        QCOMPARE(f->prompts.selectedID(), expected);
        QCOMPARE(listSelection(), expected);
    }

    // The ghost row takes clicks and the keyboard's Enter, never the selection; arrows pass it
    // without touching the selection.
    void theNewPromptRowCreatesAndSelects()
    {
        show(research());
        const Prompt chosen = f->library.researchPrompts.at(1);
        f->prompts.setSelectedID(chosen.id);
        QTest::keyClicks(view->searchField(), QStringLiteral("sources"));
        // Two rows: the new-prompt row, which a search does not hide, and "Find sources", which is
        // the selected prompt.
        QTRY_COMPARE(view->model()->rowCount(), 2);

        // Creating has to end the search as well: "Untitled Prompt" does not match "sources", so
        // the new row would otherwise be filtered out as soon as it was made.
        clickRow(view->model()->index(0));
        QVERIFY(f->prompts.searchQuery().isEmpty());
        QVERIFY(view->searchField()->text().isEmpty());
        const QList<Prompt> stored = promptsIn(f->library.research);
        // The three seeded prompts and the new one. The list shows five rows a few lines below,
        // because the new-prompt row comes on top.
        QCOMPARE(stored.size(), 4);
        const Prompt created = stored.first(); // newest
        QCOMPARE(created.name, QStringLiteral("Untitled Prompt"));
        QCOMPARE(created.promptText, QStringLiteral("Write your prompt here\u2026"));
        QCOMPARE(f->prompts.selectedID(), std::optional(created.id));
        QCOMPARE(listSelection(), std::optional(created.id));
        QCOMPARE(rowNames(*view->model()).size(), 5); // unfiltered again
        // No demo step is set in this test, so an ordinary creation must report nothing to the
        // guided demo and leave the application's own selected prompt ID null.
        QVERIFY(f->guidedDemo.createdPrompts.isEmpty());
        QVERIFY(f->appState.selectedPromptID().isNull());
        // The creation selected the prompt at once; the reads it started are answered only now and
        // must not take the selection away again.
        QVERIFY(settle());
        QCOMPARE(f->prompts.selectedID(), std::optional(created.id));

        // Up from the first prompt rests on the ghost row; the selection stays, Enter creates.
        QListView *list = view->listView();
        list->setFocus();
        list->setCurrentIndex(indexOf(created.id));
        QTest::keyClick(list, Qt::Key_Up);
        // The current row and the selected row are two different things here: the keyboard's
        // position moves to row 0, which cannot be selected, while the created prompt stays
        // selected.
        QCOMPARE(list->currentIndex().row(), 0);
        QCOMPARE(listSelection(), std::optional(created.id));
        QTest::keyClick(list, Qt::Key_Return);
        QCOMPARE(promptsIn(f->library.research).size(), 5);
        // The newest prompt is listed first, directly below the new-prompt row, and the keyboard's
        // position moves to it. That is why a single Up is enough to get back to row 0 for the
        // next key.
        QCOMPARE(list->currentIndex().row(), 1); // the new prompt
        QTest::keyClick(list, Qt::Key_Up);
        QTest::keyClick(list, Qt::Key_Space);
        QCOMPARE(promptsIn(f->library.research).size(), 6);
        QVERIFY(settle());
        // Compares the two sides with each other rather than with an ID: after two creations by
        // keyboard they have to agree, whichever prompt it is.
        QCOMPARE(f->prompts.selectedID(), listSelection());
    }

    // Over the accessibility interface: the list is named, its elements have roles and names, and
    // the new-prompt row's action creates a prompt (and leaves no selection on the row itself).
    void aReaderPressesTheNewPromptRow()
    {
        show(research());
        const QStringList faults = AccessibleTree::faults(view);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
        // The application's windows hold no stray rows: the one that draws them off screen is
        // not among what a reader walks.
        QStringList strays;
        AccessibleTree::walk(QAccessible::queryAccessibleInterface(qApp), [&](QAccessibleInterface *node) {
            // Rows of an item view have no QObject of their own; object() is null for them, the
            // cast then gives null too, and they are passed over. Only real widgets can be counted
            // as strays.
            const auto *widget = qobject_cast<const QWidget *>(node->object());
            if (widget && widget->window()->testAttribute(Qt::WA_DontShowOnScreen))
                strays.append(QString::fromLatin1(widget->metaObject()->className()) + QLatin1Char(' ') +
                              node->text(QAccessible::Name));
        });
        QVERIFY2(strays.isEmpty(), qPrintable(strays.join(QLatin1Char('\n'))));
        QAccessibleInterface *list = QAccessible::queryAccessibleInterface(view->listView());
        QCOMPARE(list->text(QAccessible::Name), QStringLiteral("Prompts"));
        // The first child is row 0, so the element tested is the new-prompt row.
        QAccessibleInterface *row = list->child(0);
        QVERIFY(row);
        QCOMPARE(row->text(QAccessible::Name), QStringLiteral("New prompt"));
        QVERIFY(row->actionInterface());
        const QStringList actions = row->actionInterface()->actionNames();
        QVERIFY2(actions.contains(QAccessibleActionInterface::toggleAction()),
                 qPrintable(actions.join(u',')));
        // The row cannot be selected, so the toggle has nothing to select and has to be turned
        // into a creation. The result is awaited, because the action need not have finished when
        // doAction() returns.
        row->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        QTRY_COMPARE(promptsIn(f->library.research).size(), 4);
        const Prompt created = promptsIn(f->library.research).first();
        QTRY_COMPARE(f->prompts.selectedID(), std::optional(created.id));
        QCOMPARE(listSelection(), std::optional(created.id));
    }

    void theGuidedDemoGetsItsOwnPrompt_data()
    {
        QTest::addColumn<bool>("createFails");
        QTest::newRow("created") << false;
        QTest::newRow("create failed") << true;
    }
    void theGuidedDemoGetsItsOwnPrompt()
    {
        QFETCH(bool, createFails);
        GuidedDemoStep step;
        step.id = QStringLiteral("create-prompt");
        // Set before the prompt is created, since the current step decides what a new prompt
        // contains and whether the demo and the application state are told about it.
        f->guidedDemo.step = step;
        show(research());
        const Prompt before = f->library.researchPrompts.at(0);
        f->prompts.setSelectedID(before.id);
        // The table is dropped only after the list has loaded and a prompt is selected. Storing a
        // new prompt then fails with a real database error, and the code has to handle it with a
        // selection already in place.
        if (createFails)
            QVERIFY(f->library.exec(QStringLiteral("DROP TABLE prompts_fts")));
        view->controller()->createNewPrompt(f->library.research.id);
        if (createFails) {
            // The demo never takes the prompt that was selected before.
            QVERIFY(f->guidedDemo.createdPrompts.isEmpty());
            QVERIFY(f->appState.selectedPromptID().isNull());
            QCOMPARE(f->prompts.selectedID(), std::optional(before.id));
            return;
        }
        const Prompt created = promptsIn(f->library.research).first();
        // In this step the prompt starts without a name and with a text of its own, in contrast to
        // the "Untitled Prompt" and the placeholder text of an ordinary creation.
        QVERIFY(created.name.isEmpty());
        QCOMPARE(created.promptText, QStringLiteral("Summarize the following text in 3 bullet points."));
        QCOMPARE(f->appState.selectedPromptID(), created.id);
        // The demo must hear of exactly this prompt and exactly once; a second report would make
        // the list longer.
        QCOMPARE(f->guidedDemo.createdPrompts, QList<QUuid>{created.id});
        QCOMPARE(listSelection(), std::optional(created.id));
    }

    // The "New Prompt" command's request is served once, while the list is on screen.
    void theNewPromptRequestIsServedOnce()
    {
        f->appState.setSidebarSelection(SidebarSection::project(f->library.writing.id));
        f->appState.requestNewPrompt(); // before the list appears: not served
        show(SidebarSection::project(f->library.writing.id));
        QVERIFY(settle());
        QVERIFY(promptsIn(f->library.writing).isEmpty());
        // The request made before the list appeared was not served and is still pending. It is
        // taken back by hand, so that what follows can only come from the new request.
        f->appState.setPendingNewPromptInProject(QUuid());

        f->appState.requestNewPrompt();
        // The request only notes the project for which a prompt is wanted. The list serves it
        // later and then resets the note to a null ID, which is what keeps it from being served
        // twice.
        QCOMPARE(f->appState.pendingNewPromptInProject(), f->library.writing.id);
        QTRY_VERIFY(f->appState.pendingNewPromptInProject().isNull());
        QVERIFY(settle());
        const QList<Prompt> created = promptsIn(f->library.writing);
        QCOMPARE(created.size(), 1);
        QCOMPARE(created.first().name, QStringLiteral("Untitled Prompt"));
        QCOMPARE(listSelection(), std::optional(created.first().id));

        // A hidden list must ignore a request just like one that has not appeared yet, so the
        // count stays at one.
        window->hide();
        f->appState.requestNewPrompt();
        QVERIFY(settle());
        QCOMPARE(promptsIn(f->library.writing).size(), 1);
    }

    void theRowMenuPinsMovesDuplicates()
    {
        // The ampersand is what matters in this name: in a menu a single "&" marks a shortcut
        // letter, so an action's text has to double it to show it.
        Project rd = f->library.writing;
        rd.name = QStringLiteral("R&D");
        QVERIFY(f->library.projectRepository().saveProject(rd));
        f->projects.reloadProjects();
        show(research());
        Prompt prompt = f->library.researchPrompts.at(2);
        prompt.isPinned = true;
        QVERIFY(f->library.promptRepository().createPrompt(prompt));
        // Read back from the library, so that the menu is built from the prompt as stored,
        // including its pinned state.
        prompt = *f->stored(prompt.id);

        // The caller owns the menu. It is destroyed at the end of the test, before cleanup()
        // destroys the window.
        std::unique_ptr<QMenu> menu(view->contextMenu(prompt));
        QStringList items;
        for (QAction *action : menu->actions())
            items << (action->isSeparator() ? QStringLiteral("|") : action->text());
        QCOMPARE(items, (QStringList{"Unpin", "|", "Move to Project", "|", "Duplicate", "|", "Delete"}));
        auto *move = menu->findChild<QMenu *>(QStringLiteral("moveToProjectMenu"));
        QStringList targets;
        // iconText() gives the text with shortcut marks removed and "&&" turned back into "&", so
        // the names can be compared as a user reads them. The prompt's own project is listed but
        // disabled.
        for (QAction *action : move->actions())
            targets << action->iconText() + (action->isEnabled() ? QString() : QStringLiteral(" (off)"));
        QCOMPARE(targets, (QStringList{"Default", "Marketing", "R&D", "Research (off)"}));

        menu->findChild<QAction *>(QStringLiteral("pinAction"))->trigger();
        QVERIFY(!f->stored(prompt.id)->isPinned);
        QCOMPARE(f->posted.size(), 2); // promptsDidChange, then the pin's notice

        // A menu describes the prompt it was built from and does not follow later changes, so the
        // new label is read from a second menu. The first one is still used below for its other
        // actions.
        std::unique_ptr<QMenu> unpinned(view->contextMenu(*f->stored(prompt.id)));
        QCOMPARE(unpinned->actions().first()->text(), QStringLiteral("Pin"));

        // The copy is selected by the time trigger() returns, so its ID can be taken from the
        // selection without waiting.
        menu->findChild<QAction *>(QStringLiteral("duplicateAction"))->trigger();
        const std::optional<QUuid> copy = f->prompts.selectedID();
        QVERIFY(copy && *copy != prompt.id);
        QCOMPARE(f->stored(*copy)->name, prompt.name + QStringLiteral(" (copy)"));
        QCOMPARE(listSelection(), copy);

        // Position 2 is "R&D" in the order checked above. The moved prompt leaves Research's list,
        // hence row -1, and yet the model has it selected; this is read straight after the move,
        // before any queued work runs.
        move->actions().at(2)->trigger();
        QCOMPARE(f->stored(prompt.id)->projectID, rd.id);
        QCOMPARE(view->model()->rowOf(prompt.id), -1);
        QCOMPARE(f->prompts.selectedID(), std::optional(prompt.id));
    }

    void deleteAsksFirst_data()
    {
        QTest::addColumn<bool>("confirm");
        QTest::newRow("Cancel") << false;
        QTest::newRow("Delete Prompt") << true;
    }
    void deleteAsksFirst()
    {
        QFETCH(bool, confirm);
        show(research());
        const Prompt prompt = f->library.researchPrompts.at(1);
        std::unique_ptr<QMenu> menu(view->contextMenu(prompt));
        // Triggering the action only asks. The dialog has to open without blocking, or the test
        // could not go on to press one of its buttons.
        menu->findChild<QAction *>(QStringLiteral("deleteAction"))->trigger();
        QMessageBox *dialog = view->confirmationPresenter()->dialog();
        QVERIFY(dialog);
        QTRY_VERIFY(dialog->isVisible());
        QCOMPARE(dialog->text(), QStringLiteral("Delete Find sources?"));
        QCOMPARE(view->confirmationPresenter()->destructiveButton()->text(), QStringLiteral("Delete Prompt"));
        QTest::mouseClick(confirm ? view->confirmationPresenter()->destructiveButton()
                                  : view->confirmationPresenter()->cancelButton(),
                          Qt::LeftButton);
        // Both answers end the pending deletion, so this serves as the sign that the dialog's
        // answer was handled, whichever button was pressed. What differs is checked next: whether
        // the prompt is still stored and still listed.
        QTRY_VERIFY(!f->prompts.pendingDeletion());
        QCOMPARE(bool(f->stored(prompt.id)), !confirm);
        QCOMPARE(view->model()->rowOf(prompt.id) >= 0, !confirm);
    }

    void theMenuKeyOpensTheCurrentRowsMenu()
    {
        show(research());
        QListView *list = view->listView();
        list->setFocus();
        list->setCurrentIndex(indexOf(f->library.researchPrompts.at(0).id));
        // A keyboard event carries no useful position; the point given is the list's own corner.
        // The menu therefore has to be found through the current row, which is why the current
        // index is set first. The event goes to the list itself, which has the focus.
        QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(), list->mapToGlobal(QPoint()));
        QApplication::sendEvent(list, &event);
        QVERIFY(view->openMenu());
        QCOMPARE(view->openMenu()->actions().first()->text(), QStringLiteral("Pin"));
        view->openMenu()->close();
    }

    void aDragCarriesTheIDInUpperCase()
    {
        show(research());
        QVERIFY(view->listView()->dragEnabled());
        const Prompt prompt = f->library.researchPrompts.at(0);
        // mimeData() hands a new object to its caller, which has to delete it.
        std::unique_ptr<QMimeData> data(view->model()->mimeData({indexOf(prompt.id)}));
        QVERIFY(data);
        QCOMPARE(data->formats(), QStringList{"text/plain"});
        QCOMPARE(data->text(), prompt.id.toString(QUuid::WithoutBraces).toUpper());
        // 32 hexadecimal digits and 4 hyphens; with braces it would be 38.
        QCOMPARE(data->text().size(), 36);
        QVERIFY(!view->model()->mimeData({view->model()->index(0)})); // the ghost row
        // Offering only a copy also protects the list: after a drag that ends as a move, Qt's item
        // views remove the dragged rows by themselves.
        QCOMPARE(view->model()->supportedDragActions(), Qt::CopyAction);
    }

    void theInfoIconExplainsInAPopover()
    {
        show(SidebarSection::Kind::allPrompts);
        InfoHelpIcon *info = view->infoIcon();
        const QString text =
            QStringLiteral("Prompts are saved instructions you can run, reuse, and organize by "
                           "project. Start simple and improve them as you go.");
        QCOMPARE(info->toolTip(), text);
        QCOMPARE(info->accessibleName(), QStringLiteral("About Prompts"));
        QCOMPARE(info->accessibleDescription(), QStringLiteral("Shows a short explanation. ") + text);
        QCOMPARE(info->property("symbolName").toString(), QStringLiteral("info.circle"));
        QCOMPARE(info->size(), QSize(20, 20));
        QVERIFY(info->focusPolicy() & Qt::TabFocus);

        QTest::mouseClick(info, Qt::LeftButton);
        QVERIFY(info->isShowingInfo());
        QFrame *popover = info->popover();
        QVERIFY(popover && popover->isVisible());
        QCOMPARE(popover->width(), 260);
        QCOMPARE(popover->findChild<QLabel *>()->text(), text);
        QVERIFY(popover->findChild<QLabel *>()->geometry().top() >= 12);
        // The popover is a window of its own, so its geometry is in screen coordinates and the
        // icon's lower edge has to be converted to them before the two can be compared.
        QVERIFY(popover->geometry().top() >= info->mapToGlobal(QPoint(0, info->height())).y());
        ScreenshotRenderer::renderShown(*popover, QStringLiteral("prompt-list-info-popover"), theme);

        QTest::mouseClick(info, Qt::LeftButton);
        QVERIFY(!info->isShowingInfo());
        // The icon says at once that nothing is showing, while the popover object may take a
        // little longer to go, so only this check is retried.
        QTRY_VERIFY(!info->popover());

        // Closed any other way (a click outside), the icon knows it is closed.
        QTest::keyClick(info, Qt::Key_Space);
        QVERIFY(info->isShowingInfo());
        // Closes the popover without going through the icon. The icon's state has to follow the
        // popover itself and not merely count its own clicks, or the next click would try to close
        // what is already gone.
        info->popover()->close();
        QVERIFY(!info->isShowingInfo());
    }

    void theTitleMakesRoomForTheIconRail()
    {
        // Starts with the narrow sidebar, where the title stands 52 further to the right: at 64,
        // against 12 once the sidebar is wide again.
        show(SidebarSection::Kind::allPrompts, true);
        const int minified = view->titleText()->mapTo(view, QPoint()).x();
        view->setNavigationSidebarMinified(false);
        QTRY_COMPARE(view->titleText()->mapTo(view, QPoint()).x(), minified - 52);
        QCOMPARE(view->titleText()->mapTo(view, QPoint()).x(), 12);
    }

    void rowsReadAsOneElementEach()
    {
        show(SidebarSection::Kind::allPrompts);
        QAccessibleInterface *list = QAccessible::queryAccessibleInterface(view->listView());
        QVERIFY(list);
        const QModelIndex index = indexOf(f->library.researchPrompts.at(0).id);
        // The names of all the list's children are gathered into one text, so the check does not
        // depend on the position at which the accessibility interface puts the row.
        QString names;
        for (int i = 0; i < list->childCount(); ++i)
            names += list->child(i)->text(QAccessible::Name) + QLatin1Char('\n');
        QVERIFY(names.contains(index.data(Qt::AccessibleTextRole).toString()));
        QVERIFY(index.data(Qt::AccessibleTextRole)
                    .toString()
                    .startsWith(QStringLiteral("Summarize paper, project Research")));
        QCOMPARE(index.data(Qt::AccessibleDescriptionRole).toString(),
                 QStringLiteral("Opens the prompt editor"));
    }

    void theFactoryBuildsTheListFromTheEnvironment()
    {
        ScreenParts parts(f->library);
        parts.use.prompts = &f->prompts;
        parts.use.projects = &f->projects;
        parts.use.appState = &f->appState;
        parts.use.guidedDemo = &f->guidedDemo;
        // Only the four models that the list needs are filled in. The narrow-sidebar setting comes
        // from the factory's variant, and the check below makes sure it reaches the view.
        std::unique_ptr<QWidget> built(parts.screens().minified().promptList());
        auto *list = qobject_cast<PromptListView *>(built.get());
        QVERIFY(list);
        QVERIFY(list->isNavigationSidebarMinified());
    }

    // In the main window, the window's reload on a section change and on promptsDidChange is
    // this model's loadPrompts, and the detail column follows the list's selection.
    void theMainWindowHostsTheList()
    {
        // The order of these three locals is the order of dependence: the window uses the
        // controller, and both work with the objects that `parts` points to. They are destroyed
        // the other way round, window first.
        WindowParts parts(*f, theme);
        MainWindowController controller(MainWindowController::Parts::from(parts.environment()));
        MainWindowView window(controller, std::make_unique<ScreenFactory>(parts.environment()));
        window.resize(1180, 560);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        // Changed only after the window is shown, unlike in show(), so here it is the main window
        // that has to react and build the list screen.
        f->appState.setSidebarSelection(research());
        QTRY_VERIFY(qobject_cast<PromptListView *>(window.listScreen()));
        auto *list = qobject_cast<PromptListView *>(window.listScreen());
        QTRY_COMPARE(rowNames(*list->model()),
                     (QStringList{"[new]", "Compare findings", "Find sources", "Summarize paper"}));

        // Clicks by hand, because clickRow() works on `view`, which is null in this test.
        QTest::mouseClick(list->listView()->viewport(), Qt::LeftButton, Qt::NoModifier,
                          list->listView()->visualRect(list->model()->index(0)).center());
        const QUuid created = promptsIn(f->library.research).first().id;
        QTRY_COMPARE(window.detailScreen()->objectName(), QStringLiteral("PromptDetailView"));
        QCOMPARE(f->prompts.selectedID(), std::optional(created));
        QVERIFY(settle());
        QCOMPARE(rowNames(*list->model()).size(), 5);
        QCOMPARE(list->controller()->selection(), std::optional(created));
        ScreenshotRenderer::render(window, QStringLiteral("prompt-list-main-window"), QSize(1180, 560),
                                   theme);

        // A change elsewhere reaches the list through the window's reload.
        QVERIFY(f->library.promptRepository().deletePrompt(f->library.researchPrompts.at(2).id));
        // This notice names no prompt, so the whole list is read again: three prompts are left,
        // and the new-prompt row makes four.
        f->hub.post(NotificationHub::promptsDidChange);
        QTRY_COMPARE(rowNames(*list->model()).size(), 4);
    }

    // With the window's read pool: typing reads no listing, only the last text's hits show, and
    // the selection stays on a prompt they hold and leaves one they hide, in the list and the model.
    void typingSearchesOnThePoolAndTheSelectionFollows()
    {
        // Lives only as long as this test, while the prompts model goes on until cleanup(). The
        // test therefore ends by waiting for the pool, so that no read is still running when it is
        // destroyed.
        QThreadPool pool;
        f->prompts.readInBackground(pool);
        show(SidebarSection::Kind::allPrompts);
        const Prompt sources = f->library.researchPrompts.at(1);
        f->prompts.setSelectedID(sources.id);
        QTRY_COMPARE(listSelection(), std::optional(sources.id));
        // Created once the list and its selection are shown, so it counts only what typing causes.
        // Its count has to stay at zero: searching must not load all prompts again.
        QSignalSpy reloaded(&f->prompts, &PromptsViewModel::allPromptsChanged);

        view->searchField()->setFocus();
        QTest::keyClicks(view->searchField(), QStringLiteral("sour"));
        QTRY_COMPARE(rowNames(*view->model()), QStringList{"Find sources"});
        // Each of the four keys may have started a search of its own. After the right row has
        // appeared, all of them are allowed to finish and deliver; a late answer to "s" or "so"
        // would now replace the row if old answers were not dropped.
        pool.waitForDone();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        QCOMPARE(rowNames(*view->model()), QStringList{"Find sources"});
        QCOMPARE(listSelection(), std::optional(sources.id));
        QCOMPARE(f->prompts.selectedID(), std::optional(sources.id));
        QCOMPARE(reloaded.size(), 0);

        // With the old text selected, the first key replaces it. The search goes from "sour" to
        // "p" without passing through an empty field.
        view->searchField()->selectAll();
        QTest::keyClicks(view->searchField(), QStringLiteral("paper"));
        QTRY_COMPARE(rowNames(*view->model()), QStringList{"Summarize paper"});
        QTRY_COMPARE(f->prompts.selectedID(), std::optional<QUuid>());
        QCOMPARE(listSelection(), std::optional<QUuid>());
        QCOMPARE(reloaded.size(), 0);
        pool.waitForDone();
    }

    // A save as the editor makes it, with the window following the notices: the row shows the new
    // title where it was and stays selected, and nothing is read or rebuilt beyond that row. A
    // notice naming no prompt still reloads.
    void aSaveInTheWindowChangesOnlyItsRow()
    {
        WindowParts parts(*f, theme);
        // Not used again by name: it only has to exist, so that the notice a save posts is handled
        // as it is in the real window. It is kept until the end of the test for the same reason.
        MainWindowController controller(MainWindowController::Parts::from(parts.environment()));
        show(SidebarSection::Kind::allPrompts);
        const Prompt sources = f->library.researchPrompts.at(1);
        f->prompts.setSelectedID(sources.id);
        QTRY_COMPARE(listSelection(), std::optional(sources.id));
        QStringList expected = rowNames(*view->model());
        // The new title is put exactly where the old one was, so the comparison also fails if the
        // row moves.
        expected.replace(expected.indexOf(QStringLiteral("Find sources")),
                         QStringLiteral("Find primary sources"));

        QSignalSpy reloaded(&f->prompts, &PromptsViewModel::allPromptsChanged);
        QSignalSpy resets(view->model(), &QAbstractItemModel::modelReset);
        QSignalSpy rowChanges(view->model(), &QAbstractItemModel::dataChanged);
        Prompt edited = *f->stored(sources.id);
        edited.name = QStringLiteral("Find primary sources");
        QVERIFY(f->prompts.save(edited));
        QCoreApplication::processEvents();
        QCOMPARE(rowNames(*view->model()), expected);
        // The save itself announces the changed prompts once. Had the notice led to a reload as
        // well, there would be a second signal.
        QCOMPARE(reloaded.size(), 1);
        // A reset would rebuild every row and drop the selection in the list; a single dataChanged
        // means that the row was updated in place.
        QCOMPARE(resets.size(), 0);
        QCOMPARE(rowChanges.size(), 1);
        QCOMPARE(listSelection(), std::optional(sources.id));
        // The notice carries the prompt's ID. That tells it apart from the bare one posted below,
        // which has to lead to a full reload.
        QCOMPARE(f->posted.last(),
                 PromptLibraryFixture::notice(NotificationHub::promptsDidChange, sources.id));

        QVERIFY(f->library.promptRepository().deletePrompt(f->library.researchPrompts.at(0).id));
        f->hub.post(NotificationHub::promptsDidChange);
        expected.removeOne(QStringLiteral("Summarize paper"));
        QTRY_COMPARE(rowNames(*view->model()), expected);
        QCOMPARE(listSelection(), std::optional(sources.id));
    }

    // A save repaints the list only when a row looks different: the detail line shows the
    // description, else the start of the text, so a change behind that leaves every row as drawn.
    void aSaveRepaintsOnlyWhatTheRowShows_data()
    {
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("textBefore");
        QTest::addColumn<QString>("textAfter");
        QTest::addColumn<QString>("descriptionAfter");
        QTest::addColumn<bool>("repainted");

        // Long enough for the letter added at its end to lie beyond what the row draws, although
        // the stored text does change.
        const QString longText(3000, QLatin1Char('x'));
        QTest::newRow("the text behind a description") << "Kept"
                                                       << "one"
                                                       << "two"
                                                       << "Kept" << false;
        QTest::newRow("the end of a long text") << "" << longText << longText + "y"
                                                << "" << false;
        QTest::newRow("the start of the text") << ""
                                               << "one"
                                               << "two"
                                               << "" << true;
        QTest::newRow("the description") << "Kept"
                                         << "one"
                                         << "one"
                                         << "Changed" << true;
    }
    void aSaveRepaintsOnlyWhatTheRowShows()
    {
        QFETCH(QString, description);
        QFETCH(QString, textBefore);
        QFETCH(QString, textAfter);
        QFETCH(QString, descriptionAfter);
        QFETCH(bool, repainted);

        const QUuid id = f->library.researchPrompts.at(1).id;
        Prompt prompt = *f->stored(id);
        prompt.description = description;
        prompt.promptText = textBefore;
        // The starting text is stored before the list is shown, so the later save differs from it
        // only in what the case is about.
        QVERIFY(f->library.promptRepository().updatePrompt(prompt));
        show(SidebarSection::Kind::allPrompts);
        f->prompts.setSelectedID(id);
        QTRY_COMPARE(listSelection(), std::optional(id));
        QVERIFY(settle());

        // Watches the viewport's paint events and adds up the areas they cover. It returns false,
        // so each event still reaches the viewport and the list is drawn as usual.
        struct PaintCounter : QObject {
            int paints = 0;
            QRegion painted;
            bool eventFilter(QObject *, QEvent *event) override
            {
                if (event->type() == QEvent::Paint) {
                    ++paints;
                    painted += static_cast<QPaintEvent *>(event)->region();
                }
                return false;
            }
        } counter;
        QWidget *viewport = view->listView()->viewport();
        viewport->installEventFilter(&counter);
        // Lets the paints still waiting from the setup happen before the count is set to zero;
        // otherwise they would be taken for the work of the save.
        QVERIFY(settle());
        counter.paints = 0;
        QSignalSpy rowChanges(view->model(), &QAbstractItemModel::dataChanged);
        prompt = *f->stored(id);
        prompt.promptText = textAfter;
        prompt.description = descriptionAfter;
        QVERIFY(f->prompts.save(prompt));
        QVERIFY(settle());
        // The model must stay silent when the row would look the same: a dataChanged signal alone
        // would make the list paint the row again.
        QCOMPARE(rowChanges.size(), repainted ? 1 : 0);
        QCOMPARE(counter.paints > 0, repainted);
        // Only the saved prompt's row, never the whole list.
        const QRect row = view->listView()->visualRect(indexOf(id));
        // Whatever is left after taking away the row's rectangle was painted without need. Where
        // no repaint is expected the painted area is empty and passes as well.
        QVERIFY2(counter.painted.subtracted(QRegion(row)).isEmpty(),
                 qPrintable(QStringLiteral("painted %1,%2 %3x%4")
                                .arg(counter.painted.boundingRect().x())
                                .arg(counter.painted.boundingRect().y())
                                .arg(counter.painted.boundingRect().width())
                                .arg(counter.painted.boundingRect().height())));
        // The row holds the stored copy either way.
        QCOMPARE(view->model()->rowAt(view->model()->rowOf(id))->content.prompt.updatedAt,
                 f->stored(id)->updatedAt);
        // The counter is a local object and the viewport lives on until cleanup(), so the watching
        // ends here.
        viewport->removeEventFilter(&counter);
    }

    void rendersInLightAndDark_data()
    {
        QTest::addColumn<QString>("screen");
        QTest::newRow("All Prompts") << "prompt-list-all";
        QTest::newRow("a project") << "prompt-list-project";
    }
    void rendersInLightAndDark()
    {
        // The same word selects the section and names the picture, so the two cases write separate
        // files.
        QFETCH(QString, screen);
        Prompt pinned = f->library.researchPrompts.at(0);
        pinned.isPinned = true;
        pinned.description = QStringLiteral("Three findings and their sources, in plain words");
        QVERIFY(f->library.promptRepository().createPrompt(pinned));
        const bool all = screen == QLatin1String("prompt-list-all");
        show(all ? SidebarSection(SidebarSection::Kind::allPrompts) : research());
        f->prompts.setSelectedID(f->library.researchPrompts.at(1).id);
        window->resize(380, 460);
        const ScreenshotRenderer::Shots shots =
            ScreenshotRenderer::render(*window, screen, QSize(380, 460), theme);
        QVERIFY(!shots.light.isNull() && !shots.dark.isNull());
        QVERIFY(ScreenshotRenderer::unresolvedSymbols(*window).isEmpty());
        // The project avatars' colour emoji show in All Prompts only (the first two rows are not
        // selected).
        QListView *list = view->listView();
        // In a project these are the new-prompt row and the first prompt, in All Prompts the first
        // two prompts. The selected row has to stay out of this area, since its coloured fill
        // would count as saturated too.
        const QRect firstRows =
            list->visualRect(view->model()->index(0)).united(list->visualRect(view->model()->index(1)));
        // A strip 50 wide at the left edge, enough for the avatars, which are 30. It is converted
        // to the window's coordinates because the pictures show the whole window and not just the
        // list.
        const QRect avatars(list->viewport()->mapTo(window.get(), firstRows.topLeft()),
                            QSize(50, firstRows.height()));
        // Works in both directions: colour has to be found in All Prompts and must be absent in a
        // project's list, where rows carry no avatar.
        QCOMPARE(ScreenshotRenderer::hasSaturatedPixel(shots.light, avatars), all);
        QCOMPARE(ScreenshotRenderer::hasSaturatedPixel(shots.dark, avatars), all);
    }
};

QTEST_MAIN(tst_PromptListView)
#include "tst_PromptListView.moc"
