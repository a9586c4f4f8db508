/*
 * Holds the working copy of one trigger and saves it a short while after the last edit. Changes go
 * through edit, which announces them and restarts the delay; when it runs out, the copy is
 * validated, its prompt links are rebuilt and the result goes to the triggers model. The last
 * saved value is kept beside the working copy so that an unchanged trigger is not written again.
 * Loading another trigger, leaving, destruction and application exit each settle what is still
 * unsaved, and after leaving, further edits are ignored.
 */
#include "Views/Triggers/TriggerEditorModel.h"

#include "Utilities/AppInfo.h"
#include "Utilities/FileSelectionPanel.h"
#include "Utilities/MonotonicClock.h"
#include "Utilities/UnicodeText.h"
#include "Utilities/UserAccount.h"
#include "Utilities/UuidText.h"
#include "Utilities/WrittenFiles.h"
#include "Views/Editing/WorkingCopyEdit.h"
#include "Views/Triggers/TriggerPromptCheck.h"
#include "Views/Triggers/TriggerViewModel.h"

#include <QCoreApplication>
#include <QLocale>
#include <QMetaObject>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace {

// The delay's end for a trigger whose editor is gone. A trigger deleted meanwhile (the editor goes
// because of that delete) is not written again.
void storeLeftTrigger(const QPointer<TriggerViewModel> &model, const Trigger &candidate)
{
    // The call was queued, so the triggers model may have been destroyed before it ran.
    if (!model)
        return;
    const QList<Trigger> &listed = model->triggers();
    if (std::none_of(listed.cbegin(), listed.cend(),
                     [&candidate](const Trigger &t) { return t.id == candidate.id; }))
        return;
    (void)model->saveTrigger(candidate);
}

} // namespace

TriggerEditorModel::TriggerEditorModel(TriggerViewModel &triggers, const Trigger &trigger,
                                       const MonotonicClock &clock, FileSelectionPanel *chooser,
                                       QObject *parent)
    : QObject(parent), m_triggers(&triggers), m_clock(clock), m_chooser(chooser), m_trigger(trigger),
      m_prompts(triggers.prompts()), m_edited(trigger), m_lastPersisted(trigger)
{
    // The event loop ends after this signal: a queued save would never run.
    if (QCoreApplication *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, [this] {
            if (m_left || !m_triggers)
                return;
            cancelSave();
            // Set before the save, so a stored copy handed back during it is ignored and the
            // destructor's leave does not save a second time. Preparing the candidate does not
            // depend on this flag.
            m_left = true;
            if (const std::optional<Trigger> candidate = preparedTriggerForSave();
                candidate && *candidate != m_lastPersisted)
                (void)m_triggers->saveTrigger(*candidate);
        });
    hydrateTrigger(trigger);
}

TriggerEditorModel::~TriggerEditorModel()
{
    // Leaving validates the working copy and can change the error text; listeners must not be
    // called while this object is being destroyed.
    blockSignals(true);
    leave();
}

// ---- State -----------------------------------------------------------------------------------

void TriggerEditorModel::setTrigger(const Trigger &trigger)
{
    if (m_left)
        return;
    // The same trigger coming back, for instance from our own save, replaces just the stored copy.
    // The working copy stays as it is, so text typed in the meantime is not overwritten.
    if (trigger.id == m_trigger.id) {
        m_trigger = trigger;
        return;
    }
    // Must come before hydrateTrigger, which cancels the delay and overwrites the working copy of
    // the trigger being left.
    queueLeavingSave();
    m_trigger = trigger;
    hydrateTrigger(trigger);
}

void TriggerEditorModel::setPrompts(const QList<Prompt> &prompts)
{
    m_prompts = prompts;
    Q_EMIT promptsChanged();
}

// ---- Autosave --------------------------------------------------------------------------------

void TriggerEditorModel::hydrateTrigger(const Trigger &trigger)
{
    cancelSave();
    m_isHydrating = true;
    // Numbers each load so that a queued reset can tell whether it is still current. With two
    // loads in a row, numbered 1 and 2, the first reset finds 2 and leaves the flag up; the second
    // one lowers it.
    const quint64 hydration = ++m_hydration;
    m_edited = trigger;
    m_lastPersisted = trigger;
    setPromptSearchQuery(QString());
    setPromptPendingRemoval(std::nullopt);
    setValidationError(triggerValidationMessage(trigger));
    setSaveError(QString());
    Q_EMIT editedChanged();
    // Queued, so the flag stays up through the signals above and whatever they trigger directly.
    // While it is up, neither the delayed save nor the leaving save writes anything.
    QMetaObject::invokeMethod(
        this,
        [this, hydration] {
            if (hydration == m_hydration)
                m_isHydrating = false;
        },
        Qt::QueuedConnection);
}

