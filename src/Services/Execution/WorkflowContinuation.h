#pragma once

#include "Models/PromptWorkflowCommand.h"
#include "Models/Run.h"

#include <QList>
#include <QObject>

class WorkflowChainRunner;

// Follows the workflow commands of one succeeded run: hands them, by index, to the runner's
// runWorkflowCommand, each once the previous one has returned, and deletes itself after the last.
// A child of the runner, so it ends with the runner; it is never cancelled otherwise. It holds
// values only, so the modal questions of a chained start cannot leave it pointing at stale state.
class WorkflowContinuation final : public QObject {
    Q_OBJECT

public:
    WorkflowContinuation(WorkflowChainRunner &runner, QList<PromptWorkflowCommand> commands, Run run);

    // Takes the first command in a later turn of the event loop.
    void startLater();

private:
    // Runs commands until one has to wait; its end calls this again.
    void handleCommands();

    WorkflowChainRunner &m_runner;
    QList<PromptWorkflowCommand> m_commands;
    const Run m_run;
    qsizetype m_next = 0;
};
