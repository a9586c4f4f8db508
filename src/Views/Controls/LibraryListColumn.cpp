#include "Views/Controls/LibraryListColumn.h"

#include "Views/Controls/LibraryListModel.h"
#include "Views/Controls/ListScreenHeader.h"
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

namespace {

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
    const bool plain = event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier;
    const bool activates = key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space;
    if (activates && plain && isNewRow(currentIndex()) && onNewRow) {
        onNewRow();
        return;
    }
    if (key == Qt::Key_Delete && plain && onDelete && !isNewRow(currentIndex())) {
        onDelete();
        return;
    }
    QListView::keyPressEvent(event);
}

LibraryRowDelegate::LibraryRowDelegate(LibraryListModel &model, QObject *parent)
    : QStyledItemDelegate(parent), m_model(model), m_host(std::make_unique<QWidget>())
{
    // Never counted as one of the application's windows, nor a window a reader finds: the rows it
    // draws are read from the list's items.
    m_host->setWindowFlag(Qt::Tool);
    m_host->setAttribute(Qt::WA_DontShowOnScreen);
    m_host->setAttribute(Qt::WA_QuitOnClose, false);
    Accessibility::setHidden(m_host.get());
    m_host->show();
    connect(&model, &QAbstractItemModel::modelAboutToBeReset, this, &LibraryRowDelegate::forgetRows);
    connect(&model, &QAbstractItemModel::rowsAboutToBeRemoved, this, &LibraryRowDelegate::forgetRows);
    connect(&model, &QAbstractItemModel::rowsAboutToBeInserted, this, &LibraryRowDelegate::forgetRows);
    connect(&model, &QAbstractItemModel::dataChanged, this, &LibraryRowDelegate::forgetRows);
    connect(&model, &QAbstractItemModel::layoutAboutToBeChanged, this, &LibraryRowDelegate::forgetRows);
}

LibraryRowDelegate::~LibraryRowDelegate() = default;

void LibraryRowDelegate::forgetRows()
{
    for (auto &[index, row] : m_rows)
        delete row.widget;
    m_rows.clear();
}

void LibraryRowDelegate::showSelected(QWidget &, bool) const {}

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
    widget->show();
    m_rows.emplace(row, Row{widget, size});
    return widget;
}

QLabel *LibraryRowDelegate::noMatchLine() const
{
    if (!m_model.showsNoMatch())
        return nullptr;
    return qobject_cast<QLabel *>(rowWidget(m_model.rowCount() - 1));
}

QSize LibraryRowDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const
{
    if (isNewRow(index))
        return m_newRow ? m_newRow->sizeHint() : QSize();
    if (!rowWidget(index.row()))
        return {};
    return m_rows.at(index.row()).size;
}

void LibraryRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                               const QModelIndex &index) const
{
    QStyleOptionViewItem background = option;
    initStyleOption(&background, index);
    background.text.clear();
    background.icon = QIcon();
    const QWidget *view = option.widget;
    if (QStyle *style = view ? view->style() : nullptr)
        style->drawControl(QStyle::CE_ItemViewItem, &background, painter, view);

    QWidget *row = isNewRow(index) ? nullptr : rowWidget(index.row());
    if (!row)
        return;
    if (view && m_host->palette() != view->palette())
        m_host->setPalette(view->palette());
    showSelected(*row, option.state.testFlag(QStyle::State_Selected));
    row->resize(option.rect.size());
    if (QLayout *layout = row->layout())
        layout->activate();
    // Straight into the view's painter, as the row's own widget would paint on the viewport; its
    // state is put back for the rows drawn after it.
    painter->save();
    row->render(painter, painter->deviceTransform().map(option.rect.topLeft()), QRegion(),
                QWidget::DrawChildren);
    painter->restore();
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
    m_delegate->setParent(m_list);
    m_list->setItemDelegate(m_delegate);
    m_content->addWidget(m_list);
    column->addWidget(body, 1);

    m_list->onNewRow = [this] {
        if (onNewRow)
            onNewRow();
    };
    connect(&m_model, &QAbstractItemModel::modelAboutToBeReset, this,
            [this] { m_currentRowBeforeReset = m_list->currentIndex().row(); });
    // After the list's own reset, which this connection follows.
    connect(&m_model, &QAbstractItemModel::modelReset, this, &LibraryListColumn::afterReset);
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
    if (makeNewRow) {
        QWidget *widget = makeNewRow();
        widget->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_newRow = widget;
        m_delegate->setNewRowWidget(widget);
        m_list->setIndexWidget(m_model.index(0, 0), widget);
    }
    // The keyboard's place survives the reload (a selection moves it below).
    if (keepsCurrentRow && m_currentRowBeforeReset >= 0 && m_currentRowBeforeReset < m_model.rowCount())
        m_list->selectionModel()->setCurrentIndex(m_model.index(m_currentRowBeforeReset, 0),
                                                  QItemSelectionModel::NoUpdate);
    showSelection();
}

void LibraryListColumn::showSelection()
{
    const std::optional<QUuid> id = selectedID ? selectedID() : std::nullopt;
    const QModelIndex index = id ? m_model.indexOf(*id) : QModelIndex();
    m_applying = true;
    QItemSelectionModel *selection = m_list->selectionModel();
    if (index.isValid()) {
        selection->select(index, QItemSelectionModel::ClearAndSelect);
        selection->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
        m_list->scrollTo(index);
    } else {
        selection->clearSelection();
    }
    m_applying = false;
    m_list->viewport()->update();
}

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

void LibraryListColumn::addNewItemShortcut(QWidget *screen)
{
    auto *shortcut = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_N), screen);
    shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    connect(shortcut, &QShortcut::activated, this, [this] {
        if (onNewRow)
            onNewRow();
    });
}

QWidget *LibraryListColumn::newRowWidget() const
{
    return m_newRow;
}

QLabel *LibraryListColumn::noMatchLabel() const
{
    return m_delegate->noMatchLine();
}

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
