/*
 * Builds the sidebar from a list with painted rows, widgets laid over some of them, and the
 * folder-watching toggle below. Selection runs both ways: a change in the list goes to the
 * controller through listSelectionChanged, and the controller's answer returns through
 * applySelection, with m_applyingSelection stopping the echo. A model reset drops the row widgets
 * and the selection, so both are put back after each one. Showing and hiding the sidebar turns the
 * project sheet and the deletion confirmation on and off.
 */
#include "Views/Sidebar/SidebarView.h"

#include "Services/Shell/AppState.h"
#include "Views/Controls/DropAsCopy.h"
#include "Views/Controls/SidebarSymbolButton.h"
#include "Views/GuidedDemo/GuidedDemoModel.h"
#include "Views/Presenters/DestructiveConfirmationPresenter.h"
#include "Views/Projects/ProjectsViewModel.h"
#include "Views/Sidebar/FolderWatchingToggle.h"
#include "Views/Sidebar/ProjectSidebarRow.h"
#include "Views/Sidebar/SidebarController.h"
#include "Views/Sidebar/SidebarListModel.h"
#include "Views/Style/Accessibility.h"
#include "Views/Style/FocusVisibility.h"
#include "Views/Style/Symbols.h"
#include "Views/Style/Theme.h"

#include <QContextMenuEvent>
#include <QDragMoveEvent>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QShowEvent>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace {

// From the list's edge to the selection fill; rowInset then leads from the fill to the content.
// Project rows use the same sum of 18 as their left margin.
constexpr int horizontalInset = 10;
constexpr int rowInset = 8;

// Draws headers, the Library and Configuration rows and the selection under every row; project
// rows show their own widget over it.
class SidebarRowDelegate final : public QStyledItemDelegate {
public:
    SidebarRowDelegate(SidebarListModel &model, QObject *parent) : QStyledItemDelegate(parent), m_model(model)
    {
    }

    // The height depends on the kind of row, and a row the model does not know gets the section
    // height. Only section rows can ask for more width than they are offered.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const SidebarListModel::Row *row = m_model.rowAt(index.row());
        int height = SidebarView::sectionRowHeight;
        if (row && row->kind == SidebarListModel::RowKind::header)
            height = SidebarView::headerRowHeight;
        else if (row && row->kind == SidebarListModel::RowKind::project)
            height = SidebarView::projectRowHeight;
        // Titles keep their full width: the row is never narrower than its label.
        int width = option.rect.width();
        if (row && row->kind == SidebarListModel::RowKind::section) {
            const QFontMetrics metrics(Theme::font(TextStyle::body));
            // Adds up what paint lays out from left to right: 10 + 8 + symbol + 8 + title + 8 +
            // 10, that is 44 pixels plus symbol and title.
            width = qMax(width, horizontalInset + rowInset + int(Symbols::boxSize(13)) + 8 +
                                    metrics.horizontalAdvance(row->title) + rowInset + horizontalInset);
        }
        return {width, height};
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const SidebarListModel::Row *row = m_model.rowAt(index.row());
        if (!row)
            return;
        const QWidget *view = option.widget;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // One pixel off the top and bottom keeps the fills of neighbouring rows two pixels apart.
        const QRect inner = option.rect.adjusted(horizontalInset, 1, -horizontalInset, -1);
        // Done before the switch so that the fill lies under the symbol and title, and for project
        // rows under their widget.
        if (option.state.testFlag(QStyle::State_Selected)) {
            QColor fill = Theme::colorFor(view, ThemeColor::accent);
            fill.setAlphaF(0.22f);
            painter->setPen(Qt::NoPen);
            painter->setBrush(fill);
            painter->drawRoundedRect(QRectF(inner), 6, 6);
        }
        switch (row->kind) {
        case SidebarListModel::RowKind::header: {
            painter->setFont(Theme::font(11, QFont::DemiBold));
            painter->setPen(Theme::colorFor(view, ThemeColor::secondaryLabel));
            // The four pixels at the top lower the centred title by two. The header widget in
            // rebuildRowWidgets has the same top margin, which keeps the \"+\" level with the
            // title.
            const QRect text = inner.adjusted(rowInset, 4, -rowInset, 0);
            painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter, row->title);
            break;
        }
        case SidebarListModel::RowKind::section: {
            const qreal box = Symbols::boxSize(13);
            // QRect::center counts in whole pixels: for a top of 0 and a height of 27 it gives 13,
            // while the middle is 13.5. The added half pixel makes up for that.
            const QRectF symbol(inner.left() + rowInset, inner.center().y() - box / 2 + 0.5, box, box);
            Symbols::paint(*painter, symbol, row->symbol, Theme::colorFor(view, ThemeColor::accent));
            painter->setFont(Theme::font(TextStyle::body));
            painter->setPen(Theme::colorFor(view, ThemeColor::label));
            const QRect text(int(symbol.right()) + 8, inner.top(), inner.right() - int(symbol.right()) - 8,
                             inner.height());
            painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter, row->title);
            break;
        }
        case SidebarListModel::RowKind::project:
            break;
        }
        // Painted after the content so that nothing covers it. The style option may carry no
        // widget, hence the test of view.
        if (option.state.testFlag(QStyle::State_HasFocus) && view &&
            row->kind != SidebarListModel::RowKind::header)
            FocusVisibility::paintRing(*painter, view, QRectF(inner), 6);
        painter->restore();
    }

