#pragma once

#include "Models/Prompt.h"
#include "Models/Trigger.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

// The prompt rule every stored trigger keeps, shared by the list's save and the editor's check: each
// prompt it names must exist and run with a fixed AI profile.
namespace TriggerPromptCheck {

inline const QString missingPromptMessage =
    QStringLiteral("One or more selected prompts could not be found.");
inline const QString runtimeProfileMessage =
    QStringLiteral("Triggers cannot use prompts set to choose an AI profile at runtime.");

// The prompts of `ids` without repeats, in order, each the first of `prompts` with that id; ids
// without a prompt are left out.
QList<Prompt> foundPrompts(const QList<QUuid> &ids, const QList<Prompt> &prompts);
// The first fault of the trigger's prompt list, the missing prompt first; none when it passes (an
// empty list passes).
std::optional<QString> validationMessage(const Trigger &trigger, const QList<Prompt> &prompts);

} // namespace TriggerPromptCheck