void TriggerEditorModel::edit(const std::function<void(Trigger &)> &change)
{
    // When applyWorkingCopyEdit reports false, there is no signal and a delay already running is
    // not restarted.
    if (m_left || !applyWorkingCopyEdit(m_edited, change))
        return;
    Q_EMIT editedChanged();
    scheduleTriggerSave();
}

void TriggerEditorModel::scheduleTriggerSave()
{
    m_pendingSave = true;
    // A scheduled call cannot be withdrawn here, so it is outdated instead. If one edit schedules
    // generation 5 and the next schedules 6, the call for 5 finds 6 and returns, and the delay
    // counts from the last edit.
    const quint64 generation = ++m_saveGeneration;
    m_clock.callAt(m_clock.monotonicMilliseconds() + saveDelayMilliseconds, this, [this, generation] {
        if (generation != m_saveGeneration || !m_pendingSave)
            return;
        m_pendingSave = false;
        persistTriggerIfNeeded();
    });
}

void TriggerEditorModel::cancelSave()
{
    m_pendingSave = false;
    // Outdates a call already handed to the clock, even if a later edit sets the pending flag
    // again before it fires.
    ++m_saveGeneration;
}

void TriggerEditorModel::persistTriggerIfNeeded()
{
    if (m_isHydrating || m_left)
        return;
    const std::optional<Trigger> candidate = preparedTriggerForSave();
    if (!candidate || *candidate == m_lastPersisted)
        return;
    setValidationError(std::nullopt);
    // The candidate's prompt links can differ from the working copy's, because they are rebuilt
    // from the prompts that were found. Taking them over now lets the two compare equal after the
    // save.
    if (m_edited != *candidate) {
        m_edited = *candidate;
        Q_EMIT editedChanged();
    }
    if (!m_triggers)
        return;
    // The triggers model hands the stored copy back from inside this call (setTrigger, same id).
    const auto saved = m_triggers->saveTrigger(*candidate);
    // The last saved value stays untouched on failure, so the next delayed save or leaving still
    // sees a difference and tries again.
    if (!saved) {
        setSaveError(saved.error());
        return;
    }
    m_lastPersisted = *candidate;
    setSaveError(QString());
}

std::optional<Trigger> TriggerEditorModel::preparedTriggerForSave()
{
    // An empty result means there is nothing fit to save; the message is set here, so callers
    // simply stop.
    if (const std::optional<QString> message = triggerValidationMessage(m_edited)) {
        setValidationError(message);
        return std::nullopt;
    }
    Trigger candidate = m_edited;
    // An id for which no prompt is found drops out of the stored links.
    QList<QUuid> ids;
    for (const Prompt &prompt : selectedPrompts())
        ids.append(prompt.id);
    candidate.setLinkedPromptIDs(ids);
    return candidate;
}

std::optional<QString> TriggerEditorModel::triggerValidationMessage(const Trigger &trigger) const
{
    return TriggerPromptCheck::validationMessage(trigger, m_prompts);
}

void TriggerEditorModel::leave()
{
    // Makes a second call harmless: the detail view leaves explicitly before the editor is
    // deleted, and the destructor leaves again.
    if (m_left)
        return;
    queueLeavingSave();
    m_left = true;
}

void TriggerEditorModel::queueLeavingSave()
{
    // Read first, because cancelSave clears it.
    const bool pending = m_pendingSave;
    cancelSave();
    // Without a running delay, a difference from the last saved value still counts, as after a
    // failed save.
    if (!m_triggers || m_isHydrating || (!pending && m_edited == m_lastPersisted))
        return;
    // What the delayed save would hand on, fixed now; run later, never inside the caller (the editor
    // may go inside the triggers model's own change, or in a destructor).
    const std::optional<Trigger> candidate = preparedTriggerForSave();
    if (!candidate || *candidate == m_lastPersisted)
        return;
    // The triggers model is the receiver, since a call queued on this object would be discarded
    // with it. The lambda holds its own copy of the trigger and needs nothing from the editor.
    QMetaObject::invokeMethod(
        m_triggers.data(), [model = m_triggers, trigger = *candidate] { storeLeftTrigger(model, trigger); },
        Qt::QueuedConnection);
}

void TriggerEditorModel::setValidationError(const std::optional<QString> &error)
{
    // Setting the same value again emits nothing.
    if (error == m_validationError)
        return;
    m_validationError = error;
    Q_EMIT validationErrorChanged();
}

void TriggerEditorModel::setSaveError(const QString &error)
{
    if (error == m_saveError)
        return;
    m_saveError = error;
    Q_EMIT saveErrorChanged();
}

// ---- Folder and events -----------------------------------------------------------------------

