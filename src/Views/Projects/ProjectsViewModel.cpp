/*
 * Holds the project list, the sheet state, the pending deletion and the alert text, and signals
 * after every assignment, even one that changes nothing. Saving and deleting go to the repository
 * first and then reload the list, whether or not they succeeded. Deletion takes two steps: a
 * confirmation that carries its own action is published, and running that action calls
 * deleteProject.
 */
#include "Views/Projects/ProjectsViewModel.h"

#include "Services/Shell/NotificationHub.h"
#include "Utilities/UnicodeText.h"
#include "Utilities/UuidText.h"
#include "Views/Projects/ProjectNavigation.h"

#include <QDateTime>
#include <QPointer>

ProjectsViewModel::ProjectsViewModel(ProjectRepository repository, NotificationHub &hub,
                                     ProjectNavigation &navigation, QObject *parent)
    : QObject(parent), m_repository(std::move(repository)), m_hub(hub), m_navigation(navigation)
{
}

void ProjectsViewModel::setProjects(const QList<Project> &projects)
{
    m_projects = projects;
    Q_EMIT projectsChanged();
}

void ProjectsViewModel::reloadProjects()
{
    auto fetched = m_repository.fetchProjects();
    setProjects(fetched ? *fetched : QList<Project>());
}

void ProjectsViewModel::setActiveDetails(const std::optional<ProjectDetailsSheetState> &details)
{
    m_activeDetails = details;
    Q_EMIT activeDetailsChanged();
}

void ProjectsViewModel::setPendingDeletion(const std::optional<DestructiveConfirmation> &confirmation)
{
    m_pendingDeletion = confirmation;
    Q_EMIT pendingDeletionChanged();
}

void ProjectsViewModel::setAlertMessage(const std::optional<QString> &message)
{
    m_alertMessage = message;
    Q_EMIT alertMessageChanged();
}

void ProjectsViewModel::openCreateSheet()
{
    Project project;
    // The id exists before the project is stored, so the sheet's own id, built from it, differs
    // from that of an earlier create sheet.
    project.id = UuidText::generate();
    project.iconEmoji = defaultEmoji();
    project.colorToken = nextProjectColor();
    project.isDefault = false;
    project.createdAt = QDateTime::currentDateTimeUtc();
    project.updatedAt = QDateTime::currentDateTimeUtc();
    setActiveDetails(ProjectDetailsSheetState::create(std::move(project)));
}

PromptColorToken ProjectsViewModel::nextProjectColor() const
{
    const QList<PromptColorToken> tokens = allCases<PromptColorToken>();
    // With 7 projects and 3 tokens the index is 7 % 3 = 1, the second token. The remainder needs
    // at least one token.
    return tokens.at(m_projects.size() % tokens.size());
}

Project ProjectsViewModel::normalizedForSave(Project project)
{
    project.name = UnicodeText::trimmed(project.name);
    project.description = UnicodeText::trimmed(project.description);
    if (project.artifactFolderPath) {
        const QString folder = UnicodeText::trimmed(*project.artifactFolderPath);
        project.artifactFolderPath = folder.isEmpty() ? std::nullopt : std::optional<QString>(folder);
    }
    // Trimming comes first, so that a trailing space is not taken for the last character: "ab "
    // gives "b".
    project.iconEmoji =
        UnicodeText::lastCharacter(UnicodeText::trimmed(project.iconEmoji)).value_or(defaultEmoji());
    return project;
}

Expected<void, RepositoryFailure> ProjectsViewModel::saveProject(const Project &project)
{
    const auto saved = m_repository.saveProject(normalizedForSave(project));
    // Reloading before the result is looked at means projectsChanged comes before
    // alertMessageChanged.
    reloadProjects();
    if (!saved) {
        const RepositoryFailure failure(saved.error());
        setAlertMessage(failure.description());
        return unexpected(failure);
    }
    return {};
}

QString ProjectsViewModel::deletionMessage(std::optional<qint64> promptCount)
{
    QString detail;
    // An unknown count and a count of 0 add no sentence; 1 gives "1 prompt" with "that prompt", 3
    // gives "3 prompts" with "those prompts".
    if (promptCount && *promptCount >= 1) {
        const bool one = *promptCount == 1;
        detail =
            QStringLiteral(" This project contains %1 %2, and deleting it will permanently delete %3 too.")
                .arg(*promptCount)
                .arg(one ? QStringLiteral("prompt") : QStringLiteral("prompts"),
                     one ? QStringLiteral("that prompt") : QStringLiteral("those prompts"));
    }
    return QStringLiteral("This will permanently delete the project.") + detail +
           QStringLiteral(" Any triggers using those prompts will be removed or updated.");
}

void ProjectsViewModel::projectDeletionConfirmation(const Project &project)
{
    // A failed count does not stop the question; the message then leaves the number out.
    const auto count = m_repository.promptCount(project.id);
    DestructiveConfirmation confirmation;
    confirmation.id = UuidText::generate();
    confirmation.title = QStringLiteral("Delete ") + project.name + QStringLiteral("?");
    confirmation.message = deletionMessage(count ? std::optional<qint64>(*count) : std::nullopt);
    confirmation.actionLabel = QStringLiteral("Delete Project");
    // The action may run after the model is gone, hence the guarded pointer. The project is
    // captured by value, so a reload in between does not touch it.
    confirmation.action = [model = QPointer<ProjectsViewModel>(this), project] {
        // A failed deletion already shows its message as the alert.
        if (model)
            (void)model->deleteProject(project);
    };
    setPendingDeletion(confirmation);
}

Expected<void, RepositoryFailure> ProjectsViewModel::deleteProject(const Project &project)
{
    // Asked before the delete, so that nothing the deletion sets off can change the answer.
    const bool shown = m_navigation.showsProject(project.id);
    auto deleted = m_repository.deleteProject(project.id);
    if (!deleted) {
        reloadProjects();
        setAlertMessage(deleted.error().description());
        return unexpected(std::move(deleted.error()));
    }
    // The section is left before the reload, so that listeners to projectsChanged do not find the
    // sidebar on a project that has just gone from the list.
    if (shown)
        m_navigation.showAllPromptsWithoutSelection();
    reloadProjects();
    m_hub.post(NotificationHub::promptsDidChange);
    return {};
}

QString ProjectsViewModel::projectName(const QUuid &projectID) const
{
    for (const Project &project : m_projects) {
        if (project.id == projectID)
            return project.name;
    }
    return QStringLiteral("Unknown");
}
