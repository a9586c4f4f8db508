#include "Views/Prompts/PromptListView.h"

#include "Services/Shell/AppState.h"
#include "Utilities/ShownText.h"
#include "Views/Controls/ElidedLabel.h"
#include "Views/Controls/InfoHelpIcon.h"
#include "Views/Controls/NewPromptGhostRow.h"
#include "Views/Controls/SearchField.h"
#include "Views/Controls/SelectedRowLook.h"
#include "Views/Controls/SeparatorLine.h"
#include "Views/GuidedDemo/GuidedDemoModel.h"
#include "Views/LibraryModels/PromptsViewModel.h"
#include "Views/Presenters/DestructiveConfirmationPresenter.h"
#include "Views/Projects/ProjectsViewModel.h"
#include "Views/Prompts/PromptListController.h"
#include "Views/Prompts/PromptListModel.h"
#include "Views/Prompts/PromptRow.h"
#include "Views/Style/Accessibility.h"
#include "Views/Style/Symbols.h"
#include "Views/Style/Theme.h"

#include <QAbstractButton>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace {

bool isNewPromptRow(const QModelIndex &index)
{
    return index.isValid() && index.data(PromptListModel::IsNewPromptRowRole).toBool();
}

// The list: the new-prompt row takes the keyboard's Enter and Space and is never selected (the
// cursor may rest on it without touching the selection); a right click opens the row's menu
// without selecting the row; the menu key opens the menu of the current row.
class PromptListWidget final : public QListView {
    Q_OBJECT

public:
    explicit PromptListWidget(QWidget *parent) : QListView(parent) {}

Q_SIGNALS:
    void newPromptRowActivated();
    void rowMenuRequested(int row, const QPoint &globalPos);

protected:
    // WORKAROUND: Qt 6.4's list view lays every row out again on any change of data, and so
    // repaints its whole viewport after each save of a prompt. Every row here has the same height,
    // so a changed row needs only its own repaint (and its accessibility update), which the item
    // view's own handling does.
    void dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                     const QList<int> &roles = QList<int>()) override
    {
        QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
    }

    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex &index,
                                                         const QEvent *event) const override
    {
        if (isNewPromptRow(index))
            return QItemSelectionModel::NoUpdate;
        const bool mouse = event && (event->type() == QEvent::MouseButtonPress ||
                                     event->type() == QEvent::MouseButtonRelease);
        if (mouse && static_cast<const QMouseEvent *>(event)->button() == Qt::RightButton)
            return QItemSelectionModel::NoUpdate;
        return QListView::selectionCommand(index, event);
    }

    void keyPressEvent(QKeyEvent *event) override
    {
        const bool activates =
            event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space;
        if (activates && event->modifiers() == Qt::NoModifier && isNewPromptRow(currentIndex())) {
            Q_EMIT newPromptRowActivated();
            return;
        }
        QListView::keyPressEvent(event);
    }

    void contextMenuEvent(QContextMenuEvent *event) override
    {
        const bool fromKeyboard = event->reason() == QContextMenuEvent::Keyboard;
        const QModelIndex index = fromKeyboard ? currentIndex() : indexAt(event->pos());
        if (!index.isValid() || isNewPromptRow(index)) {
            event->ignore();
            return;
        }
        const QPoint global =
            fromKeyboard ? viewport()->mapToGlobal(visualRect(index).center()) : event->globalPos();
        Q_EMIT rowMenuRequested(index.row(), global);
        event->accept();
    }
};

// The list's selection, which never holds the new-prompt row: a request to select it (what a
// screen reader's action on a row does, past the list's own rules) is that row's press.
class PromptListSelectionModel final : public QItemSelectionModel {
    Q_OBJECT

public:
    using QItemSelectionModel::QItemSelectionModel;
    using QItemSelectionModel::select;

    void select(const QItemSelection &selection, QItemSelectionModel::SelectionFlags command) override
    {
        // By rows: the ranges' own index lists leave the unselectable row out.
        bool asked = false;
        QItemSelection kept;
        for (const QItemSelectionRange &range : selection) {
            for (int row = range.top(); row <= range.bottom(); ++row) {
                const QModelIndex index = range.model()->index(row, range.left(), range.parent());
                if (isNewPromptRow(index))
                    asked = true;
                else
                    kept.select(index, range.model()->index(row, range.right(), range.parent()));
            }
        }
        QItemSelectionModel::select(asked ? kept : selection, command);
        if (asked && (command & QItemSelectionModel::Select))
            Q_EMIT newPromptRowPressed();
    }

Q_SIGNALS:
    void newPromptRowPressed();
};

