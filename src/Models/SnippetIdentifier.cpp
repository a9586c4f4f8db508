/*
 * Checks snippet codes by asking PromptChainCode for the first broken rule and wording that rule
 * for snippets. Both functions rest on the same call, so a change to the prompt code rules changes
 * snippet codes as well.
 */
#include "Models/SnippetIdentifier.h"

#include "Models/PromptChainCode.h"

namespace SnippetIdentifier {

std::optional<QString> validationMessage(QStringView code)
{
    using PromptChainCode::CodeRule;
    const std::optional<CodeRule> broken = PromptChainCode::firstBrokenRule(code);
    if (!broken)
        return std::nullopt;
    switch (*broken) {
    case CodeRule::noOuterWhitespace:
        return QStringLiteral("Snippet code cannot start or end with whitespace.");
    case CodeRule::required:
        return QStringLiteral("Snippet code is required.");
    case CodeRule::length:
        return QStringLiteral("Snippet code must be 2-64 characters.");
    case CodeRule::lowercase:
        return QStringLiteral("Snippet code must be lowercase.");
    case CodeRule::characterSet:
        return QStringLiteral(
            "Snippet code can only contain lowercase letters, numbers, dashes, and underscores.");
    }
    // Reached only for a rule without a case above. Leaving out a default lets compilers warn when
    // CodeRule gains a value.
    return std::nullopt;
}

bool isValid(QStringView code)
{
    return !PromptChainCode::firstBrokenRule(code).has_value();
}

} // namespace SnippetIdentifier
