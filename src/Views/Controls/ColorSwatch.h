#pragma once

#include <QColor>
#include <QWidget>

// A colour on a rounded square with a faint outline.
class ColorSwatch : public QWidget {
    Q_OBJECT

public:
    ColorSwatch(const QColor &color, qreal size, QWidget *parent = nullptr);

    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    qreal swatchSize() const { return m_size; }

    QSize sizeHint() const override;

    // Draws a swatch into `rect` (its size is the swatch's).
    static void paint(QPainter &painter, const QRectF &rect, const QColor &color, const QWidget *context);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_color;
    qreal m_size;
};