// Draws each prompt row with one PromptRow kept off screen, over the lists' one row ground
// (selection and hover). The new-prompt row's own widget sits on its row, so nothing is drawn there.
class PromptRowDelegate final : public QStyledItemDelegate {
public:
    PromptRowDelegate(PromptListModel &model, QObject *parent) : QStyledItemDelegate(parent), m_model(model)
    {
        // Shown so its layout and children work, but never on screen, never counted as one of the
        // application's windows.
        m_stamp.setWindowFlag(Qt::Tool);
        m_stamp.setAttribute(Qt::WA_DontShowOnScreen);
        m_stamp.setAttribute(Qt::WA_QuitOnClose, false);
        // Nor a window a reader finds: the rows it draws are read from the list's items.
        Accessibility::setHidden(&m_stamp);
        m_stamp.show();
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        return {qMax(option.rect.width(), 120), PromptRow::rowHeight()};
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem ground = option;
        initStyleOption(&ground, index);
        paintRowGround(*painter, ground);
        const QWidget *view = option.widget;

        const PromptListModel::Row *row = m_model.rowAt(index.row());
        if (!row || row->isNewPromptRow)
            return;
        if (view && m_stamp.palette() != view->palette())
            m_stamp.setPalette(view->palette());
        m_stamp.setContent(row->content);
        m_stamp.setHighlighted(option.state.testFlag(QStyle::State_Selected));
        m_stamp.resize(option.rect.size());
        m_stamp.layout()->activate();
        paintRowWidget(*painter, m_stamp, option.rect);
    }

private:
    PromptListModel &m_model;
    mutable PromptRow m_stamp;
};

} // namespace

PromptListView::PromptListView(PromptsViewModel &prompts, ProjectsViewModel &projects, AppState &appState,
                               GuidedDemoManager &guidedDemo, bool navigationSidebarMinified, QWidget *parent)
    : QWidget(parent), m_prompts(prompts), m_projects(projects), m_minified(navigationSidebarMinified)
{
    setObjectName(QStringLiteral("PromptListView"));
    m_controller = new PromptListController(prompts, projects, appState, guidedDemo, this);
    m_model = new PromptListModel(*m_controller, this);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QWidget(this);
    auto *headerLayout = new QVBoxLayout(header);
    headerLayout->setContentsMargins(12, 10, 12, 10);
    headerLayout->setSpacing(8);

    m_titleRow = new QHBoxLayout;
    m_titleRow->setSpacing(5);
    m_titleRow->setContentsMargins(m_minified ? minifiedLeadingSpace : 0, 0, 0, 0);
    m_title = new ElidedLabel(QString(), Theme::font(TextStyle::headline), ThemeColor::label,
                              ElidedLabel::rowText(), header);
    m_title->setObjectName(QStringLiteral("promptListTitle"));
    m_title->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_title->setMinimumWidth(0);
    m_info = new InfoHelpIcon(infoTitle(), infoText(), header);
    m_titleRow->addWidget(m_title, 0, Qt::AlignVCenter);
    m_titleRow->addWidget(m_info, 0, Qt::AlignVCenter);
    m_titleRow->addStretch(1);
    headerLayout->addLayout(m_titleRow);

    SearchField::Look look;
    look.continuousCorners = false;
    look.clearMargin = 1;
    look.clearRingInset = 0.75;
    look.clearOnlyFromTab = true;
    m_search = new SearchField(look, header);
    m_search->setObjectName(QStringLiteral("promptSearchRow"));
    m_searchField = m_search->lineEdit();
    m_searchField->setObjectName(QStringLiteral("promptSearchField"));
    m_clearButton = m_search->clearButton();
    headerLayout->addWidget(m_search);
    column->addWidget(header);

    column->addWidget(new SeparatorLine(Qt::Horizontal, this));

    m_list = new PromptListWidget(this);
    m_list->setObjectName(QStringLiteral("promptList"));
    Accessibility::setLabel(m_list, QStringLiteral("Prompts"));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setUniformItemSizes(true);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setDragEnabled(true);
    m_list->setDragDropMode(QAbstractItemView::DragOnly);
    m_list->setDefaultDropAction(Qt::CopyAction);
    m_list->setMouseTracking(true);
    m_list->setModel(m_model);
    {
        QItemSelectionModel *stock = m_list->selectionModel();
        auto *selection = new PromptListSelectionModel(m_model, m_list);
        m_list->setSelectionModel(selection);
        delete stock;
        // After the reader's action has returned: creating a prompt rebuilds the list.
        connect(selection, &PromptListSelectionModel::newPromptRowPressed, this,
                &PromptListView::newPromptRowActivated, Qt::QueuedConnection);
    }
    m_list->setItemDelegate(new PromptRowDelegate(*m_model, m_list));
    column->addWidget(m_list, 1);
    connect(m_model, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        const QModelIndex current = m_list->currentIndex();
        const PromptListModel::Row *row = current.isValid() ? m_model->rowAt(current.row()) : nullptr;
        m_currentBeforeRebuild.reset();
        if (row)
            m_currentBeforeRebuild =
                CurrentRow{row->isNewPromptRow ? QUuid() : row->content.prompt.id, current.row()};
    });

    auto *list = static_cast<PromptListWidget *>(m_list);
    connect(list, &PromptListWidget::newPromptRowActivated, this, &PromptListView::newPromptRowActivated);
    connect(list, &PromptListWidget::rowMenuRequested, this, &PromptListView::showRowMenu);
    connect(m_list, &QAbstractItemView::clicked, this, [this](const QModelIndex &index) {
        if (isNewPromptRow(index))
            newPromptRowActivated();
    });
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &PromptListView::listSelectionChanged);

    connect(m_searchField, &QLineEdit::textEdited, this,
            [this](const QString &text) { m_prompts.setSearchQuery(text); });
    connect(m_clearButton, &QAbstractButton::clicked, this, [this] { m_prompts.setSearchQuery(QString()); });
    connect(&m_prompts, &PromptsViewModel::searchQueryChanged, this, &PromptListView::refreshSearchField);

    connect(m_controller, &PromptListController::headerChanged, this, &PromptListView::refreshHeader);
    connect(m_controller, &PromptListController::selectionChanged, this, &PromptListView::applySelection);
    connect(&m_prompts, &PromptsViewModel::promptsChanged, this, &PromptListView::refreshPromptRows);
    connect(&m_projects, &ProjectsViewModel::projectsChanged, this, &PromptListView::refreshRows);
    connect(&appState, &AppState::sidebarSelectionChanged, this, &PromptListView::refreshRows);

    m_presenter = presentDestructiveConfirmations(this, &m_prompts);
    m_presenter->setKeyboardWhenGone(m_list);

    refreshHeader();
    refreshSearchField();
    refreshRows();
}

