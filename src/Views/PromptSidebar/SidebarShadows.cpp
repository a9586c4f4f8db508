/*
 * Gives card shadows as plain values and mixes two of them.
 */
#include "Views/PromptSidebar/SidebarShadows.h"

SidebarShadow SidebarShadows::card(bool hovered)
{
    return hovered ? SidebarShadow{0.07, 8, QPointF(0, 3)} : SidebarShadow{0.03, 4, QPointF(0, 1)};
}

SidebarShadow SidebarShadows::blend(const SidebarShadow &from, const SidebarShadow &to, qreal progress)
{
    // Linear and not clamped: progress 0.5 between the two card shadows gives opacity 0.05, radius
    // 6, offset (0, 2).
    const auto mix = [progress](qreal a, qreal b) { return a + (b - a) * progress; };
    return {mix(from.opacity, to.opacity), mix(from.radius, to.radius),
            QPointF(mix(from.offset.x(), to.offset.x()), mix(from.offset.y(), to.offset.y()))};
}
