/*
 * The recording models answer the window from plain members a test fills in, write the window's
 * calls into a shared CallLog as short text lines, and emit the interface's change signals
 * synchronously so the window reacts before the call returns. Changes made through userSelects,
 * setLists, setRun, setLoading or showStep stay out of the log, which keeps the window's own calls
 * apart from what the test did. MainWindowFixture wires these models and the real ones together in
 * dependency order, and parts() hands them to the controller. The fixture has to outlive whatever
 * was built from those parts.
 */
#pragma once

// The main window's surroundings for its tests: the real navigation state, settings, hub,
// projects and snippets models over a seeded encrypted library, and recording stand-ins for the
// hosted screens' models, the guided-demo manager, the watcher and the announcer. Every call the
// window makes on them lands in one log, in order, with ids written by name.

#include "Models/AIProfile.h"
#include "Services/Settings/SettingsService.h"
#include "Services/Shell/AppState.h"
#include "Services/Shell/NotificationHub.h"
#include "Services/Shell/PromptSidebarWindowManager.h"
#include "Utilities/UuidText.h"
#include "Views/Contracts/AIProfileViewModelInterface.h"
#include "Views/Contracts/PromptsViewModelInterface.h"
#include "Views/Contracts/RunHistoryViewModelInterface.h"
#include "Views/Contracts/TriggerViewModelInterface.h"
#include "Views/GuidedDemo/GuidedDemoManager.h"
#include "Views/LibraryModels/SnippetsViewModel.h"
#include "Views/MainWindow/MainWindowController.h"
#include "Views/Projects/AppStateProjectNavigation.h"
#include "Views/Projects/ProjectsViewModel.h"
#include "support/CallLog.h"
#include "support/FakeCommandBarPanelFactory.h"
#include "support/FakeWindowSystem.h"
#include "support/InMemorySettingsStore.h"
#include "support/RecordingAnnouncer.h"
#include "support/RecordingFolderWatcher.h"
#include "support/SeededLibrary.h"

#include <QHash>
#include <QStringList>

#include <memory>
#include <utility>

// A prompt of `name` with a fresh id, for the recording prompts model to list.
inline Prompt promptNamed(const QString &name)
{
    Prompt prompt;
    // Two prompts given the same name still get different ids, so selection and log names can tell
    // them apart.
    prompt.id = UuidText::generate();
    prompt.name = name;
    return prompt;
}

// Holds two lists and a selection but connects none of them: a search does not filter `shown`, and
// replacing the lists leaves `selected` alone even if that prompt is gone. A test sets each of
// them to the state it needs.
class RecordingPromptsViewModel final : public PromptsViewModelInterface {
    Q_OBJECT

public:
    explicit RecordingPromptsViewModel(CallLog &log) : m_log(log) {}

    const QList<Prompt> &prompts() const override { return shown; }
    const QList<Prompt> &allPrompts() const override { return all; }
    std::optional<QUuid> selectedID() const override { return selected; }
    void setSelectedID(const std::optional<QUuid> &id) override
    {
        m_log.add(QStringLiteral("prompts.select ") + m_log.nameOf(id));
        // The entry is already written at this point, so selecting the same prompt twice gives two
        // log lines but one selectedIDChanged. The runs, profiles and triggers models below have
        // no such check and emit on a repeat too.
        if (id == selected)
            return;
        selected = id;
        Q_EMIT selectedIDChanged();
    }
    QString searchQuery() const override { return search; }
    void setSearchQuery(const QString &query) override
    {
        // The query is quoted so that clearing the search still shows in the log, as
        // prompts.search "".
        m_log.add(QStringLiteral("prompts.search \"") + query + u'"');
        search = query;
    }
    void loadPrompts() override
    {
        m_log.add(QStringLiteral("prompts.load"));
        // Nothing is read: the lists stay as the test left them, and the signal alone makes
        // listeners behave as after a finished load.
        Q_EMIT promptsChanged();
    }
    void loadPromptsInBackground() override
    {
        m_log.add(QStringLiteral("prompts.loadInBackground"));
        // Emitted before the call returns, so a test sees the result of a background load without
        // running an event loop. Only the log line tells it from loadPrompts().
        Q_EMIT promptsChanged();
    }
    void refreshPrompt(const QUuid &id) override
    {
        m_log.add(QStringLiteral("prompts.refresh ") + m_log.nameOf(id));
    }

    // What a search or a project filter leaves shown, out of every prompt.
    void setLists(const QList<Prompt> &shownPrompts, const QList<Prompt> &allPromptsList)
    {
        // Both lists are replaced before the single signal, so a listener that compares them never
        // sees a new `shown` beside an old `all`.
        shown = shownPrompts;
        all = allPromptsList;
        Q_EMIT promptsChanged();
    }
    // The user picks a row: no log entry, the window did not do it.
    void userSelects(const std::optional<QUuid> &id)
    {
        selected = id;
        Q_EMIT selectedIDChanged();
    }

