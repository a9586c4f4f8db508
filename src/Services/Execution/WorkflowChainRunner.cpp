// Workflow chains: what a succeeded run's PROMPT and CHAIN tokens start, how a CHAIN waits for its
// members, and the refused starts (too deep, unknown code, loop, preparation failure).
#include "Services/Execution/WorkflowChainRunner.h"

#include "Models/PromptChainCode.h"
#include "Services/Execution/OutputFileWriter.h"
#include "Services/Execution/RunLedger.h"
#include "Services/Execution/RunSnapshots.h"
#include "Services/Execution/WorkflowContinuation.h"
#include "Services/Library/PromptSaveWriter.h"
#include "Services/Settings/SettingsService.h"
#include "Utilities/AppLog.h"
#include "Utilities/MonotonicClock.h"
#include "Utilities/UnicodeText.h"
#include "Utilities/UuidText.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace {

// Both depth stops share this text: a run failed after its own end by stopWorkflowAtDepthLimit,
// and a child refused in startChainedPrompt. Both pass the limit from effectiveMaximumChainDepth,
// not the raw setting.
QString depthMessage(qint64 maximum)
{
    return QStringLiteral("Maximum chained prompt depth of ") + QString::number(maximum) +
           QStringLiteral(" was exceeded. Chained execution stopped.");
}

// Built from the name stored with the parent run, so it needs no prompt lookup. Started and
// refused children get the same label.
QString triggerName(const Run &parent)
{
    return QStringLiteral("Chained from ") + parent.promptNameSnapshot;
}

} // namespace

// Held through a shared_ptr by the callbacks of each wait, so it lives from one event-loop turn to
// the next and goes with the last callback that holds it.
struct WorkflowChainRunner::ChainProgress {
    QStringList codes;
    // Raised before each start, so it always names the member after the one under way; equal to
    // the number of codes, it means that the last member was started.
    qsizetype next = 0;
    // First the run that held the command, then each succeeded member in turn, so every member is
    // one level deeper than the one before it.
    Run parent;
    QString input;
    // Turns null when the context is destroyed, which startChainMember tests after a start that
    // may have run a nested event loop.
    QPointer<QObject> context;
    // Called at most once, by whichever step ends the chain, and not at all when the context goes
    // first.
    std::function<void()> done;
};

WorkflowChainRunner::WorkflowChainRunner(std::shared_ptr<DatabasePool> pool, RunLedger &ledger,
                                         SettingsService &settings, const MonotonicClock &clock,
                                         PromptSaveWriter &promptSaves, BatchStart runBatch,
                                         SoundLater playSoundLater, QObject *parent)
    : QObject(parent), m_runs(pool), m_prompts(pool), m_ledger(ledger), m_settings(settings), m_clock(clock),
      m_promptSaves(promptSaves), m_runBatch(std::move(runBatch)), m_playSoundLater(std::move(playSoundLater))
{
}

qint64 WorkflowChainRunner::effectiveMaximumChainDepth(qint64 setting)
{
    return AppSettings::range(&AppSettings::maximumChainDepth).shown(setting);
}

void WorkflowChainRunner::continueWorkflowIfNeeded(const Run &run)
{
    const AppSettings &settings = m_settings.settings();
    // Tested before the commands are taken, so with chaining off they stay with the ledger.
    if (!settings.chainedPromptExecutionEnabled)
        return;
    QList<PromptWorkflowCommand> commands =
        m_ledger.takeWorkflowCommands(run.id).value_or(QList<PromptWorkflowCommand>());
    // This comes before the depth test, so a run at the limit that asks for nothing more keeps its
    // success.
    if (commands.isEmpty())
        return;
    const qint64 maximum = effectiveMaximumChainDepth(settings.maximumChainDepth);
    // Agrees with the childDepth test in startChainedPrompt: with a maximum of 3, a parent at
    // depth 3 would start a child at depth 4. Stopping here marks the parent itself as failed
    // instead of recording one refused child for each command.
    if (run.chainDepth >= maximum) {
        stopWorkflowAtDepthLimit(run, maximum);
        return;
    }
    continueWorkflow(std::move(commands), run);
}

void WorkflowChainRunner::stopWorkflowAtDepthLimit(const Run &run, qint64 maximumDepth)
{
    // The sound belongs to a change that was made; when the ledger answers false, the run stands
    // as it was and nothing is played.
    if (!m_ledger.failAtDepthLimit(run.id, depthMessage(maximumDepth)))
        return;
    if (m_settings.settings().triggerErrorSoundEnabled)
        m_playSoundLater(TriggerSound::errored);
}

