#pragma once

#include <QString>

#include <optional>

// The rules for prompt codes, the short names by which prompt texts refer to other prompts.
// Lengths count user-perceived characters (grapheme clusters), white space is Unicode white space
// and line breaks, lower-casing is the full, locale-independent Unicode mapping.
namespace PromptChainCode {

// The form under which codes are compared and stored as keys: white space removed at both ends,
// then lower-cased.
QString normalized(QStringView code);

// A code derived from a prompt's name: accents and full-width forms folded, every run of
// characters that are not letters, marks or digits turned into one "-", at most 64 characters,
// no "-" at either end. Never empty: a name with nothing usable gives "untitled-prompt".
QString slug(QStringView name);

// True for the placeholder codes "prompt-" followed by digits (of any script), judged on the
// normal form. "prompt-" alone counts.
bool isGeneratedCode(QStringView code);

// The first rule that a code as typed breaks; prompt and snippet codes share the rules and differ
// only in their messages.
enum class CodeRule {
    noOuterWhitespace,
    required,
    length,
    lowercase,
    characterSet,
};
std::optional<CodeRule> firstBrokenRule(QStringView code);

// The user-facing message of the first rule the code breaks, or nothing when it is valid.
std::optional<QString> validationMessage(QStringView code);

// Shortest and longest code, in characters.
inline constexpr qsizetype minimumLength = 2;
inline constexpr qsizetype maximumLength = 64;

} // namespace PromptChainCode
