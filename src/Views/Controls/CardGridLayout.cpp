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
    columns = qMax(1, columns);
    if (columns == m_columns)
        return;
    m_columns = columns;
    invalidate();
}

void CardGridLayout::setMinimumColumnWidth(int width)
{
    m_minimumColumnWidth = qMax(0, width);
    invalidate();
}

int CardGridLayout::columnsFor(int width) const
{
    if (m_minimumColumnWidth <= 0)
        return m_columns;
    const int gap = spacing() < 0 ? 0 : spacing();
    return qMax(1, (width + gap) / (m_minimumColumnWidth + gap));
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
    return QSize(0, heightForWidth(0));
}

int CardGridLayout::heightForWidth(int width) const
{
    return place(QRect(0, 0, width, 0), false);
}

void CardGridLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    // The count follows the width here, within the layout pass: nothing relayouts from a resize.
    m_columns = columnsFor(rect.width());
    place(rect, true);
}

int CardGridLayout::place(const QRect &rect, bool apply) const
{
    const int gap = spacing() < 0 ? 0 : spacing();
    const int columns = columnsFor(rect.width());
    const int columnWidth = qMax(0, (rect.width() - gap * (columns - 1)) / columns);
    int y = rect.y();
    for (qsizetype first = 0; first < m_items.size(); first += columns) {
        const qsizetype last = qMin<qsizetype>(first + columns, m_items.size());
        int rowHeight = 0;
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
                    QRect(rect.x() + column * (columnWidth + gap), y, columnWidth, rowHeight));
            }
        }
        y += rowHeight + gap;
    }
    if (!m_items.isEmpty())
        y -= gap;
    return y - rect.y();
}
