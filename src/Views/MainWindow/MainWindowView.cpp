/*
 * Builds the main window from a splitter page with sidebar, list and detail, and a second page
 * with an icon rail that exists only while the navigation is minified. The controller's
 * layoutChanged runs applyLayout, which picks the page and goes on through applyScreens to
 * applyDetail; detailChanged enters at applyDetail. ListHost and DetailHost then keep or build a
 * screen by comparing kinds. Collapsing or restoring the sidebar goes to the controller, and the
 * page changes when its signal comes back. m_minifiedPage tells which page is live, so it has to
 * change together with the pointers to that page's parts.
 */
#include "Views/MainWindow/MainWindowView.h"

#include "Views/Contracts/DetailScreens.h"
#include "Views/Contracts/PromptsViewModelInterface.h"
#include "Views/Contracts/ReclaimHiddenTitleBar.h"
#include "Views/Contracts/RunHistoryViewModelInterface.h"
#include "Views/Controls/EmptyDetailView.h"
#include "Views/Controls/SeparatorLine.h"
#include "Views/GuidedDemo/GuidedDemoCompletionView.h"
#include "Views/GuidedDemo/GuidedDemoManager.h"
#include "Views/GuidedDemo/GuidedDemoOverlay.h"
#include "Views/LibraryModels/SnippetsViewModel.h"
#include "Views/MainWindow/CollapsedSidebarIconRail.h"
#include "Views/MainWindow/IconRailButton.h"
#include "Views/MainWindow/MainWindowController.h"
#include "Views/Presenters/AlertPresenter.h"
#include "Views/Projects/ProjectsViewModel.h"
#include "Views/RunHistory/RunHistoryLoadingDetailView.h"
#include "Views/Style/Motion.h"
#include "Views/Style/Theme.h"

#include <QAction>
#include <QApplication>
#include <QHideEvent>
#include <QPainter>
#include <QShowEvent>
#include <QSplitter>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>

using MainWindowRouting::DetailKind;
using MainWindowRouting::DetailRoute;
using MainWindowRouting::ListColumn;

namespace {

// The sidebar's column, on the same translucent material as the icon rail that replaces it.
class SidebarPane final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Theme::colorFor(this, ThemeColor::barMaterial));
    }
};

// Split-view handles drawn as hairlines. QSplitter widens the grab area of handles this thin
// beyond what is drawn, so they can still be dragged.
class HairlineHandle final : public QSplitterHandle {
public:
    using QSplitterHandle::QSplitterHandle;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // contentsRect leaves out the margins QSplitter gives a thin handle for grabbing; rect
        // would include them and draw a band instead of a line.
        painter.fillRect(contentsRect(), Theme::colorFor(this, ThemeColor::separator));
    }
};

class HairlineSplitter final : public QSplitter {
public:
    explicit HairlineSplitter(QWidget *parent) : QSplitter(Qt::Horizontal, parent) { setHandleWidth(1); }

protected:
    // QSplitter calls this for each widget it takes in and owns the result, so overriding it is
    // the way to get handles of another class.
    QSplitterHandle *createHandle() override { return new HairlineHandle(orientation(), this); }
};

// The layout belongs to the host and becomes its layout(), which the list and detail hosts use
// later to add a screen. Call it once per widget, as Qt accepts only one layout on each.
QVBoxLayout *fillingLayout(QWidget *host)
{
    auto *layout = new QVBoxLayout(host);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}

} // namespace

// The list column: one screen per kind of list, kept while the kind stays (the two prompt
// sections share the prompt list).
class MainWindowView::ListHost final : public QWidget {
public:
    explicit ListHost(QWidget *parent) : QWidget(parent) { fillingLayout(this); }

