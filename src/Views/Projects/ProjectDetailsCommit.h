#pragma once

struct Project;
class AppState;
class GuidedDemoManager;
class ProjectsViewModel;

// The project sheet's Create / Save, wherever the sheet is presented: stores the project, then
// shows its section and tells the guided demo. A failed save stops there and gives false: the
// section stays, the demo hears nothing, and the presenter keeps the sheet open with its edits
// while the window shows the model's alert.
bool commitProjectDetails(ProjectsViewModel &projects, AppState &appState, GuidedDemoManager &guidedDemo,
                          const Project &project);
