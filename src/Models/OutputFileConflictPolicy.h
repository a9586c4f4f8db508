#pragma once

#include "Models/RawEnum.h"

// What a run does when its output file already exists: skip the run, write to a new file name,
// replace the file, or add to it. Screens label the cases themselves.
enum class OutputFileConflictPolicy { skip, createNew, overwrite, append };

template <> struct RawEnumTraits<OutputFileConflictPolicy> {
    using E = OutputFileConflictPolicy;
    static constexpr std::array cases{
        RawEnumCase<E>{E::skip, u"skip"},
        RawEnumCase<E>{E::createNew, u"createNew"},
        RawEnumCase<E>{E::overwrite, u"overwrite"},
        RawEnumCase<E>{E::append, u"append"},
    };
};

inline size_t qHash(OutputFileConflictPolicy value, size_t seed = 0)
{
    return rawEnumHash(value, seed);
}
