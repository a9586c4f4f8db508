#pragma once

#include "Models/RawEnum.h"
#include "Services/Execution/ExecutionService.h"
#include "Services/Library/PromptSaveWriter.h"
#include "Utilities/UuidText.h"
#include "Views/Runs/PromptRunService.h"

#include <QHash>
#include <QList>

#include <functional>

// Starts nothing: runBatchAll answers what the test scripts, and the runs it knows are what the
// test puts in `runs` (a missing id reads as not found).
class ScriptedPromptRunService final : public PromptRunService {
public:
    struct Call {
        Prompt prompt;
        RunPromptOptions options;
    };

    // `promptSaves`: the writer whose saves a run waits for, as the real service's do.
    explicit ScriptedPromptRunService(PromptSaveWriter &promptSaves) : PromptRunService(promptSaves) {}

    Expected<QList<QUuid>, RunError> runBatchAll(const Prompt &prompt,
                                                 const RunPromptOptions &options) override
    {
        calls.append({prompt, options});
        if (onRun)
            return onRun(prompt, options);
        return answer;
    }
    bool confirmBatch(qint64 count) override
    {
        confirmations.append(count);
        return count < 100 || confirmAnswer;
    }
    std::optional<Run> runRecord(const QUuid &runID) const override
    {
        ++lookups;
        const auto it = runs.constFind(runID);
        return it == runs.constEnd() ? std::nullopt : std::optional<Run>(*it);
    }
    // At once, as the service does for a run it holds.
    void readRunSummary(const QUuid &runID, QObject *, SummaryOutcome then) override
    {
        ++lookups;
        const auto it = runs.constFind(runID);
        then(it == runs.constEnd() ? std::nullopt : std::optional<RunSummary>(RunSummary::of(*it)));
    }
    // At once, as the service does for a run it holds.
    void readRun(const QUuid &runID, QObject *, RunOutcome then) override
    {
        ++lookups;
        const auto it = runs.constFind(runID);
        then(it == runs.constEnd() ? std::nullopt : std::optional<Run>(*it));
    }
    // The known runs that are not final.
    QList<Run> activeRuns() const override
    {
        QList<Run> active;
        for (const Run &run : runs) {
            if (!isTerminal(run.status))
                active.append(run);
        }
        return active;
    }
    bool isRunActive(const QUuid &runID) const override
    {
        const auto it = runs.constFind(runID);
        return it != runs.constEnd() && !isTerminal(it->status);
    }
    void cancelRun(const QUuid &runID) override
    {
        cancelled.append(runID);
        auto it = runs.find(runID);
        if (it != runs.end() && !isTerminal(it->status)) {
            it->status = RunStatus::cancelled;
            it->errorMessage = ExecutionService::stoppedByUserMessage();
        }
    }
    bool openRunHistoryAfterRun() const override { return openHistory; }
    void setOpenRunHistoryAfterRun(bool open) override
    {
        openHistory = open;
        openHistoryWrites.append(open);
    }

    // Records `count` runs with the given status and answers their ids next.
    QList<QUuid> prepareRuns(qsizetype count, RunStatus status = RunStatus::queued)
    {
        QList<QUuid> ids;
        for (qsizetype i = 0; i < count; ++i) {
            Run run;
            run.id = UuidText::generate();
            run.status = status;
            runs.insert(run.id, run);
            ids.append(run.id);
        }
        answer = ids;
        return ids;
    }
    void finish(const QUuid &id, RunStatus status, const QString &output = {},
                const std::optional<QString> &error = std::nullopt)
    {
        Run &run = runs[id];
        run.status = status;
        run.output = output;
        run.errorMessage = error;
    }
    void notifyRunUpdate() { Q_EMIT lastRunUpdateChanged(); }

    Expected<QList<QUuid>, RunError> answer = QList<QUuid>{};
    std::function<Expected<QList<QUuid>, RunError>(const Prompt &, const RunPromptOptions &)> onRun;
    QHash<QUuid, Run> runs;
    QList<Call> calls;
    QList<QUuid> cancelled;
    // The counts asked about, and the answer from 100 runs on.
    QList<qint64> confirmations;
    bool confirmAnswer = true;
    mutable int lookups = 0;
    bool openHistory = false;
    QList<bool> openHistoryWrites;
};
