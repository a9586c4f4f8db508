#include "Views/MainWindow/MainWindowController.h"

#include "Services/Settings/SettingsService.h"
#include "Services/Shell/AccessibilityAnnouncer.h"
#include "Services/Shell/NotificationHub.h"
#include "Views/AIProfiles/AIProfileViewModel.h"
#include "Views/Contracts/AIProfileViewModelInterface.h"
#include "Views/Contracts/FolderWatcherControl.h"
#include "Views/Contracts/PromptsViewModelInterface.h"
#include "Views/Contracts/RunHistoryViewModelInterface.h"
#include "Views/Contracts/TriggerViewModelInterface.h"
#include "Views/GuidedDemo/GuidedDemoManager.h"
#include "Views/LibraryModels/PromptsViewModel.h"
#include "Views/LibraryModels/SnippetsViewModel.h"
#include "Views/Projects/ProjectDetailsCommit.h"
#include "Views/Projects/ProjectsViewModel.h"
#include "Views/RunHistory/RunHistoryViewModel.h"
#include "Views/Shell/ViewEnvironment.h"
#include "Views/Triggers/TriggerViewModel.h"

namespace {

// Runs `work` on the next turn of the event loop, unless `context` is gone by then.
template <class Work> void nextTurn(QObject *context, Work work)
{
    QMetaObject::invokeMethod(context, std::move(work), Qt::QueuedConnection);
}

} // namespace

MainWindowController::Parts MainWindowController::Parts::from(const ViewEnvironment &e)
{
    return {e.appState, e.settings, e.watcher, e.hub,      e.announcer, e.guidedDemo,
            e.projects, e.prompts,  e.runs,    e.profiles, e.triggers,  e.snippets};
}

MainWindowController::MainWindowController(const Parts &parts, const MonotonicClock &clock, QObject *parent)
    : QObject(parent), m_appState(parts.appState), m_settings(parts.settings), m_watcher(parts.watcher),
      m_hub(parts.hub), m_announcer(parts.announcer), m_guidedDemo(parts.guidedDemo),
      m_projects(parts.projects), m_prompts(parts.prompts), m_runs(parts.runs), m_profiles(parts.profiles),
      m_triggers(parts.triggers), m_snippets(parts.snippets), m_clock(clock)
{
    connect(&m_appState, &AppState::sidebarSelectionChanged, this, &MainWindowController::onSectionChanged);
    // Requests, not the selected-id fields: asking again for the id already held changes no field
    // but must still be carried out, and an old request must not be carried out again later.
    connect(&m_appState, &AppState::openRequested, this, [this](const AppState::OpenRequest &request) {
        nextTurn(this, [this, request] { applyOpenRequest(request); });
    });
    connect(&m_hub, &NotificationHub::posted, this, &MainWindowController::onNotification);
    if (const std::optional<GuidedDemoStep> step = m_guidedDemo.currentStep())
        m_guidedDemoStepShown = step->id;
    connect(&m_guidedDemo, &GuidedDemoManager::stateChanged, this,
            &MainWindowController::followGuidedDemoStep);

    m_automationEnabled = m_settings.settings().automationEnabled;
    connect(&m_settings, &SettingsService::settingsChanged, this, [this](const AppSettings &settings) {
        if (settings.automationEnabled == m_automationEnabled)
            return;
        m_automationEnabled = settings.automationEnabled;
        Q_EMIT folderWatchingChanged();
    });

    connect(&m_projects, &ProjectsViewModel::projectsChanged, this, &MainWindowController::projectsChanged);
    for (auto signal :
         {&PromptsViewModelInterface::promptsChanged, &PromptsViewModelInterface::selectedIDChanged})
        connect(&m_prompts, signal, this, &MainWindowController::detailChanged);
    for (auto signal : {&SnippetsViewModel::snippetsChanged, &SnippetsViewModel::selectedIDChanged})
        connect(&m_snippets, signal, this, &MainWindowController::detailChanged);
    for (auto signal :
         {&RunHistoryViewModelInterface::selectedIDChanged, &RunHistoryViewModelInterface::selectedRunChanged,
          &RunHistoryViewModelInterface::loadingSelectedRunChanged})
        connect(&m_runs, signal, this, &MainWindowController::detailChanged);
}

MainWindowController::~MainWindowController() = default;

