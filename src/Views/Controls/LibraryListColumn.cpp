/*
 * Shows a library model as a list the user can drive, and keeps the keyboard's row and the
 * selection steady across reloads. A reload runs in a fixed order: before the reset the delegate
 * drops its cached row widgets and the column notes the current row; after it the list clears
 * itself, and the column puts back the new-item widget, the current row and the selection. Item
 * rows are real widgets, laid out in a host window that never appears and drawn into the list by
 * the delegate. User choices travel outwards through std::function members, each tested before it
 * is called.
 */
#include "Views/Controls/LibraryListColumn.h"

#include "Views/Controls/LibraryListModel.h"
#include "Views/Controls/ListScreenHeader.h"
#include "Views/Controls/SelectedRowLook.h"
#include "Views/Controls/ThemedLabel.h"
#include "Views/Style/Accessibility.h"
#include "Views/Style/Theme.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QLayout>
#include <QPainter>
#include <QShortcut>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <utility>

namespace {

// The validity test matters: an invalid index yields an empty QVariant, whose toInt() is 0, and
// newItem, the first enumerator, is 0 as well, so "no row" would otherwise pass for the new-item
// row.
bool isNewRow(const QModelIndex &index)
{
    return index.isValid() &&
           index.data(LibraryListModel::RowKindRole).toInt() == int(LibraryListModel::RowKind::newItem);
}

} // namespace

LibraryListView::LibraryListView(QWidget *parent) : QListView(parent)
{
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    connect(this, &QListView::clicked, this, [this](const QModelIndex &index) {
        if (isNewRow(index) && onNewRow)
            onNewRow();
    });
}

// NoUpdate lets the new-item row become current while the item selected before stays selected.
QItemSelectionModel::SelectionFlags LibraryListView::selectionCommand(const QModelIndex &index,
                                                                      const QEvent *event) const
{
    if (isNewRow(index))
        return QItemSelectionModel::NoUpdate;
    return QListView::selectionCommand(index, event);
}

void LibraryListView::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    // The numeric keypad's Enter arrives with KeypadModifier, so that modifier alone still counts
    // as a plain key press.
    const bool plain = event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier;
    const bool activates = key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space;
    if (activates && plain && isNewRow(currentIndex()) && onNewRow) {
        onNewRow();
        return;
    }
    // With no current row, or on the no-match line, isNewRow is false and onDelete still runs, so
    // the receiver must check that the current row has an item.
    if (key == Qt::Key_Delete && plain && onDelete && !isNewRow(currentIndex())) {
        onDelete();
        return;
    }
    QListView::keyPressEvent(event);
}

void LibraryListView::restoreCurrentIndex(const QModelIndex &index)
{
    // The selection model calls currentChanged before setCurrentIndex returns, so the flag covers
    // exactly this one change.
    m_restoring = true;
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    m_restoring = false;
}

void LibraryListView::restoreSelection(const QModelIndex &index)
{
    m_restoring = true;
    selectionModel()->select(index, QItemSelectionModel::ClearAndSelect);
    m_restoring = false;
}

void LibraryListView::selectionChanged(const QItemSelection &selected, const QItemSelection &deselected)
{
    // QListView tells a screen reader of each row selected; the item a reload selects again (each
    // autosave of the item reloads the list) is no news, whichever screen the user is on.
    if (m_restoring) {
        // Skipping QListView's own override drops only the accessibility events; the base class
        // still repaints the rows that changed.
        QAbstractItemView::selectionChanged(selected, deselected);
        return;
    }
    QListView::selectionChanged(selected, deselected);
}

void LibraryListView::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    // QListView tells a screen reader that the new current row has the focus. While the keyboard
    // is elsewhere (an editor beside the list) or the row only comes back after a reload, that
    // would announce a row in the middle of the user's typing.
    if (m_restoring || !hasFocus()) {
        QAbstractItemView::currentChanged(current, previous);
        return;
    }
    QListView::currentChanged(current, previous);
}

