/*
 * Polls one run until it has ended or cannot be read, then passes the result to the bar and
 * announces it: poll reads the summary and either starts the timer again or leads to end, which
 * also disposes of the tracker.
 */
#include "Views/CommandBar/CommandBarRunTracker.h"

#include "Services/Shell/AccessibilityAnnouncer.h"
#include "Views/CommandBar/CommandBarModel.h"
#include "Views/Runs/PromptRunService.h"
#include "Views/Runs/RunEndText.h"

CommandBarRunTracker::CommandBarRunTracker(const QUuid &runID, PromptRunService &service,
                                           AccessibilityAnnouncer &announcer, CommandBarModel *bar,
                                           std::chrono::milliseconds interval)
    : QObject(&service), m_runID(runID), m_service(&service), m_announcer(announcer), m_bar(bar)
{
    // Single shot, so the next look waits for the last answer and slow reads never overlap.
    m_timer.setSingleShot(true);
    m_timer.setInterval(interval);
    connect(&m_timer, &QTimer::timeout, this, &CommandBarRunTracker::poll);
    m_timer.start();
}

void CommandBarRunTracker::poll()
{
    if (!m_service)
        return end(std::nullopt);
    // Its short fields tell whether it ended; only a success's output needs the whole run, read
    // once and off this thread like the summary.
    m_service->readRunSummary(m_runID, this, [this](const std::optional<RunSummary> &summary) {
        if (summary && !isTerminal(summary->status())) {
            m_timer.start();
            return;
        }
        if (!summary || summary->status() != RunStatus::succeeded || !m_service)
            return end(summary ? std::optional<Run>(summary->toRun()) : std::nullopt);
        m_service->readRun(m_runID, this, [this](const std::optional<Run> &run) { end(run); });
    });
}

void CommandBarRunTracker::end(const std::optional<Run> &run)
{
    if (CommandBarModel *bar = m_bar)
        bar->applyRunEnd(m_runID, run);
    // No run here means it could not be read or the service is gone; that is spoken as a failure.
    if (!run)
        m_announcer.announce(QStringLiteral("Run failed"));
    else if (run->status == RunStatus::succeeded)
        m_announcer.announce(QStringLiteral("Run completed"));
    else
        m_announcer.announce(RunEndText::finalAnnouncement(run->status));
    // Deferred, because end runs inside the timer's slot or a read callback of this same object.
    deleteLater();
}
