#pragma once

#include <memory>

class AccessibilityAnnouncer;
class AIProfileAvailabilityService;
class AIProfileViewModelInterface;
class AppState;
class DatabasePool;
class FolderWatcherControl;
class GuidedDemoManager;
class Motion;
class NotificationHub;
class ProjectsViewModel;
class PromptsViewModelInterface;
class QThreadPool;
class RunHistoryViewModelInterface;
class SettingsService;
class SnippetsViewModel;
class Theme;
class TriggerViewModelInterface;

// What the screens of the main window are built with: the shared services, the window's own view
// models and the guided-demo manager. The app shell fills one; the screen factory hands each
// screen the parts it takes, through its constructor. Nothing here is owned but a share of the
// library; every pointer outlives the screens built from it.
struct ViewEnvironment {
    // Navigation state: the selected section and the prompt, trigger or run asked for.
    AppState *appState = nullptr;

    // SLOT: the execution service joins here when it lands; until then the app shell forwards
    // its run updates to the main window's controller (MainWindowController::noteRunUpdate).
    //     ExecutionService *execution = nullptr;

    // The library's connection pool. Screens build their repositories over it, and reads that run
    // off the GUI thread hold a share of it until they end.
    std::shared_ptr<DatabasePool> library;
    // A few threads for screen reads that must not block the GUI thread, such as a selected run's
    // full record. The service graph owns it (never the global pool, which has 2 threads on
    // 2-core machines).
    QThreadPool *screenPool = nullptr;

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
