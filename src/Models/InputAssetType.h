#pragma once

#include "Models/RawEnum.h"

// What one run input is: a file on disk, typed or dropped text, or pasted clipboard contents.
enum class InputAssetType { file, text, clipboard };

template <> struct RawEnumTraits<InputAssetType> {
    using E = InputAssetType;
    static constexpr std::array cases{
        RawEnumCase<E>{E::file, u"file"},
        RawEnumCase<E>{E::text, u"text"},
        RawEnumCase<E>{E::clipboard, u"clipboard"},
    };
};

inline size_t qHash(InputAssetType value, size_t seed = 0)
{
    return rawEnumHash(value, seed);
}