private:
    SidebarListModel &m_model;
};

// The one-pixel line above the folder-watching control.
class Divider final : public QWidget {
public:
    explicit Divider(QWidget *parent) : QWidget(parent)
    {
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Theme::colorFor(this, ThemeColor::separator));
    }
};

} // namespace

// ---- List ------------------------------------------------------------------------------------

SidebarListView::SidebarListView(SidebarController &controller, SidebarListModel &model, QWidget *parent)
    : QListView(parent), m_controller(controller), m_model(model)
{
    setObjectName(QStringLiteral("sidebarList"));
    setModel(&model);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The delegate gives different heights by kind; with uniform sizes the view would use one
    // item's size for every row.
    setUniformItemSizes(false);
    setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    // Asked once, here: the controller's prompts pointer is set in its constructor and does not
    // change later.
    setAcceptDrops(controller.acceptsPromptDrops());
    viewport()->setAcceptDrops(controller.acceptsPromptDrops());
    // A drop lands on a project row and not between two rows, so there is no insertion line to
    // show.
    setDropIndicatorShown(false);
    setDragDropMode(controller.acceptsPromptDrops() ? QAbstractItemView::DropOnly
                                                    : QAbstractItemView::NoDragDrop);
    Accessibility::setLabel(this, QStringLiteral("Sidebar"));
}

// A row out of range gives an invalid index, for which the model returns no flags, so the answer
// is false.
bool SidebarListView::isSelectableRow(int row) const
{
    return m_model.flags(m_model.index(row)).testFlag(Qt::ItemIsSelectable);
}

// Replaces the base class's moves so that the keyboard steps over headers. With no projects, rows
// 5 and 6 are both headers, so Down from row 4 goes on to row 7.
QModelIndex SidebarListView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers)
{
    const int count = m_model.rowCount();
    const int current = currentIndex().isValid() ? currentIndex().row() : -1;
    const auto firstFrom = [&](int start, int step) -> QModelIndex {
        for (int row = start; row >= 0 && row < count; row += step) {
            if (isSelectableRow(row))
                return m_model.index(row);
        }
        // Nothing selectable in that direction: the cursor stays, as with Up from row 1, which has
        // only the Library header above it.
        return currentIndex();
    };
    switch (cursorAction) {
    case MoveUp:
    case MovePrevious:
        // Without a current row, Up starts at the last row, and Down below starts at -1 + 1 = 0.
        return firstFrom(current < 0 ? count - 1 : current - 1, -1);
    case MoveDown:
    case MoveNext:
        return firstFrom(current + 1, 1);
    case MoveHome:
    // The page keys act like Home and End and go to the first or last selectable row.
    case MovePageUp:
        return firstFrom(0, 1);
    case MoveEnd:
    case MovePageDown:
        return firstFrom(count - 1, -1);
    default:
        return QListView::moveCursor(cursorAction, modifiers);
    }
}

