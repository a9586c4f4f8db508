#include "Views/LibraryModels/PromptsViewModel.h"

#include "Models/PromptChainCode.h"
#include "Services/Shell/AppState.h"
#include "Services/Shell/NotificationHub.h"
#include "Utilities/AppLog.h"
#include "Utilities/UuidText.h"

#include <QDateTime>
#include <QFutureWatcher>
#include <QHash>
#include <QPointer>
#include <QScopeGuard>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <iterator>

namespace {

// The search text loses spaces and tabs at both ends only: a line break typed into the field
// stays part of the query.
QString trimmedOfSpacesAndTabs(const QString &text)
{
    const auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && blank(text.at(start)))
        ++start;
    while (end > start && blank(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

void logDropped(const char *operation, const QString &description)
{
    AppLog::error(AppLog::storage(), "Prompts: %1 failed: %2", QString::fromLatin1(operation), description);
}

// The order of every prompt and of a section: pinned first, then newest creation first.
bool listsBefore(const Prompt &a, const Prompt &b)
{
    if (a.isPinned != b.isPinned)
        return a.isPinned;
    return a.createdAt > b.createdAt;
}

// The order of the pinned prompts: most recently changed first.
bool pinnedBefore(const Prompt &a, const Prompt &b)
{
    return a.updatedAt > b.updatedAt;
}

QList<Prompt> pinnedAmong(const QList<Prompt> &prompts)
{
    QList<Prompt> pinned;
    std::copy_if(prompts.cbegin(), prompts.cend(), std::back_inserter(pinned),
                 [](const Prompt &prompt) { return prompt.isPinned; });
    std::stable_sort(pinned.begin(), pinned.end(), pinnedBefore);
    return pinned;
}

QList<Prompt> inProject(const QList<Prompt> &prompts, const QUuid &projectID)
{
    QList<Prompt> kept;
    std::copy_if(prompts.cbegin(), prompts.cend(), std::back_inserter(kept),
                 [&](const Prompt &prompt) { return prompt.projectID == projectID; });
    return kept;
}

// Takes the entry with the id out of `list`, then puts the prompt back where `before` orders it
// when there is one and it belongs there. One that keeps its place is replaced there: a save of
// one prompt touches one entry of a long list. Gives whether it was replaced there.
bool place(QList<Prompt> &list, const QUuid &id, const std::optional<Prompt> &prompt, bool belongs,
           bool (*before)(const Prompt &, const Prompt &))
{
    const auto found =
        std::find_if(list.cbegin(), list.cend(), [&](const Prompt &listed) { return listed.id == id; });
    const qsizetype at = found - list.cbegin();
    if (found != list.cend()) {
        if (prompt && belongs && (at == 0 || !before(*prompt, list.at(at - 1))) &&
            (at + 1 == list.size() || !before(list.at(at + 1), *prompt))) {
            list[at] = *prompt;
            return true;
        }
        list.removeAt(at);
    }
    if (prompt && belongs)
        list.insert(std::lower_bound(list.cbegin(), list.cend(), *prompt, before) - list.cbegin(), *prompt);
    return false;
}

// The section's own copies of the prompts with these ids, in the ids' order: a search hit carries
// the whole text, a list does not.
QList<Prompt> amongSection(const QList<Prompt> &section, const QList<QUuid> &ids)
{
    QHash<QUuid, qsizetype> shown;
    shown.reserve(section.size());
    for (qsizetype i = 0; i < section.size(); ++i)
        shown.insert(section.at(i).id, i);
    QList<Prompt> result;
    for (const QUuid &id : ids) {
        if (const auto found = shown.constFind(id); found != shown.cend())
            result.append(section.at(*found));
    }
    return result;
}

QList<QUuid> idsOf(const QList<Prompt> &prompts)
{
    QList<QUuid> ids;
    ids.reserve(prompts.size());
    for (const Prompt &prompt : prompts)
        ids.append(prompt.id);
    return ids;
}

using SearchHits = Expected<QList<QUuid>, DatabaseError>;

SearchHits searchHits(const SearchService &search, const QString &query)
{
    auto hits = search.search(query, PromptsViewModel::searchLimit);
    if (!hits)
        return unexpected(std::move(hits.error()));
    QList<QUuid> ids;
    ids.reserve(hits->size());
    for (const PromptSearchResult &hit : std::as_const(*hits))
        ids.append(hit.prompt.id);
    return ids;
}

} // namespace

PromptsViewModel::PromptsViewModel(PromptRepository prompts, AIProfileRepository profiles,
                                   SearchService search, PromptSaveWriter &saves, AppState &appState,
                                   NotificationHub &hub, QObject *parent)
    : PromptsViewModelInterface(parent), m_promptRepo(std::move(prompts)), m_profileRepo(std::move(profiles)),
      m_searchService(std::move(search)), m_appState(appState), m_hub(hub), m_saveWriter(saves)
{
}

void PromptsViewModel::setSelectedID(const std::optional<QUuid> &id)
{
    if (id == m_selectedID)
        return;
    m_selectedID = id;
    readSelectedPrompt();
    Q_EMIT selectedIDChanged();
}

std::optional<Prompt> PromptsViewModel::selectedPrompt() const
{
    if (!m_selectedID || !m_selectedPrompt || m_selectedPrompt->id != *m_selectedID)
        return std::nullopt;
    const bool shown = std::any_of(m_prompts.cbegin(), m_prompts.cend(),
                                   [&](const Prompt &prompt) { return prompt.id == *m_selectedID; });
    return shown ? m_selectedPrompt : std::nullopt;
}

void PromptsViewModel::readSelectedPrompt()
{
    takeSelectedPrompt(m_selectedID ? m_promptRepo.fetchPrompt(*m_selectedID) : SelectedRead(std::nullopt));
}

void PromptsViewModel::takeSelectedPrompt(SelectedRead stored)
{
    m_selectedPrompt.reset();
    if (!m_selectedID)
        return;
    if (!stored) {
        logDropped("reading the selected prompt", stored.error().description());
        return;
    }
    m_selectedPrompt = std::move(*stored);
}

void PromptsViewModel::setSearchQuery(const QString &query)
{
    if (query == m_searchQuery)
        return;
    m_searchQuery = query;
    Q_EMIT searchQueryChanged();
}

void PromptsViewModel::setPendingDeletion(const std::optional<DestructiveConfirmation> &confirmation)
{
    m_pendingDeletion = confirmation;
    Q_EMIT pendingDeletionChanged();
}

void PromptsViewModel::setPrompts(const QList<Prompt> &prompts)
{
    m_prompts = prompts;
    Q_EMIT promptsChanged();
}

void PromptsViewModel::setAllPrompts(const QList<Prompt> &prompts)
{
    ++m_listChanges;
    m_allPrompts = prompts;
    Q_EMIT allPromptsChanged();
}

void PromptsViewModel::setPinnedPrompts(const QList<Prompt> &prompts)
{
    m_pinnedPrompts = prompts;
    Q_EMIT pinnedPromptsChanged();
}

void PromptsViewModel::clearLists()
{
    ++m_latestSearch;
    ++m_sectionChanges;
    m_shownFromSection = m_sectionChanges;
    setPrompts({});
    setAllPrompts({});
    setPinnedPrompts({});
}

void PromptsViewModel::loadPrompts()
{
    applyListing(m_promptRepo.fetchPromptListing());
}

// What a background load reads, and whether it brings anything the lists do not hold already.
struct PromptsViewModel::BackgroundRead {
    Expected<QList<Prompt>, DatabaseError> listing;
    bool sameListing = false;
    std::optional<SelectedRead> selected;
    bool sameSelected = false;
};

void PromptsViewModel::loadPromptsInBackground()
{
    if (!m_readPool) {
        loadPrompts();
        return;
    }
    const quint64 changes = m_listChanges;
    const quint64 load = ++m_latestBackgroundLoad;
    const std::optional<QUuid> selectedID = m_selectedID;
    auto *watcher = new QFutureWatcher<BackgroundRead>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, changes, load, selectedID] {
        watcher->deleteLater();
        if (load != m_latestBackgroundLoad)
            return;
        // The lists changed while it read: its rows may be older than theirs, but what it was
        // asked to bring (another writer's changes) is not in them yet.
        if (changes != m_listChanges) {
            loadPromptsInBackground();
            return;
        }
        BackgroundRead read = watcher->result();
        const bool sameSelection = selectedID == m_selectedID;
        // Nothing changed: the lists, their section and the selected prompt are what was read, and
        // no search depends on texts the listing cuts. A reload after every run finds this.
        if (read.sameListing && sameSelection && read.sameSelected && m_listedSection &&
            *m_listedSection == m_appState.sidebarSelection() &&
            trimmedOfSpacesAndTabs(m_searchQuery).isEmpty())
            return;
        // A listing found the same came back empty; the lists hold it.
        applyListing(read.sameListing ? Expected<QList<Prompt>, DatabaseError>(m_allPrompts)
                                      : std::move(read.listing),
                     sameSelection ? std::move(read.selected) : std::optional<SelectedRead>());
    });
    // The worker gets copies of the repository and of the lists (shared, never written there), so
    // the library outlives the read and the comparison costs the GUI thread nothing.
    watcher->setFuture(QtConcurrent::run(m_readPool, [repository = m_promptRepo, previous = m_allPrompts,
                                                      selectedID, previousSelected = m_selectedPrompt] {
        Expected<QList<Prompt>, DatabaseError> listing = repository.fetchPromptListing();
        const bool sameListing = listing && *listing == previous;
        // The copy the lists already hold is not handed back: its thousands of prompts would be
        // freed on the GUI thread with the result.
        if (sameListing)
            listing = QList<Prompt>();
        SelectedRead selected = selectedID ? repository.fetchPrompt(*selectedID) : SelectedRead(std::nullopt);
        const bool sameSelected = selected && *selected == previousSelected;
        return BackgroundRead{std::move(listing), sameListing, std::move(selected), sameSelected};
    }));
}

