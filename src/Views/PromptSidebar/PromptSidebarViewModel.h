#pragma once

#include "Models/AIProfile.h"
#include "Models/Project.h"
#include "Models/Prompt.h"
#include "Models/PromptSidebarPromptSelection.h"
#include "Storage/AIProfileRepository.h"
#include "Storage/ProjectRepository.h"
#include "Storage/PromptRepository.h"
#include "Storage/RunRepository.h"
#include "Storage/SearchService.h"
#include "Utilities/Part.h"
#include "Views/PromptSidebar/SidebarRunState.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <memory>
#include <optional>

class NotificationHub;
class QThreadPool;
class SettingsService;

// The prompt sidebar's state: the search text and the selection (both kept in the settings as the
// user sets them), the prompts listed for them, the projects and AI profiles, and the run state and
// latest run of each prompt the sidebar follows. When the library says its prompts changed (at
// every autosave of the editor), a hidden sidebar only marks its lists stale and reads them when it
// is shown again; a shown one rereads them on the read pool. The list is read at once when the
// query or the selection changes. Failed reads give empty lists; nothing here shows an error.
// GUI thread only.
class PromptSidebarViewModel : public QObject {
    Q_OBJECT

public:
    // At most this many search results, taken before the selection and pin filters.
    static constexpr qint64 searchLimit = 200;

    struct Sources {
        // The open library; the model never opens a connection of its own.
        SharedPart<DatabasePool> library;
        // Where the profiles' API keys live (the profile read moves typed keys there).
        SharedPart<AIProfileKeyStorage> apiKeys;
        Part<SettingsService> settings;
        // What reloads the list on library changes.
        Part<NotificationHub> hub;
        // Where a shown sidebar rereads its lists after a change; must outlive the model.
        Part<QThreadPool> readPool;
    };

    // Takes the saved query and selection without saving anything. The settings service and the
    // hub must outlive the model.
    explicit PromptSidebarViewModel(Sources sources, QObject *parent = nullptr);

    // The search text as typed (not trimmed).
    const QString &searchQuery() const { return m_searchQuery; }
    // Saves the text, also an equal one, and relists when it changed.
    void setSearchQuery(const QString &query);
    const PromptSidebarPromptSelection &promptSelection() const { return m_promptSelection; }
    // Saves the selection, also an equal one, and relists when it changed.
    void setPromptSelection(const PromptSidebarPromptSelection &selection);

    // Pinned first, then the newest update; equal ones in the order read.
    const QList<Prompt> &prompts() const { return m_prompts; }
    // By name, as the library orders them.
    const QList<Project> &projects() const { return m_projects; }
    const QList<AIProfile> &profiles() const { return m_profiles; }

    // The run state of each followed prompt, by prompt id; a prompt with one is "tracked".
    const QHash<QUuid, SidebarRunState> &runStates() const { return m_runStates; }
    std::optional<SidebarRunState> runState(const QUuid &promptID) const;
    void setRunState(const QUuid &promptID, const SidebarRunState &state);
    void removeRunState(const QUuid &promptID);
    // The newest run the sidebar knows of per prompt; entries are never removed.
    const QHash<QUuid, QUuid> &latestRunIDs() const { return m_latestRunIDs; }
    void setLatestRunID(const QUuid &promptID, const QUuid &runID);

    // Whether the panel shows the lists. Shown, lists a change left stale are read at once, so a
    // shown sidebar never lists what the library no longer holds. Starts hidden and stale.
    void setShown(bool shown);
    bool isShown() const { return m_shown; }

    // Reads the projects and profiles, resets a selected project that is gone (only after a
    // successful read: a failed one keeps the user's choice), then relists the prompts.
    void load();
    // Lists the search results (when the query is not blank) or the selection's prompts.
    void reloadPrompts();

    // The prompt's project name, "Unknown" when the project is not loaded.
    QString projectName(const Prompt &prompt) const;
    // The loaded profile with that id; none for none or an id not loaded.
    std::optional<AIProfile> profile(const std::optional<QUuid> &profileID) const;
    // The run the sidebar knows of, else the prompt's newest stored run.
    std::optional<QUuid> latestRunID(const QUuid &promptID) const;
    // When the prompt's newest stored run ended, or started while it has not ended.
    std::optional<QDateTime> latestRunDate(const QUuid &promptID) const;
    // Puts the run's output on the clipboard; false, leaving the clipboard, when the run cannot be read.
    bool copyLatestRunOutput(const QUuid &runID) const;
    // The prompt as stored; none when it is gone or cannot be read.
    std::optional<Prompt> storedPrompt(const QUuid &promptID) const;
    // The sidebar's global shortcut as the settings hold it ("Super+Alt+Space"); empty when it
    // cannot be a hot key and so toggles nothing.
    const QString &sidebarShortcutText() const { return m_sidebarShortcutText; }

    // How often a prompt's newest stored run was read: the list must read it only for the rows
    // it builds, and a test holds it to that.
    qsizetype latestRunReads() const { return m_latestRunReads; }

Q_SIGNALS:
    void searchQueryChanged(const QString &query);
    void promptSelectionChanged(const PromptSidebarPromptSelection &selection);
    void promptsChanged();
    void projectsChanged();
    void profilesChanged();
    // The prompt's entry was added, changed or removed.
    void runStateChanged(const QUuid &promptID);
    void latestRunIDChanged(const QUuid &promptID);
    void sidebarShortcutTextChanged(const QString &text);

private:
    struct BackgroundRead;
    std::optional<Run> newestRun(const QUuid &promptID) const;
    // load() on the read pool: the result is applied here, only the latest one, and signals only
    // the lists that changed.
    void loadInBackground();
    void applyBackgroundRead(BackgroundRead read);

    PromptRepository m_promptRepo;
    ProjectRepository m_projectRepo;
    AIProfileRepository m_profileRepo;
    RunRepository m_runRepo;
    SearchService m_search;
    SettingsService &m_settings;
    QThreadPool &m_readPool;

    QString m_searchQuery;
    PromptSidebarPromptSelection m_promptSelection;
    QList<Prompt> m_prompts;
    QList<Project> m_projects;
    QList<AIProfile> m_profiles;
    QHash<QUuid, SidebarRunState> m_runStates;
    QHash<QUuid, QUuid> m_latestRunIDs;
    QString m_sidebarShortcutText;
    mutable qsizetype m_latestRunReads = 0;
    bool m_shown = false;
    // A change came while hidden (or nothing was read yet): the lists are read when shown.
    bool m_stale = true;
    // Bumped by every background read and every load: only the latest read is applied.
    quint64 m_latestRead = 0;
    // Bumped whenever the listed prompts are read here: a background read that started before
    // lists what the query and selection were then.
    quint64 m_listChanges = 0;
};
