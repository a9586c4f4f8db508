/*
 * Looks up a fixed colour for a role; the scheme only picks between its two variants, and any
 * scheme other than dark gets the light one.
 */
#include "Views/CommandBar/CommandBarColors.h"

QColor commandBarColor(CommandBarColor role, ColorScheme scheme)
{
    const bool dark = scheme == ColorScheme::dark;
    switch (role) {
    case CommandBarColor::selectedRowFill:
        return dark ? QColor::fromRgbF(0.08f, 0.23f, 0.24f) : QColor::fromRgbF(0.90f, 0.96f, 0.96f);
    case CommandBarColor::actionButtonFill:
        return dark ? QColor::fromRgbF(0.10f, 0.32f, 0.33f) : QColor::fromRgbF(0.81f, 0.91f, 0.91f);
    case CommandBarColor::projectBadgeFill:
        return dark ? QColor::fromRgbF(0.10f, 0.28f, 0.29f) : QColor::fromRgbF(0.89f, 0.95f, 0.95f);
    case CommandBarColor::logoTileFill:
        return dark ? QColor::fromRgbF(0.10f, 0.28f, 0.29f) : QColor::fromRgbF(0.88f, 0.95f, 0.95f);
    case CommandBarColor::accent:
        return dark ? QColor::fromRgbF(0.48f, 0.84f, 0.84f) : QColor::fromRgbF(0.04f, 0.30f, 0.31f);
    }
    // Each enumerator returns above, so only a value outside the enumeration ends here, with an
    // invalid colour.
    return {};
}
