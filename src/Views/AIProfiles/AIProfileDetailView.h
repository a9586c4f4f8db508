#pragma once

#include <QPointer>
#include <QWidget>

class AIProfileEditorView;
class AIProfileViewModel;
class EmptyDetailView;
class MonotonicClock;
class Motion;
class QStackedLayout;

// The AI profiles screen's detail column: the editor of the selected profile, or an empty state
// (the list column presents the delete confirmation). Selecting another profile replaces the editor (the old
// one saves what is pending as it goes); a new stored copy of the same profile reaches the open editor.
class AIProfileDetailView : public QWidget {
    Q_OBJECT

public:
    // Every part must outlive the view.
    AIProfileDetailView(AIProfileViewModel &profiles, Motion &motion, const MonotonicClock &clock,
                        QWidget *parent = nullptr);

    AIProfileEditorView *editor() const;
    EmptyDetailView *emptyView() const { return m_empty; }

private:
    void refresh();

    AIProfileViewModel &m_profiles;
    QPointer<Motion> m_motion;
    const MonotonicClock &m_clock;
    QStackedLayout *m_stack = nullptr;
    EmptyDetailView *m_empty = nullptr;
    QPointer<AIProfileEditorView> m_editor;
};