void PromptsViewModel::applyListing(Expected<QList<Prompt>, DatabaseError> listing,
                                    std::optional<SelectedRead> selected)
{
    const SidebarSection section = m_appState.sidebarSelection();
    if (!listing) {
        logDropped("reading the prompts", listing.error().description());
        m_sectionPrompts.clear();
        m_listedSection.reset();
        clearLists();
        return;
    }
    m_sectionPrompts = section.isProject() ? inProject(*listing, section.projectID()) : *listing;
    ++m_sectionChanges;
    m_listedSection = section;
    // Before the lists signal, so that what shows the selection finds the stored prompt.
    if (selected)
        takeSelectedPrompt(std::move(*selected));
    else
        readSelectedPrompt();

    // One change per list: the shown list goes from one reload to the next without showing the
    // unfiltered section in between.
    setAllPrompts(*listing);
    setPinnedPrompts(pinnedAmong(*listing));
    showSection();
}

void PromptsViewModel::refreshPrompt(const QUuid &id)
{
    if (m_tellingChangeOf == id)
        return;
    refreshPromptFrom(id, std::nullopt);
}

void PromptsViewModel::refreshPromptFrom(const QUuid &id, std::optional<Prompt> written)
{
    const SidebarSection section = m_appState.sidebarSelection();
    if (m_listedSection != section) {
        loadPrompts();
        return;
    }
    // A save on the worker hands over the row it wrote: a long text is not read again here.
    std::optional<Prompt> stored = written && written->id == id ? std::move(written) : std::nullopt;
    if (!stored) {
        auto fetched = m_promptRepo.fetchPrompt(id);
        if (!fetched) {
            logDropped("reading the changed prompt", fetched.error().description());
            loadPrompts();
            return;
        }
        stored = std::move(*fetched);
    }
    if (m_selectedID == id)
        m_selectedPrompt = stored;
    std::optional<Prompt> listed;
    if (stored)
        listed = PromptRepository::listedPrompt(std::move(*stored));
    const auto current = std::find_if(m_allPrompts.cbegin(), m_allPrompts.cend(),
                                      [&](const Prompt &prompt) { return prompt.id == id; });
    // Already listed as stored (the model's own save, followed through the notice): nothing moves.
    if (listed ? current != m_allPrompts.cend() && *current == *listed : current == m_allPrompts.cend())
        return;

    // The lists change in place, each its own copy: a shown list that is the whole section lets
    // go of it, or the change would copy every prompt. It is set again below, before any signal.
    if (m_prompts.isSharedWith(m_sectionPrompts) &&
        (trimmedOfSpacesAndTabs(m_searchQuery).isEmpty() || !m_readPool))
        m_prompts.clear();
    const bool inPlace =
        place(m_sectionPrompts, id, listed,
              listed && (!section.isProject() || listed->projectID == section.projectID()), listsBefore);
    ++m_sectionChanges;
    place(m_allPrompts, id, listed, true, listsBefore);
    ++m_listChanges;
    QList<Prompt> pinned = m_pinnedPrompts;
    place(pinned, id, listed, listed && listed->isPinned, pinnedBefore);
    // The shown list first: what follows the other lists may read the shown one. It keeps its
    // prompts and their order unless a search runs here and now, whose ranks the change may move.
    if (inPlace && (trimmedOfSpacesAndTabs(m_searchQuery).isEmpty() || m_readPool))
        m_changedInPlace = id;
    showSection();
    m_changedInPlace.reset();
    Q_EMIT allPromptsChanged();
    if (pinned != m_pinnedPrompts)
        setPinnedPrompts(pinned);
}

