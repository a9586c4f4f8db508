#pragma once

#include <QListWidget>

#include <functional>

class QLabel;

// A library screen's frameless, single-selection list whose first row makes a new item (a ghost
// row): that row is never selected, and a click on it or Return, Enter or Space while it is current
// calls `onNewRow`. Delete on another row calls `onDelete` when the screen sets one.
class NewRowList final : public QListWidget {
public:
    // The item data role that marks the new row.
    static constexpr int newRowRole = Qt::UserRole + 1;

    explicit NewRowList(QWidget *parent = nullptr);

    std::function<void()> onNewRow;
    std::function<void()> onDelete;

    static bool isNewRow(const QListWidgetItem *item);

    // Appends the line that says the search kept no row, and returns it.
    QLabel *addNoMatchLine(const QString &text);

protected:
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex &index,
                                                         const QEvent *event) const override;
    void keyPressEvent(QKeyEvent *event) override;
};
