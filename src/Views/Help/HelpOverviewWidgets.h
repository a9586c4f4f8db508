#pragma once

#include "Views/Help/HelpOverviewContent.h"

#include <QWidget>

class HelpCard;

// The overview page's drawings: step tiles, connector arrows, the chaining callout and the
// workflow cards. Tiles, arrows and dividers are decorative; titles and descriptions are read.

// A circle in the step's colour at 0.08 with a 0.18 ring and the symbol in bold; the badge, when
// the step has one, white on the colour just below the centre.
class HelpStepTile : public QWidget {
    Q_OBJECT

public:
    HelpStepTile(const HelpOverviewStep &step, int size, int symbolSize, bool showBadge,
                 QWidget *parent = nullptr);

    std::optional<QString> badgeText() const { return m_badge; }
    // Where the badge is drawn, in tile coordinates; empty without a badge.
    QRectF badgeRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QFont badgeFont() const;

    QString m_symbolName;
    ThemeColor m_color;
    int m_symbolSize;
    std::optional<QString> m_badge;
};

// "arrow.right" at `size` in a (size + 4) square, in the secondary colour.
QWidget *helpConnectorArrow(int size, QWidget *parent = nullptr);

// The framed card of the diagram and of the workflows: its symbol and title, then `body`.
HelpCard *helpOverviewCard(const QString &symbolName, ThemeColor symbolColor, const QString &title,
                           QWidget *parent = nullptr);

// The four steps of how the application works, with an arrow between neighbours.
class HelpStepsRow : public QWidget {
    Q_OBJECT

public:
    static constexpr int minimumColumnWidth = 100;

    explicit HelpStepsRow(const QList<HelpOverviewStep> &steps, QWidget *parent = nullptr);

    QList<QWidget *> columns() const { return m_columns; }
    QList<QWidget *> arrows() const { return m_arrows; }

private:
    QList<QWidget *> m_columns;
    QList<QWidget *> m_arrows;
};

// "Need more complex workflows?" beside the chaining explanation, on a faint blue panel.
class HelpChainingCallout : public QWidget {
    Q_OBJECT

public:
    explicit HelpChainingCallout(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// One example workflow: its tiles and arrows (compact for four steps or more), title and detail;
// at least 156 tall.
class HelpWorkflowCard : public QWidget {
    Q_OBJECT

public:
    static constexpr int minimumCardHeight = 156;

    explicit HelpWorkflowCard(const HelpOverviewUseCase &useCase, QWidget *parent = nullptr);

    QList<HelpStepTile *> tiles() const { return m_tiles; }
    QList<QWidget *> arrowColumns() const { return m_arrowColumns; }
    int rowSpacing() const { return m_rowSpacing; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ThemeColor m_color;
    QList<HelpStepTile *> m_tiles;
    QList<QWidget *> m_arrowColumns;
    int m_rowSpacing = 0;
};
