/*
 * Maps each size comparison to its display text and to the bounds it uses; `between` is the value
 * for which both usesMinimum and usesMaximum hold, and `any` the one for which neither does.
 */
#include "Models/WatchedFolderSizeComparison.h"

QString label(WatchedFolderSizeComparison comparison)
{
    switch (comparison) {
    case WatchedFolderSizeComparison::any:
        return QStringLiteral("Any size");
    case WatchedFolderSizeComparison::atLeast:
        return QStringLiteral("At least");
    case WatchedFolderSizeComparison::atMost:
        return QStringLiteral("At most");
    case WatchedFolderSizeComparison::between:
        return QStringLiteral("Between");
    }
    // Reached only when the value is none of the four enumerators.
    return QString();
}

bool usesMinimum(WatchedFolderSizeComparison comparison)
{
    return comparison == WatchedFolderSizeComparison::atLeast ||
           comparison == WatchedFolderSizeComparison::between;
}

bool usesMaximum(WatchedFolderSizeComparison comparison)
{
    return comparison == WatchedFolderSizeComparison::atMost ||
           comparison == WatchedFolderSizeComparison::between;
}
