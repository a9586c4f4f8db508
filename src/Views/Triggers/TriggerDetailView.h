#pragma once

#include <QPointer>
#include <QWidget>

class DestructiveConfirmationPresenter;
class EmptyDetailView;
class FileSelectionPanel;
class MonotonicClock;
class Motion;
class QStackedLayout;
class Theme;
class TriggerEditorView;
class TriggerViewModel;

// The triggers screen's detail column: the editor of the selected trigger, or an empty state.
// Selecting another trigger replaces the editor (the old one saves what is pending as it goes);
// a new stored copy of the same trigger reaches the open editor without reloading it.
class TriggerDetailView : public QWidget {
    Q_OBJECT

public:
    // Every part must outlive the view.
    TriggerDetailView(TriggerViewModel &triggers, const MonotonicClock &clock, FileSelectionPanel &chooser,
                      Theme &theme, Motion &motion, QWidget *parent = nullptr);

    TriggerEditorView *editor() const;
    EmptyDetailView *emptyView() const { return m_empty; }

private:
    void refresh();

    TriggerViewModel &m_triggers;
    const MonotonicClock &m_clock;
    FileSelectionPanel *m_chooser;
    QPointer<Theme> m_theme;
    QPointer<Motion> m_motion;
    QStackedLayout *m_stack = nullptr;
    EmptyDetailView *m_empty = nullptr;
    QPointer<TriggerEditorView> m_editor;
};

// The one question for the triggers model's pendingDeletion, however many columns present it: the
// first column makes it (owned by the model), later ones share it, and it opens over the column
// that presented last.
DestructiveConfirmationPresenter *presentTriggerDeletions(QWidget *column, TriggerViewModel &triggers);
