#pragma once

#include "Models/Project.h"
#include "Storage/ProjectRepository.h"
#include "Storage/RepositoryFailure.h"
#include "Utilities/Expected.h"
#include "Views/Presenters/DestructiveConfirmation.h"
#include "Views/Projects/ProjectDetailsSheetState.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <optional>

class NotificationHub;
class ProjectNavigation;

// The projects behind the sidebar, the rail and the project sheet: the list, the sheet being
// shown and the pending delete confirmation. One per main window, on the GUI thread; repository
// calls block until done.
//
// Save and delete failures are not dropped: they come back to the caller and are put in
// alertMessage for the window to show. A failed save changes nothing else (the caller keeps its
// sheet open); a failed delete changes no selection and posts nothing.
class ProjectsViewModel : public QObject {
    Q_OBJECT

public:
    // The emoji stored when none is left after the emoji rule.
    static QString defaultEmoji() { return QStringLiteral("\U0001F4C1"); }

    // `hub` and `navigation` must outlive the model.
    ProjectsViewModel(ProjectRepository repository, NotificationHub &hub, ProjectNavigation &navigation,
                      QObject *parent = nullptr);

    const ProjectRepository &repository() const { return m_repository; }

    // In the repository's order (by name).
    const QList<Project> &projects() const { return m_projects; }
    void setProjects(const QList<Project> &projects);
    // Assigns the stored projects; a failed read assigns an empty list.
    void reloadProjects();

    const std::optional<ProjectDetailsSheetState> &activeDetails() const { return m_activeDetails; }
    void setActiveDetails(const std::optional<ProjectDetailsSheetState> &details);

    const std::optional<DestructiveConfirmation> &pendingDeletion() const { return m_pendingDeletion; }
    void setPendingDeletion(const std::optional<DestructiveConfirmation> &confirmation);

    // The message of the last failed save or delete, until the window's alert clears it.
    const std::optional<QString> &alertMessage() const { return m_alertMessage; }
    void setAlertMessage(const std::optional<QString> &message);

    // Shows the create sheet with a new, unsaved project.
    void openCreateSheet();
    // The colour of the next new project: the tokens in order, cycling with the number of projects.
    PromptColorToken nextProjectColor() const;
    // Stores the project as normalizedForSave gives it, then reloads the list.
    Expected<void, RepositoryFailure> saveProject(const Project &project);
    // Asks before deleting: sets pendingDeletion to the project's confirmation.
    void projectDeletionConfirmation(const Project &project);
    // Deletes the project; on success leaves the project's section when it is shown, reloads and
    // posts promptsDidChange. On failure it only reloads and reports.
    Expected<void, RepositoryFailure> deleteProject(const Project &project);
    // The name in the list, or "Unknown".
    QString projectName(const QUuid &projectID) const;

    // Name, description and artifact folder trimmed (a blank folder becomes none), the emoji
    // trimmed and reduced to its last character ("📁" when nothing is left).
    static Project normalizedForSave(Project project);
    // The confirmation's message for a project holding `promptCount` prompts (none: unknown).
    static QString deletionMessage(std::optional<qint64> promptCount);

Q_SIGNALS:
    void projectsChanged();
    void activeDetailsChanged();
    void pendingDeletionChanged();
    void alertMessageChanged();

private:
    ProjectRepository m_repository;
    NotificationHub &m_hub;
    ProjectNavigation &m_navigation;
    QList<Project> m_projects;
    std::optional<ProjectDetailsSheetState> m_activeDetails;
    std::optional<DestructiveConfirmation> m_pendingDeletion;
    std::optional<QString> m_alertMessage;
};
