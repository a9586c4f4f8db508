#pragma once

#include "Services/Execution/ExecutionService.h"
#include "Services/Sound/TriggerSoundService.h"
#include "Services/Watching/FolderEventStream.h"

#include <QThreadPool>

#include <functional>
#include <memory>

class AccessibilityAnnouncer;
class AIProfileAPIKeyStore;
class AIProfileAvailabilityService;
class AppDatabase;
class AppState;
class Clock;
class CommandBarPanelFactory;
class DesktopCommandBarPanelFactory;
class DesktopPromptSidebarWindowManager;
class QWidget;
class FolderWatcherControl;
class GlobalHotKey;
class HotKeyGrabBackend;
class KeychainStore;
class ModelCatalogService;
class NotificationHub;
class PromptAttachmentService;
class PromptSaveWriter;
class PromptSidebarWindowManager;
class RunPrompter;
class SettingsService;
class TriggerRunStarter;
class SettingsStore;
class UserNotificationCenter;
class WatchedFolderService;
class WindowSystem;
class WorkflowFailureNotificationService;

// The composition root: the one place that builds and owns every long-lived service, each handed
// its dependencies through its constructor, in a fixed order (see the constructor). Services are
// destroyed in the reverse order. Screens get services from whoever builds them, never from here.
//
// The application builds its graph with shared() once the single-instance lock is held: the library
// opens with it. Tests build their own over a temporary library and fakes.
class AppEnvironment final {
public:
    // What the graph takes from outside. Every field left empty is the real thing.
    struct Parts {
        KeychainStore *keychain = nullptr;     // the Secret Service
        SettingsStore *userDefaults = nullptr; // the user's QSettings
        const Clock *clock = nullptr;
        const MonotonicClock *monotonicClock = nullptr;
        std::unique_ptr<UserNotificationCenter> notificationCenter; // desktop notifications
        std::unique_ptr<PromptSidebarWindowManager> promptSidebar;
        std::unique_ptr<CommandBarPanelFactory> commandBarPanels;
        std::unique_ptr<WindowSystem> windows;
        std::unique_ptr<AccessibilityAnnouncer> announcer;
        std::unique_ptr<RunPrompter> prompter;
        // Builds what starts the runs of a firing folder trigger, over the graph's execution service.
        std::function<std::unique_ptr<TriggerRunStarter>(ExecutionService &)> triggerRunStarter;
        ExecutionService::AdapterLookup adapterLookup;    // AIBackendRegistry::adapter
        FolderEventStreamFactory streamFactory;           // inotify
        QString soundFolder;                              // the installed sounds
        TriggerSoundService::PlayerFactory soundPlayers;  // the audio output
        std::unique_ptr<HotKeyGrabBackend> hotKeyBackend; // X11 grabs when on X11
        QString heldFolderEventsFile;                     // "held-folder-events.json" in the state folder
        QString heldRunsFile;                             // "held-runs.db" in the state folder
    };

    // Builds the graph over an open library and its settings service, which outlive it.
    AppEnvironment(AppDatabase &database, SettingsService &settings, Parts parts);
    AppEnvironment(AppDatabase &database, SettingsService &settings);
    ~AppEnvironment();
    AppEnvironment(const AppEnvironment &) = delete;
    AppEnvironment &operator=(const AppEnvironment &) = delete;

    // The process's graph over AppDatabase::shared() and SettingsService::shared(), built on the
    // first call. Call only with the single-instance lock held and the library open (the caller
    // checks AppDatabase::shared() first); GUI thread.
    static AppEnvironment &shared();
    // Whether shared() has built the graph (and destroyShared() has not yet taken it down).
    static bool hasShared();
    // Takes the process's graph down in reverse order; the library itself closes at exit.
    static void destroyShared();