LibraryRowDelegate::LibraryRowDelegate(LibraryListModel &model, QObject *parent)
    : QStyledItemDelegate(parent), m_model(model), m_host(std::make_unique<QWidget>())
{
    // Never counted as one of the application's windows, nor a window a reader finds: the rows it
    // draws are read from the list's items.
    m_host->setWindowFlag(Qt::Tool);
    // With this attribute show() makes the host count as visible, so its children get laid out,
    // yet no window appears.
    m_host->setAttribute(Qt::WA_DontShowOnScreen);
    m_host->setAttribute(Qt::WA_QuitOnClose, false);
    Accessibility::setHidden(m_host.get());
    m_host->show();
    // The cache is keyed by row number, so a change that moves rows or alters their content
    // empties it whole. The next sizeHint or paint builds the rows it needs again.
    connect(&model, &QAbstractItemModel::modelAboutToBeReset, this, &LibraryRowDelegate::forgetRows);
    connect(&model, &QAbstractItemModel::rowsAboutToBeRemoved, this, &LibraryRowDelegate::forgetRows);
    connect(&model, &QAbstractItemModel::rowsAboutToBeInserted, this, &LibraryRowDelegate::forgetRows);
    connect(&model, &QAbstractItemModel::dataChanged, this, &LibraryRowDelegate::forgetRows);
    connect(&model, &QAbstractItemModel::layoutAboutToBeChanged, this, &LibraryRowDelegate::forgetRows);
}

// The cached widgets are children of m_host and go with it; m_rows holds only plain pointers.
LibraryRowDelegate::~LibraryRowDelegate() = default;

// Deletes the widgets at once, so a pointer obtained from rowWidget, noMatchLine or itemRows must
// not be kept across a model change.
void LibraryRowDelegate::forgetRows()
{
    for (auto &[index, row] : m_rows)
        delete row.widget;
    m_rows.clear();
}

// Returns null for a row out of range and for the new-item row, whose widget the list itself
// holds. Other rows are built once and then come from m_rows.
QWidget *LibraryRowDelegate::rowWidget(int row) const
{
    if (row < 0 || row >= m_model.rowCount())
        return nullptr;
    const LibraryListModel::RowKind kind = m_model.rowKind(row);
    if (kind == LibraryListModel::RowKind::newItem)
        return nullptr;
    if (auto found = m_rows.find(row); found != m_rows.end())
        return found->second.widget;
    QWidget *widget = nullptr;
    if (kind == LibraryListModel::RowKind::item) {
        widget = makeItemRow(m_model.itemAt(row));
    } else {
        auto *label = new ThemedLabel(m_model.noMatchText(), ThemeColor::secondaryLabel);
        label->setFont(Theme::font(TextStyle::caption));
        label->setContentsMargins(8, 8, 8, 8);
        widget = label;
    }
    widget->setAttribute(Qt::WA_TransparentForMouseEvents);
    const QSize size = widget->sizeHint();
    widget->setParent(m_host.get());
    // setParent hides a widget, so it has to be shown again after joining the host.
    widget->show();
    // isItem is stored so that paint never passes the no-match label to showItemSelected, which
    // casts its argument to the screen's row type.
    m_rows.emplace(row, Row{widget, kind == LibraryListModel::RowKind::item, size});
    return widget;
}

QLabel *LibraryRowDelegate::noMatchLine() const
{
    if (!m_model.showsNoMatch())
        return nullptr;
    // The no-match line shows only when there are no items, so rowCount() is 2 and the line is row
    // 1, after the new-item row.
    return qobject_cast<QLabel *>(rowWidget(m_model.rowCount() - 1));
}

QSize LibraryRowDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const
{
    if (isNewRow(index))
        return m_newRow ? m_newRow->sizeHint() : QSize();
    // This call also fills the cache, which is why at() below finds the row.
    if (!rowWidget(index.row()))
        return {};
    return m_rows.at(index.row()).size;
}

void LibraryRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                               const QModelIndex &index) const
{
    QStyleOptionViewItem ground = option;
    initStyleOption(&ground, index);
    paintRowGround(*painter, ground);
    const QWidget *view = option.widget;

    QWidget *row = isNewRow(index) ? nullptr : rowWidget(index.row());
    // The new-item row gets its background only; its live widget lies on top and paints itself.
    if (!row)
        return;
    // The host is a window of its own and does not inherit the list's palette, so a theme change
    // reaches the rows here. Comparing first avoids sending palette changes on every paint.
    if (view && m_host->palette() != view->palette())
        m_host->setPalette(view->palette());
    if (m_rows.at(index.row()).isItem)
        showItemSelected(*row, option.state.testFlag(QStyle::State_Selected));
    row->resize(option.rect.size());
    // Applies pending layout changes now, as a posted layout request would be handled only after
    // this paint.
    if (QLayout *layout = row->layout())
        layout->activate();
    paintRowWidget(*painter, *row, option.rect);
}

LibraryListColumn::LibraryListColumn(const Texts &texts, const SearchField::Look &look,
                                     bool navigationSidebarMinified, LibraryListModel &model,
                                     LibraryRowDelegate *delegate, QWidget *parent)
    : QWidget(parent), m_model(model), m_delegate(delegate)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_header =
        new ListScreenHeader(texts.title, texts.info, texts.searched, look, navigationSidebarMinified, this);
    column->addWidget(m_header);

    auto *body = new QWidget(this);
    m_content = new QStackedLayout(body);
    m_list = new LibraryListView(body);
    Accessibility::setLabel(m_list, texts.listName);
    m_list->setModel(&m_model);
    // setItemDelegate does not take ownership, so the parent is set separately.
    m_delegate->setParent(m_list);
    m_list->setItemDelegate(m_delegate);
    m_content->addWidget(m_list);
    column->addWidget(body, 1);

    m_list->onNewRow = [this] {
        if (onNewRow)
            onNewRow();
    };
    m_list->onDelete = [this] {
        // Rows without an item have no IDRole value and give a null ID, so Delete does nothing on
        // the no-match line or without a current row.
        const QUuid id = m_list->currentIndex().data(LibraryListModel::IDRole).toUuid();
        if (!id.isNull() && onDelete)
            onDelete(id);
    };
    auto *newItem = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_N), this);
    newItem->setContext(Qt::WidgetWithChildrenShortcut);
    connect(newItem, &QShortcut::activated, this, [this] {
        if (onNewRow)
            onNewRow();
    });
    // The reset clears the current index, so it is noted here, while the model still holds the old
    // items and can give the row's ID.
    connect(&m_model, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        const QModelIndex current = m_list->currentIndex();
        m_currentBeforeReset.reset();
        if (current.isValid())
            m_currentBeforeReset =
                CurrentRow{isNewRow(current), current.data(LibraryListModel::IDRole).toUuid(), current.row()};
    });
    // After the list's own reset, which this connection follows.
    connect(&m_model, &QAbstractItemModel::modelReset, this, &LibraryListColumn::afterReset);
    // setModel installs a new selection model, so this connection has to come after it.
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &LibraryListColumn::listSelectionChanged);
    setTabOrder(m_header->clearButton(), m_list);
    // Its last child, deleted last: the list and its delegate go before the rows they show.
    m_model.setParent(this);
}

void LibraryListColumn::reload()
{
    m_model.reload();
}

