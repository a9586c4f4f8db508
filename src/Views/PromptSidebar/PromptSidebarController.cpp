#include "Views/PromptSidebar/PromptSidebarController.h"

#include "Services/Execution/RunInputs.h"
#include "Services/Execution/RunStartOptions.h"
#include "Services/Shell/AppState.h"
#include "Utilities/MonotonicClock.h"
#include "Views/PromptSidebar/PromptSidebarViewModel.h"
#include "Views/RunInputs/RunInputAssets.h"
#include "Views/Runs/PromptRunService.h"
#include "Views/Runs/RunEndText.h"

#include <algorithm>

PromptSidebarController::PromptSidebarController(PromptSidebarViewModel &viewModel,
                                                 Collaborators collaborators, QObject *parent)
    : QObject(parent), m_viewModel(&viewModel), m_collaborators(collaborators)
{
    connect(&*m_collaborators.runs, &PromptRunService::lastRunUpdateChanged, this,
            &PromptSidebarController::syncRunStates);
}

void PromptSidebarController::setPromptTargeted(const QUuid &promptID, bool targeted)
{
    const bool changed =
        targeted ? !m_targetedPromptIDs.contains(promptID) : m_targetedPromptIDs.contains(promptID);
    if (!changed)
        return;
    if (targeted)
        m_targetedPromptIDs.insert(promptID);
    else
        m_targetedPromptIDs.remove(promptID);
    Q_EMIT dragStateChanged();
}

void PromptSidebarController::setSidebarDropTargeted(bool targeted)
{
    if (m_isSidebarDropTargeted == targeted)
        return;
    m_isSidebarDropTargeted = targeted;
    Q_EMIT dragStateChanged();
}

void PromptSidebarController::runDroppedInputs(const RunRequest &request)
{
    if (!m_viewModel)
        return;
    m_viewModel->setRunState(request.prompt.id, {RunStatus::running, QStringLiteral("Queued")});
    // The saves of the prompt on their way land first (an editor that has just left it too), and
    // an editor showing it stores the text on screen: the run reads what was last written.
    m_collaborators.runs->whenStored(request.prompt.id, this,
                                     [this, request](const std::optional<QString> &failure) {
                                         if (failure)
                                             fail(request.prompt.id, *failure);
                                         else
                                             runStoredPrompt(request);
                                     });
}

void PromptSidebarController::runStoredPrompt(const RunRequest &request)
{
    if (!m_viewModel)
        return;
    // The row may show an older copy; every step runs what is stored when it can be read.
    const Prompt prompt = m_viewModel->storedPrompt(request.prompt.id).value_or(request.prompt);
    std::optional<AIProfile> profileOverride;
    if (prompt.aiProfileMode == AIProfileMode::chooseAtRuntime)
        profileOverride = m_viewModel->profile(request.selectedProfileID);

    QList<InputAsset> expanded;
    for (const InputAsset &input : request.inputs)
        expanded.append(RunInputAssets::expandTextPaths(input));
    const QList<QList<InputAsset>> lists = RunInputs::perFileInputBatches(prompt, expanded);
    PromptRunService &runs = *m_collaborators.runs;
    if (!runs.confirmBatch(lists.size())) {
        fail(prompt.id, batchCancelledMessage());
        return;
    }
    // A list that fails stops the flow; runs of the lists before it stay queued, unfollowed.
    QList<QUuid> runIDs;
    for (const QList<InputAsset> &list : lists) {
        auto started = runPromptWithInputs(list, prompt, request, profileOverride);
        if (!started) {
            fail(prompt.id, started.error().description());
            return;
        }
        runIDs.append(*started);
    }
    if (runIDs.isEmpty() || !m_viewModel) {
        fail(prompt.id, nothingQueuedMessage());
        return;
    }

    m_activeBatches.insert(prompt.id, QSet<QUuid>(runIDs.cbegin(), runIDs.cend()));
    // Seen while they were being started; from now on their polls follow them.
    for (const QUuid &runID : std::as_const(runIDs))
        m_mirroredRuns.remove(runID);
    m_viewModel->setLatestRunID(prompt.id, runIDs.first());
    m_viewModel->setRunState(prompt.id, {RunStatus::running, QStringLiteral("Running")});
    for (const QUuid &runID : std::as_const(runIDs))
        trackRun(runID, prompt.id);
    if (request.opensRunHistory)
        m_collaborators.appState->openRun(runIDs.first());
}

Expected<QUuid, RunError>
PromptSidebarController::runPromptWithInputs(const QList<InputAsset> &inputs, const Prompt &prompt,
                                             const RunRequest &request,
                                             const std::optional<AIProfile> &profileOverride)
{
    RunPromptOptions options;
    options.text = request.inputText;
    options.extraInputs = inputs;
    options.presetProfile = profileOverride;
    // No profile question and, with values always preset, no variables question: the row has both.
    options.allowsRuntimeChoice = false;
    options.start.origin = RunOrigin::manual;
    options.start.presetValues = request.variableValues;
    auto started = m_collaborators.runs->runBatchAll(prompt, options);
    if (!started)
        return unexpected(started.error());
    // Only the first run of the call is followed.
    if (started->isEmpty())
        return unexpected(RunError::other(nothingQueuedMessage()));
    return started->first();
}