SidebarSection MainWindowController::section() const
{
    return m_appState.sidebarSelection();
}

// ---- Layout --------------------------------------------------------------------------------

MainWindowController::Layout MainWindowController::layout() const
{
    if (m_minified)
        return Layout::minified;
    return MainWindowRouting::usesTwoColumnLayout(section()) ? Layout::twoColumns : Layout::threeColumns;
}

void MainWindowController::setMinified(bool minified)
{
    if (minified == m_minified)
        return;
    m_minified = minified;
    Q_EMIT layoutChanged();
}

void MainWindowController::setColumnVisibility(ColumnVisibility visibility)
{
    if (visibility == m_columnVisibility)
        return;
    m_columnVisibility = visibility;
    if (visibility != ColumnVisibility::all)
        setMinified(true);
    Q_EMIT layoutChanged();
}

void MainWindowController::showNavigation()
{
    restoreAllColumns();
}

void MainWindowController::restoreAllColumns()
{
    const bool changed = m_minified || m_columnVisibility != ColumnVisibility::all;
    m_minified = false;
    m_columnVisibility = ColumnVisibility::all;
    if (changed)
        Q_EMIT layoutChanged();
}

// ---- Routing -------------------------------------------------------------------------------

MainWindowRouting::ListColumn MainWindowController::listColumn() const
{
    return MainWindowRouting::listColumn(section());
}

MainWindowRouting::DetailModelState MainWindowController::detailModelState() const
{
    MainWindowRouting::DetailModelState state;
    state.hasSelectedPrompt = m_prompts.selectedPrompt().has_value();
    state.hasSelectedSnippet = m_snippets.selectedSnippet().has_value();
    state.isLoadingSelectedRun = m_runs.isLoadingSelectedRun();
    state.hasSelectedRun = m_runs.selectedRun().has_value();
    return state;
}

MainWindowRouting::DetailRoute MainWindowController::detailRoute() const
{
    return MainWindowRouting::detail(section(), detailModelState());
}

// ---- Reloads -------------------------------------------------------------------------------

void MainWindowController::windowAppeared()
{
    if (m_onScreen)
        return;
    m_onScreen = true;
    nextTurn(this, [this] {
        reloadAllModels();
        // A request made before the window was there (a link at launch) is still waiting.
        if (const auto request = m_appState.pendingOpenRequest())
            applyOpenRequest(*request);
    });
}

void MainWindowController::windowClosed()
{
    m_onScreen = false;
    m_runUpdateReloadAt.reset();
}

void MainWindowController::reloadAllModels()
{
    reloadProjects();
    m_prompts.loadPromptsInBackground();
    m_runs.reloadInBackground();
    m_profiles.reload();
    m_triggers.reload();
    m_snippets.reload();
}

void MainWindowController::reloadProjects()
{
    m_projects.reloadProjects();
}

void MainWindowController::onSectionChanged(const SidebarSection &section)
{
    Q_EMIT sectionChanged();
    Q_EMIT layoutChanged();
    Q_EMIT detailChanged();
    nextTurn(this, [this, section] { reloadForSection(section); });
}

void MainWindowController::reloadForSection(const SidebarSection &section)
{
    // Selections come from open requests only (applyOpenRequest): coming back to a section keeps
    // what the user picked there since.
    switch (section.kind()) {
    case SidebarSection::Kind::project:
    case SidebarSection::Kind::allPrompts:
    case SidebarSection::Kind::dashboard:
        m_prompts.loadPrompts();
        reloadProjects();
        break;
    case SidebarSection::Kind::aiProfiles:
        m_profiles.reload();
        m_guidedDemo.handleAIProfilesOpened();
        break;
    case SidebarSection::Kind::snippets:
        m_snippets.reload();
        break;
    case SidebarSection::Kind::triggers:
        m_triggers.reload();
        break;
    case SidebarSection::Kind::runHistory:
        // The list comes from the pool: the window never waits on the library for it.
        m_runs.reloadInBackground();
        break;
    case SidebarSection::Kind::help:
    case SidebarSection::Kind::settings:
        break;
    }
}