void LibraryListColumn::afterReset()
{
    // The list discards its index widgets on a reset, so the row needs a new one each time. Mouse
    // events pass through it to the list, whose clicked signal then starts the new item.
    if (makeNewRow) {
        QWidget *widget = makeNewRow();
        widget->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_newRow = widget;
        m_delegate->setNewRowWidget(widget);
        m_list->setIndexWidget(m_model.index(0, 0), widget);
    }
    const std::optional<CurrentRow> before = std::exchange(m_currentBeforeReset, std::nullopt);
    // An item selected since the list last showed its selection (one just made) takes the keyboard.
    const std::optional<QUuid> selected = selectedID ? selectedID() : std::nullopt;
    // For example, if A was shown and the screen now reports B, B counts as new once it has a row.
    // An item the search hid counts as new when it comes back, because applySelection forgot it
    // meanwhile.
    const bool newlySelected =
        selected && m_model.indexOf(*selected).isValid() && selected != m_shownSelection;
    if (!before || newlySelected) {
        showSelection();
        return;
    }
    // The keyboard's place survives the reload: the same item, or the row where it was when the
    // item has gone (the last item when the list got shorter).
    const QModelIndex same = before->isNewRow ? m_model.index(0, 0) : m_model.indexOf(before->id);
    if (same.isValid()) {
        m_list->restoreCurrentIndex(same);
    } else {
        // Walks up to the nearest item. With five items and the last one current, row is 5; after
        // its deletion rowCount() is 5, so row becomes 4, the new last item. With no items left it
        // ends at 0, the new-item row.
        int row = before->row;
        while (row > 0 &&
               (row >= m_model.rowCount() || m_model.rowKind(row) != LibraryListModel::RowKind::item))
            --row;
        // This is a different item from before, so it is not set quietly: a screen reader hears of
        // it if the list has the focus.
        m_list->selectionModel()->setCurrentIndex(m_model.index(row, 0), QItemSelectionModel::NoUpdate);
    }
    m_list->scrollTo(m_list->currentIndex());
    applySelection(false);
}

void LibraryListColumn::showSelection()
{
    applySelection(true);
}

void LibraryListColumn::applySelection(bool moveCurrent)
{
    const std::optional<QUuid> id = selectedID ? selectedID() : std::nullopt;
    const QModelIndex index = id ? m_model.indexOf(*id) : QModelIndex();
    // Changes made here also reach listSelectionChanged; the flag keeps them from being reported
    // to onSelect as the user's choice.
    m_applying = true;
    // Has to be worked out before m_shownSelection is overwritten on the next line.
    const bool again = index.isValid() && id == m_shownSelection;
    m_shownSelection = index.isValid() ? id : std::nullopt;
    QItemSelectionModel *selection = m_list->selectionModel();
    if (index.isValid()) {
        if (again)
            m_list->restoreSelection(index);
        else
            selection->select(index, QItemSelectionModel::ClearAndSelect);
        if (moveCurrent) {
            // The row is already selected, so only the current index moves.
            selection->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
            m_list->scrollTo(index);
        }
    } else {
        selection->clearSelection();
    }
    m_applying = false;
    m_list->viewport()->update();
}

// Reports the first selected row that has an ID. A cleared selection calls nothing, so the screen
// is not told that the user selected nothing.
void LibraryListColumn::listSelectionChanged()
{
    if (m_applying || !onSelect)
        return;
    for (const QModelIndex &index : m_list->selectionModel()->selectedIndexes()) {
        const QUuid id = index.data(LibraryListModel::IDRole).toUuid();
        if (!id.isNull()) {
            onSelect(id);
            return;
        }
    }
}

QWidget *LibraryListColumn::newRowWidget() const
{
    return m_newRow;
}

QLabel *LibraryListColumn::noMatchLabel() const
{
    return m_delegate->noMatchLine();
}

// Builds the rows that are not cached yet, including those scrolled out of view.
QList<QWidget *> LibraryListColumn::itemRows() const
{
    QList<QWidget *> rows;
    for (int row = 0; row < m_model.rowCount(); ++row)
        if (m_model.itemAt(row) >= 0)
            rows.append(m_delegate->rowWidget(row));
    return rows;
}

void LibraryListColumn::setEmptyState(QWidget *view)
{
    m_emptyState = view;
    m_content->insertWidget(0, view);
    // Adding the view leaves the list in front; the view appears only through
    // showEmptyState(true).
    m_content->setCurrentWidget(m_list);
}

void LibraryListColumn::showEmptyState(bool shown)
{
    if (m_emptyState)
        m_content->setCurrentWidget(shown ? m_emptyState : m_list);
}

bool LibraryListColumn::showsEmptyState() const
{
    return m_emptyState && m_content->currentWidget() == m_emptyState;
}
