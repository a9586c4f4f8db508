/*
 * Maps a named colour and a scheme to a fixed opaque value through one switch. colorFor feeds it
 * the scheme the theme reports at the time of the call, so a colour kept across a scheme change
 * goes stale and has to be asked for again.
 */
#include "Views/Style/DashboardPalette.h"

#include "Views/Style/Theme.h"

#include <QWidget>

namespace DashboardPalette {

QColor color(NamedColor name, ColorScheme scheme)
{
    const bool dark = scheme == ColorScheme::dark;
    switch (name) {
    case NamedColor::indigo:
        return dark ? QColor(0x5E, 0x5C, 0xE6) : QColor(0x58, 0x56, 0xD6);
    case NamedColor::blue:
        return dark ? QColor(0x0A, 0x84, 0xFF) : QColor(0x00, 0x7A, 0xFF);
    case NamedColor::orange:
        return dark ? QColor(0xFF, 0x9F, 0x0A) : QColor(0xFF, 0x95, 0x00);
    case NamedColor::purple:
        return dark ? QColor(0xBF, 0x5A, 0xF2) : QColor(0xAF, 0x52, 0xDE);
    case NamedColor::teal:
        return dark ? QColor(0x40, 0xC8, 0xE0) : QColor(0x30, 0xB0, 0xC7);
    case NamedColor::green:
        return dark ? QColor(0x30, 0xD1, 0x58) : QColor(0x28, 0xCD, 0x41);
    case NamedColor::red:
        return dark ? QColor(0xFF, 0x45, 0x3A) : QColor(0xFF, 0x3B, 0x30);
    case NamedColor::yellow:
        return dark ? QColor(0xFF, 0xD6, 0x0A) : QColor(0xFF, 0xCC, 0x00);
    }
    // Reached only by a value outside the enumerators; the answer is then the light look's blue.
    return QColor(0x00, 0x7A, 0xFF);
}

QColor colorFor(const QWidget *, NamedColor name)
{
    return color(name, Theme::currentScheme());
}

QColor withOpacity(QColor color, qreal opacity)
{
    // Scales the existing alpha instead of replacing it: 0.5 applied to an alpha of 0.5 gives
    // 0.25.
    color.setAlphaF(float(color.alphaF() * opacity));
    return color;
}

QColor shadowColor()
{
    return Qt::black;
}

} // namespace DashboardPalette