    // A screen left from another kind is deleted before the new one is built, so the host holds at
    // most one. m_screen stays null for ListColumn::none, which leaves the column empty.
    void show(ListColumn kind, const MainWindowScreens &factory)
    {
        if (m_kind == kind)
            return;
        clear();
        m_kind = kind;
        switch (kind) {
        case ListColumn::none:
            break;
        case ListColumn::prompts:
            m_screen = factory.promptList(this);
            break;
        case ListColumn::aiProfiles:
            m_screen = factory.aiProfileList(this);
            break;
        case ListColumn::snippets:
            m_screen = factory.snippetList(this);
            break;
        case ListColumn::triggers:
            m_screen = factory.triggerList(this);
            break;
        case ListColumn::runHistory:
            m_screen = factory.runHistoryList(this);
            break;
        }
        if (m_screen)
            layout()->addWidget(m_screen);
    }

    // Forgetting the kind matters as much as deleting the screen: the next show builds anew even
    // for the same kind. applyLayout relies on this when the window returns from the rail to the
    // splitter.
    void clear()
    {
        delete m_screen;
        m_screen = nullptr;
        m_kind.reset();
    }

    QWidget *screen() const { return m_screen; }

private:
    // Empty until the first show and after clear. That differs from ListColumn::none, a kind that
    // has been shown and has no screen.
    std::optional<ListColumn> m_kind;
    QWidget *m_screen = nullptr;
};

// The detail area: a screen per branch of the routing. Within a branch the screen stays and
// takes each newly selected prompt, snippet or run, so an editor keeps its state.
class MainWindowView::DetailHost final : public QWidget {
public:
    explicit DetailHost(QWidget *parent) : QWidget(parent) { fillingLayout(this); }

    // Only the kind is compared, not the texts, since the routing gives each empty kind one fixed
    // symbol, title and message. Going from promptEditor to promptEmpty drops the editor, and
    // going back builds a new one.
    void show(const DetailRoute &route, const MainWindowController::Parts &models,
              const MainWindowScreens &factory)
    {
        if (m_route && m_route->kind == route.kind) {
            handOver(route.kind, models);
            return;
        }
        clear();
        m_route = route;
        m_screen = build(route, models, factory);
        if (m_screen)
            layout()->addWidget(m_screen);
    }

    void clear()
    {
        // The screen may be inside one of its own calls (a model reload it started signals the
        // new route): it leaves the window now and is deleted back in the event loop.
        if (m_screen) {
            m_screen->hide();
            m_screen->setParent(nullptr);
            m_screen->deleteLater();
        }
        m_screen = nullptr;
        m_route.reset();
        m_prompt.reset();
        m_snippet.reset();
        m_run.reset();
    }

    QWidget *screen() const { return m_screen; }

private:
    QWidget *build(const DetailRoute &route, const MainWindowController::Parts &models,
                   const MainWindowScreens &factory)
    {
        switch (route.kind) {
        case DetailKind::none:
            return nullptr;
        case DetailKind::promptEditor:
            // The copy is kept so that handOver can tell a changed prompt from the one on show. If
            // the model has none by now, the editor starts with a default Prompt and m_prompt
            // stays empty, so the first real prompt counts as changed.
            m_prompt = models.prompts.selectedPrompt();
            return factory.promptDetail(m_prompt.value_or(Prompt()), this);
        case DetailKind::snippetEditor:
            m_snippet = models.snippets.selectedSnippet();
            return factory.snippetDetail(m_snippet.value_or(Snippet()), this);
        case DetailKind::runDetail:
            m_run = models.runs.selectedRun();
            return factory.runDetail(m_run.value_or(Run()), this);
        case DetailKind::promptEmpty:
        case DetailKind::snippetEmpty:
        case DetailKind::runEmpty:
            return new EmptyDetailView(route.symbol, route.title, route.message, this);
        case DetailKind::runLoading:
            return new RunHistoryLoadingDetailView(this);
        case DetailKind::aiProfileDetail:
            return factory.aiProfileDetail(this);
        case DetailKind::triggerDetail:
            return factory.triggerDetail(this);
        case DetailKind::dashboard:
            return reclaimHiddenTitleBar(factory.dashboard(this));
        case DetailKind::help:
            return reclaimHiddenTitleBar(factory.help(this));
        case DetailKind::settings:
            return reclaimHiddenTitleBar(factory.settings(this));
        }
        return nullptr;
    }

