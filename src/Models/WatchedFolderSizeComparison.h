#pragma once

#include "Models/RawEnum.h"

// Which bounds of a size filter apply.
enum class WatchedFolderSizeComparison { any, atLeast, atMost, between };

template <> struct RawEnumTraits<WatchedFolderSizeComparison> {
    using E = WatchedFolderSizeComparison;
    static constexpr std::array cases{
        RawEnumCase<E>{E::any, u"any"},
        RawEnumCase<E>{E::atLeast, u"atLeast"},
        RawEnumCase<E>{E::atMost, u"atMost"},
        RawEnumCase<E>{E::between, u"between"},
    };
};

inline size_t qHash(WatchedFolderSizeComparison value, size_t seed = 0)
{
    return rawEnumHash(value, seed);
}

// "Any size", "At least", "At most", "Between".
QString label(WatchedFolderSizeComparison comparison);
// Whether the lower bound applies (the editor shows its field only then).
bool usesMinimum(WatchedFolderSizeComparison comparison);
// Whether the upper bound applies.
bool usesMaximum(WatchedFolderSizeComparison comparison);