void PromptsViewModel::applySearchInBackground()
{
    showSection();
}

void PromptsViewModel::showSection()
{
    const quint64 search = ++m_latestSearch;
    const QString query = trimmedOfSpacesAndTabs(m_searchQuery);
    if (query.isEmpty() || !m_readPool) {
        m_shownFromSection = m_sectionChanges;
        setPrompts(searched(m_sectionPrompts));
        Q_EMIT searchApplied();
        return;
    }
    // Until the hits arrive the list shows what it showed, with the section's current copies.
    if (m_shownFromSection != m_sectionChanges) {
        m_shownFromSection = m_sectionChanges;
        setPrompts(amongSection(m_sectionPrompts, idsOf(m_prompts)));
    }
    auto *watcher = new QFutureWatcher<SearchHits>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, search] {
        watcher->deleteLater();
        if (search == m_latestSearch)
            applyHits(watcher->result());
    });
    // The worker gets a copy of the search service, so the library outlives the read.
    watcher->setFuture(QtConcurrent::run(
        m_readPool, [service = m_searchService, query] { return searchHits(service, query); }));
}

void PromptsViewModel::applyHits(const Expected<QList<QUuid>, DatabaseError> &hits)
{
    m_shownFromSection = m_sectionChanges;
    if (!hits) {
        logDropped("searching the prompts", hits.error().description());
        setPrompts(m_sectionPrompts);
    } else {
        setPrompts(amongSection(m_sectionPrompts, *hits));
    }
    Q_EMIT searchApplied();
}