    QList<Prompt> shown;
    QList<Prompt> all;
    std::optional<QUuid> selected;
    QString search;

private:
    CallLog &m_log;
};

// `selected`, `run` and `loading` are independent: choosing an id neither fetches a run nor starts
// loading. A test plays a load by calling userSelects, setLoading(true), setRun and
// setLoading(false) in the order it wants to examine.
class RecordingRunHistoryViewModel final : public RunHistoryViewModelInterface {
    Q_OBJECT

public:
    explicit RecordingRunHistoryViewModel(CallLog &log) : m_log(log) {}

    std::optional<QUuid> selectedID() const override { return selected; }
    void setSelectedID(const std::optional<QUuid> &id) override
    {
        m_log.add(QStringLiteral("runs.select ") + m_log.nameOf(id));
        selected = id;
        Q_EMIT selectedIDChanged();
    }
    std::optional<Run> selectedRun() const override { return run; }
    bool isLoadingSelectedRun() const override { return loading; }
    // Unlike prompts.load, the reloads here emit no signal, so nothing follows them until the test
    // changes the state itself.
    void reload() override { m_log.add(QStringLiteral("runs.reload")); }
    void reloadInBackground() override { m_log.add(QStringLiteral("runs.reloadInBackground")); }
    void scheduleReload(std::chrono::milliseconds delay) override
    {
        // Starts no timer, so no runs.reload entry follows later. The delay is logged in
        // milliseconds: a delay of 2 s reads "runs.scheduleReload 2000".
        m_log.add(QStringLiteral("runs.scheduleReload %1").arg(delay.count()));
    }
    void selectedIDDidChange(const std::optional<QUuid> &previous) override
    {
        // The id logged is the one that was left, not the new selection.
        m_log.add(QStringLiteral("runs.selectedIDDidChange ") + m_log.nameOf(previous));
    }

    void userSelects(const std::optional<QUuid> &id)
    {
        selected = id;
        Q_EMIT selectedIDChanged();
    }
    void setLoading(bool isLoading)
    {
        loading = isLoading;
        Q_EMIT loadingSelectedRunChanged();
    }
    void setRun(const std::optional<Run> &selectedRunValue)
    {
        run = selectedRunValue;
        Q_EMIT selectedRunChanged();
    }

    std::optional<QUuid> selected;
    std::optional<Run> run;
    bool loading = false;

private:
    CallLog &m_log;
};

class RecordingAIProfileViewModel final : public AIProfileViewModelInterface {
    Q_OBJECT

public:
    explicit RecordingAIProfileViewModel(CallLog &log) : m_log(log) {}

    // Reads `listed` directly; filling that member emits nothing, so a test that does it after the
    // window is built gets no reaction from this model.
    const QList<AIProfile> &profiles() const override { return listed; }
    std::optional<QUuid> selectedID() const override { return selected; }
    void setSelectedID(const std::optional<QUuid> &id) override
    {
        m_log.add(QStringLiteral("profiles.select ") + m_log.nameOf(id));
        selected = id;
        Q_EMIT selectedIDChanged();
    }
    void reload() override { m_log.add(QStringLiteral("profiles.reload")); }
    // Only logs: no profile is added to `listed` and the selection does not move.
    void createProfile() override { m_log.add(QStringLiteral("profiles.create")); }

    QList<AIProfile> listed;
    std::optional<QUuid> selected;

private:
    CallLog &m_log;
};

// Follows the runs model's pattern: setSelectedID is the window's call and is logged, userSelects
// is the user's and is not, and both emit even when the id is unchanged.
class RecordingTriggerViewModel final : public TriggerViewModelInterface {
    Q_OBJECT

public:
    explicit RecordingTriggerViewModel(CallLog &log) : m_log(log) {}

    std::optional<QUuid> selectedID() const override { return selected; }
    void setSelectedID(const std::optional<QUuid> &id) override
    {
        m_log.add(QStringLiteral("triggers.select ") + m_log.nameOf(id));
        selected = id;
        Q_EMIT selectedIDChanged();
    }
    void reload() override { m_log.add(QStringLiteral("triggers.reload")); }

    void userSelects(const std::optional<QUuid> &id)
    {
        selected = id;
        Q_EMIT selectedIDChanged();
    }

    std::optional<QUuid> selected;

private:
    CallLog &m_log;
};

// A guided demo whose active step the test sets (the tour's own step of that id, so the overlay
// draws it); every operation and hook is logged, nothing else happens.
class ScriptedGuidedDemoManager final : public GuidedDemoManager {
    Q_OBJECT

public:
    ScriptedGuidedDemoManager(SettingsStore &defaults, CallLog &log) : GuidedDemoManager(defaults), m_log(log)
    {
    }

