/*
 * Turns a refused code into its user-facing sentence. Only the duplicate cases quote the code: a
 * prompt code "daily" reads as @daily.
 */
#include "Storage/RepositoryError.h"

QString RepositoryError::description() const
{
    switch (kind) {
    case Kind::duplicateIdentifier:
        return QStringLiteral("A snippet with code %1 already exists.").arg(code);
    case Kind::duplicateChainCode:
        return QStringLiteral("A prompt with code @%1 already exists.").arg(code);
    case Kind::invalidIdentifier:
        return QStringLiteral(
            "Snippet code must be 2-64 lowercase letters, numbers, dashes, or underscores.");
    case Kind::invalidChainCode:
        return QStringLiteral("Prompt code must be 2-64 lowercase letters, numbers, dashes, or underscores.");
    }
    // Reached only by a kind outside the enumeration; without a default label, compilers can warn
    // when a new case is not handled.
    return {};
}
