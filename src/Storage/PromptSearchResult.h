#pragma once

#include "Models/Prompt.h"

#include <QString>

// A prompt found by the search, with the name of its project so lists can show it without a
// second read. Identified by the prompt's id; equality and hashing cover both fields.
struct PromptSearchResult {
    Prompt prompt;
    QString projectName;

    const QUuid &id() const { return prompt.id; }

    bool operator==(const PromptSearchResult &) const = default;
};

size_t qHash(const PromptSearchResult &result, size_t seed = 0);
