#include "Services/Execution/WorkflowContinuation.h"

#include "Services/Execution/WorkflowChainRunner.h"

#include <algorithm>
#include <memory>

WorkflowContinuation::WorkflowContinuation(WorkflowChainRunner &runner, QList<PromptWorkflowCommand> commands,
                                           Run run)
    : QObject(&runner), m_runner(runner), m_commands(std::move(commands)), m_run(std::move(run))
{
    std::stable_sort(
        m_commands.begin(), m_commands.end(),
        [](const PromptWorkflowCommand &a, const PromptWorkflowCommand &b) { return a.index < b.index; });
}

void WorkflowContinuation::startLater()
{
    QMetaObject::invokeMethod(this, &WorkflowContinuation::handleCommands, Qt::QueuedConnection);
}

void WorkflowContinuation::handleCommands()
{
    // A command that ends within its own call (a PROMPT with no save on its way, a CHAIN refused at
    // once) lets the loop go on; one that waits resumes the loop from its end, so the stack never
    // grows with the number of commands.
    enum class Progress { running, endedInCall, waiting };
    while (m_next < m_commands.size()) {
        const PromptWorkflowCommand command = m_commands.at(m_next++);
        const auto progress = std::make_shared<Progress>(Progress::running);
        m_runner.runWorkflowCommand(m_run, command.kind, m_run.output, this, [this, progress] {
            if (*progress == Progress::running)
                *progress = Progress::endedInCall;
            else
                handleCommands();
        });
        if (*progress == Progress::running) {
            *progress = Progress::waiting;
            return;
        }
    }
    deleteLater();
}