    // The pool backend calls, run jobs and availability checks share.
    QThreadPool &backendPool() { return m_backendPool; }
    AppDatabase &database() const { return m_database; }
    SettingsService &settings() const { return m_settings; }
    KeychainStore &keychain() const { return *m_keychain; }
    const std::shared_ptr<AIProfileAPIKeyStore> &apiKeyStore() const { return m_apiKeyStore; }
    ModelCatalogService &modelCatalog() const { return *m_modelCatalog; }
    AIProfileAvailabilityService &profileAvailability() const { return *m_profileAvailability; }
    AppState &appState() const { return *m_appState; }
    NotificationHub &hub() const { return *m_hub; }
    UserNotificationCenter &notificationCenter() const { return *m_notificationCenter; }
    AccessibilityAnnouncer &announcer() const { return *m_announcer; }
    PromptSidebarWindowManager &promptSidebar() const { return *m_promptSidebar; }
    WorkflowFailureNotificationService &failureNotifications() const { return *m_failureNotifications; }
    TriggerSoundService &triggerSounds() const { return *m_triggerSounds; }
    // The prompt editors' saves, which every run or export of a prompt waits for.
    PromptSaveWriter &promptSaves() const { return *m_promptSaves; }
    ExecutionService &execution() const { return *m_execution; }
    PromptAttachmentService &attachments() const { return *m_attachments; }
    WatchedFolderService &watcher() const { return *m_watcher; }
    // The folder watcher as the folder-watching switches of the screens reach it.
    FolderWatcherControl &watcherControl() const { return *m_watcherControl; }
    GlobalHotKey &hotKeys() const { return *m_hotKeys; }

    // Builds the command bar's content from the next showing on (none: the screen factory's over the
    // navigation state alone). Only with the desktop's panels; a test's own panels ignore it.
    using CommandBarContentMaker = std::function<QWidget *(AppState &state, QWidget *parent)>;
    void setCommandBarContent(CommandBarContentMaker makeContent);
    // The prompt sidebar panel's content, built with the window's environment; none gives the
    // placeholder. releasePromptSidebar destroys a built panel before what it was built with goes.
    using PromptSidebarContentMaker = std::function<QWidget *(QWidget *parent)>;
    void setPromptSidebarContent(PromptSidebarContentMaker makeContent);
    void releasePromptSidebar();

    // Lets every run end and the pool's threads finish, for quitting: the execution service's
    // shutdown (tokens cancelled, runs stored final, leftover process groups killed), then the
    // backend pool drained for at most `drain`.
    void shutdownRuns(std::chrono::milliseconds drain = std::chrono::milliseconds(5000));

private:
    // Declaration order is construction order; the destructor runs it backwards.
    QThreadPool m_backendPool;
    AppDatabase &m_database;
    SettingsService &m_settings;
    KeychainStore *m_keychain;
    std::shared_ptr<AIProfileAPIKeyStore> m_apiKeyStore;
    std::unique_ptr<ModelCatalogService> m_modelCatalog;
    std::unique_ptr<AIProfileAvailabilityService> m_profileAvailability;
    std::unique_ptr<PromptSidebarWindowManager> m_promptSidebar;
    std::unique_ptr<CommandBarPanelFactory> m_commandBarPanels;
    DesktopCommandBarPanelFactory *m_desktopCommandBarPanels = nullptr;  // the same, when it is ours
    DesktopPromptSidebarWindowManager *m_desktopPromptSidebar = nullptr; // the sidebar, when it is ours
    std::unique_ptr<WindowSystem> m_windows;
    std::unique_ptr<AppState> m_appState;
    std::unique_ptr<NotificationHub> m_hub;
    std::unique_ptr<AccessibilityAnnouncer> m_announcer;
    std::unique_ptr<UserNotificationCenter> m_notificationCenter;
    std::unique_ptr<WorkflowFailureNotificationService> m_failureNotifications;
    std::unique_ptr<TriggerSoundService> m_triggerSounds;
    std::unique_ptr<RunPrompter> m_prompter;
    std::unique_ptr<PromptSaveWriter> m_promptSaves;
    std::unique_ptr<ExecutionService> m_execution;
    std::unique_ptr<PromptAttachmentService> m_attachments;
    std::unique_ptr<TriggerRunStarter> m_triggerRunStarter;
    std::unique_ptr<WatchedFolderService> m_watcher;
    std::unique_ptr<FolderWatcherControl> m_watcherControl;
    std::unique_ptr<GlobalHotKey> m_hotKeys;
};
