#pragma once

#include "Models/RawEnum.h"

// How a prompt's run gets its AI profile: `fixed` uses the prompt's default profile;
// `chooseAtRuntime` asks on a manual run, and automated runs of such a prompt are skipped.
enum class AIProfileMode { fixed, chooseAtRuntime };

template <> struct RawEnumTraits<AIProfileMode> {
    using E = AIProfileMode;
    static constexpr std::array cases{
        RawEnumCase<E>{E::fixed, u"fixed"},
        RawEnumCase<E>{E::chooseAtRuntime, u"chooseAtRuntime"},
    };
};

inline size_t qHash(AIProfileMode value, size_t seed = 0)
{
    return rawEnumHash(value, seed);
}
