#pragma once

#include "Models/OutputFileConflictPolicy.h"
#include "Views/Controls/ReturnKeyButton.h"

#include <QAbstractButton>
#include <QLayout>
#include <QList>

// One "If file exists" choice: its symbol, title and caption; the accent fill while selected.
class ConflictPolicyTile : public ReturnKeyButton<QAbstractButton> {
    Q_OBJECT

public:
    static constexpr int minimumHeight = 58;

    explicit ConflictPolicyTile(OutputFileConflictPolicy policy, QWidget *parent = nullptr);

    OutputFileConflictPolicy policy() const { return m_policy; }
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    static QString title(OutputFileConflictPolicy policy);
    static QString caption(OutputFileConflictPolicy policy);
    static QString symbol(OutputFileConflictPolicy policy);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    OutputFileConflictPolicy m_policy;
    bool m_selected = false;
};

// Lays its items out in equal columns without gaps: four in one row when their natural widths fit,
// else two rows of two, else one column. Height follows width, so the choice is made in the
// layout pass, never by rebuilding on resize.
class ConflictPolicyTileLayout : public QLayout {
    Q_OBJECT

public:
    explicit ConflictPolicyTileLayout(QWidget *parent = nullptr);
    ~ConflictPolicyTileLayout() override;

    // The column count for `width`: 4, 2 or 1.
    int columnsFor(int width) const;

    void addItem(QLayoutItem *item) override;
    int count() const override { return int(m_items.size()); }
    QLayoutItem *itemAt(int index) const override { return m_items.value(index); }
    QLayoutItem *takeAt(int index) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    void setGeometry(const QRect &rect) override;

private:
    int widestItem() const;
    int rowHeight() const;

    QList<QLayoutItem *> m_items;
};

// The four tiles in a rounded, outlined frame; pressing one reports its policy.
class ConflictPolicyGrid : public QWidget {
    Q_OBJECT

public:
    explicit ConflictPolicyGrid(QWidget *parent = nullptr);

    void setSelectedPolicy(OutputFileConflictPolicy policy);
    QList<ConflictPolicyTile *> tiles() const { return m_tiles; }
    // The columns shown at the current width.
    int columnCount() const;

Q_SIGNALS:
    void policyPressed(OutputFileConflictPolicy policy);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ConflictPolicyTileLayout *m_layout;
    QList<ConflictPolicyTile *> m_tiles;
};
