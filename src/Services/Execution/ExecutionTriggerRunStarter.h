#pragma once

#include "Services/Execution/TriggerRunStarter.h"

class ExecutionService;

// Starts a folder trigger's runs through the execution service: one automated request per prompt,
// split per file, confirmed from 100 runs on, each input list started on its own.
class ExecutionTriggerRunStarter final : public TriggerRunStarter {
public:
    // `execution` must outlive the starter.
    explicit ExecutionTriggerRunStarter(ExecutionService &execution) : m_execution(execution) {}

    Question startTriggeredRuns(const Prompt &prompt, const QString &inputText,
                                const QList<InputAsset> &inputs, const QUuid &triggerID,
                                const QString &triggerName, RunStartReads &shared) override;

private:
    ExecutionService &m_execution;
};
