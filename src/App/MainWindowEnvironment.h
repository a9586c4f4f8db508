#pragma once

#include "Views/Shell/ViewEnvironment.h"

#include <QThreadPool>

#include <memory>

class AIProfileViewModel;
class AppEnvironment;
class AppMenuCommands;
class AppStateProjectNavigation;
class DesktopUrlOpener;
class DialogFileSelectionPanel;
class ExecutionPromptRunService;
class ExecutionServiceRunControl;
class GuidedDemoManager;
class LibraryPackageTransfer;
class HandOverServer;
class LoginItem;
class MainWindowScene;
class Tray;
class TrayMenuModel;
class MessageBoxUpdateErrorPresenter;
class Motion;
class ProjectsViewModel;
class QuitConfirmation;
class PromptsViewModel;
class RunActivityRelay;
class RunHistoryViewModel;
class SnippetsViewModel;
class Theme;
class TransferOutcomes;
class TriggerViewModel;
class UpdateManager;
class SettingsStore;

// The window's half of the composition root, over the service graph (AppEnvironment): the main
// window's own models and guided-demo manager, the screens' thread pool, the run-activity relay,
// the screens' environment, the menus' commands and update check, the window scene with its main
// window open, the tray, and the hand-over requests of later launches. Built in that order, after
// the service graph; destroyed in the reverse order, before it. GUI thread only.
class MainWindowEnvironment final {
public:
    // What the window's half takes from outside. Every field left empty is the real thing.
    struct Parts {
        SettingsStore *userDefaults = nullptr; // the guided demo's; the user's QSettings
        LoginItem *loginItem = nullptr;        // the settings screen's; the desktop's autostart
    };

    // `services`, `handOver`, `theme` and `motion` must outlive the environment.
    MainWindowEnvironment(AppEnvironment &services, HandOverServer &handOver, Theme &theme, Motion &motion,
                          Parts parts);
    MainWindowEnvironment(AppEnvironment &services, HandOverServer &handOver, Theme &theme, Motion &motion);
    // Hands the command bar back to its placeholder before anything here goes.
    ~MainWindowEnvironment();
    MainWindowEnvironment(const MainWindowEnvironment &) = delete;
    MainWindowEnvironment &operator=(const MainWindowEnvironment &) = delete;

    // What the screens are built with.
    const ViewEnvironment &view() const { return *m_view; }
    RunActivityRelay &runActivity() const { return *m_runActivity; }
    MainWindowScene &scene() const { return *m_scene; }
    Tray &tray() const { return *m_tray; }
    QuitConfirmation &quitConfirmation() const { return *m_quit; }

private:
    AppEnvironment &m_services;
    // Declaration order is construction order; the members go in reverse.
    std::unique_ptr<AppStateProjectNavigation> m_projectNavigation;
    std::unique_ptr<ProjectsViewModel> m_projects;
    std::unique_ptr<PromptsViewModel> m_prompts;
    std::unique_ptr<AIProfileViewModel> m_profiles;
    std::unique_ptr<TriggerViewModel> m_triggers;
    std::unique_ptr<SnippetsViewModel> m_snippets;
    std::unique_ptr<GuidedDemoManager> m_guidedDemo;
    QThreadPool m_screenPool;
    // After the pool: it cancels a running package transfer before the pool waits for it.
    std::unique_ptr<LibraryPackageTransfer> m_packageTransfer;
    std::unique_ptr<TransferOutcomes> m_transferOutcomes;
    std::unique_ptr<RunActivityRelay> m_runActivity;
    std::unique_ptr<ExecutionPromptRunService> m_promptRuns;
    std::unique_ptr<ExecutionServiceRunControl> m_runControl;
    std::unique_ptr<DesktopUrlOpener> m_urlOpener;
    std::unique_ptr<DialogFileSelectionPanel> m_fileSelection;
    std::unique_ptr<RunHistoryViewModel> m_runs;
    // Every part above and of the service graph, named once.
    std::unique_ptr<const ViewEnvironment> m_view;
    std::unique_ptr<MessageBoxUpdateErrorPresenter> m_updateErrors;
    std::unique_ptr<UpdateManager> m_updates;
    std::unique_ptr<AppMenuCommands> m_commands;
    std::unique_ptr<MainWindowScene> m_scene;
    std::unique_ptr<QuitConfirmation> m_quit;
    std::unique_ptr<TrayMenuModel> m_menuBarMenu;
    std::unique_ptr<Tray> m_tray;
};
