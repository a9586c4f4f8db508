/*
 * Decides whether a trigger's prompt list may be stored: its ids are looked up in the given
 * prompts, and the first broken rule gives the message.
 */
#include "Views/Triggers/TriggerPromptCheck.h"

#include <algorithm>

namespace TriggerPromptCheck {

QList<Prompt> foundPrompts(const QList<QUuid> &ids, const QList<Prompt> &prompts)
{
    QList<Prompt> found;
    for (const QUuid &id : Trigger::uniquePromptIDs(ids)) {
        const auto prompt =
            std::find_if(prompts.cbegin(), prompts.cend(), [&id](const Prompt &p) { return p.id == id; });
        if (prompt != prompts.cend())
            found.append(*prompt);
    }
    return found;
}

std::optional<QString> validationMessage(const Trigger &trigger, const QList<Prompt> &prompts)
{
    const QList<Prompt> found = foundPrompts(trigger.promptIDs, prompts);
    // Both sides count without repeats: ids A, A, B with only A known give 1 against 2, so the
    // missing prompt is reported.
    if (found.size() < Trigger::uniquePromptIDs(trigger.promptIDs).size())
        return missingPromptMessage;
    if (std::any_of(found.cbegin(), found.cend(),
                    [](const Prompt &p) { return p.aiProfileMode == AIProfileMode::chooseAtRuntime; }))
        return runtimeProfileMessage;
    return std::nullopt;
}

} // namespace TriggerPromptCheck
