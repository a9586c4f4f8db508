/*
 * Works out where the completion popup goes and holds the rows it shows. The geometry functions
 * are pure arithmetic on the caret, the item count and the visible bounds. The model keeps the
 * items and one selected index; each index change goes through setSelectedIndex(), which notifies
 * the view, except in updateItems(), where the model reset does so.
 */
#include "Views/MarkdownEditor/MarkdownCompletionListModel.h"

#include <algorithm>

QSize CompletionPopupGeometry::size(qsizetype itemCount)
{
    // No items still gives one row, 36 high; ten items give six rows, 216 high.
    const qsizetype rows = std::min<qsizetype>(std::max<qsizetype>(itemCount, 1), visibleRows);
    return {width, int(rows) * rowHeight};
}

QRect CompletionPopupGeometry::frame(const QRect &anchor, qsizetype itemCount, const QRect &bounds)
{
    QSize wanted = size(itemCount);
    // With no bounds to fit into, the popup goes below the caret at full size, kept only from
    // starting left of 0.
    if (bounds.isEmpty())
        return {QPoint(std::max(anchor.left(), 0), anchor.top() + anchor.height() + gap), wanted};
    wanted.setWidth(std::min(wanted.width(), bounds.width()));
    // Left of the caret where the right edge comes first.
    const int x =
        std::max(std::min(anchor.left(), bounds.left() + bounds.width() - wanted.width()), bounds.left());
    // Adds top and height because QRect::bottom() is one less than their sum.
    const int roomBelow = bounds.top() + bounds.height() - (anchor.top() + anchor.height() + gap);
    const int roomAbove = anchor.top() - gap - bounds.top();
    // Below when it fits, else above when that fits, else on the roomier side with fewer rows showing
    // (the list scrolls).
    const bool below =
        wanted.height() <= roomBelow || (wanted.height() > roomAbove && roomBelow >= roomAbove);
    // Takes the room on the chosen side, but at least one row. With bounds from 0 to 200 and an 18
    // high caret at 100, six rows want 216; 80 is free below and 98 above, so it opens above, 98
    // high.
    const int height = std::max(std::min(wanted.height(), below ? roomBelow : roomAbove),
                                std::min(wanted.height(), rowHeight));
    int y = below ? anchor.top() + anchor.height() + gap : anchor.top() - gap - height;
    // The one-row minimum can exceed the room, so the popup is pushed back inside the bounds, over
    // the caret if need be; the top edge wins when even that does not fit.
    y = std::max(std::min(y, bounds.top() + bounds.height() - height), bounds.top());
    return {QPoint(x, y), QSize(wanted.width(), std::min(height, bounds.height()))};
}

MarkdownCompletionListModel::MarkdownCompletionListModel(bool highlightsSelection, QObject *parent)
    : QAbstractListModel(parent), m_highlightsSelection(highlightsSelection)
{
}

int MarkdownCompletionListModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: rows exist only under the invalid root index.
    return parent.isValid() ? 0 : int(m_items.size());
}

QVariant MarkdownCompletionListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_items.size())
        return {};
    const MarkdownCompletionItem &item = m_items.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return item.title;
    case detailRole:
    case Qt::AccessibleDescriptionRole:
        return item.detail;
    case insertableRole:
        return item.isInsertable;
    case highlightedRole:
        // Without highlightsSelection this is false for every row, though the index is still
        // tracked.
        return m_highlightsSelection && index.row() == m_selectedIndex;
    default:
        return {};
    }
}

void MarkdownCompletionListModel::updateItems(const QList<MarkdownCompletionItem> &items)
{
    beginResetModel();
    // The items and the index change inside one reset, so the view never reads an old index
    // against new items.
    m_items = items;
    // A new list starts at its best match: a row kept from the old list would point at anything.
    m_selectedIndex = 0;
    endResetModel();
}

void MarkdownCompletionListModel::setSelectedIndex(int index)
{
    if (index == m_selectedIndex)
        return;
    const int previous = m_selectedIndex;
    m_selectedIndex = index;
    // Both the row losing the highlight and the one gaining it must repaint.
    for (const int row : {previous, index}) {
        if (row >= 0 && row < m_items.size())
            Q_EMIT dataChanged(this->index(row), this->index(row), {highlightedRole});
    }
}

bool MarkdownCompletionListModel::selectRow(int row)
{
    // An invalid QModelIndex has row -1, so a press or double-click on empty space is refused here
    // and leaves the highlight alone.
    if (row < 0 || row >= m_items.size())
        return false;
    setSelectedIndex(row);
    return true;
}

void MarkdownCompletionListModel::moveSelectionDown()
{
    // Stops at the last row: with three items, index 2 stays 2. An empty list is skipped, since
    // its last row would be -1.
    if (!m_items.isEmpty())
        setSelectedIndex(std::min(m_selectedIndex + 1, int(m_items.size()) - 1));
}

void MarkdownCompletionListModel::moveSelectionUp()
{
    if (!m_items.isEmpty())
        setSelectedIndex(std::max(m_selectedIndex - 1, 0));
}

std::optional<MarkdownCompletionItem> MarkdownCompletionListModel::selectedItem() const
{
    // On an empty list the index is 0, which itemAt() rejects, so nothing is returned.
    return itemAt(m_selectedIndex);
}

std::optional<MarkdownCompletionItem> MarkdownCompletionListModel::itemAt(int row) const
{
    if (row < 0 || row >= m_items.size())
        return std::nullopt;
    return m_items.at(row);
}
