#pragma once

#include <QColor>

#include <algorithm>
#include <cmath>

// The contrast ratio of two opaque colours as accessibility guidelines define it: 1 to 21.
// Marks and borders that carry meaning keep at least 3:1 against what they are drawn on.
inline double relativeLuminance(const QColor &color)
{
    const auto channel = [](double value) {
        return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) +
           0.0722 * channel(color.blueF());
}

inline double contrastRatio(const QColor &a, const QColor &b)
{
    const double first = relativeLuminance(a);
    const double second = relativeLuminance(b);
    return (std::max(first, second) + 0.05) / (std::min(first, second) + 0.05);
}

// `color` laid over an opaque `ground`.
inline QColor over(const QColor &color, const QColor &ground)
{
    const double alpha = color.alphaF();
    return QColor::fromRgbF(float(color.redF() * alpha + ground.redF() * (1 - alpha)),
                            float(color.greenF() * alpha + ground.greenF() * (1 - alpha)),
                            float(color.blueF() * alpha + ground.blueF() * (1 - alpha)));
}
