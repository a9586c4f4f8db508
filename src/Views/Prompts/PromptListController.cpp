/*
 * Keeps the list's own selection in step with the one in the prompts view model. Between appeared
 * and disappeared, signals from the app state and the view model drive it: section, search and
 * new-prompt changes are queued through later, while a changed model selection is taken directly.
 * syncSelectionFromModel pulls the model's choice in, and setSelection sends the list's choice
 * back. Both compare values first, which keeps the two from answering each other endlessly.
 */
#include "Views/Prompts/PromptListController.h"

#include "Services/Shell/AppState.h"
#include "Views/GuidedDemo/GuidedDemoManager.h"
#include "Views/LibraryModels/PromptsViewModel.h"
#include "Views/Projects/ProjectsViewModel.h"

#include <QPointer>

#include <utility>

PromptListController::PromptListController(PromptsViewModel &prompts, ProjectsViewModel &projects,
                                           AppState &appState, GuidedDemoManager &guidedDemo, QObject *parent)
    : QObject(parent), m_prompts(prompts), m_projects(projects), m_appState(appState),
      m_guidedDemo(guidedDemo)
{
    // The header is drawn from the state whenever it shows, so it follows without the reactions.
    connect(&m_appState, &AppState::sidebarSelectionChanged, this, &PromptListController::headerChanged);
    connect(&m_projects, &ProjectsViewModel::projectsChanged, this, &PromptListController::headerChanged);
}

std::optional<QUuid> PromptListController::currentProjectID() const
{
    // The id is read only from a project section, so callers can treat an empty result as any
    // other section.
    const SidebarSection section = m_appState.sidebarSelection();
    if (!section.isProject())
        return std::nullopt;
    return section.projectID();
}

QString PromptListController::headerTitle() const
{
    const std::optional<QUuid> project = currentProjectID();
    return project ? m_projects.projectName(*project) : allPromptsTitle();
}

QString PromptListController::searchPlaceholder() const
{
    return currentProjectID() ? QStringLiteral("Search this project...")
                              : QStringLiteral("Search all prompts...");
}

QString PromptListController::searchAccessibleName() const
{
    const QString title = headerTitle();
    return title == allPromptsTitle() ? QStringLiteral("Search all prompts")
                                      : QStringLiteral("Search prompts in ") + title;
}

bool PromptListController::showsProjectDetails() const
{
    return m_appState.sidebarSelection().kind() == SidebarSection::Kind::allPrompts;
}

void PromptListController::later(std::function<void()> work)
{
    // The controller is the context object, so work still queued when it is destroyed is dropped.
    QMetaObject::invokeMethod(this, std::move(work), Qt::QueuedConnection);
}

void PromptListController::setSelection(const std::optional<QUuid> &id)
{
    if (id == m_selection)
        return;
    m_selection = id;
    Q_EMIT selectionChanged();
    // Off screen, or when the value came from the model itself, there is nothing to send back.
    if (!m_onScreen || id == m_prompts.selectedID())
        return;
    // Selecting A and then B in one turn queues two calls: the first finds B selected and does
    // nothing, the second gives B to the model.
    later([this, id] {
        // A newer change of the list's selection brings its own turn.
        if (m_selection == id && m_prompts.selectedID() != id)
            m_prompts.setSelectedID(id);
    });
}

void PromptListController::appeared()
{
    // A second call would connect every reaction twice.
    if (m_onScreen)
        return;
    // The value found on appearing is taken, not reacted to.
    m_selection = m_prompts.selectedID();
    // Emitted while m_onScreen is still false, so a listener that calls setSelection here changes
    // the list but not the model.
    Q_EMIT selectionChanged();
    m_onScreen = true;

    m_reactions << connect(&m_appState, &AppState::sidebarSelectionChanged, this,
                           [this] { later([this] { reloadAndSyncSelection(); }); });
    m_reactions << connect(&m_prompts, &PromptsViewModel::searchQueryChanged, this,
                           [this] { later([this] { searchAndSyncSelection(); }); });
    m_reactions << connect(&m_prompts, &PromptsViewModel::searchApplied, this, [this] {
        // Reading the flag also clears it, so one answer moves the selection once, and an answer
        // that comes while none is awaited leaves it alone.
        if (!std::exchange(m_awaitingSearch, false))
            return;
        syncSelectionFromModel();
    });
    // Not queued: setSelection then finds the model already holding the value and sends nothing
    // back.
    m_reactions << connect(&m_prompts, &PromptsViewModel::selectedIDChanged, this, [this] {
        if (m_prompts.selectedID() != m_selection)
            setSelection(m_prompts.selectedID());
    });
    m_reactions << connect(&m_appState, &AppState::pendingNewPromptInProjectChanged, this,
                           [this](const QUuid &projectID) {
                               // A null id means no request. The reset after creation leaves that
                               // value, so it must not create another prompt.
                               if (projectID.isNull())
                                   return;
                               later([this, projectID] {
                                   createNewPrompt(projectID);
                                   m_appState.setPendingNewPromptInProject(QUuid());
                               });
                           });
}

