#pragma once

#include "Models/Prompt.h"
#include "Models/Trigger.h"
#include "Storage/PromptRepository.h"
#include "Storage/TriggerRepository.h"
#include "Utilities/Expected.h"
#include "Views/Contracts/TriggerViewModelInterface.h"
#include "Views/Presenters/DestructiveConfirmation.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

class FolderWatcherControl;

// The triggers screen's model and the one writer of folder triggers: every stored trigger (newest
// first), every prompt of the library (pinned first, then newest), the selection, the list's search
// text, a pending delete confirmation and the trigger being created while its first write runs.
// Every create, save and delete re-reads the lists and reloads the folder watcher, so automation
// follows what is stored. One per main window, on the GUI thread; storage calls block until done.
class TriggerViewModel : public TriggerViewModelInterface {
    Q_OBJECT

public:
    // `watcher` must outlive the model.
    TriggerViewModel(TriggerRepository triggers, PromptRepository prompts, FolderWatcherControl &watcher,
                     QObject *parent = nullptr);

    // What a new trigger and the editor's first write start from: the configuration's defaults, but
    // no event allowed.
    static WatchedFolderConfig defaultFolderConfig();

    const QList<Trigger> &triggers() const { return m_triggers; }
    // Read on the first use after a reload: the list can hold every prompt of a large library, and
    // only the triggers screen and its actions need it.
    const QList<Prompt> &prompts() const;
    std::optional<QUuid> selectedID() const override { return m_selectedID; }
    // Signals only a change.
    void setSelectedID(const std::optional<QUuid> &id) override;
    QString searchQuery() const { return m_searchQuery; }
    void setSearchQuery(const QString &query);
    const std::optional<DestructiveConfirmation> &pendingDeletion() const { return m_pendingDeletion; }
    void setPendingDeletion(const std::optional<DestructiveConfirmation> &confirmation);
    const std::optional<Trigger> &draftTrigger() const { return m_draftTrigger; }

    // Reads triggers and, when next asked for, prompts (a failed read lists none). A selection whose trigger
    // has gone moves to the newest trigger, or none; no selection stays none; the draft's id is kept.
    void reload() override;
    // The draft when it is the selection, else the listed trigger with the selected id, else none.
    std::optional<Trigger> selectedTrigger() const;
    // The triggers whose name, prompt summary and folder contain the trimmed query, letter case
    // ignored, in list order; all of them for a blank query.
    QList<Trigger> filteredTriggers() const;
    // "No prompts", the first prompt's name (or "Unknown prompt"), with " + n more" for the rest.
    QString promptSummary(const Trigger &trigger) const;
    // Whether any prompt runs with a fixed AI profile, which a trigger needs.
    bool hasAutomatablePrompt() const;

    // Stores "New Trigger" with the first fixed-profile prompt as its promptID, clears the search,
    // selects it and reloads the watcher. Without such a prompt nothing happens at all.
    void createTrigger();
    // Stores the trigger with its prompt list made unique (its first entry as promptID; an empty list
    // keeps promptID), selects it and reloads the watcher, also when the write failed. A trigger
    // naming an unknown or choose-at-runtime prompt is refused without any change. Gives the
    // refusal's or the failure's text.
    Expected<void, QString> saveTrigger(const Trigger &trigger);
    // Deletes the stored trigger; the selection goes only when it was this one. Reloads the watcher.
    void deleteTrigger(const QUuid &id);
    // Asks before deleting: replaces pendingDeletion. Its action deletes the trigger and does
    // nothing once the model is gone.
    void requestDelete(const Trigger &trigger);

    // The list row's texts: the name unless empty (then the prompt summary); the summary and the
    // folder ("—" without a configuration); and the spoken label.
    QString rowTitle(const Trigger &trigger) const;
    QString rowSubtitle(const Trigger &trigger) const;
    QString rowAccessibilityLabel(const Trigger &trigger) const;

Q_SIGNALS:
    void triggersChanged();
    void promptsChanged();
    void searchQueryChanged();
    void pendingDeletionChanged();
    void draftTriggerChanged();

private:
    void setDraftTrigger(const std::optional<Trigger> &draft);

    TriggerRepository m_repository;
    PromptRepository m_promptRepository;
    FolderWatcherControl &m_watcher;

    QList<Trigger> m_triggers;
    mutable QList<Prompt> m_prompts;
    mutable bool m_promptsRead = false;
    std::optional<QUuid> m_selectedID;
    QString m_searchQuery;
    std::optional<DestructiveConfirmation> m_pendingDeletion;
    std::optional<Trigger> m_draftTrigger;
};
