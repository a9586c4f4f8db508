#pragma once

#include <QString>

// A code refused by a save: taken by another row, or not a valid code. The payload of the
// duplicate cases is the code in its normal form, as the error quotes it.
struct RepositoryError {
    enum class Kind {
        duplicateIdentifier,
        duplicateChainCode,
        invalidIdentifier,
        invalidChainCode,
    };

    Kind kind = Kind::invalidChainCode;
    QString code;

    static RepositoryError duplicateIdentifier(const QString &code)
    {
        return {Kind::duplicateIdentifier, code};
    }
    static RepositoryError duplicateChainCode(const QString &code)
    {
        return {Kind::duplicateChainCode, code};
    }
    static RepositoryError invalidIdentifier() { return {Kind::invalidIdentifier, {}}; }
    static RepositoryError invalidChainCode() { return {Kind::invalidChainCode, {}}; }

    // The user-facing text. The invalid-code texts are fixed: the editors show the specific rule
    // while the user types.
    QString description() const;

    bool operator==(const RepositoryError &) const = default;
};
