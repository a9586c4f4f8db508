/*
 * Looks the selected id up in the model's current list, front to back, and returns a copy of the
 * match. No selection, or an id the list does not hold, gives none.
 */
#include "Views/Contracts/AIProfileViewModelInterface.h"
#include "Views/Contracts/PromptsViewModelInterface.h"

std::optional<Prompt> PromptsViewModelInterface::selectedPrompt() const
{
    const std::optional<QUuid> id = selectedID();
    if (!id)
        return std::nullopt;
    for (const Prompt &prompt : prompts()) {
        if (prompt.id == *id)
            return prompt;
    }
    return std::nullopt;
}

std::optional<AIProfile> AIProfileViewModelInterface::selectedProfile() const
{
    const std::optional<QUuid> id = selectedID();
    if (!id)
        return std::nullopt;
    for (const AIProfile &profile : profiles()) {
        if (profile.id == *id)
            return profile;
    }
    return std::nullopt;
}
