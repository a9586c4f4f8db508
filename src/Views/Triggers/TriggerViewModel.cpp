/*
 * Keeps the triggers screen's lists, selection and draft in step with the trigger store. A create,
 * save or delete writes to the repository first, then calls reload(), which re-reads the triggers
 * and drops the cached prompts, and tells the folder watcher last. Row texts, search and the
 * prompt checks get their prompts through prompts(), which fills the cache on the first call after
 * a reload. Setters change the member before they signal, so a slot already reads the new value.
 */
#include "Views/Triggers/TriggerViewModel.h"

#include "Utilities/AppLog.h"
#include "Utilities/UnicodeText.h"
#include "Utilities/UuidText.h"
#include "Views/Contracts/FolderWatcherControl.h"
#include "Views/Triggers/TriggerPromptCheck.h"

#include <QDateTime>
#include <QPointer>
#include <QStringList>

#include <algorithm>

TriggerViewModel::TriggerViewModel(TriggerRepository triggers, PromptRepository prompts,
                                   FolderWatcherControl &watcher, QObject *parent)
    : TriggerViewModelInterface(parent), m_repository(std::move(triggers)),
      m_promptRepository(std::move(prompts)), m_watcher(watcher)
{
}

WatchedFolderConfig TriggerViewModel::defaultFolderConfig()
{
    WatchedFolderConfig config;
    // The decoding default allows every event; a new trigger waits until the user picks some.
    config.allowedEvents.clear();
    return config;
}

void TriggerViewModel::setSelectedID(const std::optional<QUuid> &id)
{
    if (id == m_selectedID)
        return;
    m_selectedID = id;
    Q_EMIT selectedIDChanged();
}

void TriggerViewModel::setSearchQuery(const QString &query)
{
    if (query == m_searchQuery)
        return;
    m_searchQuery = query;
    Q_EMIT searchQueryChanged();
}

void TriggerViewModel::setPendingDeletion(const std::optional<DestructiveConfirmation> &confirmation)
{
    // Only none replaced by none is silent. Confirmations aren't compared, so asking twice for the
    // same trigger signals twice.
    if (!confirmation && !m_pendingDeletion)
        return;
    m_pendingDeletion = confirmation;
    Q_EMIT pendingDeletionChanged();
}

void TriggerViewModel::setDraftTrigger(const std::optional<Trigger> &draft)
{
    if (draft == m_draftTrigger)
        return;
    m_draftTrigger = draft;
    Q_EMIT draftTriggerChanged();
}

void TriggerViewModel::reload()
{
    auto triggers = m_repository.fetchAllTriggers();
    if (!triggers)
        AppLog::error(AppLog::storage(), "Triggers: reading the triggers failed: %1",
                      triggers.error().description());
    // A failed read leaves an empty list, not the previous one, so a selection other than the
    // draft's then ends as none below.
    m_triggers = triggers ? *triggers : QList<Trigger>();
    Q_EMIT triggersChanged();

    // The cache is dropped before promptsChanged, so a slot that calls prompts() gets a fresh
    // read.
    m_prompts.clear();
    m_promptsRead = false;
    Q_EMIT promptsChanged();

    if (!m_selectedID)
        return;
    const QUuid selected = *m_selectedID;
    // The draft may not be stored yet, so the list just read can lack it; without this test its
    // selection would jump to another trigger.
    if (m_draftTrigger && m_draftTrigger->id == selected)
        return;
    if (std::any_of(m_triggers.cbegin(), m_triggers.cend(),
                    [&selected](const Trigger &trigger) { return trigger.id == selected; }))
        return;
    setSelectedID(m_triggers.isEmpty() ? std::nullopt : std::optional<QUuid>(m_triggers.first().id));
}

