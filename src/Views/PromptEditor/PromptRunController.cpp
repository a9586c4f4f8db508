#include "Views/PromptEditor/PromptRunController.h"

#include "Services/Execution/ExecutionService.h"
#include "Services/Shell/AccessibilityAnnouncer.h"
#include "Utilities/AppLog.h"
#include "Views/Formatting/RelativeRunTime.h"
#include "Views/GuidedDemo/GuidedDemoManager.h"
#include "Views/PromptEditor/PromptEditorController.h"
#include "Views/PromptEditor/RunCompletionWatch.h"
#include "Views/PromptEditor/RunInputSheetPresenter.h"
#include "Views/Runs/PromptRunService.h"

#include <QSet>
#include <QThreadPool>

namespace {

const QString inputRequiredMessage = QStringLiteral("This prompt requires input before it can run.");

} // namespace

PromptRunController::PromptRunController(PromptEditorController &editor, Collaborators collaborators,
                                         QObject *parent)
    : QObject(parent), m_editor(editor), m_service(&*collaborators.service),
      m_sheet(std::move(collaborators.sheet)), m_announcer(&*collaborators.announcer),
      m_guidedDemo(&*collaborators.guidedDemo), m_runRepository(std::move(collaborators.runRepository)),
      m_threadPool(collaborators.threadPool)
{
    Q_ASSERT(m_sheet);
    // After the Run button's click has returned: the run may show dialogs, or open Run History and
    // so tear the editor (and the button) down.
    connect(&m_editor, &PromptEditorController::runRequested, this, &PromptRunController::runEditedPrompt,
            Qt::QueuedConnection);
    connect(&m_editor, &PromptEditorController::promptLoaded, this, &PromptRunController::loadRecentRuns);
    connect(m_service, &PromptRunService::lastRunUpdateChanged, this, &PromptRunController::loadRecentRuns);
    // A run of the prompt shown, from here or another screen, reads the text on screen.
    m_service->addEditStore(this,
                            [this](const QUuid &promptID, const PromptRunService::StoreOutcome &stored) {
                                if (!m_editor.hasPrompt() || m_editor.editedID() != promptID)
                                    return false;
                                m_editor.storeThen(stored);
                                return true;
                            });
    if (m_editor.hasPrompt())
        loadRecentRuns();
}

PromptRunController::~PromptRunController() = default;

RunCompletionWatch *PromptRunController::watch() const
{
    return m_watch;
}

QString PromptRunController::runsStartedAnnouncement(qsizetype count)
{
    return count == 1 ? QStringLiteral("Run started")
                      : QString::number(count) + QStringLiteral(" runs started");
}

void PromptRunController::runEditedPrompt()
{
    if (!m_editor.hasPrompt() || !m_service)
        return;
    // The sheet runs a nested event loop: the editor (and this object) may go away in it.
    const QPointer<PromptRunController> self(this);

    if (!m_editor.validateChainCode())
        return;

    RunInput input;
    if (m_editor.editedFields().requiresInput) {
        std::optional<RunInput> answer = presentRunInputSheet();
        if (!self || !answer)
            return;
        input = std::move(*answer);
    }

    m_editor.runState().setRunning(true);
    m_editor.runState().setInlineOutput(QString());
    m_editor.runState().setInlineError(std::nullopt);
    // The service reads the stored prompt: the run starts once the library holds the text shown
    // now, and never from an older copy.
    const QUuid promptID = m_editor.editedID();
    m_service->whenStored(promptID, this, [this, promptID, input](const std::optional<QString> &failure) {
        startStoredRun(promptID, input, failure);
    });
}

