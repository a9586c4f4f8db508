/*
 * Holds the project sheet's working copy and derives its texts, rules and requests from it. The
 * setters copy m_edited, change one field and hand the result to setEdited, the one place that
 * stores a change and announces it. Texts and conditions are worked out on each call, so no second
 * state has to be kept in step. Commit, delete and cancel leave the copy as it is and only emit
 * signals for the sheet to act on.
 */
#include "Views/ProjectSheet/ProjectDetailsSheetController.h"

#include "Utilities/AppInfo.h"
#include "Utilities/UnicodeText.h"
#include "Views/GuidedDemo/GuidedDemoManager.h"

ProjectDetailsSheetController::ProjectDetailsSheetController(const ProjectDetailsSheetState &state,
                                                             GuidedDemoManager &guidedDemo, QObject *parent)
    : QObject(parent), m_state(state), m_guidedDemo(guidedDemo), m_edited(state.project)
{
    // Passed on as the controller's own signal, so a listener need not know the manager.
    connect(&guidedDemo, &GuidedDemoManager::stateChanged, this,
            &ProjectDetailsSheetController::guidedDemoChanged);
}

// An equal copy is dropped without a signal. This ends the round in which the sheet refreshes a
// control and the control reports the same value back.
void ProjectDetailsSheetController::setEdited(const Project &project)
{
    if (project == m_edited)
        return;
    m_edited = project;
    Q_EMIT editedChanged();
}

void ProjectDetailsSheetController::setName(const QString &name)
{
    Project project = m_edited;
    project.name = name;
    setEdited(project);
}

void ProjectDetailsSheetController::setDescription(const QString &description)
{
    Project project = m_edited;
    project.description = description;
    setEdited(project);
}

void ProjectDetailsSheetController::setIconEmoji(const QString &emoji)
{
    Project project = m_edited;
    project.iconEmoji = emoji;
    setEdited(project);
}

void ProjectDetailsSheetController::setColorToken(PromptColorToken token)
{
    Project project = m_edited;
    project.colorToken = token;
    setEdited(project);
}

QString ProjectDetailsSheetController::title() const
{
    return isCreate() ? QStringLiteral("Create Project") : QStringLiteral("Project Details");
}

QString ProjectDetailsSheetController::subtitle() const
{
    return isCreate() ? QStringLiteral("Give the project a clear home in the sidebar.")
                      : QStringLiteral("Update the project identity and settings.");
}

QString ProjectDetailsSheetController::confirmTitle() const
{
    return isCreate() ? QStringLiteral("Create") : QStringLiteral("Save");
}

bool ProjectDetailsSheetController::canCommit() const
{
    // Trimmed for the test only: a name of two spaces fails, while " A " passes and stays in the
    // copy with its spaces.
    return !UnicodeText::trimmed(m_edited.name).isEmpty();
}

bool ProjectDetailsSheetController::showsDeleteButton() const
{
    return !isCreate() && !m_edited.isDefault;
}

bool ProjectDetailsSheetController::hasArtifactFolder() const
{
    // The optional is tested before it is read; a path of only blanks counts the same as none.
    return m_edited.artifactFolderPath && !UnicodeText::trimmed(*m_edited.artifactFolderPath).isEmpty();
}

QString ProjectDetailsSheetController::managedStorageText()
{
    return AppInfo::displayName() + QStringLiteral(" managed storage");
}

QString ProjectDetailsSheetController::folderText() const
{
    return hasArtifactFolder() ? UnicodeText::trimmed(*m_edited.artifactFolderPath) : managedStorageText();
}

FileSelectionPanel::OpenConfiguration ProjectDetailsSheetController::folderPanelConfiguration() const
{
    FileSelectionPanel::OpenConfiguration configuration;
    configuration.title = QStringLiteral("Choose Artifact Folder");
    configuration.allowsMultipleSelection = false;
    configuration.canChooseFiles = false;
    configuration.canChooseDirectories = true;
    configuration.canCreateDirectories = true;
    // Without a set folder the starting directory stays as the configuration came.
    if (hasArtifactFolder())
        configuration.startingDirectory = UnicodeText::trimmed(*m_edited.artifactFolderPath);
    return configuration;
}

void ProjectDetailsSheetController::chooseArtifactFolder(FileSelectionPanel &panel)
{
    panel.chooseURLs(folderPanelConfiguration(), this, [this](const QStringList &paths) {
        if (paths.isEmpty())
            return;
        // Copied when the answer arrives and not when the chooser opens, so edits made in between
        // are kept.
        Project project = m_edited;
        project.artifactFolderPath = paths.first();
        setEdited(project);
    });
}

void ProjectDetailsSheetController::clearArtifactFolder()
{
    Project project = m_edited;
    // The path becomes absent, not an empty string. If it was absent already, setEdited sees no
    // change and emits nothing.
    project.artifactFolderPath.reset();
    setEdited(project);
}

void ProjectDetailsSheetController::nameFieldFocused()
{
    // Reached on focus and again with each typed edit, so the manager gets this call many times
    // for one name.
    m_guidedDemo.handleProjectNameEdited();
}

std::optional<GuidedDemoStep> ProjectDetailsSheetController::guidedDemoStep() const
{
    std::optional<GuidedDemoStep> step = m_guidedDemo.currentStep();
    // The target is optional too: a step without one yields nothing, as does a step pointing
    // outside the sheet.
    if (!step || !step->target)
        return std::nullopt;
    if (*step->target != GuidedDemoTarget::projectNameField &&
        *step->target != GuidedDemoTarget::projectCreateButton)
        return std::nullopt;
    return step;
}

bool ProjectDetailsSheetController::showsGuidedDemoCard() const
{
    return guidedDemoStep().has_value();
}

void ProjectDetailsSheetController::skipGuidedDemo()
{
    m_guidedDemo.skip();
}

bool ProjectDetailsSheetController::commit()
{
    // Tested here as well as on the button, so that no caller can hand on a blank name.
    if (!canCommit())
        return false;
    Q_EMIT commitRequested(m_edited);
    return true;
}

void ProjectDetailsSheetController::requestDelete()
{
    if (!showsDeleteButton())
        return;
    // The copy is taken before closing: closing may drop the sheet, and this controller with it.
    const Project project = m_edited;
    Q_EMIT closeRequested();
    Q_EMIT deleteRequested(project);
}

void ProjectDetailsSheetController::cancel()
{
    Q_EMIT closeRequested();
}
