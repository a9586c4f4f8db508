#pragma once

#include "Models/Run.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUuid>

#include <chrono>

class AccessibilityAnnouncer;
class CommandBarModel;
class PromptRunService;

// Follows one run the command bar started: looks its short fields up every interval (off the GUI
// thread once the service no longer holds it) until it is final or can no longer be read, then
// hands the end to the bar and says it. It belongs to the run service, not to
// the bar, which may close meanwhile: the bar is reached through a guarded pointer and hears
// nothing once gone, while the announcement is still made. Deletes itself at the end.
class CommandBarRunTracker : public QObject {
    Q_OBJECT

public:
    // `service` becomes the parent; `announcer` must outlive the tracker.
    CommandBarRunTracker(const QUuid &runID, PromptRunService &service, AccessibilityAnnouncer &announcer,
                         CommandBarModel *bar, std::chrono::milliseconds interval);

    QUuid runID() const { return m_runID; }

private:
    void poll();
    void end(const std::optional<Run> &run);

    QUuid m_runID;
    QPointer<PromptRunService> m_service;
    AccessibilityAnnouncer &m_announcer;
    QPointer<CommandBarModel> m_bar;
    QTimer m_timer;
};
