#pragma once

#include <QLayout>
#include <QList>

// A grid of equal columns that fills its rows in order: every item takes the full column width
// and the height of the tallest item of its row (asked through height-for-width). Used for the
// dashboard's card grids, whose column count follows the width.
class CardGridLayout : public QLayout {
    Q_OBJECT

public:
    explicit CardGridLayout(QWidget *parent = nullptr);
    ~CardGridLayout() override;

    int columnCount() const { return m_columns; }
    void setColumnCount(int columns);

    void addItem(QLayoutItem *item) override;
    int count() const override { return int(m_items.size()); }
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    void setGeometry(const QRect &rect) override;

private:
    // Lays the items out in `rect`; returns the height used.
    int place(const QRect &rect, bool apply) const;

    QList<QLayoutItem *> m_items;
    int m_columns = 1;
};