void PromptSidebarController::fail(const QUuid &promptID, const QString &message)
{
    if (m_viewModel)
        m_viewModel->setRunState(promptID, {RunStatus::failed, message});
    finishBatch(promptID);
}

void PromptSidebarController::trackRun(const QUuid &runID, const QUuid &promptID)
{
    const MonotonicClock &clock = this->clock();
    clock.callAt(clock.monotonicMilliseconds() + m_collaborators.pollInterval.count(), this,
                 [this, runID, promptID] { poll(runID, promptID); });
}

const MonotonicClock &PromptSidebarController::clock() const
{
    return *m_collaborators.clock;
}

void PromptSidebarController::poll(const QUuid &runID, const QUuid &promptID)
{
    if (!m_viewModel)
        return;
    // The row shows a few short fields: the run's long texts are never read for it.
    m_collaborators.runs->readRunSummary(
        runID, this, [this, runID, promptID](const std::optional<RunSummary> &run) {
            if (!m_viewModel)
                return;
            if (!run) {
                // Gone from the service and the library: it ends here, or the row would show it running
                // for good.
                m_viewModel->setRunState(promptID, {RunStatus::failed, RunEndText::notFoundMessage()});
                runEnded(runID, promptID);
                return;
            }
            m_viewModel->setRunState(promptID, {run->status(), run->errorMessage()});
            if (!isTerminal(run->status()))
                return trackRun(runID, promptID);
            m_viewModel->setLatestRunID(promptID, runID);
            runEnded(runID, promptID);
        });
}

void PromptSidebarController::runEnded(const QUuid &runID, const QUuid &promptID)
{
    // A newer flow of the prompt has its own set; a run of an older one leaves that set alone.
    const auto batch = m_activeBatches.find(promptID);
    if (batch != m_activeBatches.end())
        batch->remove(runID);
    if (batch == m_activeBatches.end() || batch->isEmpty())
        finishBatch(promptID);
}

void PromptSidebarController::finishBatch(const QUuid &promptID)
{
    m_activeBatches.remove(promptID);
    clearEndedStateLater(promptID);
}

void PromptSidebarController::clearEndedStateLater(const QUuid &promptID)
{
    clock().callAt(clock().monotonicMilliseconds() + m_collaborators.clearDelay.count(), this,
                   [this, promptID] {
                       if (!m_viewModel)
                           return;
                       // A newer flow's state in progress stays.
                       const std::optional<SidebarRunState> state = m_viewModel->runState(promptID);
                       if (state && isTerminal(state->status))
                           m_viewModel->removeRunState(promptID);
                   });
}

void PromptSidebarController::stopRun(const QUuid &runID)
{
    if (m_collaborators.runs->isRunActive(runID))
        m_collaborators.runs->cancelRun(runID);
}

void PromptSidebarController::syncRunStates()
{
    if (!m_viewModel)
        return;
    // Runs of every origin (the command bar, the editor, a folder trigger) show on their prompt's
    // row, not only the flows started here.
    QSet<QUuid> active;
    QSet<QUuid> busyPrompts;
    for (const Run &run : m_collaborators.runs->activeRuns()) {
        if (!run.promptID)
            continue;
        active.insert(run.id);
        busyPrompts.insert(*run.promptID);
        m_viewModel->setRunState(*run.promptID, {run.status, run.errorMessage});
        m_viewModel->setLatestRunID(*run.promptID, run.id);
        if (!isFollowed(run.id, *run.promptID))
            m_mirroredRuns.insert(run.id, *run.promptID);
    }
    // A mirrored run that left the active runs has ended: its final state shows for a while, as a
    // flow's does, unless the prompt has a run still going.
    for (auto it = m_mirroredRuns.begin(); it != m_mirroredRuns.end();) {
        if (active.contains(it.key())) {
            ++it;
            continue;
        }
        const QUuid runID = it.key();
        const QUuid promptID = it.value();
        it = m_mirroredRuns.erase(it);
        if (m_activeBatches.contains(promptID) || busyPrompts.contains(promptID))
            continue;
        m_collaborators.runs->readRunSummary(
            runID, this, [this, runID, promptID](const std::optional<RunSummary> &run) {
                if (!m_viewModel)
                    return;
                // A run of the prompt that started while this was read shows instead.
                if (m_activeBatches.contains(promptID) ||
                    std::any_of(m_mirroredRuns.cbegin(), m_mirroredRuns.cend(),
                                [&promptID](const QUuid &prompt) { return prompt == promptID; }))
                    return;
                if (run) {
                    m_viewModel->setRunState(promptID, {run->status(), run->errorMessage()});
                    m_viewModel->setLatestRunID(promptID, runID);
                } else {
                    m_viewModel->removeRunState(promptID);
                }
                clearEndedStateLater(promptID);
            });
    }
}

bool PromptSidebarController::isFollowed(const QUuid &runID, const QUuid &promptID) const
{
    const auto batch = m_activeBatches.constFind(promptID);
    return batch != m_activeBatches.constEnd() && batch->contains(runID);
}