QItemSelectionModel::SelectionFlags SidebarListView::selectionCommand(const QModelIndex &index,
                                                                      const QEvent *event) const
{
    // Headers are never selected, and the selection is never emptied.
    if (!index.isValid() || !isSelectableRow(index.row()))
        return QItemSelectionModel::NoUpdate;
    // The event may be null or a key event, so its type has to be checked before the cast to
    // QMouseEvent below.
    const bool mouse =
        event && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease ||
                  event->type() == QEvent::MouseMove);
    // A right click opens the context menu without navigating to that row. During a mouse move
    // button() reports no button, so this concerns presses and releases.
    if (mouse && static_cast<const QMouseEvent *>(event)->button() == Qt::RightButton)
        return QItemSelectionModel::NoUpdate;
    // Returned whatever modifier keys are held, so a Ctrl+click cannot deselect the row.
    return QItemSelectionModel::ClearAndSelect;
}

void SidebarListView::contextMenuEvent(QContextMenuEvent *event)
{
    // The menu key acts on the current row and opens at that row's centre, because the pointer may
    // be elsewhere.
    const bool fromKeyboard = event->reason() == QContextMenuEvent::Keyboard;
    const QModelIndex index = fromKeyboard ? currentIndex() : indexAt(event->pos());
    const SidebarListModel::Row *row = index.isValid() ? m_model.rowAt(index.row()) : nullptr;
    if (!row || row->kind != SidebarListModel::RowKind::project) {
        // Left unaccepted, so the event can go on to the parent widget.
        event->ignore();
        return;
    }
    const QPoint global =
        fromKeyboard ? viewport()->mapToGlobal(visualRect(index).center()) : event->globalPos();
    Q_EMIT projectMenuRequested(index.row(), global);
    event->accept();
}

// Takes a position in viewport coordinates. Gives the project's identifier by value, or nothing
// over headers, section rows and blank space.
std::optional<QUuid> SidebarListView::projectAt(const QPoint &position) const
{
    const QModelIndex index = indexAt(position);
    const SidebarListModel::Row *row = index.isValid() ? m_model.rowAt(index.row()) : nullptr;
    if (!row || row->kind != SidebarListModel::RowKind::project || !row->project)
        return std::nullopt;
    return row->project->id;
}

// This and the other drag handlers do not call the base class, so drops never reach the model's
// own drop handling.
void SidebarListView::dragEnterEvent(QDragEnterEvent *event)
{
    // Taken in so that the moves follow; each position is judged in dragMoveEvent.
    if (SidebarController::droppedPrompt(event->mimeData()).accepted)
        DropAsCopy::accept(event);
    else
        event->ignore();
}

void SidebarListView::dragMoveEvent(QDragMoveEvent *event)
{
    // Over a header or a section row the move is refused, but the drag goes on and the next
    // position is judged afresh.
    if (projectAt(event->position().toPoint()) &&
        SidebarController::droppedPrompt(event->mimeData()).accepted)
        DropAsCopy::accept(event);
    else
        event->ignore();
}

void SidebarListView::dragLeaveEvent(QDragLeaveEvent *event)
{
    event->accept();
}

