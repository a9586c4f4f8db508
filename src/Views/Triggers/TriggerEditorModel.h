#pragma once

#include "Models/Prompt.h"
#include "Models/Trigger.h"
#include "Views/Presenters/DestructiveConfirmation.h"
#include "Views/Triggers/TriggerFolderSettings.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

class FileSelectionPanel;
class MonotonicClock;
class TriggerViewModel;

// The editor of one folder trigger, without widgets: the working copy every control reads and
// writes, the copy last loaded or stored, the prompt check, and the autosave that hands the working
// copy to TriggerViewModel::saveTrigger 350 ms (monotonic) after the last change. Only a stored
// save counts as persisted: a failed write keeps the working copy, shows the failure and is tried
// again at the next change. When the editor goes, or takes over another trigger, what was still
// pending is saved in a queued call through the triggers model. GUI thread only.
class TriggerEditorModel : public QObject {
    Q_OBJECT

public:
    static constexpr qint64 saveDelayMilliseconds = 350;

    // `triggers` and `clock` must outlive the editor; `chooser` may be null (no "Choose...").
    TriggerEditorModel(TriggerViewModel &triggers, const Trigger &trigger, const MonotonicClock &clock,
                       FileSelectionPanel *chooser, QObject *parent = nullptr);
    // Queues the save of what is still pending.
    ~TriggerEditorModel() override;

    // ---- State -----------------------------------------------------------------------------
    const Trigger &trigger() const { return m_trigger; }
    const Trigger &edited() const { return m_edited; }
    const Trigger &lastPersistedTrigger() const { return m_lastPersisted; }
    const QList<Prompt> &prompts() const { return m_prompts; }
    bool isHydratingTrigger() const { return m_isHydrating; }
    bool isSaveScheduled() const { return m_pendingSave; }
    const std::optional<QString> &validationError() const { return m_validationError; }
    // The last failed write's text, empty after a stored save.
    QString saveError() const { return m_saveError; }

    // The host's hand-over of its selected trigger: another id saves what the editor still holds
    // for the old one and loads the new one; the same id (a save coming back) only replaces the
    // stored input, the working copy stays.
    void setTrigger(const Trigger &trigger);
    // The library's prompts, for the prompt rows and the picker. The validation message stays.
    void setPrompts(const QList<Prompt> &prompts);

    // ---- Autosave ----------------------------------------------------------------------------
    // Loads both copies, empties the prompt search, checks the prompts and cancels a pending save;
    // saves are held off until the event loop's next turn.
    void hydrateTrigger(const Trigger &trigger);
    // Changes the working copy and restarts the delay; a change that changes nothing does nothing.
    void edit(const std::function<void(Trigger &)> &change);
    void scheduleTriggerSave();
    // The delay's end: hands on the checked, normalised working copy when it differs from the
    // persisted one.
    void persistTriggerIfNeeded();
    // The working copy with its prompt ids resolved and made unique; none (and the message set)
    // when the prompt check fails.
    std::optional<Trigger> preparedTriggerForSave();
    std::optional<QString> triggerValidationMessage(const Trigger &trigger) const;
    // The editor goes: cancels the delay and queues the save of what is still pending. Later calls
    // do nothing.
    void leave();

    // ---- Folder settings ---------------------------------------------------------------------
    // The bindings of the folder's filters, sizes, patterns, events and limits to the working copy.
    TriggerFolderSettings &folderSettings() { return m_folderSettings; }
    const TriggerFolderSettings &folderSettings() const { return m_folderSettings; }

    // ---- Folder and events -----------------------------------------------------------------
    QList<WatchedFolderEvent> selectedEvents() const;
    void toggleEvent(WatchedFolderEvent event);
    // "Choose...": the chooser starts at the trimmed path (none when blank).
    void chooseFolder();
    // Asks for one folder and writes its absolute path; a cancel changes nothing. The working copy
    // is read only after the chooser closed, so edits made meanwhile stay.
    void chooseWatchedFolder(const std::optional<QString> &startingDirectory);

    // ---- Prompts ---------------------------------------------------------------------------
    // The trigger's prompts without repeats, in order; ids without a prompt left out.
    QList<Prompt> selectedPrompts() const;
    // The trimmed description, else the trimmed prompt text, else "No description".
    static QString promptSubtitle(const Prompt &prompt);
    QString promptSearchQuery() const { return m_promptSearchQuery; }
    void setPromptSearchQuery(const QString &query);
    // Fixed-profile prompts not yet in the trigger whose name and description (joined by a space)
    // contain the trimmed query, the first six in list order; none for a blank query.
    static constexpr int shownSearchResults = 6;
    QList<Prompt> promptSearchResults() const;
    void addPrompt(const Prompt &prompt);
    void requestPromptRemoval(const Prompt &prompt);
    void removePrompt(const Prompt &prompt);
    const std::optional<Prompt> &promptPendingRemoval() const { return m_promptPendingRemoval; }
    // Any dismissal of the question clears it.
    void setPromptPendingRemoval(const std::optional<Prompt> &prompt);
    // The question as the confirmation presenter shows it: "Remove prompt?".
    std::optional<DestructiveConfirmation> promptRemovalQuestion();

    // ---- Header ----------------------------------------------------------------------------
    void setName(const QString &name);
    void toggleEnabled();
    // Asks the triggers model to confirm deleting the working copy.
    void requestDelete();
    QString folderSummaryText() const;
    // A short note when the folder holds the application's own files (its library, settings, log),
    // whose changes never start a run; empty otherwise.
    QString ownFilesNoteText() const;
    QString eventsSummaryText() const;
    QString promptCountText() const;

    // For the advanced settings card: closed in a new editor, kept through hydration, stored nowhere.
    bool isAdvancedSettingsExpanded() const { return m_advancedExpanded; }
    void setAdvancedSettingsExpanded(bool expanded);
    void toggleAdvancedSettings() { setAdvancedSettingsExpanded(!m_advancedExpanded); }

Q_SIGNALS:
    void editedChanged();
    void promptsChanged();
    void validationErrorChanged();
    void saveErrorChanged();
    void promptSearchQueryChanged();
    void promptPendingRemovalChanged();
    void advancedSettingsExpandedChanged();

private:
    void cancelSave();
    void queueLeavingSave();
    void setValidationError(const std::optional<QString> &error);
    void setSaveError(const QString &error);

    QPointer<TriggerViewModel> m_triggers;
    const MonotonicClock &m_clock;
    FileSelectionPanel *m_chooser = nullptr;

    Trigger m_trigger;
    QList<Prompt> m_prompts;
    Trigger m_edited;
    Trigger m_lastPersisted;
    bool m_isHydrating = false;
    quint64 m_hydration = 0;
    bool m_pendingSave = false;
    quint64 m_saveGeneration = 0;
    bool m_left = false;
    std::optional<QString> m_validationError;
    QString m_saveError;
    std::optional<Prompt> m_promptPendingRemoval;
    QUuid m_removalQuestionID;
    QString m_promptSearchQuery;
    bool m_advancedExpanded = false;
    TriggerFolderSettings m_folderSettings{*this};
};