    // The same branch: only a changed item is handed over.
    void handOver(DetailKind kind, const MainWindowController::Parts &models)
    {
        switch (kind) {
        case DetailKind::promptEditor:
            // A model without a selection leaves the screen as it is. The cast holds because this
            // kind's screen comes from promptDetail. m_prompt is updated before setPrompt, so if
            // that call leads back here the prompt no longer counts as changed.
            if (auto prompt = models.prompts.selectedPrompt(); prompt && prompt != m_prompt) {
                m_prompt = prompt;
                static_cast<PromptDetailScreen *>(m_screen)->setPrompt(*prompt);
            }
            break;
        case DetailKind::snippetEditor:
            if (auto snippet = models.snippets.selectedSnippet(); snippet && snippet != m_snippet) {
                m_snippet = snippet;
                static_cast<SnippetDetailScreen *>(m_screen)->setSnippet(*snippet);
            }
            break;
        case DetailKind::runDetail:
            if (auto run = models.runs.selectedRun(); run && run != m_run) {
                m_run = run;
                static_cast<RunDetailScreen *>(m_screen)->setRun(*run);
            }
            break;
        default:
            break;
        }
    }

    std::optional<DetailRoute> m_route;
    QWidget *m_screen = nullptr;
    // The item last given to the screen. At most one of these three is set, the one for the
    // current kind, and clear empties them all.
    std::optional<Prompt> m_prompt;
    std::optional<Snippet> m_snippet;
    std::optional<Run> m_run;
};

// m_minifiedScreens is made from m_screens, so m_screens has to be declared before it in the
// class. The minified page is left to applyLayout, which builds it when the controller's layout
// asks for it.
MainWindowView::MainWindowView(MainWindowController &controller, std::unique_ptr<MainWindowScreens> screens,
                               QWidget *parent)
    : QWidget(parent), m_controller(controller), m_screens(std::move(screens)),
      m_minifiedScreens(m_screens->besideIconRail())
{
    setObjectName(QStringLiteral("MainWindowView"));
    m_pages = new QStackedLayout(this);
    m_pages->setContentsMargins(0, 0, 0, 0);

    m_split = new HairlineSplitter(this);
    m_split->setObjectName(QStringLiteral("mainSplitView"));
    m_split->setChildrenCollapsible(false);

    m_sidebarPane = new SidebarPane(m_split);
    m_sidebarPane->setObjectName(QStringLiteral("sidebarColumn"));
    // Dragged far enough below this minimum, the sidebar snaps to 0 because it is collapsible, and
    // onSplitterMoved takes that 0 as the wish to minify.
    m_sidebarPane->setMinimumWidth(MainWindowController::sidebarWidth.minimum);
    m_sidebarPane->setMaximumWidth(MainWindowController::sidebarWidth.maximum);
    m_sidebarScreen = m_screens->sidebar(m_sidebarPane);
    fillingLayout(m_sidebarPane)->addWidget(m_sidebarScreen);

    m_splitList = new ListHost(m_split);
    m_splitList->setObjectName(QStringLiteral("listColumn"));
    m_splitList->setMinimumWidth(MainWindowController::listWidth.minimum);
    m_splitList->setMaximumWidth(MainWindowController::listWidth.maximum);

    m_splitDetail = new DetailHost(m_split);
    m_splitDetail->setObjectName(QStringLiteral("detailColumn"));

    // The order gives the column indexes used below: 0 sidebar, 1 list, 2 detail. setCollapsible
    // and setStretchFactor address widgets by these indexes, so they come after the widgets are
    // added.
    m_split->addWidget(m_sidebarPane);
    m_split->addWidget(m_splitList);
    m_split->addWidget(m_splitDetail);
    // Only the sidebar collapses: that is how the user minifies it into the icon rail.
    m_split->setCollapsible(0, true);
    m_split->setCollapsible(1, false);
    m_split->setCollapsible(2, false);
    m_split->setStretchFactor(0, 0);
    m_split->setStretchFactor(1, 0);
    m_split->setStretchFactor(2, 1);
    // QSplitter emits this for a moved handle, not for setSizes. Widths set by restoreSplitSizes
    // are therefore not recorded as the user's choice.
    connect(m_split, &QSplitter::splitterMoved, this, &MainWindowView::onSplitterMoved);
    m_pages->addWidget(m_split);

    presentAlerts(this, &controller.parts().projects);

    connect(&controller, &MainWindowController::layoutChanged, this, &MainWindowView::applyLayout);
    connect(&controller, &MainWindowController::detailChanged, this, &MainWindowView::applyDetail);
    connect(&controller.parts().prompts, &PromptsViewModelInterface::newPromptToName, this,
            [this](const QUuid &id) {
                m_promptToName = id;
                // The tour's step about its title waits for the editor, which shows a turn later.
                if (m_guidedDemoOverlay)
                    m_guidedDemoOverlay->setTargetOnItsWay(GuidedDemoTarget::promptNameField);
                nameNewPromptWhenShown();
            });
    buildViewActions();
    applyLayout();
    // Runs last so that the overlay and a completion screen find the pages in place.
    buildGuidedDemo();
}

