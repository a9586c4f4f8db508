/*
 * Turns what the user does in the sidebar into calls on the shared models and services, and
 * reports back by signals. Selection is read from and written to AppState, so selectionChanged is
 * merely passed on. The folder-watching flag is read from the settings, and folderWatchingChanged
 * is emitted only when that flag differs from the one last seen. A prompt drop takes two steps:
 * handlePromptDrop answers the drag at once and queues moveDroppedPrompt for later.
 */
#include "Views/Sidebar/SidebarController.h"

#include "Services/Settings/SettingsService.h"
#include "Services/Shell/AppState.h"
#include "Utilities/UnicodeText.h"
#include "Utilities/UuidText.h"
#include "Views/Contracts/FolderWatcherControl.h"
#include "Views/GuidedDemo/GuidedDemoManager.h"
#include "Views/LibraryModels/PromptsViewModel.h"
#include "Views/Projects/ProjectDetailsCommit.h"
#include "Views/Projects/ProjectsViewModel.h"

#include <QMimeData>
#include <QStringDecoder>

using Kind = SidebarSection::Kind;

// The order here is the order on screen: SidebarListModel appends these rows as they stand.
QList<SidebarController::SectionRow> SidebarController::libraryRows()
{
    return {
        {QStringLiteral("Dashboard"), QStringLiteral("rectangle.grid.2x2"), Kind::dashboard},
        {QStringLiteral("All Prompts"), QStringLiteral("tray.full"), Kind::allPrompts},
        {QStringLiteral("Triggers"), QStringLiteral("bolt"), Kind::triggers},
        {QStringLiteral("Snippets"), QStringLiteral("curlybraces"), Kind::snippets},
    };
}

QList<SidebarController::SectionRow> SidebarController::configurationRows()
{
    return {
        {QStringLiteral("Settings"), QStringLiteral("gearshape"), Kind::settings},
        {QStringLiteral("AI Profiles"), QStringLiteral("cpu"), Kind::aiProfiles},
        {QStringLiteral("Run History"), QStringLiteral("list.bullet.rectangle"), Kind::runHistory},
        {QStringLiteral("Help"), QStringLiteral("questionmark.circle"), Kind::help},
    };
}

// Has three outcomes: refused without a text format, accepted without a prompt when the text is
// not an identifier, and accepted with one.
SidebarController::DroppedPrompt SidebarController::droppedPrompt(const QMimeData *data)
{
    // Only the plain-text payload counts: QMimeData::hasText() and text() also answer for file
    // URLs, and a dropped file is refused.
    static const QString utf8Text = QStringLiteral("text/plain;charset=utf-8");
    static const QString plainText = QStringLiteral("text/plain");
    if (!data)
        return {};
    QByteArray bytes;
    if (data->hasFormat(utf8Text))
        bytes = data->data(utf8Text);
    else if (data->hasFormat(plainText))
        bytes = data->data(plainText);
    else
        return {};

    DroppedPrompt result;
    result.accepted = true;
    // Stateless treats the bytes as the whole text, so a character cut off at the end counts as an
    // error instead of waiting for more input.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode works lazily: the conversion to QString runs it, so hasError has an answer only after
    // this line.
    const QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return result;
    result.promptID = UuidText::parse(UnicodeText::trimmed(text));
    return result;
}

SidebarController::SidebarController(AppState &appState, ProjectsViewModel &projects,
                                     PromptsViewModel *prompts, SettingsService &settings,
                                     FolderWatcherControl &watcher, GuidedDemoManager &guidedDemo,
                                     QObject *parent)
    : QObject(parent), m_appState(appState), m_projects(projects), m_prompts(prompts), m_settings(settings),
      m_watcher(watcher), m_guidedDemo(guidedDemo)
{
    connect(&appState, &AppState::sidebarSelectionChanged, this, &SidebarController::selectionChanged);
    // The switch shows the stored flag, whoever changed it.
    connect(&settings, &SettingsService::settingsChanged, this, [this](const AppSettings &settings) {
        if (settings.automationEnabled != m_shownAutomation) {
            m_shownAutomation = settings.automationEnabled;
            Q_EMIT folderWatchingChanged();
        }
    });
    // Taken from the settings at the start; otherwise, with the flag stored as on, the first
    // unrelated settings change would look like a switch from off to on.
    m_shownAutomation = settings.settings().automationEnabled;
}

SidebarSection SidebarController::selection() const
{
    return m_appState.sidebarSelection();
}

void SidebarController::select(const SidebarSection &section)
{
    m_appState.setSidebarSelection(section);
}

void SidebarController::requestNewProject()
{
    m_projects.openCreateSheet();
    m_guidedDemo.handleNewProjectRequested();
}

void SidebarController::showProjectDetails(const Project &project)
{
    m_projects.setActiveDetails(ProjectDetailsSheetState::edit(project));
}

bool SidebarController::commitProjectDetails(const Project &project)
{
    // The leading :: is needed, because the member of the same name hides the free function.
    return ::commitProjectDetails(m_projects, m_appState, m_guidedDemo, project);
}

void SidebarController::requestProjectDeletion(const Project &project)
{
    m_projects.projectDeletionConfirmation(project);
}

bool SidebarController::handlePromptDrop(const QMimeData *data, const QUuid &projectID)
{
    if (!m_prompts)
        return false;
    const DroppedPrompt dropped = droppedPrompt(data);
    if (dropped.promptID) {
        // The identifiers are captured by value, as the drop's data may be gone when the call
        // runs. With this object as context, the queued call is discarded if the controller is
        // destroyed first.
        const QUuid promptID = *dropped.promptID;
        QMetaObject::invokeMethod(
            this, [this, promptID, projectID] { moveDroppedPrompt(promptID, projectID); },
            Qt::QueuedConnection);
    }
    // True even when nothing will move: dropping the text "hello" is accepted but queues no call.
    return dropped.accepted;
}

void SidebarController::moveDroppedPrompt(const QUuid &promptID, const QUuid &projectID)
{
    // Checked again because this method is public and can be called without handlePromptDrop.
    if (m_prompts)
        m_prompts->movePrompts(promptID, projectID);
    m_projects.reloadProjects();
}

bool SidebarController::isFolderWatchingOn() const
{
    // Reads the stored flag; m_shownAutomation serves only to detect changes.
    return m_settings.settings().automationEnabled;
}

// Emits nothing itself: folderWatchingChanged follows from the settingsChanged handler once the
// stored flag differs.
void SidebarController::toggleFolderWatching()
{
    ::toggleFolderWatching(m_settings, m_watcher);
}
