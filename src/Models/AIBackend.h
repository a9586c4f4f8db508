#pragma once

#include "Models/RawEnum.h"

#include <optional>

// The five ways a prompt can run: four command-line tools started as child processes and one
// OpenAI-compatible HTTP API.
enum class AIBackend { claudeCLI, codexCLI, geminiCLI, opencodeCLI, openAICompatibleAPI };

template <> struct RawEnumTraits<AIBackend> {
    using E = AIBackend;
    static constexpr std::array cases{
        RawEnumCase<E>{E::claudeCLI, u"claudeCLI"},
        RawEnumCase<E>{E::codexCLI, u"codexCLI"},
        RawEnumCase<E>{E::geminiCLI, u"geminiCLI"},
        RawEnumCase<E>{E::opencodeCLI, u"opencodeCLI"},
        RawEnumCase<E>{E::openAICompatibleAPI, u"openAICompatibleAPI"},
    };
};

inline size_t qHash(AIBackend value, size_t seed = 0)
{
    return rawEnumHash(value, seed);
}

// "Claude CLI", …, "OpenAI-compatible API".
QString label(AIBackend backend);
// True for the four command-line tools.
bool isCLI(AIBackend backend);
// The program searched for, run and shown in command previews; the API backend has none.
std::optional<QString> executableName(AIBackend backend);
// Run time-out when a profile sets none: 600 s for the tools, 180 s for the API.
int defaultTimeoutSeconds(AIBackend backend);
