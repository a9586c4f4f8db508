#pragma once

#include "Models/Project.h"
#include "Services/Shell/SidebarSection.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <optional>

class AppState;
class FolderWatcherControl;
class GuidedDemoManager;
class ProjectsViewModel;
class PromptsViewModel;
class QMimeData;
class SettingsService;

// The navigation sidebar's logic, without widgets: its fixed rows, the selection (the shared
// navigation state's, both ways), the project actions, moving a dropped prompt into a project and
// the folder-watching switch. It keeps no state of its own. GUI thread only.
class SidebarController : public QObject {
    Q_OBJECT

public:
    struct SectionRow {
        QString title;
        QString symbol;
        SidebarSection section;
    };
    static QList<SectionRow> libraryRows();
    static QList<SectionRow> configurationRows();

    // What a drop carries for a project row. Without a text payload the drop is refused;
    // with one it is accepted, and the payload names a prompt only when, trimmed of white space
    // and line breaks, it is exactly one identifier.
    struct DroppedPrompt {
        bool accepted = false;
        std::optional<QUuid> promptID;
    };
    static DroppedPrompt droppedPrompt(const QMimeData *data);

    // Everything must outlive the controller. Without a prompts model, drops are refused.
    SidebarController(AppState &appState, ProjectsViewModel &projects, PromptsViewModel *prompts,
                      SettingsService &settings, FolderWatcherControl &watcher, GuidedDemoManager &guidedDemo,
                      QObject *parent = nullptr);

    AppState &appState() const { return m_appState; }
    ProjectsViewModel &projects() const { return m_projects; }
    GuidedDemoManager &guidedDemo() const { return m_guidedDemo; }

    SidebarSection selection() const;
    void select(const SidebarSection &section);

    // The "+" of the Projects header: the create sheet, then the guided demo's hook.
    void requestNewProject();
    // The details button and the context item: the edit sheet, the selection unchanged.
    void showProjectDetails(const Project &project);
    // The sheet's Create / Save (see commitProjectDetails); false when the save failed.
    bool commitProjectDetails(const Project &project);
    // The sheet's Delete Project: the confirmation.
    void requestProjectDeletion(const Project &project);

    bool acceptsPromptDrops() const { return m_prompts != nullptr; }
    // A drop on the row of project `projectID`: whether it is accepted. The move follows on the
    // next turn of the event loop, after the drop event has returned.
    bool handlePromptDrop(const QMimeData *data, const QUuid &projectID);
    // Moves the prompt (a drop on its own project still asks), then reloads the project list.
    void moveDroppedPrompt(const QUuid &promptID, const QUuid &projectID);

    bool isFolderWatchingOn() const;
    void toggleFolderWatching();

Q_SIGNALS:
    void selectionChanged();
    void folderWatchingChanged();

private:
    AppState &m_appState;
    ProjectsViewModel &m_projects;
    PromptsViewModel *m_prompts;
    SettingsService &m_settings;
    FolderWatcherControl &m_watcher;
    GuidedDemoManager &m_guidedDemo;
    bool m_shownAutomation = false;
};
