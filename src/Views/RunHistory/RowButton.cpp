/*
 * Takes its size from the child layout and paints nothing but the focus ring, so the visible
 * content comes from the children.
 */
#include "Views/RunHistory/RowButton.h"

#include "Views/Style/FocusVisibility.h"

#include <QKeyEvent>
#include <QLayout>
#include <QPainter>

RowButton::RowButton(qreal cornerRadius, QWidget *parent)
    : ReturnKeyButton(parent), m_cornerRadius(cornerRadius)
{
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize RowButton::sizeHint() const
{
    // The vertical policy is Fixed, so this height is the row's height in a layout; 200 by 40
    // stands in until a layout is set.
    return layout() ? layout()->sizeHint() : QSize(200, 40);
}

void RowButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    FocusVisibility::paintRing(painter, this, QRectF(rect()), m_cornerRadius);
}
