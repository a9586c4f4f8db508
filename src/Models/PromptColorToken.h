#pragma once

#include "Models/RawEnum.h"

// Colour of a project's or a prompt's avatar; which colour each token shows is up to the screens.
enum class PromptColorToken { blue, teal, green, gold, orange, red, pink, slate };

template <> struct RawEnumTraits<PromptColorToken> {
    using E = PromptColorToken;
    static constexpr std::array cases{
        RawEnumCase<E>{E::blue, u"blue"},     RawEnumCase<E>{E::teal, u"teal"},
        RawEnumCase<E>{E::green, u"green"},   RawEnumCase<E>{E::gold, u"gold"},
        RawEnumCase<E>{E::orange, u"orange"}, RawEnumCase<E>{E::red, u"red"},
        RawEnumCase<E>{E::pink, u"pink"},     RawEnumCase<E>{E::slate, u"slate"},
    };
};

inline size_t qHash(PromptColorToken value, size_t seed = 0)
{
    return rawEnumHash(value, seed);
}

// "Blue", "Teal", …
QString label(PromptColorToken value);
