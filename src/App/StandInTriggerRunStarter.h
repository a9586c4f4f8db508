#pragma once

#include "Services/TriggerRunStarter.h"

class ExecutionService;

// STAND-IN until the execution service can prepare a triggered run itself (runPrompt, per-file
// batches and the batch question): starts one run of the prompt with its fixed profile and the
// event's inputs, or nothing when that profile cannot be read. The service graph builds it; its
// replacement is one line there.
class StandInTriggerRunStarter final : public TriggerRunStarter {
public:
    explicit StandInTriggerRunStarter(ExecutionService &execution) : m_execution(execution) {}

    void startTriggeredRuns(const Prompt &prompt, const QString &inputText, const QList<InputAsset> &inputs,
                            const QUuid &triggerID, const QString &triggerName) override;

private:
    ExecutionService &m_execution;
};
