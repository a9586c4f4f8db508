#pragma once

#include <QColor>

class QWidget;

// The sidebar's colours, shared by the panel and its rows: each a theme colour, some of them at a
// fixed opacity. Asked for while painting, so they follow the scheme.
enum class SidebarColor {
    panelBackground,
    panelBorder,
    cardBackground,
    cardBorder,
    fieldBackground,
    fieldBorder,
    primaryText,
    secondaryText,
    tertiaryText,
    accent,
    divider,
};

namespace SidebarPalette {

QColor color(const QWidget *widget, SidebarColor entry);

} // namespace SidebarPalette