void MainWindowView::buildGuidedDemo()
{
    GuidedDemoManager &manager = m_controller.parts().guidedDemo;
    // The window leaves the project sheet's two steps to the sheet's own overlay.
    GuidedDemoOverlay::Options options;
    options.showsCard = true;
    options.ignoresSheetOnlyTargets = true;
    m_guidedDemoOverlay = new GuidedDemoOverlay(
        manager, *this, options,
        [this](GuidedDemoAction action) { m_controller.handleGuidedDemoAction(action); },
        &m_screens->motion(), &m_controller.parts().announcer);
    connect(&manager, &GuidedDemoManager::stateChanged, this, &MainWindowView::applyGuidedDemoCompletion);
    // stateChanged reports only later changes, so a completion screen already due when the window
    // is built is picked up here.
    applyGuidedDemoCompletion();
}

GuidedDemoCompletionView *MainWindowView::guidedDemoCompletion() const
{
    return m_guidedDemoCompletion;
}

// Compares what the manager wants with what exists, so repeated stateChanged signals neither stack
// a second view nor remove one twice.
void MainWindowView::applyGuidedDemoCompletion()
{
    const bool shown = m_controller.parts().guidedDemo.completionScreenDemoID().has_value();
    if (shown && !m_guidedDemoCompletion) {
        m_guidedDemoCompletion = new GuidedDemoCompletionView(
            *this, m_screens->motion().reduceMotion(), [this] { m_controller.completionScreenFinished(); });
    } else if (!shown && m_guidedDemoCompletion) {
        // Later: the view may be reporting its own completion right now.
        GuidedDemoCompletionView *view = m_guidedDemoCompletion;
        // Cleared before the deferred deletion, so a demo completed in between gets a new view
        // instead of the one on its way out.
        m_guidedDemoCompletion = nullptr;
        view->hide();
        view->deleteLater();
    }
}

