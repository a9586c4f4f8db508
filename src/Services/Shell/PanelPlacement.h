#pragma once

#include "Models/PromptSidebarEdge.h"

#include <QPoint>
#include <QRect>
#include <QSize>

// Where the floating panels go, worked out from a screen's available area (Qt's
// QScreen::availableGeometry(): the screen without panels and docks, y growing downwards). Pure
// functions: the panels look up the screen and apply the result.
namespace PanelPlacement {

// The command bar's content size.
inline constexpr QSize commandBarSize{960, 600};

// The prompt sidebar: always this wide, first built this size, never placed taller than this.
inline constexpr int promptSidebarWidth = 332;
inline constexpr QSize promptSidebarInitialSize{332, 720};
inline constexpr int promptSidebarMaximumHeight = 760;

// Top-left corner of a command bar of `panelSize` on the screen whose available area is
// `available`: centred horizontally; 40 % of the free height above it and 60 % below, so it sits
// somewhat above the middle. A panel taller than the area overhangs it by the same shares.
// Rounded to whole pixels.
QPoint commandBarOrigin(const QRect &available, const QSize &panelSize);

// The prompt sidebar's frame: 332 wide, as tall as the area up to 760, standing on the bottom of
// the area at its left or right edge.
QRect promptSidebarFrame(const QRect &available, PromptSidebarEdge edge);

} // namespace PanelPlacement