QList<Prompt> PromptsViewModel::searched(const QList<Prompt> &section) const
{
    const QString query = trimmedOfSpacesAndTabs(m_searchQuery);
    if (query.isEmpty())
        return section;
    auto hits = searchHits(m_searchService, query);
    if (!hits) {
        logDropped("searching the prompts", hits.error().description());
        return section;
    }
    return amongSection(section, *hits);
}

Expected<std::optional<Prompt>, DatabaseError> PromptsViewModel::fetchStoredCopy(const QUuid &id) const
{
    return m_promptRepo.fetchPrompt(id);
}

void PromptsViewModel::postChange(const QUuid &promptID, bool othersChanged)
{
    const auto told = qScopeGuard([this, previous = m_tellingChangeOf] { m_tellingChangeOf = previous; });
    m_tellingChangeOf = promptID;
    m_hub.post(NotificationHub::promptsDidChange, promptID,
               othersChanged ? NotificationHub::Scope::any : NotificationHub::Scope::objectOnly);
}

std::optional<Prompt> PromptsViewModel::storedPrompt(const QUuid &id, const char *operation) const
{
    auto stored = m_promptRepo.fetchPrompt(id);
    if (!stored) {
        logDropped(operation, stored.error().description());
        return std::nullopt;
    }
    return std::move(*stored);
}

