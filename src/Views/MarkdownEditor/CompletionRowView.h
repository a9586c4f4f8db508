#pragma once

#include <QStyledItemDelegate>

// One row of the completion popup or a token picker: the title (12 px semibold) above the detail
// (11 px), 8 inside each edge, centred vertically. The popup's highlighted row sits on a rounded
// accent background in white; a row that cannot be inserted is dimmed. In a picker the row under
// the keyboard gets an outline instead, since picker rows never look selected.
class CompletionRowView : public QStyledItemDelegate {
    Q_OBJECT

public:
    // `gap` is left empty below each row.
    CompletionRowView(int rowHeight, int gap, QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    int m_rowHeight;
    int m_gap;
};
