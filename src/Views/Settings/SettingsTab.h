#pragma once

#include "Models/RawEnum.h"

// The four pages of the settings screen, in the order of its tab picker.
enum class SettingsTab { general, shortcuts, storage, transfer };

template <> struct RawEnumTraits<SettingsTab> {
    using E = SettingsTab;
    static constexpr std::array cases{
        RawEnumCase<E>{E::general, u"general"},
        RawEnumCase<E>{E::shortcuts, u"shortcuts"},
        RawEnumCase<E>{E::storage, u"storage"},
        RawEnumCase<E>{E::transfer, u"transfer"},
    };
};

inline size_t qHash(SettingsTab value, size_t seed = 0)
{
    return rawEnumHash(value, seed);
}

// The picker's segment: "General", "Shortcuts", "Storage", "Transfer".
QString title(SettingsTab tab);
// The larger title at the top of the tab's page: "General Settings" ...
QString pageTitle(SettingsTab tab);
