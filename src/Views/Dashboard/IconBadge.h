#pragma once

#include "Views/Dashboard/DashboardStats.h"

#include <QWidget>

class QPainter;

// A round badge of a symbol: a pale disc of the accent, a smaller disc of the accent with a soft
// shadow of it, and the symbol in white. Decorative: hidden from accessibility. Its shadow reaches
// past its square, so the card it sits on paints it (paintShadow).
class IconBadge : public QWidget {
    Q_OBJECT

public:
    IconBadge(const QString &systemImage, NamedColor accent, qreal size, QWidget *parent = nullptr);

    QString systemImage() const { return m_systemImage; }
    NamedColor accent() const { return m_accent; }
    void setSymbol(const QString &systemImage, NamedColor accent);

    // The inner disc's shadow for a badge standing at `rect`.
    void paintShadow(QPainter &painter, const QRectF &rect) const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_systemImage;
    NamedColor m_accent;
    qreal m_size;
};
