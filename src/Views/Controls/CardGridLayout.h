#pragma once

#include <QLayout>
#include <QList>

// A grid of equal columns that fills its rows in order: every item takes the full column width
// and the height of the tallest item of its row (asked through height-for-width). The dashboard
// sets its column counts from the width; the trigger editor's chips give a minimum column width
// instead, and the columns follow whatever width the grid is laid out in.
class CardGridLayout : public QLayout {
    Q_OBJECT

public:
    explicit CardGridLayout(QWidget *parent = nullptr);
    ~CardGridLayout() override;

    // The fixed count, or with a minimum column width the count of the last layout.
    int columnCount() const { return m_columns; }
    void setColumnCount(int columns);
    // 0 (the default) keeps the fixed count; otherwise as many columns of at least `width` as fit,
    // one at the least.
    void setMinimumColumnWidth(int width);
    int columnsFor(int width) const;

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
    int m_minimumColumnWidth = 0;
};
