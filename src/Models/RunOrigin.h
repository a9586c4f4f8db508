#pragma once

#include "Models/RawEnum.h"

// What started a run: the user, a folder trigger, or a workflow token of an earlier run. Screens
// word the origins themselves.
enum class RunOrigin { manual, automated, chained };

template <> struct RawEnumTraits<RunOrigin> {
    using E = RunOrigin;
    static constexpr std::array cases{
        RawEnumCase<E>{E::manual, u"manual"},
        RawEnumCase<E>{E::automated, u"automated"},
        RawEnumCase<E>{E::chained, u"chained"},
    };
};

inline size_t qHash(RunOrigin value, size_t seed = 0)
{
    return rawEnumHash(value, seed);
}
