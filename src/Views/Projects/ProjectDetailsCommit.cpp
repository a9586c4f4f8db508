/*
 * Commits the sheet as save, then select, then notify; edits take the same path as creations, and
 * the demo gets the project untrimmed.
 */
#include "Views/Projects/ProjectDetailsCommit.h"

#include "Services/Shell/AppState.h"
#include "Views/GuidedDemo/GuidedDemoManager.h"
#include "Views/Projects/ProjectsViewModel.h"

bool commitProjectDetails(ProjectsViewModel &projects, AppState &appState, GuidedDemoManager &guidedDemo,
                          const Project &project)
{
    if (!projects.saveProject(project))
        return false;
    appState.setSidebarSelection(SidebarSection::project(project.id));
    guidedDemo.handleProjectCreated(project);
    return true;
}
