/*
 * Keeps a stacked layout in step with the selected trigger, showing either an editor or an empty
 * page. Changes to the selection, the trigger list or the draft lead to the same refresh, which
 * updates the open editor in place when the id still matches and replaces it otherwise. The
 * deletion question lives on the triggers model, so it is looked up there before one is made.
 */
#include "Views/Triggers/TriggerDetailView.h"

#include "Views/Controls/EmptyDetailView.h"
#include "Views/Presenters/DestructiveConfirmationPresenter.h"
#include "Views/Style/Motion.h"
#include "Views/Style/Theme.h"
#include "Views/Triggers/TriggerEditorModel.h"
#include "Views/Triggers/TriggerEditorView.h"
#include "Views/Triggers/TriggerViewModel.h"

#include <QStackedLayout>

DestructiveConfirmationPresenter *presentTriggerDeletions(QWidget *column, TriggerViewModel &triggers)
{
    const QString name = QStringLiteral("triggerDeletionPresenter");
    auto *presenter =
        triggers.findChild<DestructiveConfirmationPresenter *>(name, Qt::FindDirectChildrenOnly);
    if (!presenter) {
        presenter = presentDestructiveConfirmations(column, &triggers);
        // The name and the new parent are what let the next call's direct-child lookup find this
        // presenter.
        presenter->setObjectName(name);
        presenter->setParent(&triggers);
    }
    presenter->setWindow(column);
    return presenter;
}

TriggerDetailView::TriggerDetailView(TriggerViewModel &triggers, const MonotonicClock &clock,
                                     FileSelectionPanel &chooser, Theme &theme, Motion &motion,
                                     QWidget *parent)
    : QWidget(parent), m_triggers(triggers), m_clock(clock), m_chooser(&chooser), m_theme(&theme),
      m_motion(&motion)
{
    setObjectName(QStringLiteral("TriggerDetailView"));
    m_stack = new QStackedLayout(this);
    m_empty = new EmptyDetailView(
        QStringLiteral("bolt"), QStringLiteral("Triggers"),
        QStringLiteral("Create folder watchers that automatically run a prompt when files change."), this);
    m_stack->addWidget(m_empty);
    connect(&m_triggers, &TriggerViewModel::selectedIDChanged, this, &TriggerDetailView::refresh);
    connect(&m_triggers, &TriggerViewModel::triggersChanged, this, &TriggerDetailView::refresh);
    connect(&m_triggers, &TriggerViewModel::draftTriggerChanged, this, &TriggerDetailView::refresh);
    connect(&m_triggers, &TriggerViewModel::promptsChanged, this, [this] {
        // An editor opened later reads the prompts when its model is built.
        if (m_editor)
            m_editor->model()->setPrompts(m_triggers.prompts());
    });
    presentTriggerDeletions(this, m_triggers);
    refresh();
}

TriggerEditorView *TriggerDetailView::editor() const
{
    return m_editor;
}

void TriggerDetailView::refresh()
{
    const std::optional<Trigger> selected = m_triggers.selectedTrigger();
    if (m_editor && selected && m_editor->model()->trigger().id == selected->id) {
        m_editor->model()->setTrigger(*selected);
        return;
    }
    // Order matters here: the model ignores edits once it has left, so typed text has to be
    // committed first.
    if (m_editor) {
        // Its model queues the save of what is still pending as it goes, a number being typed
        // included.
        m_editor->commitTypedText();
        m_editor->model()->leave();
        m_stack->removeWidget(m_editor);
        m_editor->deleteLater();
        // Deletion is deferred, so the pointer would stay set until then and the next refresh
        // could take the old editor for the current one.
        m_editor = nullptr;
    }
    if (!selected) {
        m_stack->setCurrentWidget(m_empty);
        return;
    }
    auto *model = new TriggerEditorModel(m_triggers, *selected, m_clock, m_chooser);
    m_editor = new TriggerEditorView(model, m_theme, m_motion, this);
    m_stack->addWidget(m_editor);
    m_stack->setCurrentWidget(m_editor);
}
