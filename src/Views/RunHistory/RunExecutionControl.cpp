/*
 * Passes the run detail page's requests on to the execution service; when a rerun fails, the
 * service's error is reduced to its description text.
 */
#include "Views/RunHistory/RunExecutionControl.h"

#include "Services/Execution/ExecutionService.h"

Expected<QUuid, QString> ExecutionServiceRunControl::rerun(const Run &run)
{
    auto started = m_execution.rerun(run);
    if (!started)
        return unexpected(started.error().description());
    return *started;
}

bool ExecutionServiceRunControl::isRunActive(const QUuid &runID) const
{
    return m_execution.isRunActive(runID);
}

void ExecutionServiceRunControl::cancelRun(const QUuid &runID)
{
    m_execution.cancelRun(runID);
}