PromptListView::~PromptListView()
{
    // The list's reactions end with the view, before the controller's children go.
    m_controller->disappeared();
}

QMenu *PromptListView::openMenu() const
{
    return m_openMenu;
}

NewPromptGhostRow *PromptListView::newPromptRow() const
{
    return m_newPromptRow;
}

void PromptListView::setNavigationSidebarMinified(bool minified)
{
    if (minified == m_minified)
        return;
    m_minified = minified;
    m_titleRow->setContentsMargins(m_minified ? minifiedLeadingSpace : 0, 0, 0, 0);
}

void PromptListView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous())
        m_controller->appeared();
}

void PromptListView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (!event->spontaneous())
        m_controller->disappeared();
}

void PromptListView::refreshHeader()
{
    // A project's name may come from a package: escaped as the sidebar shows it.
    const QString title = ShownText::shortened(m_controller->headerTitle());
    m_title->setText(title);
    Accessibility::setHeading(m_title, title);
    m_searchField->setPlaceholderText(m_controller->searchPlaceholder());
    Accessibility::setLabel(m_searchField, m_controller->searchAccessibleName());
}

void PromptListView::refreshSearchField()
{
    m_search->showQuery(m_prompts.searchQuery());
}

void PromptListView::refreshRows()
{
    m_rebuilding = true;
    m_model->refresh();
    m_rebuilding = false;
    rowsRebuilt();
}

void PromptListView::refreshPromptRows()
{
    m_rebuilding = true;
    const bool rebuilt = m_model->refreshPrompts();
    m_rebuilding = false;
    if (rebuilt)
        rowsRebuilt();
    else
        showSelection(false);
}

void PromptListView::rowsRebuilt()
{
    // The reset took the old row's widget away.
    m_newPromptRow = nullptr;
    if (m_model->hasNewPromptRow()) {
        auto *row = new NewPromptGhostRow;
        row->setObjectName(QStringLiteral("newPromptRow"));
        row->setAttribute(Qt::WA_TransparentForMouseEvents);
        markGuidedDemoTarget(row, GuidedDemoTarget::newPromptButton);
        m_list->setIndexWidget(m_model->index(0), row);
        m_newPromptRow = row;
    }
    applySelection();
    // With no selection to show, the keyboard's row survives the rebuild: the same prompt, or the
    // row where it was when its prompt has gone (the last row when the list got shorter), so that
    // the keys go on from beside a deleted prompt.
    const std::optional<CurrentRow> before = std::exchange(m_currentBeforeRebuild, std::nullopt);
    const int rows = m_model->rowCount();
    if (!before || m_list->currentIndex().isValid() || rows == 0)
        return;
    int row = before->id.isNull() ? 0 : m_model->rowOf(before->id);
    if (row < 0)
        row = std::min(before->row, rows - 1);
    m_list->selectionModel()->setCurrentIndex(m_model->index(row), QItemSelectionModel::NoUpdate);
}

