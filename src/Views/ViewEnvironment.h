#pragma once

class AccessibilityAnnouncer;
class AIProfileAvailabilityService;
class AIProfileViewModelInterface;
class AppState;
class FolderWatcherControl;
class GuidedDemoManager;
class Motion;
class NotificationHub;
class ProjectsViewModel;
class PromptsViewModelInterface;
class RunHistoryViewModelInterface;
class SettingsService;
class SnippetsViewModel;
class Theme;
class TriggerViewModelInterface;

// What the screens of the main window are built with: the shared services, the window's own view
// models and the guided-demo manager. The app shell fills one; the screen factory hands each
// screen the parts it takes, through its constructor. Nothing here is owned; every pointer
// outlives the screens built from it.
struct ViewEnvironment {
    // Navigation state: the selected section and the prompt, trigger or run asked for.
    AppState *appState = nullptr;

    // SLOT: the execution service joins here when it lands; until then the app shell forwards
    // its run updates to the main window's controller (MainWindowController::noteRunUpdate).
    //     ExecutionService *execution = nullptr;

    // Shared services.
    SettingsService *settings = nullptr;
    // The shared folder watcher, as the folder-watching switches reach it.
    FolderWatcherControl *watcher = nullptr;
    AIProfileAvailabilityService *profileAvailability = nullptr;
    NotificationHub *hub = nullptr;
    AccessibilityAnnouncer *announcer = nullptr;
    Theme *theme = nullptr;
    Motion *motion = nullptr;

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