void PromptListController::disappeared()
{
    if (!m_onScreen)
        return;
    m_onScreen = false;
    // A search still under way is forgotten, so its answer does not move the selection after a
    // later appeared.
    m_awaitingSearch = false;
    // Disconnecting by handle leaves the header connections from the constructor in place, so the
    // title still follows off screen.
    for (const QMetaObject::Connection &reaction : std::as_const(m_reactions))
        disconnect(reaction);
    m_reactions.clear();
}

void PromptListController::createNewPrompt(const QUuid &projectID)
{
    // Done first, because a new prompt that does not match the old search text could be left out
    // of the list and then not be selected.
    m_prompts.setSearchQuery(QString());
    const std::optional<GuidedDemoStep> step = m_guidedDemo.currentStep();
    // The ordinary create belongs to the else of this check, so a failed demo create does not fall
    // back to an untitled prompt.
    if (step && step->id == QLatin1String(demoCreatePromptStep)) {
        // The demo follows the prompt this create made, never one selected before a failed create.
        if (const std::optional<QUuid> created =
                m_prompts.createPrompt(projectID, QString(), demoPromptText())) {
            m_appState.setSelectedPromptID(*created);
            // The tour's next step names it: the title takes the keyboard as for any new prompt.
            // Told before the tour moves on, so that the step waits for the editor on its way
            // rather than say where to look.
            Q_EMIT m_prompts.newPromptToName(*created);
            m_guidedDemo.handlePromptCreated(*created);
            syncSelectionFromModel();
            return;
        }
    } else if (const std::optional<QUuid> created =
                   m_prompts.createPrompt(projectID, untitledPromptName(), newPromptText())) {
        // Synced before the signal, so its listeners find the list's selection up to date.
        syncSelectionFromModel();
        Q_EMIT m_prompts.newPromptToName(*created);
        return;
    }
    // Reached only when no prompt was created: the list returns to what the model has selected.
    syncSelectionFromModel();
}

// A selected prompt that the list does not hold, for example one the search filtered out, counts
// as no selection. If that changes the list's selection while on screen, setSelection also clears
// the model's one turn later.
void PromptListController::syncSelectionFromModel()
{
    std::optional<QUuid> listed;
    if (const std::optional<QUuid> selected = m_prompts.selectedID()) {
        for (const Prompt &prompt : m_prompts.prompts()) {
            if (prompt.id == *selected) {
                listed = selected;
                break;
            }
        }
    }
    setSelection(listed);
}

void PromptListController::reloadAndSyncSelection()
{
    // Loaded first, so the sync looks through the new section's prompts and not the previous ones.
    m_prompts.loadPrompts();
    syncSelectionFromModel();
}

void PromptListController::searchAndSyncSelection()
{
    // Set before the search starts, so an answer given during the call itself is still recognised.
    m_awaitingSearch = true;
    m_prompts.applySearchInBackground();
}

// The new state comes from the row's copy, so two calls with the same copy set the same value
// instead of flipping it back.
void PromptListController::togglePin(const Prompt &prompt)
{
    // The stored prompt is pinned: the list's copy holds only the start of the text.
    m_prompts.setPinned(prompt.id, !prompt.isPinned);
}

void PromptListController::moveToProject(const Prompt &prompt, const QUuid &projectID)
{
    m_prompts.movePromptToProject(prompt, projectID);
}

void PromptListController::duplicate(const Prompt &prompt)
{
    m_prompts.duplicatePrompt(prompt);
}

void PromptListController::requestDelete(const Prompt &prompt)
{
    m_prompts.requestDelete(prompt);
}
