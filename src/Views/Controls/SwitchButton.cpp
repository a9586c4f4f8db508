/*
 * Draws a two-state switch from the checked state that the button base class keeps: the state
 * picks the track's colour and the end where the knob rests. There is no animation, so a toggle
 * shows at the next paint.
 */
#include "Views/Controls/SwitchButton.h"

#include "Views/Style/FocusVisibility.h"
#include "Views/Style/Theme.h"

#include <QPainter>

SwitchButton::SwitchButton(QWidget *parent) : ReturnKeyButton(parent)
{
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
}

void SwitchButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
    const qreal radius = track.height() / 2;
    // The track is what shows the switch: off, it keeps 3:1 against what it sits on.
    const QColor off = Theme::colorFor(this, ThemeColor::tertiaryLabel);
    painter.setPen(Qt::NoPen);
    painter.setBrush(isChecked() ? Theme::colorFor(this, ThemeColor::accent) : off);
    painter.drawRoundedRect(track, radius, radius);
    const qreal knob = track.height() - 4;
    // At 38 by 22 the track spans 1 to 37 and the knob is 16 wide, so it starts at 19 when on and
    // at 3 when off.
    const qreal x = isChecked() ? track.right() - 2 - knob : track.left() + 2;
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRectF(x, track.top() + 2, knob, knob));
    FocusVisibility::paintRing(painter, this, QRectF(rect()), radius + 1);
}
