#pragma once

#include "Backends/RunError.h"
#include "Models/Prompt.h"
#include "Models/Run.h"
#include "Models/RunSummary.h"
#include "Services/Execution/ExecutionService.h"
#include "Storage/RunRepository.h"
#include "Utilities/Expected.h"
#include "Utilities/PoolReturn.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

class PromptSaveWriter;
class QThreadPool;

// What the screens that start runs (the prompt editor, the command bar, the prompt sidebar) ask of
// the execution service to start, follow and stop them. One implementation over the real service;
// tests script their own. GUI thread only.
//
// The service reads the stored prompt, so every screen starts a run of a prompt from whenStored:
// every save of that prompt already handed to the prompt editors' writer lands first (also the
// save of an editor that has just left the prompt), an open editor showing that prompt first
// stores the text on screen, and the run starts once the library holds it.
class PromptRunService : public QObject {
    Q_OBJECT

public:
    // `promptSaves`: the prompt editors' writer, which must outlive it.
    explicit PromptRunService(PromptSaveWriter &promptSaves, QObject *parent = nullptr)
        : QObject(parent), m_promptSaves(promptSaves)
    {
    }

    // What storing an editor's copy came to: the failure's description, none once stored.
    using StoreOutcome = std::function<void(const std::optional<QString> &failure)>;
    // An open editor's store: false when it shows another prompt (it keeps nothing then), else it
    // calls the outcome once the library holds the copy it shows now.
    using EditStore = std::function<bool(const QUuid &promptID, const StoreOutcome &stored)>;

    // Calls `then` once every save of the prompt handed to the writer so far has landed and every
    // open editor showing the prompt has stored its copy (at once when there is nothing to wait
    // for), with the first failure (a failed save of a prompt left counts: the library holds an
    // older copy); not when `context` goes first.
    void whenStored(const QUuid &promptID, QObject *context, StoreOutcome then);
    // Lets whenStored ask `store` while `owner` lives.
    void addEditStore(QObject *owner, EditStore store);

    // Runs the prompt as one user action (see ExecutionService::runBatchAll): the ids of the runs
    // recorded, in start order. May ask the user in modal dialogs.
    virtual Expected<QList<QUuid>, RunError> runBatchAll(const Prompt &prompt,
                                                         const RunPromptOptions &options) = 0;
    // True below 100 runs; from 100 on, what the user answers in a modal question.
    virtual bool confirmBatch(qint64 count) = 0;
    // The run in flight, else the stored run; none when neither exists or the read failed.
    virtual std::optional<Run> runRecord(const QUuid &runID) const = 0;
    // What reading a run's short fields came to: none when the run is unknown or the read failed.
    using SummaryOutcome = std::function<void(const std::optional<RunSummary> &run)>;
    // The run's short fields (its long texts are never read): at once from the service while it
    // holds the run, else read from the library off this thread and given in a later turn; not
    // when `context` goes first.
    virtual void readRunSummary(const QUuid &runID, QObject *context, SummaryOutcome then) = 0;
    // What reading a whole run came to: none when the run is unknown or the read failed.
    using RunOutcome = std::function<void(const std::optional<Run> &run)>;
    // The whole run, long texts and all, the same way: at once while the service holds it, else
    // read off this thread and given in a later turn; not when `context` goes first.
    virtual void readRun(const QUuid &runID, QObject *context, RunOutcome then) = 0;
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

private:
    struct EditStoreEntry {
        QPointer<QObject> owner;
        EditStore store;
    };
    QList<EditStoreEntry> m_editStores;
    PromptSaveWriter &m_promptSaves;
};

// The runs through the application's execution service, which must outlive it.
class ExecutionPromptRunService final : public PromptRunService {
    Q_OBJECT

public:
    // `promptSaves`: the prompt editors' writer; `reads`: where the library is read. All must
    // outlive it.
    ExecutionPromptRunService(ExecutionService &execution, PromptSaveWriter &promptSaves, RunRepository runs,
                              QThreadPool &reads, QObject *parent = nullptr);

    Expected<QList<QUuid>, RunError> runBatchAll(const Prompt &prompt,
                                                 const RunPromptOptions &options) override;
    bool confirmBatch(qint64 count) override;
    std::optional<Run> runRecord(const QUuid &runID) const override;
    void readRunSummary(const QUuid &runID, QObject *context, SummaryOutcome then) override;
    void readRun(const QUuid &runID, QObject *context, RunOutcome then) override;
    QList<Run> activeRuns() const override;
    bool isRunActive(const QUuid &runID) const override;
    void cancelRun(const QUuid &runID) override;
    bool openRunHistoryAfterRun() const override;
    void setOpenRunHistoryAfterRun(bool open) override;

private:
    ExecutionService &m_execution;
    RunRepository m_runs;
    QThreadPool &m_reads;
    PoolReturn m_readReturn{this};
};
