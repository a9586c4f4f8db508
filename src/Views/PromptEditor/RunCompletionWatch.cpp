/*
 * Follows a group of runs to their end by polling the run service. Each id has its own single-shot
 * timer, re-armed only after an answer that the run is still going, so a slow lookup never
 * overlaps the next for that run. An ended or missing run passes to finish, which removes it and
 * updates the editor; the last one also schedules the watch's deletion.
 */
#include "Views/PromptEditor/RunCompletionWatch.h"

#include "Services/Shell/AccessibilityAnnouncer.h"
#include "Views/GuidedDemo/GuidedDemoManager.h"
#include "Views/PromptEditor/PromptEditorController.h"
#include "Views/PromptEditor/PromptRunController.h"
#include "Views/Runs/PromptRunService.h"
#include "Views/Runs/RunEndText.h"

RunCompletionWatch::RunCompletionWatch(const QList<QUuid> &runIDs, PromptRunService &service,
                                       AccessibilityAnnouncer &announcer, PromptEditorController *editor,
                                       PromptRunController *runs, GuidedDemoManager *guidedDemo)
    : QObject(&service), m_service(&service), m_announcer(announcer), m_editor(editor), m_runs(runs),
      m_guidedDemo(guidedDemo)
{
    for (const QUuid &id : runIDs) {
        // A repeated id would replace the first timer in the hash and let the same run finish
        // twice.
        if (m_remaining.contains(id))
            continue;
        m_remaining.append(id);
        auto *timer = new QTimer(this);
        timer->setSingleShot(true);
        timer->setInterval(pollInterval);
        connect(timer, &QTimer::timeout, this, [this, id] { poll(id); });
        m_timers.insert(id, timer);
        timer->start();
    }
    // With no runs there is no timer to lead to finish, so the deletion is scheduled here.
    if (m_remaining.isEmpty())
        deleteLater();
}

void RunCompletionWatch::poll(const QUuid &runID)
{
    if (!m_service)
        return finish(runID, nullptr);
    // Its short fields tell whether it ended; only a success's output needs the whole run, read
    // once and off this thread like the summary.
    m_service->readRunSummary(runID, this, [this, runID](const std::optional<RunSummary> &summary) {
        if (summary && !isTerminal(summary->status())) {
            m_timers.value(runID)->start();
            return;
        }
        // Only a success still needs its output read. A missing run, or one that ended otherwise,
        // finishes from the summary; the pointer passed is to a local and is valid only during the
        // call.
        if (!summary || summary->status() != RunStatus::succeeded || !m_service) {
            const std::optional<Run> run = summary ? std::optional<Run>(summary->toRun()) : std::nullopt;
            return finish(runID, run ? &*run : nullptr);
        }
        m_service->readRun(runID, this, [this, runID](const std::optional<Run> &run) {
            finish(runID, run ? &*run : nullptr);
        });
    });
}

void RunCompletionWatch::finish(const QUuid &runID, const Run *run)
{
    delete m_timers.take(runID);
    m_remaining.removeOne(runID);
    const bool last = m_remaining.isEmpty();
    // A run that vanished counts as ended, so the editor never waits for it forever.
    const QString message = run ? RunEndText::errorText(*run) : RunEndText::notFoundMessage();

    if (PromptEditorController *editor = m_editor) {
        QSet<QUuid> ids = editor->runState().currentRunIDs();
        ids.remove(runID);
        editor->runState().setCurrentRunIDs(ids);
        // If the ended run was the current one, the earliest started run still followed and still
        // listed by the editor takes its place. With A, B and C followed, A's end selects B, or C
        // if the editor no longer lists B.
        if (editor->runState().currentRunID() == runID) {
            std::optional<QUuid> next;
            for (const QUuid &id : std::as_const(m_remaining)) {
                if (ids.contains(id)) {
                    next = id;
                    break;
                }
            }
            editor->runState().setCurrentRunID(next);
        }
        if (run && run->status == RunStatus::succeeded)
            editor->runState().setInlineOutput(run->output);
        else
            editor->runState().setInlineError(message);
    }
    if (run && m_guidedDemo)
        m_guidedDemo->handleRunUpdated(*run);
    if (m_runs)
        m_runs->loadRecentRuns();
    if (last) {
        // The editor may list runs this watch does not follow, so its running state ends only when
        // its own set is empty.
        if (PromptEditorController *editor = m_editor;
            editor && editor->runState().currentRunIDs().isEmpty()) {
            editor->runState().setRunning(false);
            editor->runState().setCurrentRunID(std::nullopt);
        }
        m_announcer.announce(run ? RunEndText::finalAnnouncement(run->status) : message);
        deleteLater();
    }
}