// handlePromptDrop has to be the last condition, as it already queues the move. Tested earlier, it
// could move a prompt although the drop is then refused for want of a project or of the copy
// action.
void SidebarListView::dropEvent(QDropEvent *event)
{
    const std::optional<QUuid> project = projectAt(event->position().toPoint());
    // The prompt moves to the project, but nothing moves out of the drag's source.
    if (project && (event->possibleActions() & Qt::CopyAction) &&
        m_controller.handlePromptDrop(event->mimeData(), *project))
        DropAsCopy::accept(event);
    else
        event->ignore();
}

// ---- Sidebar ---------------------------------------------------------------------------------

SidebarView::SidebarView(AppState &appState, ProjectsViewModel &projects, PromptsViewModel *prompts,
                         SettingsService &settings, FolderWatcherControl &watcher,
                         GuidedDemoManager &guidedDemo, ProjectDetailsSheetPresenter::Build buildSheet,
                         QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("SidebarView"));
    // The controller and the model come first, because the list and its delegate keep references
    // to them.
    m_controller = new SidebarController(appState, projects, prompts, settings, watcher, guidedDemo, this);
    m_model = new SidebarListModel(projects, this);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_list = new SidebarListView(*m_controller, *m_model, this);
    m_list->setItemDelegate(new SidebarRowDelegate(*m_model, m_list));
    column->addWidget(m_list, 1);
    column->addWidget(new Divider(this));
    m_toggle = new FolderWatchingToggle(this);
    // folderWatchingChanged reports only later changes, so the first state has to be set by hand.
    m_toggle->setOn(m_controller->isFolderWatchingOn());
    column->addWidget(m_toggle);

    // The click does not touch the toggle. Its new state arrives by way of the settings and
    // folderWatchingChanged, in the connection below.
    connect(m_toggle, &QAbstractButton::clicked, m_controller, &SidebarController::toggleFolderWatching);
    connect(m_controller, &SidebarController::folderWatchingChanged, m_toggle,
            [this] { m_toggle->setOn(m_controller->isFolderWatchingOn()); });
    connect(m_controller, &SidebarController::selectionChanged, this, &SidebarView::applySelection);
    connect(m_model, &SidebarListModel::projectRowsRebuilt, this, [this] {
        rebuildRowWidgets();
        applySelection();
    });
    // Bound to the selection model that setModel created in the list's constructor; giving the
    // list another model would need this connection made again.
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &SidebarView::listSelectionChanged);
    connect(m_list, &SidebarListView::projectMenuRequested, this, &SidebarView::showProjectMenu);

    SidebarController *controller = m_controller;
    m_sheetPresenter = new ProjectDetailsSheetPresenter(
        this, projects, std::move(buildSheet),
        [controller](const Project &project) { return controller->commitProjectDetails(project); },
        [controller](const Project &project) { controller->requestProjectDeletion(project); });
    // Becomes null when the projects model is destroyed, which lets the two callbacks below run
    // after that without touching it.
    const QPointer<ProjectsViewModel> bound(&projects);
    m_confirmationPresenter = new DestructiveConfirmationPresenter(
        this,
        [this, bound]() -> std::optional<DestructiveConfirmation> {
            // While the sidebar is not presenting, a pending deletion is reported as none,
            // although it stays in the projects model.
            return bound && m_presenting ? bound->pendingDeletion() : std::nullopt;
        },
        [bound] {
            if (bound)
                bound->setPendingDeletion(std::nullopt);
        });
    m_confirmationPresenter->setParent(this);
    connect(&projects, &ProjectsViewModel::pendingDeletionChanged, m_confirmationPresenter,
            &DestructiveConfirmationPresenter::refresh);
    // Presenting starts with the first showEvent.
    m_sheetPresenter->setActive(false);

    // The model filled itself before its signal was connected above, so the first widgets and
    // selection are set up here.
    rebuildRowWidgets();
    applySelection();
}

SidebarView::~SidebarView() = default;

QMenu *SidebarView::openMenu() const
{
    return m_openMenu;
}