void MainWindowView::buildViewActions()
{
    struct Entry {
        ViewCommand command;
        const char *identifier;
        QString text;
        QKeySequence shortcut;
    };
    const Entry entries[] = {
        {ViewCommand::toggleSidebar, "toggleSidebar", QStringLiteral("Toggle &Navigation Sidebar"),
         QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_S)},
        {ViewCommand::widenSidebar, "widenSidebar", QStringLiteral("&Widen Sidebar"),
         QKeySequence(Qt::CTRL | Qt::ALT | Qt::SHIFT | Qt::Key_Right)},
        {ViewCommand::narrowSidebar, "narrowSidebar", QStringLiteral("N&arrow Sidebar"),
         QKeySequence(Qt::CTRL | Qt::ALT | Qt::SHIFT | Qt::Key_Left)},
        {ViewCommand::widenList, "widenList", QStringLiteral("Widen &List"),
         QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Right)},
        {ViewCommand::narrowList, "narrowList", QStringLiteral("Narrow L&ist"),
         QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Left)},
    };
    for (const Entry &entry : entries) {
        auto *action = new QAction(entry.text, this);
        action->setObjectName(QString::fromLatin1(entry.identifier));
        action->setShortcut(entry.shortcut);
        action->setShortcutContext(Qt::WindowShortcut);
        // On the view, so the shortcuts work in a window without the menu too.
        addAction(action);
        // The command's value is the index, so the entries may stand in any order, but each
        // command needs one: viewAction returns what is stored here without a check.
        m_viewActions[int(entry.command)] = action;
    }
    connect(viewAction(ViewCommand::toggleSidebar), &QAction::triggered, this,
            &MainWindowView::toggleSidebar);

    m_newProject = new QAction(QStringLiteral("New Pro&ject"), this);
    m_newProject->setObjectName(QStringLiteral("newProject"));
    m_newProject->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N));
    m_newProject->setShortcutContext(Qt::WindowShortcut);
    addAction(m_newProject);
    connect(m_newProject, &QAction::triggered, this, [this] {
        // The sheet is presented by the sidebar, so the sidebar is shown first.
        if (m_controller.isNavigationSidebarMinified())
            m_controller.showNavigation();
        m_controller.parts().projects.openCreateSheet();
    });
    connect(viewAction(ViewCommand::widenSidebar), &QAction::triggered, this,
            [this] { resizeColumn(0, columnResizeStep); });
    connect(viewAction(ViewCommand::narrowSidebar), &QAction::triggered, this,
            [this] { resizeColumn(0, -columnResizeStep); });
    connect(viewAction(ViewCommand::widenList), &QAction::triggered, this,
            [this] { resizeColumn(1, columnResizeStep); });
    connect(viewAction(ViewCommand::narrowList), &QAction::triggered, this,
            [this] { resizeColumn(1, -columnResizeStep); });
}

QAction *MainWindowView::viewAction(ViewCommand command) const
{
    return m_viewActions[int(command)];
}

// Nothing is hidden here. The controller turns either reduced visibility into the minified layout,
// and its layoutChanged brings applyLayout to switch the page.
void MainWindowView::toggleSidebar()
{
    if (m_controller.isNavigationSidebarMinified()) {
        m_controller.showNavigation();
        return;
    }
    // What dragging the sidebar closed reports.
    m_controller.setColumnVisibility(m_splitList->isVisibleTo(m_split)
                                         ? MainWindowController::ColumnVisibility::doubleColumn
                                         : MainWindowController::ColumnVisibility::detailOnly);
}

// Moves width between one column and the detail, leaving the other column alone. It does nothing
// on the minified page or for a hidden list.
void MainWindowView::resizeColumn(int column, int delta)
{
    if (m_minifiedPage || (column == 1 && !m_splitList->isVisibleTo(m_split)))
        return;
    QList<int> sizes = m_split->sizes();
    // A hidden list still counts, with size 0, so three entries are expected in both split
    // layouts.
    if (sizes.size() != 3)
        return;
    const MainWindowController::ColumnWidth limits =
        column == 0 ? MainWindowController::sidebarWidth : MainWindowController::listWidth;
    int wanted = std::clamp(sizes[column] + delta, limits.minimum, limits.maximum);
    // The detail column gives or takes the difference, down to its own minimum.
    const int spare = sizes[2] - MainWindowController::detailWidth.minimum;
    // Caps widening by what the detail can spare; narrowing is unaffected. With a list of 400, a
    // delta of 50 and a detail of 480, wanted is 450 and spare is 20, so the list gets 420 and the
    // detail keeps 460. With spare at 0 or less the column cannot grow.
    wanted = std::min(wanted, sizes[column] + std::max(0, spare));
    if (wanted == sizes[column])
        return;
    sizes[2] -= wanted - sizes[column];
    sizes[column] = wanted;
    m_split->setSizes(sizes);
    // setSizes emits no splitterMoved, so this call records the new widths. Without it the next
    // restoreSplitSizes would undo them.
    onSplitterMoved();
}

