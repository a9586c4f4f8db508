#pragma once

#include <QPointF>

// A soft shadow in the theme's shadow colour: its opacity, how far it blurs, and where it falls.
struct SidebarShadow {
    qreal opacity = 0;
    qreal radius = 0;
    QPointF offset;

    bool operator==(const SidebarShadow &) const = default;
};

// The sidebar's shadows as values, so where they fall is decided in one place and tested.
namespace SidebarShadows {

// A row card's shadow: deeper while the pointer is over it.
SidebarShadow card(bool hovered);
// The shadow `progress` of the way from `from` to `to` (for the hover animation).
SidebarShadow blend(const SidebarShadow &from, const SidebarShadow &to, qreal progress);

} // namespace SidebarShadows