void PromptListView::applySelection()
{
    showSelection(true);
}

void PromptListView::showSelection(bool scroll)
{
    QItemSelectionModel *selection = m_list->selectionModel();
    const std::optional<QUuid> id = m_controller->selection();
    const int row = id ? m_model->rowOf(*id) : -1;
    bool changed = false;
    {
        // The list shows the selection; it must not report it back as the user's choice.
        const QSignalBlocker blocker(selection);
        if (row >= 0) {
            const QModelIndex index = m_model->index(row);
            if (!selection->isSelected(index) || selection->selectedIndexes().size() != 1) {
                selection->select(index, QItemSelectionModel::ClearAndSelect);
                changed = true;
            }
            if (selection->currentIndex() != index) {
                selection->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
                changed = true;
            }
        } else if (selection->hasSelection()) {
            selection->clearSelection();
            changed = true;
        }
    }
    // Scrolling to a row already shown repaints it: rows changed in place stay where they were.
    if (row >= 0 && (scroll || changed))
        m_list->scrollTo(m_model->index(row));
    // The view heard nothing of the change; with none (a save of a shown prompt) every row stays
    // as drawn.
    if (changed)
        m_list->viewport()->update();
}

void PromptListView::listSelectionChanged()
{
    if (m_rebuilding)
        return;
    std::optional<QUuid> id;
    for (const QModelIndex &index : m_list->selectionModel()->selectedIndexes()) {
        if (const PromptListModel::Row *row = m_model->rowAt(index.row()); row && !row->isNewPromptRow) {
            id = row->content.prompt.id;
            break;
        }
    }
    m_controller->setSelection(id);
}

void PromptListView::newPromptRowActivated()
{
    if (const std::optional<QUuid> project = m_controller->currentProjectID())
        m_controller->createNewPrompt(*project);
}

QMenu *PromptListView::contextMenu(const Prompt &prompt, QWidget *parent)
{
    auto *menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("promptRowMenu"));
    QPointer<PromptListController> controller(m_controller);

    QAction *pin = menu->addAction(prompt.isPinned ? QStringLiteral("Unpin") : QStringLiteral("Pin"));
    pin->setObjectName(QStringLiteral("pinAction"));
    connect(pin, &QAction::triggered, this, [controller, prompt] {
        if (controller)
            controller->togglePin(prompt);
    });
    menu->addSeparator();

    QMenu *move = menu->addMenu(QStringLiteral("Move to Project"));
    move->setObjectName(QStringLiteral("moveToProjectMenu"));
    for (const Project &project : m_projects.projects()) {
        QAction *target = move->addAction(ShownText::menuText(project.name));
        target->setData(project.id);
        target->setEnabled(project.id != prompt.projectID);
        const QUuid projectID = project.id;
        connect(target, &QAction::triggered, this, [controller, prompt, projectID] {
            if (controller)
                controller->moveToProject(prompt, projectID);
        });
    }
    menu->addSeparator();

    QAction *duplicate = menu->addAction(QStringLiteral("Duplicate"));
    duplicate->setObjectName(QStringLiteral("duplicateAction"));
    connect(duplicate, &QAction::triggered, this, [controller, prompt] {
        if (controller)
            controller->duplicate(prompt);
    });
    menu->addSeparator();

    QAction *remove = menu->addAction(QStringLiteral("Delete"));
    remove->setObjectName(QStringLiteral("deleteAction"));
    connect(remove, &QAction::triggered, this, [controller, prompt] {
        if (controller)
            controller->requestDelete(prompt);
    });
    return menu;
}

void PromptListView::showRowMenu(int row, const QPoint &globalPos)
{
    const PromptListModel::Row *shown = m_model->rowAt(row);
    if (!shown || shown->isNewPromptRow)
        return;
    if (m_openMenu)
        m_openMenu->close();
    QMenu *menu = contextMenu(shown->content.prompt, this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    m_openMenu = menu;
    menu->popup(globalPos);
}

#include "PromptListView.moc"