MainWindowView::~MainWindowView()
{
    // Otherwise stateChanged could still reach applyGuidedDemoCompletion while the window is being
    // torn down.
    m_controller.parts().guidedDemo.disconnect(this);
    // Before the children go: its end reports to the controller, which this view no longer hears.
    delete m_guidedDemoCompletion.data();
    // Cut before windowClosed, so that no signal sent from there can run applyLayout or
    // applyDetail on a window that is going away.
    m_controller.disconnect(this);
    m_controller.windowClosed();
}

// Null when the column is hidden, even if a screen still sits in it. Visibility is asked relative
// to the parent, so the answer does not depend on the window itself being shown.
QWidget *MainWindowView::listScreen() const
{
    const ListHost *host = m_minifiedPage ? m_minifiedList : m_splitList;
    return host && host->isVisibleTo(host->parentWidget()) ? host->screen() : nullptr;
}

QWidget *MainWindowView::detailScreen() const
{
    const DetailHost *host = m_minifiedPage ? m_minifiedDetail : m_splitDetail;
    return host ? host->screen() : nullptr;
}

void MainWindowView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // windowAppeared puts the controller on screen, so this has to be asked first. Returning from
    // minimised finds it still on screen, because hideEvent skips that case, and the column widths
    // stay as they are.
    if (!m_controller.isOnScreen())
        restoreSplitSizes();
    m_controller.windowAppeared();
}

void MainWindowView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Minimising hides spontaneously; closing the window does not.
    if (!event->spontaneous())
        m_controller.windowClosed();
}

// Also runs when only the number of columns changed, for example from the dashboard to the run
// history. The page and its columns are put in place first, because applyScreens chooses the hosts
// to fill by m_minifiedPage.
void MainWindowView::applyLayout()
{
    const MainWindowController::Layout layout = m_controller.layout();
    const bool threeColumns = !MainWindowRouting::usesTwoColumnLayout(m_controller.section());
    if (layout == MainWindowController::Layout::minified) {
        if (!m_minifiedPage) {
            // The split page is emptied first, so the list and detail screens do not exist twice,
            // once on each page.
            m_splitList->clear();
            m_splitDetail->clear();
            buildMinifiedPage();
        }
        m_minifiedList->setVisible(threeColumns);
        m_minifiedDivider->setVisible(threeColumns);
    } else {
        // This and the list's visibility are read before they change: dropMinifiedPage nulls the
        // pointer, and setVisible alters the answer about the list.
        const bool wasMinified = !m_minifiedPage.isNull();
        const bool wasThreeColumns = m_splitList->isVisibleTo(m_split);
        if (wasMinified)
            dropMinifiedPage();
        m_splitList->setVisible(threeColumns);
        m_splitDetail->setMinimumWidth(threeColumns ? MainWindowController::detailWidth.minimum : 0);
        // Sizes are set again only when the page or the set of columns changed, so other layout
        // signals leave the splitter alone.
        if (wasMinified || wasThreeColumns != threeColumns)
            restoreSplitSizes();
    }
    applyScreens();
}

// Each page has its own factory, so screens beside the rail can be built differently from those
// beside the sidebar.
void MainWindowView::applyScreens()
{
    const ListColumn list = m_controller.listColumn();
    if (m_minifiedPage)
        m_minifiedList->show(list, *m_minifiedScreens);
    else
        m_splitList->show(list, *m_screens);
    applyDetail();
}