// In list order. The cast leaves out rows without a widget, the Projects header's widget and the
// guided demo's anchor.
QList<ProjectSidebarRow *> SidebarView::projectRows() const
{
    QList<ProjectSidebarRow *> rows;
    for (int row = 0; row < m_model->rowCount(); ++row) {
        if (auto *widget = qobject_cast<ProjectSidebarRow *>(m_list->indexWidget(m_model->index(row))))
            rows.append(widget);
    }
    return rows;
}

// Runs in two passes: the first makes the widgets, the second sets the tab order. It expects a
// list freshly filled or reset. The list view owns a widget once setIndexWidget has taken it, so
// nothing is deleted here.
void SidebarView::rebuildRowWidgets()
{
    for (int row = 0; row < m_model->rowCount(); ++row) {
        const SidebarListModel::Row *entry = m_model->rowAt(row);
        const QModelIndex index = m_model->index(row);
        if (entry->isProjectsHeader) {
            auto *header = new QWidget(m_list->viewport());
            header->setObjectName(QStringLiteral("projectsHeader"));
            auto *layout = new QHBoxLayout(header);
            // The right margin of 14 sets the button four pixels inside the edge of the rows'
            // selection fill.
            layout->setContentsMargins(0, 4, horizontalInset + 4, 0);
            layout->addStretch(1);
            auto *plus = new SidebarSymbolButton(QStringLiteral("plus"), 12, SymbolWeight::semibold,
                                                 ThemeColor::secondaryLabel, QSize(20, 20), header);
            plus->setObjectName(QStringLiteral("newProjectButton"));
            plus->setToolTip(QStringLiteral("New Project"));
            Accessibility::setLabel(plus, QStringLiteral("New project"));
            // The list view's tree holds only its items, not the widgets placed over them.
            Accessibility::setTreeParent(plus, this);
            markGuidedDemoTarget(plus, GuidedDemoTarget::newProjectButton);
            connect(plus, &QAbstractButton::clicked, m_controller, &SidebarController::requestNewProject);
            layout->addWidget(plus, 0, Qt::AlignVCenter);
            // Set anew on each rebuild, because the previous button goes with its header widget
            // when the model is reset.
            m_newProject = plus;
            m_list->setIndexWidget(index, header);
        } else if (entry->kind == SidebarListModel::RowKind::project && entry->project) {
            auto *projectRow = new ProjectSidebarRow(*entry->project, m_list->viewport());
            // The left margin of 10 + 8 = 18 puts the avatar where the delegate starts the symbols
            // of section rows.
            projectRow->layout()->setContentsMargins(horizontalInset + rowInset, 0, 6, 0);
            Accessibility::setTreeParent(projectRow->detailsButton(), this);
            connect(projectRow, &ProjectSidebarRow::detailsRequested, m_controller,
                    &SidebarController::showProjectDetails);
            m_list->setIndexWidget(index, projectRow);
        } else if (entry->kind == SidebarListModel::RowKind::section &&
                   entry->section == SidebarSection(SidebarSection::Kind::aiProfiles)) {
            // Publishes the row's bounds for the guided demo's spotlight; clicks fall through.
            auto *anchor = new QWidget(m_list->viewport());
            anchor->setObjectName(QStringLiteral("aiProfilesNav"));
            markGuidedDemoTarget(anchor, GuidedDemoTarget::aiProfilesNav);
            m_list->setIndexWidget(index, anchor);
        }
    }
    // Row widgets join the focus chain where they are made, after everything else: put the
    // buttons in the rows right after the list, in row order, then the folder-watching toggle.
    QWidget *previous = m_list;
    for (int row = 0; row < m_model->rowCount(); ++row) {
        QWidget *widget = m_list->indexWidget(m_model->index(row));
        if (!widget)
            continue;
        // Gathers descendants at any depth; the row widget itself is put in front because
        // findChildren leaves it out.
        QList<QWidget *> stops = widget->findChildren<QWidget *>();
        stops.prepend(widget);
        for (QWidget *stop : std::as_const(stops)) {
            // Tests the Tab bit alone: StrongFocus (11) contains TabFocus (1), while ClickFocus
            // (2) does not, so such widgets stay out of the chain.
            if (!(stop->focusPolicy() & Qt::TabFocus))
                continue;
            // Each call places stop directly after previous. Moving previous along builds the
            // chain: list, \"+\", first details button, second, and so on.
            QWidget::setTabOrder(previous, stop);
            previous = stop;
        }
    }
    if (m_toggle)
        QWidget::setTabOrder(previous, m_toggle);
}

