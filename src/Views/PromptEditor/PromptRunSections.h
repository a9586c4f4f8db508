#pragma once

#include <QObject>

class AccessibilityAnnouncer;
class InlineErrorCard;
class InlineOutputCard;
class Motion;
class PromptDetailView;
class PromptRunController;
class RecentRunsCard;
class RunningStatusRow;
class QWidget;

// Puts the run's widgets into the editor's slots and keeps them in step with the run state: the
// running row while runs are followed, the output card while there is output, the error card while
// there is an error, the recent runs while there are any. A child of the editor view.
class PromptRunSections : public QObject {
    Q_OBJECT

public:
    // `runs` must be owned by the view's controller (it goes with the view); `announcer` and
    // `motion` must outlive the view.
    PromptRunSections(PromptDetailView &view, PromptRunController &runs, AccessibilityAnnouncer &announcer,
                      const Motion &motion);

    RunningStatusRow *runningRow() const { return m_runningRow; }
    InlineOutputCard *outputCard() const { return m_outputCard; }
    InlineErrorCard *errorCard() const { return m_errorCard; }
    RecentRunsCard *recentRuns() const { return m_recentRuns; }

private:
    void showRunState();
    void showOutput();
    void showError();
    void showRecentRuns();
    // Brings a card just shown into the editor's viewport.
    void scrollIntoView(QWidget *card);

    PromptDetailView &m_view;
    PromptRunController &m_runs;
    RunningStatusRow *m_runningRow;
    InlineOutputCard *m_outputCard;
    InlineErrorCard *m_errorCard;
    RecentRunsCard *m_recentRuns;
};