void MainWindowController::applyOpenRequest(const AppState::OpenRequest &request)
{
    switch (request.target) {
    case AppState::OpenRequest::Target::prompt:
        m_prompts.loadPrompts();
        m_prompts.setSelectedID(request.id);
        break;
    case AppState::OpenRequest::Target::trigger:
        m_triggers.reload();
        m_triggers.setSelectedID(request.id);
        break;
    case AppState::OpenRequest::Target::run: {
        m_runs.reloadInBackground();
        const std::optional<QUuid> previous = m_runs.selectedID();
        m_runs.setSelectedID(request.id);
        m_runs.selectedIDDidChange(previous);
        break;
    }
    }
    m_appState.openRequestApplied(request.serial);
}

void MainWindowController::noteRunUpdate()
{
    if (!m_onScreen)
        return;
    // Cancel and replace: a burst ends in one reload, 0.25 s after its last update.
    const qint64 due = m_clock.monotonicMilliseconds() + runUpdateDeferral.count();
    m_runUpdateReloadAt = due;
    m_clock.callAt(due, this, [this, due] {
        if (m_runUpdateReloadAt != due)
            return;
        m_runUpdateReloadAt.reset();
        reloadAfterRunUpdates();
    });
}

void MainWindowController::reloadAfterRunUpdates()
{
    // Both read off the GUI thread: the run history's newest runs are read from a library that the
    // runs' writer keeps busy, and a run seldom changes a prompt, so a read that finds nothing
    // changed costs this thread nothing.
    m_runs.reloadInBackground();
    if (showsPromptsOrDashboard())
        m_prompts.loadPromptsInBackground();
}

bool MainWindowController::showsPromptsOrDashboard() const
{
    switch (section().kind()) {
    case SidebarSection::Kind::project:
    case SidebarSection::Kind::allPrompts:
    case SidebarSection::Kind::dashboard:
        return true;
    default:
        return false;
    }
}

void MainWindowController::onNotification(const QString &name, const QUuid &object,
                                          NotificationHub::Scope scope)
{
    if (name == NotificationHub::aiProfilesDidChange) {
        // Only a change that names its profile counts, not even the reload happens otherwise.
        if (object.isNull())
            return;
        m_profiles.reload();
        reportProfileChange(object);
    } else if (name == NotificationHub::promptsDidChange) {
        // One prompt's change is its one row read again; anything wider is a whole reload, read
        // off the GUI thread.
        if (showsPromptsOrDashboard()) {
            if (scope == NotificationHub::Scope::objectOnly && !object.isNull())
                m_prompts.refreshPrompt(object);
            else
                m_prompts.loadPromptsInBackground();
        }
        reportPromptNamed(object);
    }
}

// ---- Icon rail -----------------------------------------------------------------------------

bool MainWindowController::isSelected(const SidebarSection &section) const
{
    return this->section() == section;
}

void MainWindowController::selectSection(const SidebarSection &section)
{
    m_appState.setSidebarSelection(section);
}

bool MainWindowController::isFolderWatchingOn() const
{
    return m_settings.settings().automationEnabled;
}

void MainWindowController::toggleFolderWatching()
{
    ::toggleFolderWatching(m_settings, m_watcher);
}

void MainWindowController::showProjectDetails(const Project &project)
{
    m_projects.setActiveDetails(ProjectDetailsSheetState::edit(project));
}

bool MainWindowController::commitProjectDetails(const Project &project)
{
    return ::commitProjectDetails(m_projects, m_appState, m_guidedDemo, project);
}

void MainWindowController::requestProjectDeletion(const Project &project)
{
    m_projects.projectDeletionConfirmation(project);
}

// ---- Guided demo ---------------------------------------------------------------------------

void MainWindowController::announce(const QString &hint)
{
    m_announcer.announce(hint);
}

