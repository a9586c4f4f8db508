#pragma once

#include <memory>

class AccessibilityAnnouncer;
class AIProfileAvailabilityService;
class AIProfileKeyStorage;
class AIProfileViewModelInterface;
class AppState;
class ClipboardReader;
class FileSelectionPanel;
class FolderWatcherControl;
class GlobalHotKey;
class DatabasePool;
class GuidedDemoManager;
class LoginItem;
class ModelCatalogService;
class MonotonicClock;
class Motion;
class NotificationHub;
class PackageTransfer;
class PromptSidebarWindowManager;
class ProjectsViewModel;
class PromptRunService;
class PromptsViewModelInterface;
class QThreadPool;
class RunActivityRelay;
class RunExecutionControl;
class RunHistoryViewModelInterface;
class SettingsService;
class SnippetsViewModel;
class Theme;
class TriggerSoundSource;
class TriggerViewModelInterface;
class UrlOpener;
class UserNotificationCenter;

// What the screens of the main window are built with: the shared services, the window's own view
// models and the guided-demo manager. The app shell fills one; the screen factory hands each
// screen the parts it takes, through its constructor. Nothing here is owned; every pointer
// outlives the screens built from it.
struct ViewEnvironment {
    // Navigation state: the selected section and the prompt, trigger or run asked for.
    AppState *appState = nullptr;

    // The run queue's counts and the run history's changes, as the app shell relays them from the
    // execution service.
    RunActivityRelay *runActivity = nullptr;

    // The library the screens read (shared, so a computation on another thread keeps it open).
    std::shared_ptr<DatabasePool> library;
    // Where the profiles' API keys live (reading profiles moves typed keys there).
    std::shared_ptr<AIProfileKeyStorage> apiKeys;
    // Where screens run their reads off the GUI thread.
    QThreadPool *screenThreadPool = nullptr;

    // Shared services.
    SettingsService *settings = nullptr;
    // The shared folder watcher, as the folder-watching switches reach it.
    FolderWatcherControl *watcher = nullptr;
    // The file and folder chooser of the screens.
    FileSelectionPanel *fileSelection = nullptr;
    AIProfileAvailabilityService *profileAvailability = nullptr;
    // The global hot keys: the shortcut recorder lets them go while it records, and the Shortcuts
    // page says which of them the desktop would not give us.
    GlobalHotKey *hotKeys = nullptr;
    // The models and service presets the profile editor offers.
    ModelCatalogService *modelCatalog = nullptr;
    NotificationHub *hub = nullptr;
    // Desktop notifications: how a package transfer's end is told once its screen is closed.
    UserNotificationCenter *notifications = nullptr;
    AccessibilityAnnouncer *announcer = nullptr;
    // How the prompt editor starts, follows and stops its runs (the execution service).
    PromptRunService *promptRuns = nullptr;
    Theme *theme = nullptr;
    Motion *motion = nullptr;
    // What the editors time their autosaves on; the system's clock when none.
    const MonotonicClock *clock = nullptr;
    // Re-run and stop, handed on to the execution service.
    RunExecutionControl *runControl = nullptr;
    // Opens files, folders and links with the desktop's handlers.
    UrlOpener *urlOpener = nullptr;
    // What paste actions read; the desktop's clipboard when none.
    ClipboardReader *clipboard = nullptr;
    // What the settings screen starts and plays: the login item, the trigger sounds' samples, the
    // floating prompt sidebar, and project packages (none while they are not available).
    LoginItem *loginItem = nullptr;
    TriggerSoundSource *triggerSounds = nullptr;
    PromptSidebarWindowManager *promptSidebar = nullptr;
    PackageTransfer *packageTransfer = nullptr;

    // The main window's own instances, handed to every column; screens never make copies.
    GuidedDemoManager *guidedDemo = nullptr;
    ProjectsViewModel *projects = nullptr;
    PromptsViewModelInterface *prompts = nullptr;
    RunHistoryViewModelInterface *runs = nullptr;
    AIProfileViewModelInterface *profiles = nullptr;
    TriggerViewModelInterface *triggers = nullptr;
    SnippetsViewModel *snippets = nullptr;

    // True for every screen shown beside the icon rail of the minified window.
    bool navigationSidebarMinified = false;
};