QList<WatchedFolderEvent> TriggerEditorModel::selectedEvents() const
{
    return m_edited.watchedFolder ? m_edited.watchedFolder->allowedEvents : QList<WatchedFolderEvent>();
}

void TriggerEditorModel::toggleEvent(WatchedFolderEvent event)
{
    m_folderSettings.setEventSelected(event, !m_folderSettings.eventSelected(event));
}

void TriggerEditorModel::chooseFolder()
{
    const QString start =
        UnicodeText::trimmed(m_edited.watchedFolder ? m_edited.watchedFolder->folderPath : QString());
    // A blank path is passed on as no starting directory instead of an empty string.
    chooseWatchedFolder(start.isEmpty() ? std::nullopt : std::optional<QString>(start));
}

void TriggerEditorModel::chooseWatchedFolder(const std::optional<QString> &startingDirectory)
{
    if (!m_chooser || m_left)
        return;
    FileSelectionPanel::OpenConfiguration configuration;
    configuration.title = QStringLiteral("Choose Watched Folder");
    configuration.allowsMultipleSelection = false;
    configuration.canChooseFiles = false;
    configuration.canChooseDirectories = true;
    configuration.canCreateDirectories = false;
    configuration.startingDirectory = startingDirectory;
    m_chooser->chooseURLs(configuration, this, [this](const QStringList &paths) {
        // An empty selection leaves the current folder as it is.
        if (paths.isEmpty())
            return;
        QString path = paths.first();
        // Trailing slashes go, but the root survives: "/tmp/in//" becomes "/tmp/in", while "/" has
        // size 1 and is kept.
        while (path.size() > 1 && path.endsWith(u'/'))
            path.chop(1);
        m_folderSettings.setStringField(&WatchedFolderConfig::folderPath, path);
    });
}

// ---- Prompts ---------------------------------------------------------------------------------

QList<Prompt> TriggerEditorModel::selectedPrompts() const
{
    return TriggerPromptCheck::foundPrompts(m_edited.promptIDs, m_prompts);
}

QString TriggerEditorModel::promptSubtitle(const Prompt &prompt)
{
    // The first text that is not blank wins: the description, then the prompt's own text, then the
    // fixed phrase.
    const QString description = UnicodeText::trimmed(prompt.description);
    if (!description.isEmpty())
        return description;
    const QString text = UnicodeText::trimmed(prompt.promptText);
    return text.isEmpty() ? QStringLiteral("No description") : text;
}

void TriggerEditorModel::setPromptSearchQuery(const QString &query)
{
    if (query == m_promptSearchQuery)
        return;
    m_promptSearchQuery = query;
    Q_EMIT promptSearchQueryChanged();
}

QList<Prompt> TriggerEditorModel::promptSearchResults() const
{
    const QString query = UnicodeText::trimmed(m_promptSearchQuery);
    // A blank query lists nothing rather than every prompt.
    if (query.isEmpty())
        return {};
    const QList<QUuid> selected = Trigger::uniquePromptIDs(m_edited.promptIDs);
    QList<Prompt> results;
    for (const Prompt &prompt : m_prompts) {
        // Prompts that choose their profile at run time are left out, as addPrompt would refuse
        // them, and so are those already linked.
        if (prompt.aiProfileMode != AIProfileMode::fixed || selected.contains(prompt.id))
            continue;
        // Name and description are searched as one text joined by a space, so a match may span
        // both: "daily report" finds a prompt named "Daily" whose description starts with
        // "Report".
        if ((prompt.name + u' ' + prompt.description).contains(query, Qt::CaseInsensitive))
            results.append(prompt);
        // Stops at the limit, so the results are the first matches in the order of the prompt
        // list.
        if (results.size() == shownSearchResults)
            break;
    }
    return results;
}

void TriggerEditorModel::addPrompt(const Prompt &prompt)
{
    if (prompt.aiProfileMode == AIProfileMode::chooseAtRuntime) {
        setValidationError(TriggerPromptCheck::runtimeProfileMessage);
        return;
    }
    QList<QUuid> ids = Trigger::uniquePromptIDs(m_edited.promptIDs);
    // A prompt already linked changes nothing, and the search text stays.
    if (ids.contains(prompt.id))
        return;
    ids.append(prompt.id);
    edit([&ids](Trigger &trigger) { trigger.setLinkedPromptIDs(ids); });
    setPromptSearchQuery(QString());
    setValidationError(std::nullopt);
}

void TriggerEditorModel::requestPromptRemoval(const Prompt &prompt)
{
    // Each request gets a fresh id, even for the same prompt, so asking again counts as a new
    // question.
    m_removalQuestionID = UuidText::generate();
    m_promptPendingRemoval = prompt;
    Q_EMIT promptPendingRemovalChanged();
}