void PromptRunController::startStoredRun(const QUuid &promptID, const RunInput &input,
                                         const std::optional<QString> &saveFailure)
{
    // The editor moved to another prompt before the copy was stored: nothing of it starts.
    if (!m_editor.hasPrompt() || m_editor.editedID() != promptID || !m_service) {
        m_editor.runState().setRunning(false);
        return;
    }
    if (saveFailure) {
        failStart(*saveFailure);
        return;
    }
    const QPointer<PromptRunController> self(this);
    const QPointer<PromptEditorController> editor(&m_editor);
    const QPointer<PromptRunService> service = m_service;
    AccessibilityAnnouncer *const announcer = m_announcer;
    const QPointer<GuidedDemoManager> guidedDemo = m_guidedDemo;
    // Dialogs below run nested event loops: the editor (and this object) may go away in them.

    RunPromptOptions options;
    options.text = input.text;
    options.files = input.files;
    options.allowsRuntimeChoice = true;
    options.start.origin = RunOrigin::manual;
    options.start.chainDepth = 0;
    // The copy just stored; a text typed since stays with the editor (the service reads the id).
    const Prompt prompt = m_editor.editedFields();
    Expected<QList<QUuid>, RunError> started = service->runBatchAll(prompt, options);
    if (!service)
        return;
    if (started && started->isEmpty())
        started = unexpected(RunError::other(QStringLiteral("No prompt runs were queued.")));
    if (!started) {
        const QString message = started.error().description();
        if (self)
            failStart(message, started.error().kind() == RunError::Kind::other &&
                                   started.error().message() == ExecutionService::noProfileMessage());
        else if (announcer)
            announcer->announce(runFailedAnnouncement(message));
        return;
    }

    const QList<QUuid> ids = *started;
    if (editor) {
        editor->runState().setCurrentRunID(ids.first());
        editor->runState().setCurrentRunIDs(QSet<QUuid>(ids.cbegin(), ids.cend()));
    }
    if (guidedDemo)
        guidedDemo->handleRunStarted(ids.first());
    announcer->announce(runsStartedAnnouncement(ids.size()));
    // Read now: the dialogs above may have changed it.
    const bool openHistory = service->openRunHistoryAfterRun();
    // Opening Run History may tear the editor down; the watch follows the runs regardless.
    auto *watch = new RunCompletionWatch(ids, *service, *announcer, editor, self, guidedDemo);
    if (self)
        m_watch = watch;
    if (openHistory && editor)
        editor->runState().openRunInHistory(ids.first());
}

QString PromptRunController::runFailedAnnouncement(const QString &message)
{
    return message.isEmpty() ? QStringLiteral("Run failed") : QStringLiteral("Run failed: ") + message;
}

void PromptRunController::failStart(const QString &message, bool missingProfile)
{
    m_editor.runState().setRunning(false);
    m_editor.runState().setCurrentRunID(std::nullopt);
    m_editor.runState().setCurrentRunIDs({});
    m_editor.runState().setInlineError(message, missingProfile
                                                    ? PromptRunState::InlineErrorAction::openAIProfiles
                                                    : PromptRunState::InlineErrorAction::none);
    if (m_guidedDemo)
        m_guidedDemo->abandonAfterRunFailure();
    // The card may lie below the fold: the words themselves are said.
    m_announcer->announce(runFailedAnnouncement(message));
}

std::optional<PromptRunController::RunInput> PromptRunController::presentRunInputSheet()
{
    const QPointer<PromptRunController> self(this);
    const QPointer<PromptRunService> service = m_service;
    const bool openHistory = service && service->openRunHistoryAfterRun();
    const std::optional<RunInputSheetAnswer> answer = m_sheet->present(openHistory);
    if (!answer || !self)
        return std::nullopt;
    if (service)
        service->setOpenRunHistoryAfterRun(answer->openRunHistoryAfterRun);
    const QString text = answer->text.trimmed();
    if (text.isEmpty() && !answer->filePath) {
        m_editor.runState().setInlineError(inputRequiredMessage);
        m_announcer->announce(QStringLiteral("Input is required"));
        return std::nullopt;
    }
    RunInput input{text, {}};
    if (answer->filePath)
        input.files.append(QUrl::fromLocalFile(*answer->filePath));
    return input;
}

