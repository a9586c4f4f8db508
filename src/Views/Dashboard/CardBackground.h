#pragma once

#include <QRectF>
#include <QWidget>

class QPainter;

// The one card surface of the dashboard: a rounded rectangle (radius 8) in the control background
// at 82 % with a separator-coloured border drawn inside it, on a faint shadow (8 down, blurred over
// 18). The border is stronger while the desktop asks for increased contrast.
class CardBackground {
public:
    static constexpr qreal cornerRadius = 8;

    struct Border {
        qreal opacity = 0;
        qreal width = 0;

        bool operator==(const Border &) const = default;
    };
    // 0.95 and 1.5 with increased contrast, else 0.55 and 1.
    static Border border(bool increasedContrast);

    // The fill and the border, with `widget`'s scheme.
    static void paint(QPainter &painter, const QRectF &rect, const QWidget *widget, bool increasedContrast);
    // The shadow under a card at `rect`, painted by whatever lies behind the card: a widget cannot
    // paint outside its own rectangle.
    static void paintShadow(QPainter &painter, const QRectF &rect);
    // Where paintShadow draws for a card at `rect`.
    static QRectF shadowRect(const QRectF &rect);
};

// What a card's new content changed: nothing, only what it draws inside its rectangle, or
// possibly the height it asks for (so the grid holding it must be laid out again).
enum class CardChange { none, content, size };

// A widget drawn on the card background. It paints the shadows of its icon badges itself, before
// its children draw.
class CardSurface : public QWidget {
    Q_OBJECT

public:
    using QWidget::QWidget;

    bool increasedContrast() const { return m_increasedContrast; }
    void setIncreasedContrast(bool increased);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_increasedContrast = false;
};
