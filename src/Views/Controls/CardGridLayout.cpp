/*
 * Places items row by row in equal columns. One routine both measures and applies, so the height
 * reported for a width matches the geometry set at that width. The column count is either fixed
 * or, with an adaptive rule, worked out afresh from each width asked about. The layout owns its
 * items until takeAt hands one to the caller.
 */
#include "Views/Controls/CardGridLayout.h"

#include <QWidget>

CardGridLayout::CardGridLayout(QWidget *parent) : QLayout(parent)
{
    setContentsMargins(0, 0, 0, 0);
}

CardGridLayout::~CardGridLayout()
{
    qDeleteAll(m_items);
}

void CardGridLayout::setColumnCount(int columns)
{
    // At least one column, because place() divides by the count.
    columns = qMax(1, columns);
    if (columns == m_columns)
        return;
    m_columns = columns;
    invalidate();
}

CardGridLayout::Columns CardGridLayout::adaptiveColumns(int width, Adaptive rule, int spacing)
{
    width = qMax(0, width);
    spacing = qMax(0, spacing);
    const int minimum = qMax(1, rule.minimumWidth);
    Columns columns;
    // A row of n columns has n - 1 gaps, so one spacing is added to the width before dividing.
    // Width 500, minimum 150 and spacing 10 give 510 / 160 = 3 columns, each (500 - 20) / 3 = 160
    // wide.
    columns.count = qMax(1, (width + spacing) / (minimum + spacing));
    columns.width = qMax(minimum, (width - spacing * (columns.count - 1)) / columns.count);
    if (rule.maximumWidth > 0)
        columns.width = qMin(columns.width, qMax(minimum, rule.maximumWidth));
    const int used = columns.count * columns.width + spacing * (columns.count - 1);
    // With a maximum of 155 in that example, the columns use 485 and start 7 from the left. A grid
    // narrower than the minimum keeps one column of minimum width at offset 0, which then reaches
    // past the right edge.
    columns.offset = qMax(0, (width - used) / 2);
    return columns;
}

void CardGridLayout::setAdaptive(Adaptive rule)
{
    m_adaptive = rule;
    invalidate();
}

void CardGridLayout::setRowSpacing(int spacing)
{
    m_rowSpacing = spacing;
    invalidate();
}

void CardGridLayout::addItem(QLayoutItem *item)
{
    m_items.append(item);
}

QLayoutItem *CardGridLayout::itemAt(int index) const
{
    return index >= 0 && index < m_items.size() ? m_items.at(index) : nullptr;
}

QLayoutItem *CardGridLayout::takeAt(int index)
{
    return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
}

QSize CardGridLayout::sizeHint() const
{
    return QSize(400, heightForWidth(400));
}

QSize CardGridLayout::minimumSize() const
{
    if (m_adaptive)
        return QSize(m_adaptive->minimumWidth, heightForWidth(m_adaptive->minimumWidth));
    return QSize(0, heightForWidth(0));
}

int CardGridLayout::heightForWidth(int width) const
{
    // The height passed is 0 because place() reads only the position and width of the rectangle.
    return place(QRect(0, 0, width, 0), false);
}

void CardGridLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    // An adaptive grid reports the count it lays out now.
    if (m_adaptive)
        m_columns = adaptiveColumns(rect.width(), *m_adaptive, qMax(0, spacing())).count;
    place(rect, true);
}

int CardGridLayout::place(const QRect &rect, bool apply) const
{
    // A negative spacing means none is set and counts as no gap; a negative row spacing falls back
    // to the gap between columns.
    const int gap = spacing() < 0 ? 0 : spacing();
    const int rowGap = m_rowSpacing < 0 ? gap : m_rowSpacing;
    int columnCount = m_columns;
    int columnWidth = qMax(0, (rect.width() - gap * (m_columns - 1)) / m_columns);
    int left = rect.x();
    if (m_adaptive) {
        const Columns columns = adaptiveColumns(rect.width(), *m_adaptive, gap);
        columnCount = columns.count;
        columnWidth = columns.width;
        left += columns.offset;
    }
    int y = rect.y();
    for (qsizetype first = 0; first < m_items.size(); first += columnCount) {
        const qsizetype last = qMin<qsizetype>(first + columnCount, m_items.size());
        int rowHeight = 0;
        // The whole row is measured before any item is placed, since each one gets the height of
        // the tallest.
        for (qsizetype i = first; i < last; ++i) {
            const QLayoutItem *item = m_items.at(i);
            const int itemHeight =
                item->hasHeightForWidth() ? item->heightForWidth(columnWidth) : item->sizeHint().height();
            rowHeight = qMax(rowHeight, qMax(itemHeight, item->minimumSize().height()));
        }
        if (apply) {
            for (qsizetype i = first; i < last; ++i) {
                const int column = int(i - first);
                m_items.at(i)->setGeometry(
                    QRect(left + column * (columnWidth + gap), y, columnWidth, rowHeight));
            }
        }
        y += rowHeight + rowGap;
    }
    // Each row adds a gap below itself, so the last one is taken off again; an empty grid has
    // height 0.
    if (!m_items.isEmpty())
        y -= rowGap;
    return y - rect.y();
}