// The reference is to the cache itself, which reload() clears: copy what must last beyond a
// reload.
const QList<Prompt> &TriggerViewModel::prompts() const
{
    if (!m_promptsRead) {
        // Set before the read, so a failed one is logged once and gives an empty list until the
        // next reload() instead of hitting the storage again on every call.
        m_promptsRead = true;
        auto prompts = m_promptRepository.fetchPrompts();
        if (!prompts)
            AppLog::error(AppLog::storage(), "Triggers: reading the prompts failed: %1",
                          prompts.error().description());
        m_prompts = prompts ? std::move(*prompts) : QList<Prompt>();
    }
    return m_prompts;
}

std::optional<Trigger> TriggerViewModel::selectedTrigger() const
{
    if (!m_selectedID)
        return std::nullopt;
    if (m_draftTrigger && m_draftTrigger->id == *m_selectedID)
        return m_draftTrigger;
    for (const Trigger &trigger : m_triggers)
        if (trigger.id == *m_selectedID)
            return trigger;
    return std::nullopt;
}

QList<Trigger> TriggerViewModel::filteredTriggers() const
{
    const QString query = UnicodeText::trimmed(m_searchQuery);
    if (query.isEmpty())
        return m_triggers;
    QList<Trigger> shown;
    for (const Trigger &trigger : m_triggers) {
        const QString folder = trigger.watchedFolder ? trigger.watchedFolder->folderPath : QString();
        // One joined text lets a query run across the parts: "daily sum" finds name "Daily" with
        // prompt "Summary". Of the prompts only the first one's name is searched, as the summary
        // just counts the others.
        const QString text = QStringList{trigger.name, promptSummary(trigger), folder}.join(u' ');
        if (text.contains(query, Qt::CaseInsensitive))
            shown.append(trigger);
    }
    return shown;
}

QString TriggerViewModel::promptSummary(const Trigger &trigger) const
{
    const QList<QUuid> ids = Trigger::uniquePromptIDs(trigger.promptIDs);
    if (ids.isEmpty())
        return QStringLiteral("No prompts");
    const QUuid first = ids.first();
    // Whichever prompts() call runs first fills the cache; the other returns the same list, so the
    // two iterators belong together.
    const auto prompt = std::find_if(prompts().cbegin(), prompts().cend(),
                                     [&first](const Prompt &p) { return p.id == first; });
    const QString name = prompt != prompts().cend() ? prompt->name : QStringLiteral("Unknown prompt");
    if (ids.size() == 1)
        return name;
    // The count goes into the suffix before the name is joined, so a "%1" in a prompt's name stays
    // as typed. Ids A, B, A give A's name and " + 1 more".
    return name + QStringLiteral(" + %1 more").arg(ids.size() - 1);
}

bool TriggerViewModel::hasAutomatablePrompt() const
{
    // The same test as in createTrigger(), so true here means that it finds a prompt to start
    // from.
    return std::any_of(prompts().cbegin(), prompts().cend(),
                       [](const Prompt &prompt) { return prompt.aiProfileMode == AIProfileMode::fixed; });
}

void TriggerViewModel::createTrigger()
{
    const auto prompt = std::find_if(prompts().cbegin(), prompts().cend(),
                                     [](const Prompt &p) { return p.aiProfileMode == AIProfileMode::fixed; });
    if (prompt == prompts().cend())
        return;
    // Takes the prompt's id now, because `prompt` points into the cache that reload() clears
    // below.
    const Trigger trigger(UuidText::generate(), QStringLiteral("New Trigger"), QString(), prompt->id,
                          QList<QUuid>(), true, defaultFolderConfig(), QDateTime::currentDateTimeUtc());
    setDraftTrigger(trigger);
    setSearchQuery(QString());
    if (auto saved = m_repository.saveTrigger(trigger); !saved)
        AppLog::error(AppLog::storage(), "Triggers: creating %1 failed: %2", UuidText::format(trigger.id),
                      saved.error().description());
    setDraftTrigger(std::nullopt);
    reload();
    // Selected after the reload, so that slots of selectedIDChanged look the id up in the re-read
    // list.
    setSelectedID(trigger.id);
    m_watcher.reload();
}

