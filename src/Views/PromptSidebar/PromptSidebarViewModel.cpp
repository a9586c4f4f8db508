#include "Views/PromptSidebar/PromptSidebarViewModel.h"

#include "Services/Settings/SettingsService.h"
#include "Services/Shell/NotificationHub.h"
#include "Utilities/UnicodeText.h"
#include "Views/Presenters/Pasteboard.h"

#include <algorithm>

PromptSidebarViewModel::PromptSidebarViewModel(Sources sources, QObject *parent)
    : QObject(parent), m_promptRepo(sources.library), m_projectRepo(sources.library),
      m_profileRepo(sources.library, sources.apiKeys), m_runRepo(sources.library), m_search(sources.library),
      m_settings(*sources.settings), m_searchQuery(m_settings.settings().promptSidebarSearchQuery),
      m_promptSelection(m_settings.settings().promptSidebarSelection)
{
    connect(sources.hub, &NotificationHub::posted, this, [this](const QString &name) {
        if (name == NotificationHub::promptsDidChange)
            load();
    });
    m_settings.subscribe(this, [this](const AppSettings &settings) {
        const AppKeyboardShortcut shortcut = settings.shortcut(AppShortcutID::togglePromptSidebar);
        // The same test the hot-key registration makes: a shortcut it refuses is not in force.
        const QString text =
            shortcut.hasGlobalModifier() && shortcut.isRegistrable() ? shortcut.displayText() : QString();
        if (text == m_sidebarShortcutText)
            return;
        m_sidebarShortcutText = text;
        Q_EMIT sidebarShortcutTextChanged(text);
    });
}

void PromptSidebarViewModel::setSearchQuery(const QString &query)
{
    // Saved on every assignment, so the panel reopens with exactly what was typed.
    m_settings.set(&AppSettings::promptSidebarSearchQuery, query);
    if (query == m_searchQuery)
        return;
    m_searchQuery = query;
    Q_EMIT searchQueryChanged(m_searchQuery);
    reloadPrompts();
}

void PromptSidebarViewModel::setPromptSelection(const PromptSidebarPromptSelection &selection)
{
    m_settings.set(&AppSettings::promptSidebarSelection, selection);
    if (selection == m_promptSelection)
        return;
    m_promptSelection = selection;
    Q_EMIT promptSelectionChanged(m_promptSelection);
    reloadPrompts();
}

std::optional<SidebarRunState> PromptSidebarViewModel::runState(const QUuid &promptID) const
{
    const auto it = m_runStates.constFind(promptID);
    return it == m_runStates.constEnd() ? std::nullopt : std::optional<SidebarRunState>(*it);
}

void PromptSidebarViewModel::setRunState(const QUuid &promptID, const SidebarRunState &state)
{
    if (runState(promptID) == state)
        return;
    m_runStates.insert(promptID, state);
    Q_EMIT runStateChanged(promptID);
}

void PromptSidebarViewModel::removeRunState(const QUuid &promptID)
{
    if (m_runStates.remove(promptID) > 0)
        Q_EMIT runStateChanged(promptID);
}

void PromptSidebarViewModel::setLatestRunID(const QUuid &promptID, const QUuid &runID)
{
    if (m_latestRunIDs.value(promptID) == runID && m_latestRunIDs.contains(promptID))
        return;
    m_latestRunIDs.insert(promptID, runID);
    Q_EMIT latestRunIDChanged(promptID);
}

void PromptSidebarViewModel::load()
{
    auto projects = m_projectRepo.fetchProjects();
    m_projects = projects ? std::move(*projects) : QList<Project>();
    Q_EMIT projectsChanged();

    // A transient read error must not cost the user the chosen project: only a list that was read
    // can say the project is gone.
    if (const auto projectID = m_promptSelection.projectID(); projectID && projects) {
        const bool exists = std::any_of(m_projects.cbegin(), m_projects.cend(),
                                        [&](const Project &project) { return project.id == *projectID; });
        if (!exists)
            setPromptSelection(PromptSidebarPromptSelection::pinnedPrompts());
    }

    // The read moves typed API keys into the keychain itself.
    auto profiles = m_profileRepo.fetchAllAIProfiles();
    m_profiles = profiles ? std::move(*profiles) : QList<AIProfile>();
    Q_EMIT profilesChanged();

    reloadPrompts();
}

void PromptSidebarViewModel::reloadPrompts()
{
    const std::optional<QUuid> projectID = m_promptSelection.projectID();
    QList<Prompt> prompts;
    if (!UnicodeText::trimmed(m_searchQuery).isEmpty()) {
        // The limit applies before the filters below, so a selection may list fewer matches.
        if (auto results = m_search.search(m_searchQuery, searchLimit)) {
            for (PromptSearchResult &result : *results) {
                if (!projectID || result.prompt.projectID == *projectID)
                    prompts.append(std::move(result.prompt));
            }
        }
    } else if (auto read = m_promptRepo.fetchPrompts(projectID)) {
        prompts = std::move(*read);
    }
    if (m_promptSelection.kind() == PromptSidebarPromptSelection::Kind::pinnedPrompts)
        prompts.removeIf([](const Prompt &prompt) { return !prompt.isPinned; });
    std::stable_sort(prompts.begin(), prompts.end(), [](const Prompt &left, const Prompt &right) {
        if (left.isPinned != right.isPinned)
            return left.isPinned;
        return left.updatedAt > right.updatedAt;
    });
    m_prompts = std::move(prompts);
    Q_EMIT promptsChanged();
}

QString PromptSidebarViewModel::projectName(const Prompt &prompt) const
{
    for (const Project &project : m_projects) {
        if (project.id == prompt.projectID)
            return project.name;
    }
    return QStringLiteral("Unknown");
}

std::optional<AIProfile> PromptSidebarViewModel::profile(const std::optional<QUuid> &profileID) const
{
    if (!profileID)
        return std::nullopt;
    for (const AIProfile &profile : m_profiles) {
        if (profile.id == *profileID)
            return profile;
    }
    return std::nullopt;
}

std::optional<Run> PromptSidebarViewModel::newestRun(const QUuid &promptID) const
{
    ++m_latestRunReads;
    auto runs = m_runRepo.fetchRunsForPrompt(promptID, 1);
    if (!runs || runs->isEmpty())
        return std::nullopt;
    return runs->first();
}

std::optional<QUuid> PromptSidebarViewModel::latestRunID(const QUuid &promptID) const
{
    if (const auto it = m_latestRunIDs.constFind(promptID); it != m_latestRunIDs.constEnd())
        return *it;
    const std::optional<Run> run = newestRun(promptID);
    return run ? std::optional<QUuid>(run->id) : std::nullopt;
}

std::optional<QDateTime> PromptSidebarViewModel::latestRunDate(const QUuid &promptID) const
{
    const std::optional<Run> run = newestRun(promptID);
    if (!run)
        return std::nullopt;
    return run->completedAt.value_or(run->startedAt);
}

bool PromptSidebarViewModel::copyLatestRunOutput(const QUuid &runID) const
{
    auto run = m_runRepo.fetchRun(runID);
    if (!run || !*run)
        return false;
    return copyStringToPasteboard((*run)->output);
}

std::optional<Prompt> PromptSidebarViewModel::storedPrompt(const QUuid &promptID) const
{
    auto read = m_promptRepo.fetchPrompt(promptID);
    return read ? std::move(*read) : std::nullopt;
}