    std::optional<QString> stepID;

    std::optional<GuidedDemoStep> currentStep() const override
    {
        if (!stepID)
            return std::nullopt;
        // The known steps are searched first, so a real id brings its full content.
        for (const GuidedDemoStep &step : gettingStartedSteps()) {
            if (step.id == *stepID)
                return step;
        }
        // An id the tour does not know still counts as an active step, with only its id filled in
        // and the other fields at their defaults.
        GuidedDemoStep step;
        step.id = *stepID;
        return step;
    }
    // Puts the tour on the step of `id` (none ends it) and tells the views.
    void showStep(const std::optional<QString> &id)
    {
        stepID = id;
        Q_EMIT stateChanged();
    }
    using GuidedDemoManager::setErrorMessage;
    // `stepID` is left as it is, so currentStep() gives the same step after advance() or finish()
    // until the test calls showStep().
    void advance() override { m_log.add(QStringLiteral("demo.advance")); }
    void finish() override { m_log.add(QStringLiteral("demo.finish")); }
    void handleAIProfilesOpened() override { m_log.add(QStringLiteral("demo.handleAIProfilesOpened")); }
    void handleProfileCreated(const AIProfile &profile) override
    {
        logProfile("handleProfileCreated", profile);
    }
    void handleProfileNamed(const AIProfile &profile) override { logProfile("handleProfileNamed", profile); }
    void handleProviderChosen(const AIProfile &profile) override
    {
        logProfile("handleProviderChosen", profile);
    }
    void handleModelChosen(const AIProfile &profile) override { logProfile("handleModelChosen", profile); }
    void handleProjectCreated(const Project &project) override
    {
        m_log.add(QStringLiteral("demo.handleProjectCreated ") + project.name);
    }
    void handlePromptNamed(const Prompt &prompt) override
    {
        m_log.add(QStringLiteral("demo.handlePromptNamed ") + prompt.name);
    }

private:
    void logProfile(const char *hook, const AIProfile &profile)
    {
        // Both values go into one arg() call, so a profile whose name contains "%1" is logged as
        // it stands. A profile named Work gives "demo.handleProfileNamed Work".
        m_log.add(QStringLiteral("demo.%1 %2").arg(QLatin1String(hook), profile.name));
    }

    CallLog &m_log;
};

// Gives AppState a sidebar manager to call without a window ever opening.
class IgnoringPromptSidebar final : public PromptSidebarWindowManager {
public:
    void show() override {}
    void hide() override {}
};

// One main window's surroundings; `library` is shared between the tests of a program.
struct MainWindowFixture {
    explicit MainWindowFixture(SeededLibrary &seeded)
        : library(seeded), settings(defaults), appState(settings, promptSidebar, panels, windows),
          watcher(log), guidedDemo(defaults, log), navigation(appState),
          projects(seeded.projectRepository(), hub, navigation), prompts(log), runs(log), profiles(log),
          triggers(log), snippets(seeded.snippetRepository(), hub)
    {
        // The projects and snippets models are real and take no log, so their entries come from
        // their change signals. A line therefore stands for an announced change, not for a call,
        // and it falls where the signal is emitted.
        QObject::connect(&projects, &ProjectsViewModel::projectsChanged, &projects,
                         [this] { log.add(QStringLiteral("projects.reload")); });
        QObject::connect(&snippets, &SnippetsViewModel::snippetsChanged, &snippets,
                         [this] { log.add(QStringLiteral("snippets.reload")); });
    }

    MainWindowController::Parts parts()
    {
        // The values are matched to the fields of Parts by position, so this order has to follow
        // the order declared there.
        return {appState, settings, watcher, hub,      announcer, guidedDemo,
                projects, prompts,  runs,    profiles, triggers,  snippets};
    }

    SeededLibrary &library;
    // Members are built in the order declared here, whatever the initialiser list says, and
    // destroyed in reverse. The log comes before everything that keeps a reference to it, so it
    // also outlives them.
    CallLog log;
    InMemorySettingsStore defaults;
    SettingsService settings;
    IgnoringPromptSidebar promptSidebar;
    FakeCommandBarPanelFactory panels;
    FakeWindowSystem windows;
    // Built from the four members above it, so it must stay below them.
    AppState appState;
    NotificationHub hub;
    // Constructed without `log`, unlike the watcher, the guided demo and the recording models.
    RecordingAnnouncer announcer;
    RecordingFolderWatcher watcher;
    ScriptedGuidedDemoManager guidedDemo;
    // Wraps `appState` and is passed to `projects`, so it belongs between the two.
    AppStateProjectNavigation navigation;
    ProjectsViewModel projects;
    RecordingPromptsViewModel prompts;
    RecordingRunHistoryViewModel runs;
    RecordingAIProfileViewModel profiles;
    RecordingTriggerViewModel triggers;
    SnippetsViewModel snippets;
};
