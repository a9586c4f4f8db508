/*
 * Answers whether a project is on screen from the shared sidebar selection, and moves that
 * selection to All Prompts.
 */
#include "Views/Projects/AppStateProjectNavigation.h"

#include "Services/Shell/AppState.h"

bool AppStateProjectNavigation::showsProject(const QUuid &projectID) const
{
    return m_state.sidebarSelection() == SidebarSection::project(projectID);
}

void AppStateProjectNavigation::showAllPromptsWithoutSelection()
{
    m_state.setSidebarSelection(SidebarSection::Kind::allPrompts);
    m_state.setSelectedPromptID(QUuid());
}