void TriggerEditorModel::setPromptPendingRemoval(const std::optional<Prompt> &prompt)
{
    // Clearing what is already clear emits nothing. Clearing a pending prompt does emit, but keeps
    // the question's id.
    if (!prompt && !m_promptPendingRemoval)
        return;
    if (prompt)
        m_removalQuestionID = UuidText::generate();
    m_promptPendingRemoval = prompt;
    Q_EMIT promptPendingRemovalChanged();
}

void TriggerEditorModel::removePrompt(const Prompt &prompt)
{
    QList<QUuid> ids = Trigger::uniquePromptIDs(m_edited.promptIDs);
    ids.removeAll(prompt.id);
    edit([&ids](Trigger &trigger) { trigger.setLinkedPromptIDs(ids); });
    // Validates at once instead of waiting for the delayed save, so the message fits the remaining
    // prompts.
    setValidationError(triggerValidationMessage(m_edited));
}

std::optional<DestructiveConfirmation> TriggerEditorModel::promptRemovalQuestion()
{
    if (!m_promptPendingRemoval)
        return std::nullopt;
    // The confirmation works on its own copy of the prompt, so it still knows what to remove after
    // the pending prompt is cleared. The guarded pointer turns it into a no-op once this model is
    // gone.
    const Prompt prompt = *m_promptPendingRemoval;
    const QPointer<TriggerEditorModel> guard(this);
    return DestructiveConfirmation{m_removalQuestionID, QStringLiteral("Remove prompt?"),
                                   QStringLiteral("This removes ") + prompt.name +
                                       QStringLiteral(" from this trigger."),
                                   QStringLiteral("Remove ") + prompt.name, [guard, prompt] {
                                       if (guard)
                                           guard->removePrompt(prompt);
                                   }};
}

// ---- Header ----------------------------------------------------------------------------------

void TriggerEditorModel::setName(const QString &name)
{
    edit([&name](Trigger &trigger) { trigger.name = name; });
}

void TriggerEditorModel::toggleEnabled()
{
    edit([](Trigger &trigger) { trigger.enabled = !trigger.enabled; });
}

void TriggerEditorModel::requestDelete()
{
    // Hands over the working copy, including edits not yet saved.
    if (m_triggers)
        m_triggers->requestDelete(m_edited);
}

QString TriggerEditorModel::folderSummaryText() const
{
    const QString path =
        UnicodeText::trimmed(m_edited.watchedFolder ? m_edited.watchedFolder->folderPath : QString());
    return path.isEmpty() ? QStringLiteral("Choose a folder") : path;
}

QString TriggerEditorModel::ownFilesNoteText() const
{
    const QString path =
        UnicodeText::trimmed(m_edited.watchedFolder ? m_edited.watchedFolder->folderPath : QString());
    // The tilde is expanded for this check; an empty result means there is no note to show.
    if (path.isEmpty() || WrittenFiles::ownPlacesIn(UserAccount::expandTilde(path)).isEmpty())
        return QString();
    return QStringLiteral("Changes to %1's own files in this folder (its library, settings and log) never "
                          "start a run.")
        .arg(AppInfo::displayName());
}

QString TriggerEditorModel::eventsSummaryText() const
{
    const QList<WatchedFolderEvent> events = selectedEvents();
    if (events.isEmpty())
        return QStringLiteral("No events");
    // Three is the number of event kinds named below. Fewer are listed in their stored order, for
    // example "Added, Deleted".
    if (events.size() == 3)
        return QStringLiteral("All changes");
    QStringList labels;
    for (WatchedFolderEvent event : events) {
        switch (event) {
        case WatchedFolderEvent::fileAdded:
            labels.append(QStringLiteral("Added"));
            break;
        case WatchedFolderEvent::fileUpdated:
            labels.append(QStringLiteral("Updated"));
            break;
        case WatchedFolderEvent::fileDeleted:
            labels.append(QStringLiteral("Deleted"));
            break;
        }
    }
    return labels.join(QStringLiteral(", "));
}

QString TriggerEditorModel::promptCountText() const
{
    // Counts the prompts that were found, not the stored ids, so a link without a prompt is not
    // included. Zero reads "0 prompts".
    const qsizetype count = selectedPrompts().size();
    return count == 1 ? QStringLiteral("1 prompt") : QStringLiteral("%1 prompts").arg(count);
}

void TriggerEditorModel::setAdvancedSettingsExpanded(bool expanded)
{
    // The open state is not part of the trigger, so changing it schedules no save.
    if (expanded == m_advancedExpanded)
        return;
    m_advancedExpanded = expanded;
    Q_EMIT advancedSettingsExpandedChanged();
}
