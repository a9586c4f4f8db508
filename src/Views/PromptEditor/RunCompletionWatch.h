#pragma once

#include "Models/Run.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUuid>

#include <chrono>

class AccessibilityAnnouncer;
class GuidedDemoManager;
class PromptEditorController;
class PromptRunController;
class PromptRunService;

// Follows the runs one run action started until each has ended: every 250 ms per run it looks the
// run's short fields up (off the GUI thread once the service no longer holds it; a success's whole
// run once, for its output) and, once the run is final (or can no longer be found), updates the editor's run
// state and cards, tells the guided demo, reloads the recent runs and, after the last run, leaves the running
// state with an announcement.
//
// It belongs to the run service, not to the editor: the editor may go away meanwhile (another
// section shown), and the watch reaches it only through guarded pointers; the guided demo and
// the announcement still hear of each run. It deletes itself after its last run. GUI thread only.
class RunCompletionWatch : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds pollInterval{250};

    // Starts one watch per id, in the ids' order. `service` becomes the parent; `announcer` must
    // outlive it.
    RunCompletionWatch(const QList<QUuid> &runIDs, PromptRunService &service,
                       AccessibilityAnnouncer &announcer, PromptEditorController *editor,
                       PromptRunController *runs, GuidedDemoManager *guidedDemo);

    // The runs still followed, in start order.
    const QList<QUuid> &remainingRunIDs() const { return m_remaining; }

private:
    void poll(const QUuid &runID);
    void finish(const QUuid &runID, const Run *run);

    QPointer<PromptRunService> m_service;
    AccessibilityAnnouncer &m_announcer;
    QPointer<PromptEditorController> m_editor;
    QPointer<PromptRunController> m_runs;
    QPointer<GuidedDemoManager> m_guidedDemo;
    QList<QUuid> m_remaining;
    QHash<QUuid, QTimer *> m_timers;
};
