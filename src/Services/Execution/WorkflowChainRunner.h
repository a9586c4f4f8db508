#pragma once

#include "Backends/RunError.h"
#include "Models/InputAsset.h"
#include "Models/Prompt.h"
#include "Models/PromptWorkflowCommand.h"
#include "Models/Run.h"
#include "Services/Execution/RunStartOptions.h"
#include "Services/Sound/TriggerSound.h"
#include "Storage/PromptRepository.h"
#include "Storage/RunRepository.h"
#include "Utilities/Expected.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class DatabasePool;
class MonotonicClock;
class PromptSaveWriter;
class RunLedger;
class SettingsService;

// Follows a succeeded run's workflow: its PROMPT and CHAIN tokens start further runs of the prompts
// they name, each fed with its parent's output and linked to it; a CHAIN runs its members one after
// another. Refused starts (too deep, unknown code, loop, preparation failure) are recorded as failed
// runs that say why.
//
// A chained start names its prompt by code and runs it as stored, so it waits for every prompt save
// handed to the editors' writer before it (a save may change the text or the code); a prompt whose
// awaited save failed is refused with that failure rather than run from an older copy.
//
// A GUI-thread object; its continuations and polls are its children and end with it.
class WorkflowChainRunner final : public QObject {
    Q_OBJECT

public:
    // Starts a prompt run as one user action (the service's runBatch).
    using BatchStart = std::function<Expected<QUuid, RunError>(const Prompt &, const RunPromptOptions &)>;
    // Plays a sound in a later turn.
    using SoundLater = std::function<void(TriggerSound)>;

    // The ledger, the settings, the clock and the writer must outlive it.
    WorkflowChainRunner(std::shared_ptr<DatabasePool> pool, RunLedger &ledger, SettingsService &settings,
                        const MonotonicClock &clock, PromptSaveWriter &promptSaves, BatchStart runBatch,
                        SoundLater playSoundLater, QObject *parent = nullptr);

    // The succeeded finaliser's last step: with chaining on, takes the run's commands and follows
    // them in a later turn, or stops the workflow when the run is as deep as a chain may go. Returns
    // at once.
    void continueWorkflowIfNeeded(const Run &run);
    // Stores the run again as failed with the depth message, keeping its output, completion time
    // and duration; plays the error sound when enabled. A failed read changes nothing.
    void stopWorkflowAtDepthLimit(const Run &run, qint64 maximumDepth);
    // Hands the commands, by index, to runWorkflowCommand, each after the previous one returned,
    // with the run as parent and its output as input. Starts in a later turn; returns at once.
    void continueWorkflow(QList<PromptWorkflowCommand> commands, const Run &run);
    // Calls `done` once the run's end is written (or its write given up): at once when it is, else
    // at the ledger's write notice after it. Also ends at once for a run that is neither open here
    // nor waiting to be written, final or not (nothing here will end it); a failed read is retried
    // every 150 ms. The waits run with `context` as their context: once it is destroyed the wait
    // ends without a call.
    void waitForRunToFinish(const QUuid &runID, QObject *context, std::function<void()> done);
    // Carries out one command for the parent run and calls `done` when it has gone as far as it
    // goes: for a PROMPT once its start was made; for a CHAIN after its last member ended, or after
    // the first member that did not succeed. Each start waits for the prompt saves handed over
    // before it (at once when none is on its way). `context` as for waitForRunToFinish.
    void runWorkflowCommand(const Run &parent, const PromptWorkflowCommand::Kind &kind,
                            const QString &parentOutput, QObject *context, std::function<void()> done);
    // Starts the prompt with that code as a chained run of the parent, with the input text as its
    // one text input (before the prompt's attachments). Gives the first run started, or the id of
    // the failed record that says why nothing started (too deep, unknown code, loop, or a
    // preparation failure, or the failure of a save of the prompt in `failedSaves`). May ask the batch
    // confirmation (a modal dialog).
    QUuid startChainedPrompt(const QString &code, const Run &parent, const QString &inputText,
                             const QHash<QUuid, QString> &failedSaves = {});
    // Whether the prompt ran already in the chain: as the parent, or as any run of the chain (any
    // branch, any status) that started at or before the parent. A failed read leaves the parent test.
    bool chainAlreadyHasPrompt(const Prompt &prompt, const Run &parent, const QUuid &rootRunID) const;
    static bool isEarlierInChain(const Run &run, const Run &parent);
    // The chain root's first file input, its path trimmed; none when the root cannot be read, its
    // inputs cannot be decoded or it has no file input with a path.
    std::optional<InputAsset> rootInputFile(const Run &parent) const;
    // Its path.
    std::optional<QString> rootInputFilePath(const Run &parent) const
    {
        const std::optional<InputAsset> file = rootInputFile(parent);
        return file ? file->path : std::nullopt;
    }
    // The chain depth setting within the range of its control (1...8).
    static qint64 effectiveMaximumChainDepth(qint64 setting);
    static constexpr std::chrono::milliseconds readRetryInterval{150};

private:
    // Stores a chained start that was refused as a failed record and returns its id.
    QUuid recordChainRefusal(const std::optional<Prompt> &prompt, const QString &normalizedCode,
                             const Run &parent, const QUuid &rootRunID, qint64 childDepth,
                             const QString &message);
    // A CHAIN command under way: the codes, the next one, and the parent and input it starts with.
    struct ChainProgress;
    void continueChain(const std::shared_ptr<ChainProgress> &chain);
    void startChainMember(const std::shared_ptr<ChainProgress> &chain,
                          const QHash<QUuid, QString> &failedSaves);
    // Calls `then` with the failed saves once every prompt save handed over so far has landed; not
    // when `context` goes first.
    void whenSavesLanded(QObject *context, std::function<void(const QHash<QUuid, QString> &)> then);

    RunRepository m_runs;
    PromptRepository m_prompts;
    RunLedger &m_ledger;
    SettingsService &m_settings;
    const MonotonicClock &m_clock;
    PromptSaveWriter &m_promptSaves;
    BatchStart m_runBatch;
    SoundLater m_playSoundLater;
};
