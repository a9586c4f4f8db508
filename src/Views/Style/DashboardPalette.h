#pragma once

#include "Views/Style/ColorScheme.h"
#include "Views/Style/NamedColor.h"

#include <QColor>

class QWidget;

// The named colours in the light and the dark look, as the desktop's system palette of the
// original design renders them.
namespace DashboardPalette {

QColor color(NamedColor name, ColorScheme scheme);
// The colour for `widget` as it is painted now.
QColor colorFor(const QWidget *widget, NamedColor name);
// The colour at `opacity` times its own alpha.
QColor withOpacity(QColor color, qreal opacity);
// The faint shadow colour of cards.
QColor shadowColor();

} // namespace DashboardPalette
