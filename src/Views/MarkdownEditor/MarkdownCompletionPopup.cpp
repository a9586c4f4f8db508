#include "Views/MarkdownEditor/MarkdownCompletionPopup.h"

#include "Views/MarkdownEditor/CompletionRowView.h"
#include "Views/MarkdownEditor/MarkdownCompletionListModel.h"
#include "Views/Style/Accessibility.h"

#include <QAccessible>
#include <QItemSelectionModel>
#include <QListView>
#include <QMouseEvent>
#include <QScrollBar>
#include <QVBoxLayout>

MarkdownCompletionPopup::MarkdownCompletionPopup(QWidget *parent) : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
    m_model = new MarkdownCompletionListModel(true, this);
    m_list = new QListView(this);
    m_list->setModel(m_model);
    m_list->setItemDelegate(new CompletionRowView(CompletionPopupGeometry::rowHeight, 0, m_list));
    m_list->setFocusPolicy(Qt::NoFocus);
    m_list->verticalScrollBar()->setFocusPolicy(Qt::NoFocus);
    m_list->setFrameShape(QFrame::NoFrame);
    // The highlight is drawn from the model; the view's selection follows it only so that a
    // reader finds the highlighted row selected (a list without selection tells no row apart).
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setUniformItemSizes(true);
    // The popup's frame draws the background and its rounded corners.
    m_list->setAutoFillBackground(false);
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setAttribute(Qt::WA_TranslucentBackground);
    Accessibility::setLabel(m_list, QStringLiteral("Completions"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_list);

    connect(m_list, &QAbstractItemView::pressed, this, [this](const QModelIndex &index) {
        m_model->selectRow(index.row());
        tellHighlight();
    });
    m_list->viewport()->installEventFilter(this);
}

bool MarkdownCompletionPopup::eventFilter(QObject *watched, QEvent *event)
{
    // The view's own double-click signal depends on its press bookkeeping, which a list that never
    // selects does not keep reliably; the row under the pointer is what counts.
    if (watched == m_list->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton &&
            m_model->selectRow(m_list->indexAt(mouse->position().toPoint()).row()))
            acceptSelected();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void MarkdownCompletionPopup::updateItems(const QList<MarkdownCompletionItem> &items)
{
    m_model->updateItems(items);
    tellHighlight();
    scrollToSelection();
}

void MarkdownCompletionPopup::moveSelectionDown()
{
    m_model->moveSelectionDown();
    tellHighlight();
    scrollToSelection();
}

void MarkdownCompletionPopup::moveSelectionUp()
{
    m_model->moveSelectionUp();
    tellHighlight();
    scrollToSelection();
}

void MarkdownCompletionPopup::tellHighlight()
{
    QItemSelectionModel *selection = m_list->selectionModel();
    const QModelIndex index = m_model->index(m_model->selectedIndex());
    if (!index.isValid()) {
        selection->clear();
        return;
    }
    if (selection->isSelected(index))
        return;
    selection->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    // The keyboard stays in the text, so the list's own focus notices never come: the newly
    // highlighted row is told as selected instead.
    if (QAccessible::isActive()) {
        QAccessibleEvent event(m_list, QAccessible::Selection);
        event.setChild(index.row());
        QAccessible::updateAccessibility(&event);
    }
}

std::optional<MarkdownCompletionItem> MarkdownCompletionPopup::selectedItem() const
{
    return m_model->selectedItem();
}

int MarkdownCompletionPopup::selectedIndex() const
{
    return m_model->selectedIndex();
}

void MarkdownCompletionPopup::acceptSelected()
{
    if (const auto item = selectedItem(); item && m_onSelect)
        m_onSelect(*item);
}

QSize MarkdownCompletionPopup::preferredContentSize() const
{
    return CompletionPopupGeometry::size(m_model->items().size());
}

void MarkdownCompletionPopup::scrollToSelection()
{
    if (const QModelIndex index = m_model->index(m_model->selectedIndex()); index.isValid())
        m_list->scrollTo(index);
}
