#pragma once

#include "Models/PromptColorToken.h"

#include <QColor>
#include <QFont>
#include <QPainterPath>
#include <QRectF>

// The colour a project's or prompt's token stands for: opaque sRGB, the same in light and dark.
QColor color(PromptColorToken token);

// A rounded rectangle whose corners ease into the edges (the "continuous" corners the screens
// are drawn with) rather than meeting them as quarter circles.
QPainterPath continuousRoundedRect(const QRectF &rect, qreal radius);

// A font for emoji text of `pixelSize` logical pixels: the colour emoji face first, the
// application font for anything it lacks.
QFont emojiFont(qreal pixelSize);
