#pragma once

#include "Models/Project.h"
#include "Services/Shell/AppState.h"
#include "Services/Shell/NotificationHub.h"
#include "Services/Shell/SidebarSection.h"
#include "Utilities/MonotonicClock.h"
#include "Views/GuidedDemo/GuidedDemoModel.h"
#include "Views/MainWindow/MainWindowRouting.h"

#include <QObject>

#include <algorithm>
#include <chrono>
#include <optional>

class AccessibilityAnnouncer;
class AIProfileViewModelInterface;
class FolderWatcherControl;
class GuidedDemoManager;
class NotificationHub;
class ProjectsViewModel;
class PromptsViewModelInterface;
class RunHistoryViewModelInterface;
class SettingsService;
class SnippetsViewModel;
class TriggerViewModelInterface;
struct ViewEnvironment;

// The main window's logic, without widgets: which layout and screens it shows, when it reloads
// which of its models, how it carries out requests from other surfaces, what the icon rail does,
// and its part in the guided demo. The window (MainWindowView) draws from it and forwards the
// user's actions to it. GUI thread only.
//
// Timing: the window's first appearance reloads every model; a section change or an open request
// reloads its models one event-loop turn later (each in its own queued call, none cancelling
// another); run updates are merged into one reload 0.25 s after the last of a burst.
class MainWindowController : public QObject {
    Q_OBJECT

public:
    // Widths of the split view's columns in logical pixels; 0 means no limit.
    struct ColumnWidth {
        int minimum;
        int ideal;
        int maximum;
    };
    static constexpr ColumnWidth sidebarWidth{220, 240, 300};
    static constexpr ColumnWidth listWidth{340, 400, 560};
    static constexpr ColumnWidth detailWidth{460, 620, 0};

    // The minified layout.
    static constexpr int collapsedNavigationRailWidth = 64;
    // Moves the list and detail up under a hidden title bar; ours keeps the window manager's
    // title bar, so the window does not apply it.
    static constexpr int minifiedContentTopInset = -2;
    static constexpr int minifiedRailTopInset = 64;
    static constexpr int minifiedRestoreButtonLeading = 76;
    static constexpr int minifiedRestoreButtonTopInset = 1;
    static constexpr int collapsedCenterColumnWidth = 390;
    // The list's width where the list and the detail share `room`: `base` while the detail would
    // fall below its minimum, then a third of what is left over, up to the list's maximum. A
    // wider window shows more of the list's columns, not only a wider detail.
    static constexpr int sharedListWidth(int room, int base)
    {
        const int spare = room - base - detailWidth.minimum;
        return spare <= 0 ? base : std::min(base + spare / 3, std::max(base, listWidth.maximum));
    }

    static constexpr std::chrono::milliseconds runUpdateDeferral{250};

    // Which columns of the split view the user lets show.
    enum class ColumnVisibility { all, doubleColumn, detailOnly };
    enum class Layout { twoColumns, threeColumns, minified };

    // What the window drives: the navigation state, settings, watcher, hub, announcer, guided-demo
    // manager and the six models of its columns. Each must outlive the controller.
    struct Parts {
        AppState &appState;
        SettingsService &settings;
        FolderWatcherControl &watcher;
        NotificationHub &hub;
        AccessibilityAnnouncer &announcer;
        GuidedDemoManager &guidedDemo;
        ProjectsViewModel &projects;
        PromptsViewModelInterface &prompts;
        RunHistoryViewModelInterface &runs;
        AIProfileViewModelInterface &profiles;
        TriggerViewModelInterface &triggers;
        SnippetsViewModel &snippets;

        // The parts as `environment` names them.
        static Parts from(const ViewEnvironment &environment);
    };

    // Run updates are deferred on `clock`.
    explicit MainWindowController(const Parts &parts, const MonotonicClock &clock = MonotonicClock::system(),
                                  QObject *parent = nullptr);
    ~MainWindowController() override;

    Parts parts() const
    {
        return {m_appState, m_settings, m_watcher, m_hub,      m_announcer, m_guidedDemo,
                m_projects, m_prompts,  m_runs,    m_profiles, m_triggers,  m_snippets};
    }
    SidebarSection section() const;

