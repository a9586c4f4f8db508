#include "Views/Runs/PromptRunService.h"

ExecutionPromptRunService::ExecutionPromptRunService(ExecutionService &execution, QObject *parent)
    : PromptRunService(parent), m_execution(execution)
{
    connect(&m_execution, &ExecutionService::lastRunUpdateChanged, this,
            &PromptRunService::lastRunUpdateChanged);
}

Expected<QList<QUuid>, RunError> ExecutionPromptRunService::runBatchAll(const Prompt &prompt,
                                                                        const RunPromptOptions &options)
{
    return m_execution.runBatchAll(prompt, options);
}

bool ExecutionPromptRunService::confirmBatch(qint64 count)
{
    return m_execution.confirmBatch(count);
}

std::optional<Run> ExecutionPromptRunService::runRecord(const QUuid &runID) const
{
    return m_execution.runRecord(runID);
}

QList<Run> ExecutionPromptRunService::activeRuns() const
{
    return m_execution.activeRuns().values();
}

bool ExecutionPromptRunService::isRunActive(const QUuid &runID) const
{
    return m_execution.isRunActive(runID);
}

void ExecutionPromptRunService::cancelRun(const QUuid &runID)
{
    m_execution.cancelRun(runID);
}

bool ExecutionPromptRunService::openRunHistoryAfterRun() const
{
    return m_execution.openRunHistoryAfterRun();
}

void ExecutionPromptRunService::setOpenRunHistoryAfterRun(bool open)
{
    m_execution.setOpenRunHistoryAfterRun(open);
}
