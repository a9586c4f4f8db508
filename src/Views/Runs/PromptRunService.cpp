/*
 * Starts, follows and stops runs for the screens, and makes sure a prompt's edits are stored
 * before a run reads it. The base class counts the outstanding saves, those with the writer and
 * those of open editors, and reports once when the last has landed. The other class passes calls
 * on to the execution service. Its two asynchronous reads answer from the service while it holds
 * the run, and otherwise fetch from the library on a thread pool and answer later.
 */
#include "Views/Runs/PromptRunService.h"

#include "Services/Library/PromptSaveWriter.h"
#include "Utilities/AppLog.h"
#include "Utilities/UuidText.h"

#include <QThreadPool>

#include <memory>

void PromptRunService::addEditStore(QObject *owner, EditStore store)
{
    m_editStores.append(EditStoreEntry{owner, std::move(store)});
}

void PromptRunService::whenStored(const QUuid &promptID, QObject *context, StoreOutcome then)
{
    // Entries of destroyed owners are cleared out here, as nothing removes them when the owner
    // goes.
    m_editStores.removeIf([](const EditStoreEntry &entry) { return !entry.owner; });
    struct Waiting {
        int outstanding = 1; // this call's own, until every store was asked
        std::optional<QString> failure;
        QPointer<QObject> context;
        StoreOutcome then;
    };
    // Shared by all the callbacks, which outlive this call when a save is still on its way. With
    // one editor showing the prompt the count goes from 1 to 2 for the writer and to 3 for the
    // editor; the three calls of `landed` bring it to 0, and the last one reports.
    auto waiting = std::make_shared<Waiting>(Waiting{1, std::nullopt, context, std::move(then)});
    const auto landed = [waiting](const std::optional<QString> &failure) {
        // Only the first failure is kept; the remaining saves are still waited for.
        if (failure && !waiting->failure)
            waiting->failure = failure;
        if (--waiting->outstanding == 0 && waiting->context)
            waiting->then(waiting->failure);
    };
    // The saves handed over already (an editor that left the prompt, an autosave on its way) are
    // asked for first: those the editors below hand over come after them, so the editors answer
    // last, before any later save of theirs starts.
    ++waiting->outstanding;
    m_promptSaves.whenStored(promptID, this, landed);
    // Copied: a store may answer at once, and what it answers may add or drop editors.
    const QList<EditStoreEntry> stores = m_editStores;
    for (const EditStoreEntry &entry : stores) {
        // Counted before asking, because a store may call `landed` before it returns. A store that
        // declines has its count taken back, which cannot reach 0 here since this call's own count
        // is still held.
        ++waiting->outstanding;
        // The owner is tested again: an earlier store in this loop may have destroyed it after the
        // clearing above.
        if (!entry.owner || !entry.store(promptID, landed))
            --waiting->outstanding;
    }
    // Gives up this call's own count. If everything has landed already, `then` runs here, before
    // whenStored returns.
    landed(std::nullopt);
}

ExecutionPromptRunService::ExecutionPromptRunService(ExecutionService &execution,
                                                     PromptSaveWriter &promptSaves, RunRepository runs,
                                                     QThreadPool &reads, QObject *parent)
    : PromptRunService(promptSaves, parent), m_execution(execution), m_runs(std::move(runs)), m_reads(reads)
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

void ExecutionPromptRunService::readRunSummary(const QUuid &runID, QObject *context, SummaryOutcome then)
{
    // Callers must be ready for both orders: for a held run `then` is called before this method
    // returns, otherwise in a later turn.
    if (const std::optional<Run> held = m_execution.heldRun(runID)) {
        then(RunSummary::of(*held));
        return;
    }
    m_readReturn.run(
        m_reads,
        [runs = m_runs, runID]() -> std::optional<RunSummary> {
            // Runs on a pool thread with its own copy of the repository. A failed read is logged
            // and becomes none, so the caller cannot tell it from an unknown run.
            auto read = runs.fetchRunSummary(runID);
            if (!read) {
                AppLog::error(AppLog::storage(), "Reading run %1 failed: %2", UuidText::format(runID),
                              read.error().description());
                return std::nullopt;
            }
            return *read;
        },
        [context = QPointer<QObject>(context), then = std::move(then)](const std::optional<RunSummary> &run) {
            // Tested on delivery, since the context may have been destroyed while the read was
            // under way.
            if (context)
                then(run);
        });
}

void ExecutionPromptRunService::readRun(const QUuid &runID, QObject *context, RunOutcome then)
{
    if (std::optional<Run> held = m_execution.heldRun(runID)) {
        then(held);
        return;
    }
    m_readReturn.run(
        m_reads,
        [runs = m_runs, runID]() -> std::optional<Run> {
            auto read = runs.fetchRun(runID);
            if (!read) {
                AppLog::error(AppLog::storage(), "Reading run %1 failed: %2", UuidText::format(runID),
                              read.error().description());
                return std::nullopt;
            }
            // Moved out, not copied, as a whole run carries its long texts.
            return std::move(*read);
        },
        [context = QPointer<QObject>(context), then = std::move(then)](const std::optional<Run> &run) {
            if (context)
                then(run);
        });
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
