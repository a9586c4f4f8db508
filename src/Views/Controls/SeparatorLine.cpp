/*
 * Pins one dimension at a single pixel and lets the other expand, then fills the whole widget with
 * the separator colour, which is looked up again at each paint.
 */
#include "Views/Controls/SeparatorLine.h"

#include "Views/Style/Accessibility.h"
#include "Views/Style/Theme.h"

#include <QPainter>

SeparatorLine::SeparatorLine(Qt::Orientation orientation, QWidget *parent) : QWidget(parent)
{
    if (orientation == Qt::Horizontal) {
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    } else {
        setFixedWidth(1);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    }
    Accessibility::setRole(this, QAccessible::Separator);
}

void SeparatorLine::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), Theme::colorFor(this, ThemeColor::separator));
}
