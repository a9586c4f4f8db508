#pragma once

#include <QString>

// The words of the prompt list's new-prompt row: shown by the row, read by the list's model.
namespace NewPromptRowTexts {
inline QString title()
{
    return QStringLiteral("New Prompt");
}
inline QString caption()
{
    return QStringLiteral("Create a fresh prompt in this list");
}
inline QString accessibilityLabel()
{
    return QStringLiteral("New prompt");
}
inline QString accessibilityHint()
{
    return QStringLiteral("Creates a fresh prompt in this list");
}
} // namespace NewPromptRowTexts
