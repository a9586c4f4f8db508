#pragma once

#include "Backends/RunError.h"
#include "Models/AIProfile.h"
#include "Models/InputAsset.h"
#include "Models/Prompt.h"
#include "Models/PromptVariableResolver.h"
#include "Utilities/Expected.h"
#include "Utilities/Part.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUuid>

#include <chrono>
#include <optional>

class AppState;
class MonotonicClock;
class PromptRunService;
class PromptSidebarViewModel;

// What the prompt sidebar does with its rows' requests: it turns a drop, a paste or a Run into runs
// (one per file for a prompt that runs once per file), shows the flow in the row's run state of the
// view model, follows every started run until it ends and clears the ended state a while after the
// row's last run. It also holds the sidebar's drag state and mirrors the service's active runs
// into the rows it already follows.
//
// Runs start without asking: the row brings the profile and the variable values, so no profile or
// variables question is shown; only 100 runs or more are confirmed. Failures end in the row's
// failed state; nothing here shows an error of its own.
//
// The polls and the clearing belong to the controller and end with it; the view model is reached
// through a guarded pointer. GUI thread only.
class PromptSidebarController : public QObject {
    Q_OBJECT

public:
    struct Collaborators {
        // Must outlive the controller.
        Part<PromptRunService> runs;
        Part<AppState> appState;
        // Between two looks at a followed run.
        std::chrono::milliseconds pollInterval{200};
        // From the end of a row's batch until its ended state is cleared.
        std::chrono::milliseconds clearDelay{3000};
        // What the polls and the clearing are timed on.
        Part<const MonotonicClock> clock;
    };

    // What a row asks to run.
    struct RunRequest {
        Prompt prompt;
        // Dropped, pasted or chosen inputs; a text naming existing files runs on those files.
        QList<InputAsset> inputs;
        // Text typed in the row's run options; empty for none.
        QString inputText;
        // The values of the prompt's own variables, as the run options hold them (empty too).
        PromptVariableResolver::Values variableValues;
        // The profile picked in the row, for a prompt that chooses its profile at run time.
        std::optional<QUuid> selectedProfileID;
        // Open the first run in the run history once queued: only the run options' Run asks it
        // (as its checkbox says); a drop, a paste or a bar Run never does.
        bool opensRunHistory = false;
    };

    static QString batchCancelledMessage() { return QStringLiteral("Batch run cancelled."); }
    static QString nothingQueuedMessage() { return QStringLiteral("No prompt runs were queued."); }

    PromptSidebarController(PromptSidebarViewModel &viewModel, Collaborators collaborators,
                            QObject *parent = nullptr);

    // The rows a drag is over, and whether it is over the list outside them.
    const QSet<QUuid> &targetedPromptIDs() const { return m_targetedPromptIDs; }
    void setPromptTargeted(const QUuid &promptID, bool targeted);
    bool isSidebarDropTargeted() const { return m_isSidebarDropTargeted; }
    void setSidebarDropTargeted(bool targeted);
    // A drag is over the sidebar anywhere.
    bool isSidebarDragActive() const { return m_isSidebarDropTargeted || !m_targetedPromptIDs.isEmpty(); }

    // The runs of each prompt's unfinished batch still followed.
    const QHash<QUuid, QSet<QUuid>> &activeBatchRunIDsByPromptID() const { return m_activeBatches; }

    // Runs the prompt as stored on the request's inputs and follows the runs (see the class), once
    // an editor showing the prompt has stored the text on screen. With opensRunHistory, the first
    // run opens in the run history as soon as it is queued.
    void runDroppedInputs(const RunRequest &request);
    // The row's Stop: stops the run when it is still queued or running, else nothing.
    void stopRun(const QUuid &runID);
    // Copies the state of every active run into the row of its prompt, and the final state of a
    // run seen active before that has ended since.
    void syncRunStates();

Q_SIGNALS:
    // targetedPromptIDs or isSidebarDropTargeted changed.
    void dragStateChanged();

private:
    void runStoredPrompt(const RunRequest &request);
    Expected<QUuid, RunError> runPromptWithInputs(const QList<InputAsset> &inputs, const Prompt &prompt,
                                                  const RunRequest &request,
                                                  const std::optional<AIProfile> &profileOverride);
    void fail(const QUuid &promptID, const QString &message);
    void trackRun(const QUuid &runID, const QUuid &promptID);
    // Reads the run into the row, and looks again later while it is still in progress.
    void poll(const QUuid &runID, const QUuid &promptID);
    void runEnded(const QUuid &runID, const QUuid &promptID);
    void finishBatch(const QUuid &promptID);
    void clearEndedStateLater(const QUuid &promptID);
    const MonotonicClock &clock() const;
    // The run belongs to the prompt's flow started here (which polls it itself).
    bool isFollowed(const QUuid &runID, const QUuid &promptID) const;

    QPointer<PromptSidebarViewModel> m_viewModel;
    Collaborators m_collaborators;
    QSet<QUuid> m_targetedPromptIDs;
    bool m_isSidebarDropTargeted = false;
    QHash<QUuid, QSet<QUuid>> m_activeBatches;
    // Active runs seen by syncRunStates that no flow of the sidebar follows: run id to prompt id.
    QHash<QUuid, QUuid> m_mirroredRuns;
};
