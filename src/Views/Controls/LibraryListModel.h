#pragma once

#include <QAbstractListModel>
#include <QUuid>

// The rows of a library screen's list: the new-item row first, one row per item the search keeps,
// and, when a search keeps none, the line that says so. A screen's model supplies its items; this
// base keeps the shape every library list shares. Item rows carry their item's ID and the texts a
// screen reader speaks; no row has display text, so typing into the list moves nothing.
class LibraryListModel : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role {
        RowKindRole = Qt::UserRole + 1,
        IDRole,
    };
    enum class RowKind { newItem, item, noMatch };

    struct NewRow {
        QString accessibleText;
        QString accessibleDescription;
        QString toolTip;
        bool enabled = true;
    };

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    RowKind rowKind(int row) const;
    // The item shown on list row `row`, or -1 for the new-item row and the no-match line.
    int itemAt(int row) const;
    int rowOfItem(int item) const { return item + 1; }
    // The row of the item with `id`, or an invalid index.
    QModelIndex indexOf(const QUuid &id) const;
    QString noMatchText() const { return m_noMatchText; }
    bool showsNoMatch() const { return m_showsNoMatch; }

    // Reads the items again and resets the list.
    void reload();

protected:
    LibraryListModel(QString noMatchText, QObject *parent);

    // Reads the shown items into the screen model's own rows; returns how many.
    virtual int readItems() = 0;
    virtual NewRow newRow() const = 0;
    virtual QUuid itemID(int item) const = 0;
    // AccessibleTextRole, AccessibleDescriptionRole and the screen's own roles of an item.
    virtual QVariant itemData(int item, int role) const = 0;
    // Whether the search hides some items (a blank query hides none).
    virtual bool searchNarrows() const = 0;

private:
    QString m_noMatchText;
    int m_itemCount = 0;
    bool m_showsNoMatch = false;
};