void MainWindowView::applyDetail()
{
    const DetailRoute route = m_controller.detailRoute();
    if (m_minifiedPage)
        m_minifiedDetail->show(route, m_controller.parts(), *m_minifiedScreens);
    else
        m_splitDetail->show(route, m_controller.parts(), *m_screens);
    nameNewPromptWhenShown();
}

// Called when a new prompt is announced and after each detail change. The request ends in one of
// two ways: the user has moved on and it is dropped, or the editor is up and its title is opened
// for editing. Until then this returns and keeps the request.
void MainWindowView::nameNewPromptWhenShown()
{
    if (!m_promptToName)
        return;
    // The user moved on to another prompt or screen meanwhile: nothing is taken from them, and
    // the tour no longer waits for the title.
    const SidebarSection::Kind section = m_controller.section().kind();
    if (m_controller.parts().prompts.selectedID() != m_promptToName ||
        (section != SidebarSection::Kind::project && section != SidebarSection::Kind::allPrompts)) {
        m_promptToName.reset();
        if (m_guidedDemoOverlay)
            m_guidedDemoOverlay->setTargetOnItsWay(std::nullopt);
        return;
    }
    DetailHost *detail = m_minifiedPage ? m_minifiedDetail : m_splitDetail;
    // The cast gives null for an empty state or no screen at all, and both mean wait. The id check
    // also waits until the model's selected prompt, not just its selected id, is the new one.
    auto *editor = qobject_cast<PromptDetailScreen *>(detail->screen());
    const std::optional<Prompt> shown = m_controller.parts().prompts.selectedPrompt();
    if (!editor || !shown || shown->id != *m_promptToName)
        return;
    // Reset first, so a detail change set off by editTitle does not start the editing again.
    m_promptToName.reset();
    editor->editTitle();
}

void MainWindowView::buildMinifiedPage()
{
    auto *page = new QWidget(this);
    page->setObjectName(QStringLiteral("minifiedLayout"));
    auto *row = new QHBoxLayout(page);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    m_rail = new CollapsedSidebarIconRail(m_controller, *m_minifiedScreens,
                                          MainWindowController::minifiedRailTopInset, page);
    row->addWidget(m_rail);
    m_minifiedList = new ListHost(page);
    m_minifiedList->setObjectName(QStringLiteral("listColumn"));
    m_minifiedList->setFixedWidth(minifiedListWidth());
    row->addWidget(m_minifiedList);
    m_minifiedDivider = new SeparatorLine(Qt::Vertical, page);
    row->addWidget(m_minifiedDivider);
    m_minifiedDetail = new DetailHost(page);
    m_minifiedDetail->setObjectName(QStringLiteral("detailColumn"));
    row->addWidget(m_minifiedDetail, 1);

    // A child of the page but not part of the row, so it floats at a fixed place: 76 from the
    // left, 12 beyond the rail's 64. It lies over the columns and has to stay on top to get its
    // clicks.
    m_showNavigation = new IconRailButton(QStringLiteral("Show navigation"), page);
    m_showNavigation->setObjectName(QStringLiteral("showNavigationButton"));
    m_showNavigation->setSymbol(QStringLiteral("sidebar.leading"), 16, SymbolWeight::medium);
    m_showNavigation->move(MainWindowController::minifiedRestoreButtonLeading,
                           MainWindowController::minifiedRestoreButtonTopInset);
    m_showNavigation->resize(IconRailButton::frameSize);
    m_showNavigation->raise();
    connect(m_showNavigation, &QAbstractButton::clicked, &m_controller,
            &MainWindowController::showNavigation);

    // Set only now that the list, divider and detail exist, since other methods test this pointer
    // alone before using them.
    m_minifiedPage = page;
    m_pages->addWidget(page);
    m_pages->setCurrentWidget(page);

    // The rail starts closed at 0 and the spring takes it to 64, so each switch to this page opens
    // it anew.
    m_rail->setRevealWidth(0);
    m_screens->motion().spring(m_rail, "revealWidth", MainWindowController::collapsedNavigationRailWidth);
}

