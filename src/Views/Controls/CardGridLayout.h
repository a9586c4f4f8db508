#pragma once

#include <QLayout>
#include <QList>

#include <optional>

// A grid of equal columns that fills its rows in order: every item takes the full column width
// and the height of the tallest item of its row (asked through height-for-width). The dashboard
// sets its column counts from the width; the help screen's grids and the trigger editor's chips
// give an adaptive rule instead, and the columns follow whatever width the grid is laid out in.
class CardGridLayout : public QLayout {
    Q_OBJECT

public:
    // Columns between a minimum and a maximum width: as many as the width takes, centred when
    // the maximum leaves room over.
    struct Adaptive {
        int minimumWidth = 0;
        int maximumWidth = 0; // 0: no maximum
    };
    struct Columns {
        int count = 1;
        int width = 0;
        // From the left edge to the first column.
        int offset = 0;

        bool operator==(const Columns &) const = default;
    };
    static Columns adaptiveColumns(int width, Adaptive rule, int spacing);

    explicit CardGridLayout(QWidget *parent = nullptr);
    ~CardGridLayout() override;

    // For an adaptive grid, the count of its last layout.
    int columnCount() const { return m_columns; }
    void setColumnCount(int columns);
    // From now on the column count follows the width by `rule`, within every height-for-width
    // question too, so a narrower grid is taller at once.
    void setAdaptive(Adaptive rule);
    // Space between rows; the layout's spacing until set.
    void setRowSpacing(int spacing);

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
    std::optional<Adaptive> m_adaptive;
    int m_rowSpacing = -1;
};
