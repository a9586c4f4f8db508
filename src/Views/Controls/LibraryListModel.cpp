/*
 * Maps list rows to a screen's items and answers the view's questions about them. reload() fixes
 * the item count and the no-match flag, and the row arithmetic rests on those two values until the
 * next reload, while texts and IDs are fetched from the subclass on each request.
 */
#include "Views/Controls/LibraryListModel.h"

LibraryListModel::LibraryListModel(QString noMatchText, QObject *parent)
    : QAbstractListModel(parent), m_noMatchText(std::move(noMatchText))
{
}

void LibraryListModel::reload()
{
    // The items are replaced only between the begin and end calls, so listeners to
    // modelAboutToBeReset can still read the old rows.
    beginResetModel();
    m_itemCount = readItems();
    m_showsNoMatch = m_itemCount == 0 && searchNarrows();
    endResetModel();
}

int LibraryListModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    // Three items give 4 rows; none give 2 under a narrowing search and 1 otherwise.
    return 1 + m_itemCount + (showsNoMatch() ? 1 : 0);
}

// Does not check the range: a row past the items counts as noMatch, so callers check the row
// first.
LibraryListModel::RowKind LibraryListModel::rowKind(int row) const
{
    if (row == 0)
        return RowKind::newItem;
    return row <= m_itemCount ? RowKind::item : RowKind::noMatch;
}

int LibraryListModel::itemAt(int row) const
{
    return row >= 1 && row <= m_itemCount ? row - 1 : -1;
}

QModelIndex LibraryListModel::indexOf(const QUuid &id) const
{
    if (id.isNull())
        return {};
    // A linear search that asks the subclass for each ID; an item the search hides is not found.
    for (int item = 0; item < m_itemCount; ++item)
        if (itemID(item) == id)
            return index(rowOfItem(item));
    return {};
}

QVariant LibraryListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const RowKind kind = rowKind(index.row());
    if (role == RowKindRole)
        return QVariant::fromValue(int(kind));
    switch (kind) {
    case RowKind::newItem: {
        const NewRow row = newRow();
        switch (role) {
        case Qt::AccessibleTextRole:
            return row.accessibleText;
        case Qt::AccessibleDescriptionRole:
            return row.accessibleDescription;
        case Qt::ToolTipRole:
            return row.toolTip.isEmpty() ? QVariant() : QVariant(row.toolTip);
        default:
            return {};
        }
    }
    case RowKind::noMatch:
        return role == Qt::AccessibleTextRole ? QVariant(m_noMatchText) : QVariant();
    case RowKind::item:
        if (role == IDRole)
            return itemID(itemAt(index.row()));
        return itemData(itemAt(index.row()), role);
    }
    return {};
}

Qt::ItemFlags LibraryListModel::flags(const QModelIndex &index) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return Qt::NoItemFlags;
    switch (rowKind(index.row())) {
    case RowKind::newItem:
        return newRow().enabled ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::ItemIsSelectable;
    case RowKind::noMatch:
        return Qt::ItemIsEnabled;
    case RowKind::item:
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    }
    return Qt::NoItemFlags;
}