void PromptRunController::stopActiveRuns()
{
    if (!m_service)
        return;
    QList<QUuid> ids;
    if (!m_editor.runState().currentRunIDs().isEmpty()) {
        // Start order where the watch knows it; the set's order otherwise.
        if (m_watch) {
            for (const QUuid &id : m_watch->remainingRunIDs())
                if (m_editor.runState().currentRunIDs().contains(id))
                    ids.append(id);
        }
        for (const QUuid &id : m_editor.runState().currentRunIDs())
            if (!ids.contains(id))
                ids.append(id);
    } else if (m_editor.runState().currentRunID()) {
        ids.append(*m_editor.runState().currentRunID());
    }
    for (const QUuid &id : std::as_const(ids)) {
        const std::optional<Run> run = m_service->runRecord(id);
        if (!run || isTerminal(run->status))
            continue;
        QMetaObject::invokeMethod(
            m_service,
            [service = m_service, id] {
                if (service)
                    service->cancelRun(id);
            },
            Qt::QueuedConnection);
    }
}

void PromptRunController::loadRecentRuns()
{
    // Another prompt's runs leave at once rather than when this one's are read.
    if ((!m_editor.hasPrompt() || m_editor.editedID() != m_runsPromptID) && !m_runs.isEmpty()) {
        m_runs.clear();
        Q_EMIT runsChanged();
    }
    if (!m_editor.hasPrompt()) {
        m_runsReadAgain = false;
        return;
    }
    if (m_readingRuns) {
        m_runsReadAgain = true;
        return;
    }
    m_readingRuns = true;
    m_runsReadAgain = false;
    const QUuid promptID = m_editor.editedID();
    // The card shows a few short fields: the long texts of the runs are never read for it, and the
    // GUI thread waits on no read.
    m_runReads.run(
        m_threadPool,
        [repository = m_runRepository, promptID]() -> std::optional<QList<Run>> {
            auto fetched = repository.fetchRunSummariesForPrompt(promptID, recentRunLimit);
            if (!fetched) {
                AppLog::error(AppLog::storage(), "Prompt editor: reading the recent runs failed: %1",
                              fetched.error().description());
                return std::nullopt;
            }
            QList<Run> runs;
            runs.reserve(fetched->size());
            for (const RunSummary &summary : std::as_const(*fetched))
                runs.append(summary.toRun());
            return runs;
        },
        [this, promptID](std::optional<QList<Run>> runs) {
            m_readingRuns = false;
            if (m_runsReadAgain) {
                loadRecentRuns();
                return;
            }
            applyRecentRuns(promptID, runs.value_or(QList<Run>()));
        });
}

void PromptRunController::applyRecentRuns(const QUuid &promptID, QList<Run> runs)
{
    // Another prompt is shown since: its own read is on its way.
    if (!m_editor.hasPrompt() || m_editor.editedID() != promptID)
        return;
    m_runsPromptID = promptID;
    m_runs = std::move(runs);
    Q_EMIT runsChanged();
}

QString PromptRunController::runTitle(const Run &run)
{
    return run.inputSummary.isEmpty() ? run.promptNameSnapshot : run.inputSummary;
}

QString PromptRunController::runOriginText(const Run &run)
{
    switch (run.triggerType) {
    case RunOrigin::manual:
        return QStringLiteral("Run manually");
    case RunOrigin::automated:
        return run.triggerNameSnapshot && !run.triggerNameSnapshot->isEmpty()
                   ? *run.triggerNameSnapshot
                   : QStringLiteral("Run by trigger");
    case RunOrigin::chained:
        return QStringLiteral("Chained run");
    }
    return QString();
}

QString PromptRunController::runAccessibilityLabel(const Run &run, const QDateTime &now)
{
    return runTitle(run) + QStringLiteral(", ") + label(run.status) + QStringLiteral(", ") +
           runOriginText(run) + QStringLiteral(", ") + relativeRunTime(run.startedAt, now);
}
