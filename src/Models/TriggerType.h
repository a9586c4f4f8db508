#pragma once

#include "Models/RawEnum.h"

// The kind of a trigger. Folder watching is the only kind there is.
enum class TriggerType { watchedFolder };

template <> struct RawEnumTraits<TriggerType> {
    using E = TriggerType;
    static constexpr std::array cases{
        RawEnumCase<E>{E::watchedFolder, u"watchedFolder"},
    };
};

inline size_t qHash(TriggerType value, size_t seed = 0)
{
    return rawEnumHash(value, seed);
}