void WorkflowChainRunner::continueWorkflow(QList<PromptWorkflowCommand> commands, const Run &run)
{
    // No pointer is kept: the runner becomes its QObject parent, and the continuation deletes
    // itself after its last command.
    auto *continuation = new WorkflowContinuation(*this, std::move(commands), run);
    continuation->startLater();
}

void WorkflowChainRunner::waitForRunToFinish(const QUuid &runID, QObject *context, std::function<void()> done)
{
    QObject *owner = context ? context : this;
    // A run's end counts once it is committed (or its write given up): what follows reads it as the
    // library holds it. Every end is written, so the write notice is what to wait for.
    if (m_ledger.isWritePending(runID) || m_ledger.activeRuns().contains(runID)) {
        // Queued: never inside a caller that waits for the writes.
        connect(
            &m_ledger, &RunLedger::changesWritten, owner,
            [this, runID, owner, done = std::move(done)]() mutable {
                // The notice does not say which run was written, so the whole test is made again.
                // The connection is single-shot and each round makes a new one; if two other
                // writes are announced first, the third round finds this run written.
                waitForRunToFinish(runID, owner, std::move(done));
            },
            Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
        return;
    }
    // Neither open here nor with a change on its way: its record is final, or it has none or an open
    // one that nothing here will ever end (its end could not be written). Only a failed read waits.
    if (m_ledger.readRun(runID)) {
        done();
        return;
    }
    // The retry starts from the top, so a change that has become pending in the meantime is waited
    // for before the next read.
    QTimer::singleShot(readRetryInterval, owner, [this, runID, owner, done = std::move(done)]() mutable {
        waitForRunToFinish(runID, owner, std::move(done));
    });
}

void WorkflowChainRunner::runWorkflowCommand(const Run &parent, const PromptWorkflowCommand::Kind &kind,
                                             const QString &parentOutput, QObject *context,
                                             std::function<void()> done)
{
    if (kind.isPrompt()) {
        // The callback may run after this call has returned, so it holds copies of the parent, the
        // code and the output.
        whenSavesLanded(context ? context : this,
                        [this, parent, code = kind.code(), parentOutput,
                         done = std::move(done)](const QHash<QUuid, QString> &failedSaves) {
                            // The returned id is dropped: a refusal also counts as carried out,
                            // and the next command does not wait for this run to end.
                            startChainedPrompt(code, parent, parentOutput, failedSaves);
                            done();
                        });
        return;
    }
    auto chain = std::make_shared<ChainProgress>();
    chain->codes = kind.codes();
    chain->parent = parent;
    chain->input = parentOutput;
    // Never null at the start, so a null context found later can only mean that it was destroyed.
    chain->context = context ? context : this;
    chain->done = std::move(done);
    continueChain(chain);
}

void WorkflowChainRunner::continueChain(const std::shared_ptr<ChainProgress> &chain)
{
    // Reached only for a CHAIN without codes: after a member, the callback in startChainMember
    // ends the chain itself when no code is left.
    if (chain->next >= chain->codes.size()) {
        chain->done();
        return;
    }
    // Waits anew before each member, because the user may have edited the next prompt while the
    // previous member ran.
    whenSavesLanded(chain->context, [this, chain](const QHash<QUuid, QString> &failedSaves) {
        startChainMember(chain, failedSaves);
    });
}

void WorkflowChainRunner::startChainMember(const std::shared_ptr<ChainProgress> &chain,
                                           const QHash<QUuid, QString> &failedSaves)
{
    const QString code = chain->codes.at(chain->next++);
    // For a refused start this is the id of its failed record, so the wait and the status test
    // below treat both alike. When a batch starts several runs, only the first is followed.
    const QUuid memberID = startChainedPrompt(code, chain->parent, chain->input, failedSaves);
    // The start may have asked a modal question, in whose event loop the context can have gone.
    if (!chain->context)
        return;
    waitForRunToFinish(memberID, chain->context, [this, chain, memberID] {
        const auto read = m_ledger.readRun(memberID);
        if (!read) {
            AppLog::error(AppLog::execution(), "Chained run %1 could not be read; the chain stops: %2",
                          UuidText::format(memberID), read.error().description());
            chain->done();
            return;
        }
        if (!*read) {
            AppLog::error(AppLog::execution(), "Chained run %1 has no stored record; the chain stops.",
                          UuidText::format(memberID));
            chain->done();
            return;
        }
        const Run &member = **read;
        // The last member ends the chain whatever its status; an earlier one must have succeeded.
        // With three codes, next is 2 after the second member started, so its success leads on to
        // the third.
        if (member.status != RunStatus::succeeded || chain->next >= chain->codes.size()) {
            chain->done();
            return;
        }
        // From here the member stands in for the original run. Codes a, b and c under a run at
        // depth 0 start at depths 1, 2 and 3; with a maximum of 2, c is refused.
        chain->parent = member;
        chain->input = member.output;
        continueChain(chain);
    });
}

void WorkflowChainRunner::whenSavesLanded(QObject *context,
                                          std::function<void(const QHash<QUuid, QString> &)> then)
{
    m_promptSaves.whenEveryStored(context, std::move(then));
}

QUuid WorkflowChainRunner::startChainedPrompt(const QString &code, const Run &parent,
                                              const QString &inputText,
                                              const QHash<QUuid, QString> &failedSaves)
{
    // Copies: the batch confirmation runs a nested event loop, in which the caller's values may
    // change.
    const Run parentRun = parent;
    const QString input = inputText;
    const qint64 childDepth = parentRun.chainDepth + 1;
    // A run without a root id is the root itself, so its own id is handed on. All later members
    // carry that same id, by which the loop test finds them.
    const QUuid rootID = parentRun.rootRunId.value_or(parentRun.id);
    // The lookup, the messages and the name of a refused record all use this one form.
    const QString normalized = PromptChainCode::normalized(code);

    // The depth comes first: a start beyond the limit is refused without looking its code up.
    const qint64 maximum = effectiveMaximumChainDepth(m_settings.settings().maximumChainDepth);
    if (childDepth > maximum)
        return recordChainRefusal(std::nullopt, normalized, parentRun, rootID, childDepth,
                                  depthMessage(maximum));

    // Stays empty both when no prompt has the code and when the lookup fails; either way the start
    // is refused as not found.
    std::optional<Prompt> prompt;
    if (auto found = m_prompts.fetchPromptByCode(normalized); found && *found)
        prompt = std::move(**found);
    if (!prompt)
        return recordChainRefusal(std::nullopt, normalized, parentRun, rootID, childDepth,
                                  QStringLiteral("Referenced chained prompt @") + normalized +
                                      QStringLiteral(" was not found"));

    // The library holds an older copy than the one the user last wrote.
    if (const auto failed = failedSaves.constFind(prompt->id); failed != failedSaves.cend())
        return recordChainRefusal(prompt, normalized, parentRun, rootID, childDepth,
                                  QStringLiteral("Chained prompt \"") + prompt->name +
                                      QStringLiteral("\" was not run because its latest edit could not be "
                                                     "stored: ") +
                                      *failed);

    // Needs the prompt's id, so it can only follow the lookup. It must come before the batch,
    // which would start the run.
    if (chainAlreadyHasPrompt(*prompt, parentRun, rootID))
        return recordChainRefusal(prompt, normalized, parentRun, rootID, childDepth,
                                  QStringLiteral("Chained prompt \"") + prompt->name +
                                      QStringLiteral("\" was not run because it already appears earlier "
                                                     "in this chain."));

    InputAsset chained;
    chained.id = UuidText::generate();
    chained.type = InputAssetType::text;
    chained.content = input;
    // The chained input is plain text without a path, so the root's file path travels in its
    // metadata. rootInputFile answers only with a path that is not empty, so it can be
    // dereferenced here.
    if (const std::optional<InputAsset> rootFile = rootInputFile(parentRun)) {
        chained.metadata.insert(OutputFileWriter::chainedRunInputMetadataKey(), *rootFile->path);
        // A chain a folder trigger started writes no further out than the trigger's runs do.
        const QString watched = rootFile->metadata.value(InputAsset::watchedFolderKey());
        if (!watched.isEmpty())
            chained.metadata.insert(InputAsset::watchedFolderKey(), watched);
    }

    RunPromptOptions options;
    options.extraInputs = {chained};
    options.allowsRuntimeChoice = false;
    options.start.origin = RunOrigin::chained;
    options.start.triggerName = triggerName(parentRun);
    options.start.parentRunID = parentRun.id;
    // Besides linking the records, this lets chainAlreadyHasPrompt recognise the new run as part
    // of the chain while the ledger still holds it.
    options.start.rootRunID = rootID;
    options.start.chainDepth = childDepth;
    // The batch re-reads the prompt by id and runs the stored version, or this one when the read
    // fails; its refusals keep the prompt found by code.
    const auto started = m_runBatch(*prompt, options);
    if (!started)
        return recordChainRefusal(prompt, normalized, parentRun, rootID, childDepth,
                                  started.error().description());
    return *started;
}

QUuid WorkflowChainRunner::recordChainRefusal(const std::optional<Prompt> &prompt,
                                              const QString &normalizedCode, const Run &parent,
                                              const QUuid &rootRunID, qint64 childDepth,
                                              const QString &message)
{
    const QDateTime now = m_clock.now();
    Run run;
    run.id = UuidText::generate();
    // Depth and unknown-code refusals come without a prompt, so their record has no prompt id or
    // snapshot and is named by the code, such as "@" followed by it.
    if (prompt) {
        run.promptID = prompt->id;
        run.promptSnapshot = prompt->promptText;
        run.promptDataSnapshot = RunSnapshots::encodeSnapshot(*prompt, QStringLiteral("prompt"), run.id);
        run.promptNameSnapshot = prompt->name;
    } else {
        run.promptNameSnapshot = QStringLiteral("@") + normalizedCode;
    }
    run.inputSummary = triggerName(parent);
    run.startedAt = now;
    run.triggerType = RunOrigin::chained;
    run.triggerNameSnapshot = triggerName(parent);
    // Linked like a started run, so the refusal shows in its place in the chain. Its depth may lie
    // beyond the limit: with a maximum of 3, a refused child is stored with 4.
    run.parentRunId = parent.id;
    run.rootRunId = rootRunID;
    run.chainDepth = childDepth;
    m_ledger.recordChainRefused(run, message);
    if (m_settings.settings().triggerErrorSoundEnabled)
        m_playSoundLater(TriggerSound::errored);
    return run.id;
}

bool WorkflowChainRunner::chainAlreadyHasPrompt(const Prompt &prompt, const Run &parent,
                                                const QUuid &rootRunID) const
{
    // Needs no read, so a prompt that names itself is caught even when the chain's runs cannot be
    // fetched.
    if (parent.promptID == prompt.id)
        return true;
    const auto earlierWithPrompt = [&](const Run &run) {
        return isEarlierInChain(run, parent) && run.promptID == prompt.id;
    };
    // Members whose rows are not committed yet count too.
    const QList<Run> held = m_ledger.heldRuns();
    if (std::any_of(held.begin(), held.end(), [&](const Run &run) {
            // The ledger also holds runs of other chains. The root is matched by its own id, since
            // it carries no root id.
            return (run.id == rootRunID || run.rootRunId == rootRunID) && earlierWithPrompt(run);
        }))
        return true;
    const auto runs = m_runs.fetchChainRuns(rootRunID);
    if (!runs)
        return false;
    return std::any_of(runs->begin(), runs->end(), earlierWithPrompt);
}

bool WorkflowChainRunner::isEarlierInChain(const Run &run, const Run &parent)
{
    // Runs started after the parent belong to other branches and do not count. A run that names
    // the same prompt twice can start it twice, as the first child started later than their shared
    // parent.
    return run.id == parent.id || run.startedAt <= parent.startedAt;
}

std::optional<InputAsset> WorkflowChainRunner::rootInputFile(const Run &parent) const
{
    // Reads the root and not the parent, because chained runs are fed with text and the file that
    // began the chain is among the root's inputs.
    const auto root = m_ledger.readRun(parent.rootRunId.value_or(parent.id));
    if (!root || !*root || !(*root)->inputSnapshot)
        return std::nullopt;
    const std::optional<QList<InputAsset>> inputs = InputAsset::listFromSnapshot(*(*root)->inputSnapshot);
    if (!inputs)
        return std::nullopt;
    const auto file = std::find_if(inputs->begin(), inputs->end(), [](const InputAsset &input) {
        return input.type == InputAssetType::file;
    });
    // Only the first file input is considered; when it has no path, later ones are not tried.
    if (file == inputs->end() || !file->path)
        return std::nullopt;
    // A copy with its metadata, from which startChainedPrompt takes the watched folder; only the
    // path is changed.
    InputAsset found = *file;
    found.path = UnicodeText::trimmed(*file->path);
    if (found.path->isEmpty())
        return std::nullopt;
    return found;
}
