#pragma once

#include "Utilities/Part.h"

class AccessibilityAnnouncer;
class AIProfileAvailabilityService;
class AIProfileKeyStorage;
class AIProfileViewModel;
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
class PromptsViewModel;
class QThreadPool;
class RunActivityRelay;
class RunExecutionControl;
class RunHistoryViewModel;
class SettingsService;
class SnippetsViewModel;
class Theme;
class TransferOutcomes;
class TriggerSoundSource;
class TriggerViewModel;
class UrlOpener;
class UserNotificationCenter;

// What the screens of the main window are built with: the shared services, the window's own view
// models and the guided-demo manager. The app shell fills one, every part named; the screen
// factory hands each screen the parts it takes. Nothing here is owned; every part outlives the
// screens built from it.
struct ViewEnvironment {
    // Navigation state: the selected section and the prompt, trigger or run asked for.
    AppState &appState;

    // The run queue's counts and the run history's changes, as the app shell relays them from the
    // execution service.
    RunActivityRelay &runActivity;

    // The library the screens read (shared, so a computation on another thread keeps it open).
    SharedPart<DatabasePool> library;
    // Where the profiles' API keys live (reading profiles moves typed keys there).
    SharedPart<AIProfileKeyStorage> apiKeys;
    // Where screens run their reads off the GUI thread.
    QThreadPool &screenThreadPool;

    // Shared services.
    SettingsService &settings;
    // The shared folder watcher, as the folder-watching switches reach it.
    FolderWatcherControl &watcher;
    // The file and folder chooser of the screens.
    FileSelectionPanel &fileSelection;
    AIProfileAvailabilityService &profileAvailability;
    // The global hot keys: the shortcut recorder lets them go while it records, and the Shortcuts
    // page says which of them the desktop would not give us.
    GlobalHotKey &hotKeys;
    // The models and service presets the profile editor offers.
    ModelCatalogService &modelCatalog;
    NotificationHub &hub;
    // Desktop notifications: how a package transfer's end is told once its screen is closed.
    UserNotificationCenter &notifications;
    AccessibilityAnnouncer &announcer;
    // How the prompt editor starts, follows and stops its runs (the execution service).
    PromptRunService &promptRuns;
    Theme &theme;
    Motion &motion;
    // What the editors time their autosaves on.
    const MonotonicClock &clock;
    // Re-run and stop, handed on to the execution service.
    RunExecutionControl &runControl;
    // Opens files, folders and links with the desktop's handlers.
    UrlOpener &urlOpener;
    // What paste actions read.
    ClipboardReader &clipboard;
    // What the settings screen starts and plays: the login item, the trigger sounds' samples, the
    // floating prompt sidebar, and project packages.
    LoginItem &loginItem;
    TriggerSoundSource &triggerSounds;
    PromptSidebarWindowManager &promptSidebar;
    PackageTransfer &packageTransfer;
    // The ends of transfers whose settings screen was closed first, for the next one to show.
    TransferOutcomes &transferOutcomes;

    // The main window's own instances, handed to every column; screens never make copies.
    GuidedDemoManager &guidedDemo;
    ProjectsViewModel &projects;
    PromptsViewModel &prompts;
    RunHistoryViewModel &runs;
    AIProfileViewModel &profiles;
    TriggerViewModel &triggers;
    SnippetsViewModel &snippets;

    // True for every screen shown beside the icon rail of the minified window.
    bool navigationSidebarMinified = false;
};
