#pragma once

#include "Models/RawEnum.h"

// The kinds of file event a folder trigger can react to.
enum class WatchedFolderEvent { fileAdded, fileUpdated, fileDeleted };

template <> struct RawEnumTraits<WatchedFolderEvent> {
    using E = WatchedFolderEvent;
    static constexpr std::array cases{
        RawEnumCase<E>{E::fileAdded, u"fileAdded"},
        RawEnumCase<E>{E::fileUpdated, u"fileUpdated"},
        RawEnumCase<E>{E::fileDeleted, u"fileDeleted"},
    };
};

inline size_t qHash(WatchedFolderEvent value, size_t seed = 0)
{
    return rawEnumHash(value, seed);
}

// "File added", "File updated", "File deleted".
QString label(WatchedFolderEvent event);
