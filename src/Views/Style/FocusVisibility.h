#pragma once

#include <QRectF>

class QPainter;
class QScrollArea;
class QWidget;

// Where the keyboard is, made visible: the one focus ring every control draws, and scroll areas
// that bring a control into view when it takes the focus.
namespace FocusVisibility {

// The ring along the inside of `box`: the theme's focus colour (at least 3:1 against the window,
// the cards and the fields of either scheme) with a line of the field colour inside it, so
// that it also reads on an accent fill. Draws nothing unless `widget` has the focus.
void paintRing(QPainter &painter, const QWidget *widget, const QRectF &box, qreal radius);
// Draws the ring over `over` while `focused` (itself, or the field it frames) has the focus: for
// controls that leave their painting to Qt (a table, a scroll area, a field framed by its parent).
void showRing(QWidget *over, const QWidget *focused, qreal radius = 0);
// Gives a control of Qt's own (a button, a list, a spin box, a combo box) the ring while it has
// the focus, unless it draws one itself (paintRing) or another widget draws it (showRing). The
// style calls this for every control the keyboard reaches; once per control.
void ringWhenFocused(QWidget *control);
// Scrolls a control inside `area` into view when it takes the focus, however it got there (Tab
// from outside the area passes the area by).
void keepInView(QScrollArea *area);

} // namespace FocusVisibility
