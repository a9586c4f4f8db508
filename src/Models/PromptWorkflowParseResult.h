#pragma once

#include "Models/PromptWorkflowCommand.h"

#include <QList>
#include <QString>

// A prompt text with its accepted workflow tokens taken out (the text a run sends), and those
// tokens as commands in text order.
struct PromptWorkflowParseResult {
    QString promptText;
    QList<PromptWorkflowCommand> commands;

    bool operator==(const PromptWorkflowParseResult &) const = default;
};
