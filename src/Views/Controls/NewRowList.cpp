/*
 * Runs a list in which a row flagged through `newRowRole` acts as a button and stays out of the
 * selection. Clicks come in through `itemClicked` and keys through `keyPressEvent`, and both end
 * in callbacks that may be unset. The flag is read from the item's data each time, so whoever adds
 * the row has to set it there.
 */
#include "Views/Controls/NewRowList.h"

#include "Views/Controls/ThemedLabel.h"
#include "Views/Style/Theme.h"

#include <QKeyEvent>

NewRowList::NewRowList(QWidget *parent) : QListWidget(parent)
{
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    connect(this, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
        if (isNewRow(item) && onNewRow)
            onNewRow();
    });
}

bool NewRowList::isNewRow(const QListWidgetItem *item)
{
    return item && item->data(newRowRole).toBool();
}

QLabel *NewRowList::addNoMatchLine(const QString &text)
{
    auto *item = new QListWidgetItem(this);
    // Without `ItemIsSelectable` the line cannot be picked as if it were a result.
    item->setFlags(Qt::ItemIsEnabled);
    item->setData(Qt::AccessibleTextRole, text);
    auto *label = new ThemedLabel(text, ThemeColor::secondaryLabel);
    label->setFont(Theme::font(TextStyle::caption));
    label->setContentsMargins(8, 8, 8, 8);
    item->setSizeHint(label->sizeHint());
    setItemWidget(item, label);
    return label;
}

QItemSelectionModel::SelectionFlags NewRowList::selectionCommand(const QModelIndex &index,
                                                                 const QEvent *event) const
{
    // `NoUpdate` leaves the existing selection as it was. The row can still become current, which
    // is what `keyPressEvent` tests.
    if (index.data(newRowRole).toBool())
        return QItemSelectionModel::NoUpdate;
    return QListWidget::selectionCommand(index, event);
}

void NewRowList::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    // Enter on the number pad arrives with `KeypadModifier`, so it has to count as unmodified too.
    const bool plain = event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier;
    const bool activates = key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space;
    if (activates && plain && currentIndex().data(newRowRole).toBool() && onNewRow) {
        onNewRow();
        return;
    }
    if (key == Qt::Key_Delete && plain && onDelete && !currentIndex().data(newRowRole).toBool()) {
        onDelete();
        return;
    }
    QListWidget::keyPressEvent(event);
}
