/*
 * Switches a stacked layout between two pages, an empty state and an editor built for the profile
 * that the list model reports as selected. Selection changes and list changes both run the same
 * refresh, which compares the open editor's profile id with the selected one. On a match the
 * stored copy is passed to the open editor; otherwise that editor is retired and, if something is
 * selected, a new one is built.
 */
#include "Views/AIProfiles/AIProfileDetailView.h"

#include "Views/AIProfiles/AIProfileEditorModel.h"
#include "Views/AIProfiles/AIProfileEditorView.h"
#include "Views/AIProfiles/AIProfileViewModel.h"
#include "Views/Controls/EmptyDetailView.h"
#include "Views/Style/Motion.h"

#include <QStackedLayout>

AIProfileDetailView::AIProfileDetailView(AIProfileViewModel &profiles, Motion &motion,
                                         const MonotonicClock &clock, QWidget *parent)
    : QWidget(parent), m_profiles(profiles), m_motion(&motion), m_clock(clock)
{
    setObjectName(QStringLiteral("AIProfileDetailView"));
    m_stack = new QStackedLayout(this);
    m_empty = new EmptyDetailView(
        QStringLiteral("cpu"), QStringLiteral("AI Profiles"),
        QStringLiteral("Select a profile in the list to configure provider, model, and "
                       "advanced settings. Profiles are global and reusable across prompts."),
        this);
    m_stack->addWidget(m_empty);
    connect(&m_profiles, &AIProfileViewModel::selectedIDChanged, this, &AIProfileDetailView::refresh);
    connect(&m_profiles, &AIProfileViewModel::profilesChanged, this, &AIProfileDetailView::refresh);
    refresh();
}

AIProfileEditorView *AIProfileDetailView::editor() const
{
    return m_editor;
}

void AIProfileDetailView::refresh()
{
    const std::optional<AIProfile> selected = m_profiles.selectedProfile();
    // Matching by id keeps the open editor's widgets, focus and cursor when only the stored values
    // have changed.
    if (m_editor && selected && m_editor->model()->profile().id == selected->id) {
        m_editor->model()->setProfile(*selected);
        return;
    }
    if (m_editor) {
        // Its model queues the save of what is still pending as it goes.
        m_stack->removeWidget(m_editor);
        // Deletion is deferred because refresh can run inside a call this editor made, such as a
        // save that changes the list.
        m_editor->deleteLater();
        m_editor->model()->leave();
        m_editor = nullptr;
    }
    if (!selected) {
        m_stack->setCurrentWidget(m_empty);
        return;
    }
    auto *model = new AIProfileEditorModel(m_profiles, *selected, m_clock);
    m_editor = new AIProfileEditorView(model, m_motion, this);
    m_stack->addWidget(m_editor);
    m_stack->setCurrentWidget(m_editor);
}
