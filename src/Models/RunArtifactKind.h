/*
 * Defines the artifact kinds and the raw names under which they are stored.
 */
#pragma once

#include "Models/RawEnum.h"

// What a run artifact holds.
enum class RunArtifactKind { image, file, logs, citation };

template <> struct RawEnumTraits<RunArtifactKind> {
    using E = RunArtifactKind;
    // A case missing here would get an empty raw string and could not be read back.
    static constexpr std::array cases{
        RawEnumCase<E>{E::image, u"image"},
        RawEnumCase<E>{E::file, u"file"},
        RawEnumCase<E>{E::logs, u"logs"},
        RawEnumCase<E>{E::citation, u"citation"},
    };
};

inline size_t qHash(RunArtifactKind value, size_t seed = 0)
{
    return rawEnumHash(value, seed);
}

// "Image", "File", "Logs", "Citation".
QString label(RunArtifactKind kind);