Expected<void, RepositoryFailure> PromptsViewModel::savePromptCore(const Prompt &prompt, const Write &write,
                                                                   bool changesOthers)
{
    std::optional<bool> storedPin;
    if (auto stored = fetchStoredCopy(prompt.id); !stored)
        logDropped("reading the stored prompt", stored.error().description());
    else if (*stored)
        storedPin = (*stored)->isPinned;

    auto written = write(prompt);
    finishWrite(prompt, written, storedPin, std::nullopt, changesOthers);
    return written;
}

void PromptsViewModel::takeWrittenSave(const Prompt &prompt, const Expected<void, RepositoryFailure> &written,
                                       std::optional<bool> pinBefore, std::optional<Prompt> stored)
{
    finishWrite(prompt, written, pinBefore, std::move(stored), false);
}

void PromptsViewModel::finishWrite(const Prompt &prompt, const Expected<void, RepositoryFailure> &written,
                                   std::optional<bool> pinBefore, std::optional<Prompt> stored,
                                   bool changesOthers)
{
    if (!written) {
        // The lists show what is stored, which the failed write left as it was.
        loadPrompts();
        logDropped("saving a prompt", written.error().description());
        return;
    }
    if (changesOthers)
        loadPrompts();
    else
        refreshPromptFrom(prompt.id, std::move(stored));
    postChange(prompt.id, changesOthers);
    if (pinBefore && *pinBefore != prompt.isPinned)
        m_hub.post(NotificationHub::promptPinStatusDidChange, prompt.id);
}

Expected<void, RepositoryFailure> PromptsViewModel::save(Prompt prompt)
{
    return savePromptCore(prompt, [this](const Prompt &p) { return m_promptRepo.updatePrompt(p); });
}

Expected<void, RepositoryFailure> PromptsViewModel::savePreservingCode(Prompt prompt)
{
    return savePromptCore(prompt,
                          [this](const Prompt &p) { return m_promptRepo.updatePromptPreservingCode(p); });
}

Expected<void, RepositoryFailure>
PromptsViewModel::saveRewritingReferences(Prompt prompt, const QString &oldCode, const QString &newCode)
{
    // The references live in other prompts: their rows change too.
    return savePromptCore(
        prompt,
        [this, &oldCode, &newCode](const Prompt &p) {
            return m_promptRepo.updatePromptRewritingReferences(p, oldCode, newCode);
        },
        true);
}

Prompt PromptsViewModel::newPrompt(const QUuid &projectID, const QString &name, const QString &promptText,
                                   const std::optional<QUuid> &defaultProfileID)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    return Prompt{
        .id = UuidText::generate(),
        .projectID = projectID,
        .name = name,
        .chainCode = PromptChainCode::slug(name),
        .isCodeLocked = false,
        .description = QString(),
        .promptText = promptText,
        .outputFilePath = std::nullopt,
        .outputFileConflictPolicy = OutputFileConflictPolicy::skip,
        .artifactFolderPath = std::nullopt,
        .iconEmoji = QStringLiteral("\u2728"),
        .colorToken = PromptColorToken::blue,
        .isPinned = false,
        .aiProfileMode = AIProfileMode::fixed,
        .defaultAIProfileID = defaultProfileID,
        .requiresInput = false,
        .runOncePerFile = false,
        .createdAt = now,
        .updatedAt = now,
    };
}

Prompt PromptsViewModel::duplicateOf(const Prompt &source)
{
    Prompt copy = source;
    copy.id = UuidText::generate();
    copy.name = source.name + QStringLiteral(" (copy)");
    copy.chainCode = PromptChainCode::slug(copy.name);
    copy.isCodeLocked = false;
    copy.isPinned = false;
    copy.createdAt = QDateTime::currentDateTimeUtc();
    copy.updatedAt = copy.createdAt;
    return copy;
}

