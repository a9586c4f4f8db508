#pragma once

#include "Models/RawEnum.h"

// How far a backend's JSON output could be read: fully, with the answer text missing or some
// lines unreadable, or not at all.
enum class CLIJsonParseStatus { success, partial, failed };

template <> struct RawEnumTraits<CLIJsonParseStatus> {
    using E = CLIJsonParseStatus;
    static constexpr std::array cases{
        RawEnumCase<E>{E::success, u"success"},
        RawEnumCase<E>{E::partial, u"partial"},
        RawEnumCase<E>{E::failed, u"failed"},
    };
};

inline size_t qHash(CLIJsonParseStatus value, size_t seed = 0)
{
    return rawEnumHash(value, seed);
}
