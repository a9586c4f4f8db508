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
    m_timer.setSingleShot(true);
    m_timer.setInterval(interval);
    connect(&m_timer, &QTimer::timeout, this, &CommandBarRunTracker::poll);
    m_timer.start();
}

void CommandBarRunTracker::poll()
{
    const std::optional<Run> run = m_service ? m_service->runRecord(m_runID) : std::nullopt;
    if (run && !isTerminal(run->status)) {
        m_timer.start();
        return;
    }
    if (CommandBarModel *bar = m_bar)
        bar->applyRunEnd(m_runID, run);
    if (!run)
        m_announcer.announce(QStringLiteral("Run failed"));
    else if (run->status == RunStatus::succeeded)
        m_announcer.announce(QStringLiteral("Run completed"));
    else
        m_announcer.announce(RunEndText::finalAnnouncement(run->status));
    deleteLater();
}
