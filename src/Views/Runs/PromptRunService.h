#pragma once

#include "Backends/RunError.h"
#include "Models/Prompt.h"
#include "Models/Run.h"
#include "Services/Execution/ExecutionService.h"
#include "Utilities/Expected.h"

#include <QList>
#include <QObject>
#include <QUuid>

#include <optional>

// What the screens that start runs (the prompt editor, the command bar) ask of the execution service
// to start, follow and stop them. One implementation over the real service; tests script their own.
// GUI thread only.
class PromptRunService : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // Runs the prompt as one user action (see ExecutionService::runBatchAll): the ids of the runs
    // recorded, in start order. May ask the user in modal dialogs.
    virtual Expected<QList<QUuid>, RunError> runBatchAll(const Prompt &prompt,
                                                         const RunPromptOptions &options) = 0;
    // True below 100 runs; from 100 on, what the user answers in a modal question.
    virtual bool confirmBatch(qint64 count) = 0;
    // The run in flight, else the stored run; none when neither exists or the read failed.
    virtual std::optional<Run> runRecord(const QUuid &runID) const = 0;
    // The runs queued or running now, as the service holds them, in no particular order.
    virtual QList<Run> activeRuns() const = 0;
    // Whether the run is still queued or running (false once it ended or when it cannot be read).
    virtual bool isRunActive(const QUuid &runID) const = 0;
    // Stops a queued or running run; it ends as cancelled with "Run stopped by user.".
    virtual void cancelRun(const QUuid &runID) = 0;
    // The user's wish to see a manual run in Run History as soon as it starts.
    virtual bool openRunHistoryAfterRun() const = 0;
    virtual void setOpenRunHistoryAfterRun(bool open) = 0;

Q_SIGNALS:
    // A run was recorded or changed state.
    void lastRunUpdateChanged();
};

// The runs through the application's execution service, which must outlive it.
class ExecutionPromptRunService final : public PromptRunService {
    Q_OBJECT

public:
    explicit ExecutionPromptRunService(ExecutionService &execution, QObject *parent = nullptr);

    Expected<QList<QUuid>, RunError> runBatchAll(const Prompt &prompt,
                                                 const RunPromptOptions &options) override;
    bool confirmBatch(qint64 count) override;
    std::optional<Run> runRecord(const QUuid &runID) const override;
    QList<Run> activeRuns() const override;
    bool isRunActive(const QUuid &runID) const override;
    void cancelRun(const QUuid &runID) override;
    bool openRunHistoryAfterRun() const override;
    void setOpenRunHistoryAfterRun(bool open) override;

private:
    ExecutionService &m_execution;
};