std::optional<QUuid> PromptsViewModel::createPrompt(const QUuid &projectID, const QString &name,
                                                    const QString &promptText)
{
    std::optional<QUuid> defaultProfileID;
    if (auto profile = m_profileRepo.fetchDefaultProfile(); !profile)
        logDropped("reading the default AI profile", profile.error().description());
    else if (*profile)
        defaultProfileID = (*profile)->id;

    const Prompt prompt = newPrompt(projectID, name, promptText, defaultProfileID);
    auto written = m_promptRepo.createPrompt(prompt);
    loadPrompts();
    if (!written) {
        logDropped("creating a prompt", written.error().description());
        return std::nullopt;
    }
    setSelectedID(prompt.id);
    postChange(prompt.id);
    return prompt.id;
}

std::optional<QUuid> PromptsViewModel::duplicatePrompt(Prompt source)
{
    const std::optional<Prompt> stored = storedPrompt(source.id, "reading the prompt to duplicate");
    if (!stored)
        return std::nullopt;
    const Prompt copy = duplicateOf(*stored);
    auto written = m_promptRepo.createPrompt(copy);
    loadPrompts();
    if (!written) {
        logDropped("duplicating a prompt", written.error().description());
        return std::nullopt;
    }
    setSelectedID(copy.id);
    postChange(copy.id);
    return copy.id;
}

void PromptsViewModel::movePromptToProject(Prompt prompt, const QUuid &projectID)
{
    if (prompt.projectID == projectID)
        return;
    // Read and written whole: an editor's save still on its way would land over the move, or the
    // move over the save, so it waits for them (at once when none is).
    const QUuid promptID = prompt.id;
    m_saveWriter.whenStored(promptID, this, [this, promptID, projectID](const std::optional<QString> &) {
        if (std::optional<Prompt> moved = storedPrompt(promptID, "reading the prompt to move")) {
            moved->projectID = projectID;
            // A failed move has already reloaded and posted nothing; the prompt is selected anyway.
            (void)savePromptCore(*moved, [this](const Prompt &p) { return m_promptRepo.updatePrompt(p); });
        }
        setSelectedID(promptID);
    });
}

void PromptsViewModel::setPinned(const QUuid &promptID, bool pinned)
{
    // Waits for an editor's saves of the prompt, as a move does.
    m_saveWriter.whenStored(promptID, this, [this, promptID, pinned](const std::optional<QString> &) {
        std::optional<Prompt> stored = storedPrompt(promptID, "reading the prompt to pin");
        if (!stored)
            return;
        stored->isPinned = pinned;
        // A failed save reloads the lists, which show the stored pin again.
        (void)savePromptCore(*stored, [this](const Prompt &p) { return m_promptRepo.updatePrompt(p); });
    });
}

void PromptsViewModel::movePrompts(const QUuid &promptID, const QUuid &projectID)
{
    auto stored = m_promptRepo.fetchPrompt(promptID);
    if (!stored) {
        logDropped("reading the prompt to move", stored.error().description());
        return;
    }
    if (!*stored)
        return;
    movePromptToProject(**stored, projectID);
}

DestructiveConfirmation PromptsViewModel::deletionConfirmation(const Prompt &prompt)
{
    DestructiveConfirmation confirmation;
    confirmation.id = UuidText::generate();
    confirmation.title = QStringLiteral("Delete ") + prompt.name + QStringLiteral("?");
    confirmation.message =
        QStringLiteral("This will permanently delete the prompt and any triggers attached to it.");
    confirmation.actionLabel = QStringLiteral("Delete Prompt");
    return confirmation;
}

void PromptsViewModel::requestDelete(const Prompt &prompt)
{
    DestructiveConfirmation confirmation = deletionConfirmation(prompt);
    confirmation.action = [model = QPointer<PromptsViewModel>(this), prompt] {
        if (model)
            model->deletePrompt(prompt);
    };
    setPendingDeletion(confirmation);
}

void PromptsViewModel::deletePrompt(Prompt prompt)
{
    auto deleted = m_promptRepo.deletePrompt(prompt.id);
    if (!deleted) {
        logDropped("deleting a prompt", deleted.error().description());
        loadPrompts();
        return;
    }
    if (m_selectedID == prompt.id)
        setSelectedID(std::nullopt);
    loadPrompts();
    postChange(prompt.id);
}