Expected<void, QString> TriggerViewModel::saveTrigger(const Trigger &trigger)
{
    // Checked against the cached prompts before anything is written, so a refusal leaves the
    // lists, the selection and the watcher untouched.
    if (const std::optional<QString> refusal = TriggerPromptCheck::validationMessage(trigger, prompts()))
        return unexpected(*refusal);
    Trigger copy = trigger;
    copy.setLinkedPromptIDs(trigger.promptIDs);
    Expected<void, QString> result;
    if (auto saved = m_repository.saveTrigger(copy); !saved) {
        const QString description = saved.error().description();
        AppLog::error(AppLog::storage(), "Triggers: saving %1 failed: %2", UuidText::format(copy.id),
                      description);
        // The failure is kept and returned at the end, since the draft, the lists and the watcher
        // are brought up to date either way.
        result = unexpected(description);
    }
    if (m_draftTrigger && m_draftTrigger->id == copy.id)
        setDraftTrigger(std::nullopt);
    reload();
    // Uses the copy's id: `trigger` may refer to an element of triggers(), which reload() has
    // replaced.
    setSelectedID(copy.id);
    m_watcher.reload();
    return result;
}

void TriggerViewModel::deleteTrigger(const QUuid &id)
{
    if (auto deleted = m_repository.deleteTrigger(id); !deleted)
        AppLog::error(AppLog::storage(), "Triggers: deleting %1 failed: %2", UuidText::format(id),
                      deleted.error().description());
    // Cleared before the reload; otherwise reload() would find the selected id gone and move the
    // selection to the first remaining trigger.
    if (m_selectedID == id)
        setSelectedID(std::nullopt);
    reload();
    m_watcher.reload();
}

void TriggerViewModel::requestDelete(const Trigger &trigger)
{
    const QString title = UnicodeText::trimmed(trigger.name).isEmpty()
                              ? QStringLiteral("Delete trigger?")
                              : QStringLiteral("Delete ") + trigger.name + u'?';
    // The action may run long after this call, so it holds a guarded pointer and a copy of the id,
    // not the caller's trigger.
    const QPointer<TriggerViewModel> model(this);
    const QUuid id = trigger.id;
    setPendingDeletion(DestructiveConfirmation{
        UuidText::generate(), title,
        QStringLiteral("This will permanently delete the trigger and stop its automation."),
        QStringLiteral("Delete Trigger"), [model, id] {
            if (model)
                model->deleteTrigger(id);
        }});
}

QString TriggerViewModel::rowTitle(const Trigger &trigger) const
{
    return trigger.name.isEmpty() ? promptSummary(trigger) : trigger.name;
}

namespace {

// A trigger whose folder was never chosen (or whose path is blank) watches none.
std::optional<QString> watchedFolderPath(const Trigger &trigger)
{
    // Trimming serves only the test: a path of spaces counts as none, while any other is returned
    // with its spaces kept.
    if (!trigger.watchedFolder || trigger.watchedFolder->folderPath.trimmed().isEmpty())
        return std::nullopt;
    return trigger.watchedFolder->folderPath;
}

} // namespace

QString TriggerViewModel::rowSubtitle(const Trigger &trigger) const
{
    return promptSummary(trigger) + QStringLiteral(" \u2022 ") +
           watchedFolderPath(trigger).value_or(QStringLiteral("\u2014"));
}

QString TriggerViewModel::rowAccessibilityLabel(const Trigger &trigger) const
{
    // Reads, for example, "Invoices, paused, Summarize + 1 more, No folder".
    return QStringList{
        rowTitle(trigger), trigger.enabled ? QStringLiteral("enabled") : QStringLiteral("paused"),
        promptSummary(trigger), watchedFolderPath(trigger).value_or(QStringLiteral("No folder"))}
        .join(QStringLiteral(", "));
}
