#include "Views/RunHistory/RowButton.h"

#include "Views/Style/Theme.h"

#include <QKeyEvent>
#include <QLayout>
#include <QPainter>

RowButton::RowButton(qreal ringWidth, qreal cornerRadius, QWidget *parent)
    : ReturnKeyButton(parent), m_ringWidth(ringWidth), m_cornerRadius(cornerRadius)
{
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize RowButton::sizeHint() const
{
    return layout() ? layout()->sizeHint() : QSize(200, 40);
}

void RowButton::paintEvent(QPaintEvent *)
{
    if (!hasFocus())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor ring = Theme::colorFor(this, ThemeColor::accent);
    ring.setAlphaF(0.6);
    painter.setPen(QPen(ring, m_ringWidth));
    const qreal inset = m_ringWidth / 2;
    painter.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), m_cornerRadius,
                            m_cornerRadius);
}