void MainWindowView::dropMinifiedPage()
{
    QWidget *page = m_minifiedPage;
    // Asked before the page is hidden, since hiding makes Qt move the focus away. Focus that was
    // inside the page then passes to the splitter.
    const bool hadFocus = page->isAncestorOf(QApplication::focusWidget());
    // The pointers are cleared before the page switch, so a resize it causes already works on the
    // splitter and not on the page being dropped.
    m_minifiedPage = nullptr;
    m_rail = nullptr;
    m_showNavigation = nullptr;
    m_minifiedList = nullptr;
    m_minifiedDivider = nullptr;
    m_minifiedDetail = nullptr;
    m_pages->setCurrentWidget(m_split);
    // removeWidget only takes the page out of the layout; it stays a child of the window until the
    // deferred deletion.
    m_pages->removeWidget(page);
    page->hide();
    // Later: the request to leave may come from the page's own "Show navigation" button.
    page->deleteLater();
    if (hadFocus)
        m_split->setFocus(Qt::OtherFocusReason);
}

// Recorded widths win, and the detail takes the rest. With a width of 1300 and nothing recorded,
// available is 1298 and the sidebar 240, which leaves 1058 to share. That is 198 more than 400
// plus 460, so the list gets 400 + 66 = 466 and the detail 592. On a full-width screen the list
// gets 0 and the detail 1058.
void MainWindowView::restoreSplitSizes()
{
    const bool threeColumns = m_splitList->isVisibleTo(m_split);
    const int sidebar = m_sidebarWidth > 0 ? m_sidebarWidth : MainWindowController::sidebarWidth.ideal;
    // Before the first layout width() can be smaller than the columns need, so the minimum size is
    // the floor.
    const int available = std::max(width(), minimumSizeHint().width()) - 2 * m_split->handleWidth();
    const int list = !threeColumns     ? 0
                     : m_listWidth > 0 ? m_listWidth
                                       : MainWindowController::sharedListWidth(
                                             available - sidebar, MainWindowController::listWidth.ideal);
    m_split->setSizes({sidebar, list, std::max(1, available - sidebar - list)});
}

int MainWindowView::minifiedListWidth() const
{
    // Grows from the same window width as the split view's list does, the rail standing where
    // the sidebar would.
    const int room = width() - MainWindowController::collapsedNavigationRailWidth - 1 -
                     MainWindowController::sidebarWidth.ideal;
    // At a window width of 1300, room is 995, which is 145 more than 390 plus 460, so the list
    // becomes 390 + 48 = 438.
    return MainWindowController::sharedListWidth(room, MainWindowController::collapsedCenterColumnWidth);
}

void MainWindowView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Until the user sets the list's width, it follows the window's (the splitter alone would
    // give every extra pixel to the detail).
    if (m_minifiedPage) {
        m_minifiedList->setFixedWidth(minifiedListWidth());
    } else if (m_listWidth == 0 && m_splitList->isVisibleTo(m_split) && isVisible()) {
        // Before the window is visible this is left to showEvent. A recorded sidebar width is
        // kept, so the list and detail share the change.
        restoreSplitSizes();
    }
}

void MainWindowView::onSplitterMoved()
{
    const QList<int> sizes = m_split->sizes();
    // A sidebar of 0 has been dragged closed. The early return keeps the last width above 0 in
    // m_sidebarWidth, and restoreSplitSizes uses it when the navigation comes back.
    if (sizes.value(0) == 0) {
        m_controller.setColumnVisibility(m_splitList->isVisibleTo(m_split)
                                             ? MainWindowController::ColumnVisibility::doubleColumn
                                             : MainWindowController::ColumnVisibility::detailOnly);
        return;
    }
    // Both widths are recorded whichever handle moved, and from then on resizeEvent leaves the
    // split list's width alone. A hidden list keeps its earlier record instead of becoming 0.
    m_sidebarWidth = sizes.value(0);
    if (m_splitList->isVisibleTo(m_split))
        m_listWidth = sizes.value(1);
}