void MainWindowController::handleGuidedDemoAction(GuidedDemoAction action)
{
    using Kind = SidebarSection::Kind;
    switch (action) {
    case GuidedDemoAction::openAIProfiles:
        restoreAllColumns();
        m_appState.setSidebarSelection(Kind::aiProfiles);
        m_guidedDemo.handleAIProfilesOpened();
        break;
    case GuidedDemoAction::createProfile:
        m_appState.setSidebarSelection(Kind::aiProfiles);
        restoreAllColumns();
        m_profiles.reload();
        m_profiles.createProfile();
        break;
    case GuidedDemoAction::chooseProvider:
        announce(QStringLiteral("Choose a provider from the highlighted menu."));
        break;
    case GuidedDemoAction::chooseModel:
        if (const auto profile = m_profiles.selectedProfile())
            m_guidedDemo.handleModelChosen(*profile);
        else
            announce(QStringLiteral("Choose a model from the highlighted menu."));
        break;
    case GuidedDemoAction::createProject:
        restoreAllColumns();
        m_projects.openCreateSheet();
        break;
    case GuidedDemoAction::createPrompt:
        announce(QStringLiteral("Click the highlighted New Prompt row."));
        break;
    case GuidedDemoAction::editTitle:
        announce(QStringLiteral("Enter a title for this prompt."));
        break;
    case GuidedDemoAction::editPrompt:
        announce(QStringLiteral("Click into the prompt editor."));
        break;
    case GuidedDemoAction::runPrompt:
        announce(QStringLiteral("Use the highlighted Run button to start the prompt."));
        break;
    case GuidedDemoAction::next:
    case GuidedDemoAction::finish: {
        const auto step = m_guidedDemo.currentStep();
        if (!step)
            break;
        if (step->id == QLatin1String("open-ai-profiles"))
            m_guidedDemo.advance();
        else if (step->id == QLatin1String("review-run-summary"))
            m_guidedDemo.finish();
        break;
    }
    case GuidedDemoAction::startUsingVellumcraft:
        m_guidedDemo.setCompletionScreenDemoID(std::nullopt);
        m_appState.setSidebarSelection(Kind::dashboard);
        break;
    case GuidedDemoAction::viewGuidedDemos:
        m_guidedDemo.setCompletionScreenDemoID(std::nullopt);
        m_appState.setSidebarSelection(Kind::help);
        break;
    }
}

void MainWindowController::completionScreenFinished()
{
    m_guidedDemo.setCompletionScreenDemoID(std::nullopt);
}

void MainWindowController::reportProfileChange(const QUuid &profileID)
{
    std::optional<AIProfile> profile;
    for (const AIProfile &listed : m_profiles.profiles()) {
        if (listed.id == profileID) {
            profile = listed;
            break;
        }
    }
    if (!profile)
        return;
    // One save can meet the goals of several steps (a provider brings its recommended model): each
    // step the save moved the tour to is asked again, so a step already done completes at once.
    QString asked;
    for (auto step = m_guidedDemo.currentStep(); step && step->id != asked;
         step = m_guidedDemo.currentStep()) {
        asked = step->id;
        if (step->id == QLatin1String("create-profile"))
            m_guidedDemo.handleProfileCreated(*profile);
        else if (step->id == QLatin1String("name-profile"))
            m_guidedDemo.handleProfileNamed(*profile);
        else if (step->id == QLatin1String("configure-profile"))
            m_guidedDemo.handleProviderChosen(*profile);
        else if (step->id == QLatin1String("choose-model"))
            m_guidedDemo.handleModelChosen(*profile);
    }
}

void MainWindowController::followGuidedDemoStep()
{
    const std::optional<GuidedDemoStep> step = m_guidedDemo.currentStep();
    const QString id = step ? step->id : QString();
    if (id == m_guidedDemoStepShown)
        return;
    m_guidedDemoStepShown = id;
    // The tour's run is followed in Run History, and its summary is what the last step describes:
    // both steps open the run there rather than leave the user to find it.
    const std::optional<QUuid> runID = m_guidedDemo.trackedRunID();
    if (!runID || (id != QLatin1String("run-in-progress") && id != QLatin1String("review-run-summary")))
        return;
    m_appState.openRun(*runID);
    // Run History replaced the prompt's screen, where the keyboard was (Run was just pressed
    // there): it follows to the run's row, where the step points, and not to wherever Qt passes
    // it (the sidebar, whose arrows would leave the tour's screen).
    if (id == QLatin1String("run-in-progress"))
        m_runs.requestKeyboardOnSelection();
}

void MainWindowController::reportPromptNamed(const QUuid &promptID)
{
    const auto step = m_guidedDemo.currentStep();
    if (!step || step->id != QLatin1String("name-prompt") || promptID.isNull())
        return;
    // Every prompt, not only the shown ones: the new prompt may belong to another project.
    for (const Prompt &prompt : m_prompts.allPrompts()) {
        if (prompt.id == promptID) {
            m_guidedDemo.handlePromptNamed(prompt);
            return;
        }
    }
}
