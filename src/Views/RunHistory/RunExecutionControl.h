#pragma once

#include "Models/Run.h"
#include "Utilities/Expected.h"

#include <QString>
#include <QUuid>

class ExecutionService;

// What the run detail page asks of the execution service: start a run again, and stop one.
class RunExecutionControl {
public:
    virtual ~RunExecutionControl() = default;

    // The new run's id, or the message that says why it did not start.
    virtual Expected<QUuid, QString> rerun(const Run &run) = 0;
    virtual bool isRunActive(const QUuid &runID) const = 0;
    // Asks for the stop and returns at once; the run's end arrives as any other run change.
    virtual void cancelRun(const QUuid &runID) = 0;
};

// The control over the application's execution service, which must outlive it.
class ExecutionServiceRunControl final : public RunExecutionControl {
public:
    explicit ExecutionServiceRunControl(ExecutionService &execution) : m_execution(execution) {}

    Expected<QUuid, QString> rerun(const Run &run) override;
    bool isRunActive(const QUuid &runID) const override;
    void cancelRun(const QUuid &runID) override;

private:
    ExecutionService &m_execution;
};
