/*
 * Keeps the prompt lists, the selection, the search text and the pending deletion for the prompt
 * views, and carries out changes to prompts. Reads go through `loadPrompts`, which fills the full,
 * pinned and shown lists from the repository, the shown one narrowed by the sidebar section and
 * the search. A change is written to the repository first, then the lists are reloaded, and the
 * hub hears of it only if the write succeeded. Deleting takes two steps: a confirmation is
 * published, and its action does the work.
 */
#include "Views/Prompts/PromptsViewModel.h"

#include "Models/PromptChainCode.h"
#include "Services/Shell/AppState.h"
#include "Services/Shell/NotificationHub.h"
#include "Utilities/AppLog.h"
#include "Utilities/UuidText.h"

#include <QDateTime>
#include <QPointer>
#include <QSet>

namespace {

// The search text loses spaces and tabs at both ends only: a line break typed into the field
// stays part of the query.
QString trimmedOfSpacesAndTabs(const QString &text)
{
    const auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    qsizetype start = 0;
    qsizetype end = text.size();
    // A line break stops either loop: tab, space, "a b", line break, space gives start 2 and end
    // 6, so "a b" keeps its line break. Text of blanks alone ends with start equal to end and
    // comes out empty, which `searched` takes as no query.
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

} // namespace

PromptsViewModel::PromptsViewModel(PromptRepository prompts, AIProfileRepository profiles,
                                   SearchService search, AppState &appState, NotificationHub &hub,
                                   QObject *parent)
    : PromptsViewModelInterface(parent), m_promptRepo(std::move(prompts)), m_profileRepo(std::move(profiles)),
      m_searchService(std::move(search)), m_appState(appState), m_hub(hub)
{
}

void PromptsViewModel::setSelectedID(const std::optional<QUuid> &id)
{
    // Setting the same value again emits nothing, so a view that writes the selection back on the
    // signal does not loop.
    if (id == m_selectedID)
        return;
    m_selectedID = id;
    Q_EMIT selectedIDChanged();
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
    // Unlike the selection and the query, this is announced on each call, without comparing the
    // old and new confirmation.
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
    setPrompts({});
    setAllPrompts({});
    setPinnedPrompts({});
}

void PromptsViewModel::loadPrompts()
{
    const SidebarSection section = m_appState.sidebarSelection();

    // The reads finish before any list is set. If one fails, the lists are emptied together, so
    // they never mix fresh rows with those of an earlier load.
    auto all = m_promptRepo.fetchPrompts();
    if (!all) {
        logDropped("reading the prompts", all.error().description());
        clearLists();
        return;
    }
    QList<Prompt> sectionPrompts = *all;
    // Outside a project the section is the whole set already fetched; a project needs a read of
    // its own.
    if (section.isProject()) {
        auto inProject = m_promptRepo.fetchPrompts(section.projectID());
        if (!inProject) {
            logDropped("reading the project's prompts", inProject.error().description());
            clearLists();
            return;
        }
        sectionPrompts = std::move(*inProject);
    }
    auto pinned = m_promptRepo.fetchPinnedPrompts();
    if (!pinned) {
        logDropped("reading the pinned prompts", pinned.error().description());
        clearLists();
        return;
    }

    // One change per list: the shown list goes from one reload to the next without showing the
    // unfiltered section in between.
    setAllPrompts(*all);
    // The shown list goes last, so whoever reacts to `promptsChanged` already finds the full and
    // pinned lists renewed.
    setPinnedPrompts(*pinned);
    setPrompts(searched(sectionPrompts));
}

void PromptsViewModel::applySearch()
{
    setPrompts(searched(m_prompts));
}

QList<Prompt> PromptsViewModel::searched(const QList<Prompt> &section) const
{
    // The query is trimmed only for the lookup; `m_searchQuery` keeps what was typed, so the field
    // is not rewritten under the user.
    const QString query = trimmedOfSpacesAndTabs(m_searchQuery);
    if (query.isEmpty())
        return section;
    auto hits = m_searchService.search(query, searchLimit);
    // A failed search falls back to the whole section rather than an empty list, which would read
    // as "no matches".
    if (!hits) {
        logDropped("searching the prompts", hits.error().description());
        return section;
    }
    // The search is not told the section, so its hits are checked against the section's ids. The
    // result keeps the order of the hits, not that of the section: section A, B, C with hits C, X,
    // A gives C, A.
    QSet<QUuid> shown;
    shown.reserve(section.size());
    for (const Prompt &prompt : section)
        shown.insert(prompt.id);
    QList<Prompt> result;
    for (const PromptSearchResult &hit : std::as_const(*hits)) {
        if (shown.contains(hit.prompt.id))
            result.append(hit.prompt);
    }
    return result;
}

Expected<std::optional<Prompt>, DatabaseError> PromptsViewModel::fetchStoredCopy(const QUuid &id) const
{
    return m_promptRepo.fetchPrompt(id);
}

void PromptsViewModel::postChange(const QUuid &promptID)
{
    m_hub.post(NotificationHub::promptsDidChange, promptID);
}

Expected<void, RepositoryFailure> PromptsViewModel::savePromptCore(const Prompt &prompt, const Write &write)
{
    // The pin has to be read before the write, since afterwards the stored copy would already hold
    // the new value. A failed read is only logged and does not stop the save; `storedPin` then
    // stays empty, as it does when no prompt has this id.
    std::optional<bool> storedPin;
    if (auto stored = fetchStoredCopy(prompt.id); !stored)
        logDropped("reading the stored prompt", stored.error().description());
    else if (*stored)
        storedPin = (*stored)->isPinned;

    auto written = write(prompt);
    // The reload comes before the result is checked, so after a failed write the lists still go
    // back to what is stored.
    loadPrompts();
    if (!written) {
        logDropped("saving a prompt", written.error().description());
        return written;
    }
    postChange(prompt.id);
    // Stored unpinned and saved pinned posts both notifications; an unchanged or unknown stored
    // pin posts only the general one.
    if (storedPin && *storedPin != prompt.isPinned)
        m_hub.post(NotificationHub::promptPinStatusDidChange, prompt.id);
    return {};
}

Expected<void, RepositoryFailure> PromptsViewModel::save(Prompt prompt)
{
    // `prompt` is taken by value because the reload replaces the lists: a reference to one of
    // their elements could dangle before its id is posted.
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
    // The codes can be captured by reference because `savePromptCore` calls the write before it
    // returns and does not keep it.
    return savePromptCore(prompt, [this, &oldCode, &newCode](const Prompt &p) {
        return m_promptRepo.updatePromptRewritingReferences(p, oldCode, newCode);
    });
}

Prompt PromptsViewModel::newPrompt(const QUuid &projectID, const QString &name, const QString &promptText,
                                   const std::optional<QUuid> &defaultProfileID)
{
    // One reading of the clock serves both times, so a new prompt has equal creation and update
    // times.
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
    // Starting from a full copy carries over whatever is not reset below, such as the project, the
    // texts and the AI profile. "Draft" becomes "Draft (copy)", with a code made from that new
    // name, unlocked and unpinned.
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
    // A default profile that is missing or cannot be read does not stop the creation; the prompt
    // is then stored without one.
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
    // Selecting after the reload lets a view that reacts to the selection look the new prompt up
    // in the lists. A failed creation returns earlier and leaves the selection as it was.
    setSelectedID(prompt.id);
    postChange(prompt.id);
    return prompt.id;
}

std::optional<QUuid> PromptsViewModel::duplicatePrompt(Prompt source)
{
    const Prompt copy = duplicateOf(source);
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
    // A move to the prompt's own project ends here: no write, no notification and no change of
    // selection.
    if (prompt.projectID == projectID)
        return;
    Prompt moved = prompt;
    moved.projectID = projectID;
    // A failed move has already reloaded and posted nothing; the prompt is selected either way.
    (void)savePromptCore(moved, [this](const Prompt &p) { return m_promptRepo.updatePrompt(p); });
    setSelectedID(prompt.id);
}

void PromptsViewModel::movePrompts(const QUuid &promptID, const QUuid &projectID)
{
    // Only the id comes in, so the stored copy is read and moved. An id with no stored prompt is
    // ignored without a log entry.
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
    // The action may run long after this call, so it holds its own copy of the prompt and a
    // guarded pointer to the model; once the model is destroyed, it does nothing.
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
    // The selection is cleared before the reload, so the new lists are not announced while it
    // still names the deleted prompt. A failed deletion returns above and keeps it.
    if (m_selectedID == prompt.id)
        setSelectedID(std::nullopt);
    loadPrompts();
    postChange(prompt.id);
}
