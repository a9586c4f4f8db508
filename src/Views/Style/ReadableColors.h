#pragma once

#include "Views/Style/ColorScheme.h"

#include <QColor>

class QWidget;

// Colours that keep text readable beside the theme's roles (Theme::textColor takes its tints' text
// colours from here): any tint as the colour of small text, and the accent as a fill under text.
namespace ReadableColors {

// A tint (a role's, a project's, a chart's) as the colour of small text: moved towards the label
// colour just far enough to hold 4.5:1 on the window, fields and faint cards (8 %) on them, bare or
// under its own fill (up to Theme::tintFillOpacity).
QColor text(ColorScheme scheme, const QColor &tint);
// text() in the scheme the application shows now.
QColor textFor(const QWidget *widget, const QColor &tint);

// A tint as a background under onAccentFill text (a Stop button's red): deepened just enough for
// 4.5:1, so it still reads as the tint.
QColor fill(const QColor &tint);
// The accent as a background under text (a selected row, tab or segment, a prominent button):
// fill() of the accent. Rings and symbols keep the accent, where 3:1 is enough.
QColor accentFill(ColorScheme scheme);
// accentFill() in the scheme the application shows now.
QColor accentFillFor(const QWidget *widget);
// The text on the accent fill (the palette's highlighted text).
inline QColor onAccentFill()
{
    return QColor(Qt::white);
}

} // namespace ReadableColors
