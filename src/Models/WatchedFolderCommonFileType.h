#pragma once

#include "Models/RawEnum.h"

#include <QSet>

// Groups of file extensions a folder trigger can admit at once.
enum class WatchedFolderCommonFileType {
    images,
    documents,
    pdfs,
    spreadsheets,
    presentations,
    audio,
    video,
    archives,
    code,
};

template <> struct RawEnumTraits<WatchedFolderCommonFileType> {
    using E = WatchedFolderCommonFileType;
    static constexpr std::array cases{
        RawEnumCase<E>{E::images, u"images"},
        RawEnumCase<E>{E::documents, u"documents"},
        RawEnumCase<E>{E::pdfs, u"pdfs"},
        RawEnumCase<E>{E::spreadsheets, u"spreadsheets"},
        RawEnumCase<E>{E::presentations, u"presentations"},
        RawEnumCase<E>{E::audio, u"audio"},
        RawEnumCase<E>{E::video, u"video"},
        RawEnumCase<E>{E::archives, u"archives"},
        RawEnumCase<E>{E::code, u"code"},
    };
};

inline size_t qHash(WatchedFolderCommonFileType value, size_t seed = 0)
{
    return rawEnumHash(value, seed);
}

// "Images", "Documents", "PDFs", …
QString label(WatchedFolderCommonFileType type);
// The group's extensions, lower-case and without the dot.
QSet<QString> extensions(WatchedFolderCommonFileType type);
