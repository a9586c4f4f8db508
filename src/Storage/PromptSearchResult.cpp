/*
 * Hashes the same two fields that equality compares, so equal results hash alike.
 */
#include "Storage/PromptSearchResult.h"

#include <QHashFunctions>

size_t qHash(const PromptSearchResult &result, size_t seed)
{
    return qHashMulti(seed, result.prompt, result.projectName);
}