    // ---- Layout ----------------------------------------------------------------------------
    Layout layout() const;
    bool isNavigationSidebarMinified() const { return m_minified; }
    ColumnVisibility columnVisibility() const { return m_columnVisibility; }
    // What the split view reports. Any value other than all columns minifies the sidebar into the
    // icon rail; only a change counts.
    void setColumnVisibility(ColumnVisibility visibility);
    // The "Show navigation" button: the full split view with all its columns again.
    void showNavigation();

    // ---- Routing ---------------------------------------------------------------------------
    MainWindowRouting::ListColumn listColumn() const;
    MainWindowRouting::DetailModelState detailModelState() const;
    MainWindowRouting::DetailRoute detailRoute() const;

    // ---- Lifecycle -------------------------------------------------------------------------
    // The window came on screen: every model reloads (one turn later), then an open request made
    // before the window existed is carried out. Again only after windowClosed.
    void windowAppeared();
    // The window went away: a pending run-update reload is cancelled, later updates are ignored.
    void windowClosed();
    bool isOnScreen() const { return m_onScreen; }

    // The execution service stored a change to a run (its lastRunUpdate moved).
    void noteRunUpdate();
    bool isRunUpdateReloadPending() const { return m_runUpdateReloadAt.has_value(); }

    // ---- Icon rail -------------------------------------------------------------------------
    // Only an equal section is selected: All Prompts never selects a project's button.
    bool isSelected(const SidebarSection &section) const;
    void selectSection(const SidebarSection &section);
    bool isFolderWatchingOn() const;
    // Flips automationEnabled (which saves the settings), then starts the watcher over the
    // triggers or stops it, by the flag as stored.
    void toggleFolderWatching();
    // "Project Details" on a project: its edit sheet, without changing the selection.
    void showProjectDetails(const Project &project);
    // The sheet's commit: saves, shows the project and tells the guided demo. False when the save
    // failed: the sheet stays open and the window shows the model's alert.
    bool commitProjectDetails(const Project &project);
    void requestProjectDeletion(const Project &project);

    // ---- Guided demo -----------------------------------------------------------------------
    // The primary action of the demo's card.
    void handleGuidedDemoAction(GuidedDemoAction action);
    // The completion screen's own close.
    void completionScreenFinished();

Q_SIGNALS:
    // The minified flag, the column visibility or the number of columns changed.
    void layoutChanged();
    // The selected section changed (the list, detail and rail follow).
    void sectionChanged();
    // Something the detail routing reads changed: a selection, a list, a loading state.
    void detailChanged();
    void projectsChanged();
    void folderWatchingChanged();

private:
    void setMinified(bool minified);
    void restoreAllColumns();
    void onSectionChanged(const SidebarSection &section);
    void reloadForSection(const SidebarSection &section);
    void reloadAllModels();
    void reloadProjects();
    void applyOpenRequest(const AppState::OpenRequest &request);
    void reloadAfterRunUpdates();
    void onNotification(const QString &name, const QUuid &object, NotificationHub::Scope scope);
    void reportProfileChange(const QUuid &profileID);
    // Acts once when the tour reaches a step that needs a screen opened for it.
    void followGuidedDemoStep();
    void reportPromptNamed(const QUuid &promptID);
    bool showsPromptsOrDashboard() const;
    void announce(const QString &hint);

    AppState &m_appState;
    SettingsService &m_settings;
    FolderWatcherControl &m_watcher;
    NotificationHub &m_hub;
    AccessibilityAnnouncer &m_announcer;
    GuidedDemoManager &m_guidedDemo;
    QString m_guidedDemoStepShown;
    ProjectsViewModel &m_projects;
    PromptsViewModelInterface &m_prompts;
    RunHistoryViewModelInterface &m_runs;
    AIProfileViewModelInterface &m_profiles;
    TriggerViewModelInterface &m_triggers;
    SnippetsViewModel &m_snippets;

    bool m_minified = false;
    ColumnVisibility m_columnVisibility = ColumnVisibility::all;
    bool m_onScreen = false;
    bool m_automationEnabled = false;
    const MonotonicClock &m_clock;
    // When the deferred reload is due; each update moves it, so only the call for the latest fires.
    std::optional<qint64> m_runUpdateReloadAt;
};
