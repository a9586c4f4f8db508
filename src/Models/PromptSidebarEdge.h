#pragma once

#include "Models/RawEnum.h"

// The screen edge the prompt sidebar docks to.
enum class PromptSidebarEdge { left, right };

template <> struct RawEnumTraits<PromptSidebarEdge> {
    using E = PromptSidebarEdge;
    static constexpr std::array cases{
        RawEnumCase<E>{E::left, u"left"},
        RawEnumCase<E>{E::right, u"right"},
    };
};

inline size_t qHash(PromptSidebarEdge value, size_t seed = 0)
{
    return rawEnumHash(value, seed);
}

// "Left", "Right".
QString title(PromptSidebarEdge edge);
