#include "Views/PromptSidebar/PromptSidebarViewModel.h"

#include "Services/Settings/SettingsService.h"
#include "Services/Shell/NotificationHub.h"
#include "Utilities/UnicodeText.h"
#include "Views/Presenters/Pasteboard.h"

#include <QFutureWatcher>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace {

// The prompts listed for the query (when it is not blank: the search results) or the selection.
QList<Prompt> listedPrompts(const PromptRepository &prompts, const SearchService &search,
                            const QString &query, const PromptSidebarPromptSelection &selection)
{
    const std::optional<QUuid> projectID = selection.projectID();
    QList<Prompt> listed;
    if (!UnicodeText::trimmed(query).isEmpty()) {
        // The limit applies before the filters below, so a selection may list fewer matches.
        if (auto results = search.search(query, PromptSidebarViewModel::searchLimit)) {
            for (PromptSearchResult &result : *results) {
                if (!projectID || result.prompt.projectID == *projectID)
                    listed.append(std::move(result.prompt));
            }
        }
    } else if (auto read = prompts.fetchPrompts(projectID)) {
        listed = std::move(*read);
    }
    if (selection.kind() == PromptSidebarPromptSelection::Kind::pinnedPrompts)
        listed.removeIf([](const Prompt &prompt) { return !prompt.isPinned; });
    std::stable_sort(listed.begin(), listed.end(), [](const Prompt &left, const Prompt &right) {
        if (left.isPinned != right.isPinned)
            return left.isPinned;
        return left.updatedAt > right.updatedAt;
    });
    return listed;
}

bool hasProject(const QList<Project> &projects, const QUuid &id)
{
    return std::any_of(projects.cbegin(), projects.cend(),
                       [&](const Project &project) { return project.id == id; });
}

} // namespace

PromptSidebarViewModel::PromptSidebarViewModel(Sources sources, QObject *parent)
    : QObject(parent), m_promptRepo(sources.library), m_projectRepo(sources.library),
      m_profileRepo(sources.library, sources.apiKeys), m_runRepo(sources.library), m_search(sources.library),
      m_settings(*sources.settings), m_readPool(*sources.readPool),
      m_searchQuery(m_settings.settings().promptSidebarSearchQuery),
      m_promptSelection(m_settings.settings().promptSidebarSelection)
{
    connect(&*sources.hub, &NotificationHub::posted, this, [this](const QString &name) {
        if (name != NotificationHub::promptsDidChange)
            return;
        // Every autosave posts this: a hidden sidebar reads nothing until it shows again.
        if (m_shown)
            loadInBackground();
        else
            m_stale = true;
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

void PromptSidebarViewModel::setShown(bool shown)
{
    m_shown = shown;
    if (shown && m_stale)
        load();
}

void PromptSidebarViewModel::load()
{
    m_stale = false;
    // What a read still running brings is older than this.
    ++m_latestRead;
    auto projects = m_projectRepo.fetchProjects();
    m_projects = projects ? std::move(*projects) : QList<Project>();
    Q_EMIT projectsChanged();

    // A transient read error must not cost the user the chosen project: only a list that was read
    // can say the project is gone.
    if (const auto projectID = m_promptSelection.projectID(); projectID && projects) {
        if (!hasProject(m_projects, *projectID))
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
    ++m_listChanges;
    m_prompts = listedPrompts(m_promptRepo, m_search, m_searchQuery, m_promptSelection);
    Q_EMIT promptsChanged();
}

// What a background load read, each list flagged when it equals the one held (and then left empty:
// the held copy is not handed back to be freed on the GUI thread).
struct PromptSidebarViewModel::BackgroundRead {
    QList<Project> projects;
    bool sameProjects = false;
    // The selected project is not among the projects read: the prompts are the pinned ones.
    bool selectedProjectGone = false;
    QList<AIProfile> profiles;
    bool sameProfiles = false;
    QList<Prompt> prompts;
    bool samePrompts = false;
};

void PromptSidebarViewModel::loadInBackground()
{
    const quint64 read = ++m_latestRead;
    const quint64 listChanges = m_listChanges;
    auto *watcher = new QFutureWatcher<BackgroundRead>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, read, listChanges] {
        watcher->deleteLater();
        if (read != m_latestRead)
            return;
        // The query or the selection changed while it read: its prompts are for the old ones.
        if (listChanges != m_listChanges) {
            loadInBackground();
            return;
        }
        applyBackgroundRead(watcher->result());
    });
    // The worker gets copies of the repositories (so the library outlives the read) and of the
    // lists held (shared, never written there), so comparing costs the GUI thread nothing.
    watcher->setFuture(QtConcurrent::run(
        &m_readPool, [prompts = m_promptRepo, projectsRepo = m_projectRepo, profilesRepo = m_profileRepo,
                      search = m_search, query = m_searchQuery, selection = m_promptSelection,
                      heldProjects = m_projects, heldProfiles = m_profiles, heldPrompts = m_prompts] {
            BackgroundRead result;
            auto projects = projectsRepo.fetchProjects();
            result.projects = projects ? std::move(*projects) : QList<Project>();
            PromptSidebarPromptSelection listed = selection;
            if (const auto projectID = selection.projectID();
                projectID && projects && !hasProject(result.projects, *projectID)) {
                result.selectedProjectGone = true;
                listed = PromptSidebarPromptSelection::pinnedPrompts();
            }
            // The read moves typed API keys into the keychain itself.
            auto profiles = profilesRepo.fetchAllAIProfiles();
            result.profiles = profiles ? std::move(*profiles) : QList<AIProfile>();
            result.prompts = listedPrompts(prompts, search, query, listed);

            result.sameProjects = result.projects == heldProjects;
            if (result.sameProjects)
                result.projects.clear();
            result.sameProfiles = result.profiles == heldProfiles;
            if (result.sameProfiles)
                result.profiles.clear();
            result.samePrompts = result.prompts == heldPrompts;
            if (result.samePrompts)
                result.prompts.clear();
            return result;
        }));
}

void PromptSidebarViewModel::applyBackgroundRead(BackgroundRead read)
{
    // In load()'s order: what follows the projects may look at the selection, the rows at both.
    if (!read.sameProjects) {
        m_projects = std::move(read.projects);
        Q_EMIT projectsChanged();
    }
    if (read.selectedProjectGone) {
        // The prompts were read for the pinned selection already.
        const PromptSidebarPromptSelection pinned = PromptSidebarPromptSelection::pinnedPrompts();
        m_settings.set(&AppSettings::promptSidebarSelection, pinned);
        m_promptSelection = pinned;
        Q_EMIT promptSelectionChanged(m_promptSelection);
    }
    if (!read.sameProfiles) {
        m_profiles = std::move(read.profiles);
        Q_EMIT profilesChanged();
    }
    if (!read.samePrompts) {
        m_prompts = std::move(read.prompts);
        Q_EMIT promptsChanged();
    }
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
    // Its short columns, from the indexes: the row's long texts are not needed here.
    auto runs = m_runRepo.fetchRunSummariesForPrompt(promptID, 1);
    if (!runs || runs->isEmpty())
        return std::nullopt;
    return runs->first().toRun();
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