// Makes the list show the controller's selection, without reporting it back.
void SidebarView::applySelection()
{
    const int row = m_model->rowOf(m_controller->selection());
    // The selection model emits selectionChanged during the calls below, so the flag must be up
    // before them and down only after them. Otherwise listSelectionChanged would send the section
    // back to the controller.
    m_applyingSelection = true;
    if (row < 0) {
        // No row has this section, for instance a project that is no longer listed. Only the
        // highlight goes; the controller's selection is left as it is.
        m_list->selectionModel()->clearSelection();
    } else {
        const QModelIndex index = m_model->index(row);
        // Sets the current row along with the selection, so the arrow keys continue from there.
        m_list->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
        m_list->scrollTo(index);
    }
    m_applyingSelection = false;
}

void SidebarView::listSelectionChanged()
{
    if (m_applyingSelection)
        return;
    const QModelIndexList selected = m_list->selectionModel()->selectedIndexes();
    // An empty list selection is not a request to navigate: the controller keeps its section.
    if (selected.isEmpty())
        return;
    const SidebarListModel::Row *row = m_model->rowAt(selected.first().row());
    if (row && row->kind != SidebarListModel::RowKind::header)
        m_controller->select(row->section);
}

// The parent owns the menu; showProjectMenu also has it deleted on closing.
QMenu *SidebarView::projectMenu(const Project &project, QWidget *parent)
{
    auto *menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("projectSidebarMenu"));
    // The project as listed when the item is chosen; the list may be reloaded meanwhile.
    const QUuid id = project.id;
    QAction *details = menu->addAction(QStringLiteral("Project Details\u2026"));
    connect(details, &QAction::triggered, m_controller, [this, id] {
        // Looks the project up by identifier in the present list, so the sheet gets its latest
        // values. If it has been deleted meanwhile, the loop finds nothing and the item does
        // nothing.
        for (const Project &listed : m_controller->projects().projects()) {
            if (listed.id == id) {
                m_controller->showProjectDetails(listed);
                return;
            }
        }
    });
    return menu;
}

void SidebarView::showProjectMenu(int row, const QPoint &globalPos)
{
    const SidebarListModel::Row *entry = m_model->rowAt(row);
    // Only project rows hold a project, so other rows and a row number out of range open no menu.
    if (!entry || !entry->project)
        return;
    // Keeps at most one of these menus open.
    if (m_openMenu)
        m_openMenu->close();
    QMenu *menu = projectMenu(*entry->project, this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    m_openMenu = menu;
    // popup returns at once while the menu stays open, so the menu cannot be a local object and
    // relies on WA_DeleteOnClose to be freed.
    menu->popup(globalPos);
}

void SidebarView::setPresenting(bool presenting)
{
    if (m_presenting == presenting)
        return;
    // Has to be set before the refresh below, because the confirmation's callback reads it. A
    // deletion still pending in the projects model can thus be presented again when the sidebar is
    // next shown.
    m_presenting = presenting;
    m_sheetPresenter->setActive(presenting);
    m_confirmationPresenter->refresh();
}

void SidebarView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Also runs when a minimised window is restored; presenting was not turned off then, so
    // setPresenting returns early.
    setPresenting(true);
}

void SidebarView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // A minimised window keeps its sheet; only a hidden sidebar (the icon rail shown, or the
    // window closed) hands presenting over.
    if (!event->spontaneous())
        setPresenting(false);
}
