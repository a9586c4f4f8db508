#pragma once

#include <QString>

#include <optional>

// The rules for snippet codes, the names in "{{SNIPPET:identifier}}" tokens. They are the rules of
// prompt codes (PromptChainCode) with messages of their own.
namespace SnippetIdentifier {

// The message of the first rule the code as typed breaks, or nothing when it is valid.
std::optional<QString> validationMessage(QStringView code);
bool isValid(QStringView code);

} // namespace SnippetIdentifier
