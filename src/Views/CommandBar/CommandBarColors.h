#pragma once

#include "Views/Style/ColorScheme.h"

#include <QColor>

// The command bar's own colours, each with a light and a dark variant; the rest of the bar paints
// with the theme's colours.
enum class CommandBarColor { selectedRowFill, actionButtonFill, projectBadgeFill, logoTileFill, accent };

QColor commandBarColor(CommandBarColor role, ColorScheme scheme);
