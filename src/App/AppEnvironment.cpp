#include "App/AppEnvironment.h"

#include "App/AccessibleAlertAnnouncer.h"
#include "App/DesktopCommandBarPanelFactory.h"
#include "App/DesktopPromptSidebarWindowManager.h"
#include "App/DesktopWindowSystem.h"
#include "App/WatchedFolderControl.h"
#include "Backends/AIBackendRegistry.h"
#include "Backends/AIProfileAPIKeyStore.h"
#include "Backends/AIProfileAvailabilityService.h"
#include "Backends/ModelCatalogService.h"
#include "Backends/ToolTemporaryFolder.h"
#include "Services/Execution/ExecutionTriggerRunStarter.h"
#include "Services/Execution/RunPrompter.h"
#include "Services/Library/PromptAttachmentService.h"
#include "Services/Library/PromptSaveWriter.h"
#include "Services/Notifications/LibraryWriteNotice.h"
#include "Services/Notifications/UserNotificationCenter.h"
#include "Services/Notifications/WorkflowFailureNotificationService.h"
#include "Services/Settings/SettingsService.h"
#include "Services/Settings/SettingsStore.h"
#include "Services/Shell/AppState.h"
#include "Services/Shell/NotificationHub.h"
#include "Services/Watching/WatchedFolderService.h"
#include "Storage/LibraryOpening.h"
#include "Storage/PromptAttachmentRepository.h"
#include "Storage/PromptRepository.h"
#include "Storage/TriggerRepository.h"
#include "Utilities/Clock.h"
#include "Utilities/DataFolder.h"
#include "Utilities/GlobalHotKey.h"
#include "Utilities/HotKeyGrabBackend.h"
#include "Utilities/KeychainStore.h"
#include "Utilities/MonotonicClock.h"
#include "Utilities/WrittenFiles.h"
#include "Views/RunDialogs/DialogRunPrompter.h"

#include <QDir>

namespace {

std::unique_ptr<AppEnvironment> &sharedInstance()
{
    static std::unique_ptr<AppEnvironment> instance;
    return instance;
}

template <class T, class Default> std::unique_ptr<T> orElse(std::unique_ptr<T> given, Default make)
{
    return given ? std::move(given) : make();
}

} // namespace

AppEnvironment::AppEnvironment(AppDatabase &database, SettingsService &settings, Parts parts)
    : m_database(database), m_settings(settings)
{
    const Clock &clock = parts.clock ? *parts.clock : Clock::system();
    const MonotonicClock &monotonicClock =
        parts.monotonicClock ? *parts.monotonicClock : MonotonicClock::system();

    // 1. The backend pool: its own threads, never the global pool's two. The execution service sizes
    //    it (the run limit plus spare threads for checks and file work) as soon as it is built.
    m_backendPool.setObjectName(QStringLiteral("Backend pool"));
    // 2–3. The library and the settings are given; repositories are values over the library's pool.
    // 4. The keyring and the API keys of every profile repository.
    m_keychain = parts.keychain ? parts.keychain : &KeychainStore::system();
    m_apiKeyStore = std::make_shared<AIProfileAPIKeyStore>(*m_keychain);
    // 5. The model catalog.
    m_modelCatalog = std::make_unique<ModelCatalogService>();
    // 6. The one availability service, for the screens and the run job alike.
    m_profileAvailability = std::make_unique<AIProfileAvailabilityService>(
        AIProfileRepository(database.pool(), m_apiKeyStore), *m_keychain, m_backendPool);
    // 7. Navigation state, the hub and the announcer.
    m_promptSidebar = orElse(std::move(parts.promptSidebar), [&] {
        auto sidebar = std::make_unique<DesktopPromptSidebarWindowManager>(settings);
        m_desktopPromptSidebar = sidebar.get();
        return sidebar;
    });
    m_commandBarPanels = orElse(std::move(parts.commandBarPanels), [this] {
        auto panels = std::make_unique<DesktopCommandBarPanelFactory>();
        m_desktopCommandBarPanels = panels.get();
        return panels;
    });
    m_windows = orElse(std::move(parts.windows), [] { return std::make_unique<DesktopWindowSystem>(); });
    m_appState = std::make_unique<AppState>(settings, *m_promptSidebar, *m_commandBarPanels, *m_windows);
    m_hub = std::make_unique<NotificationHub>();
    m_announcer =
        orElse(std::move(parts.announcer), [] { return std::make_unique<AccessibleAlertAnnouncer>(); });
    // 8. Failure notifications open runs through the navigation state; the trigger sounds.
    m_notificationCenter =
        orElse(std::move(parts.notificationCenter), [] { return UserNotificationCenter::makeSystem(); });
    m_failureNotifications = std::make_unique<WorkflowFailureNotificationService>(
        settings, *m_notificationCenter,
        [state = m_appState.get()](const QUuid &runID) { state->openRun(runID); }, clock);
    m_triggerSounds = std::make_unique<TriggerSoundService>(
        parts.soundFolder.isEmpty() ? TriggerSoundService::defaultResourceFolder() : parts.soundFolder,
        parts.soundPlayers ? parts.soundPlayers : TriggerSoundService::defaultPlayerFactory());
    // 9. The prompt editors' writer, whose saves a chained run waits for; the execution service (it
    //    owns the run artifact service and follows chained runs itself); the attachment service.
    // A run's questions are asked in modal dialogs over the active window.
    m_prompter = orElse(std::move(parts.prompter), [&parts] {
        return std::make_unique<DialogRunPrompter>(parts.userDefaults ? *parts.userDefaults
                                                                      : SettingsStore::standard());
    });
    m_promptSaves = std::make_unique<PromptSaveWriter>(PromptRepository(database.pool()));
    ExecutionService::Environment execution(*m_promptSaves);
    execution.availability = m_profileAvailability.get();
    execution.backendPool = &m_backendPool;
    execution.prompter = m_prompter.get();
    execution.userDefaults = parts.userDefaults ? parts.userDefaults : &SettingsStore::standard();
    execution.keychain = m_keychain;
    execution.clock = &monotonicClock;
    execution.sounds = m_triggerSounds.get();
    execution.failureNotifier = m_failureNotifications.get();
    execution.adapterLookup = parts.adapterLookup ? parts.adapterLookup : &AIBackendRegistry::adapter;
    m_execution = std::make_unique<ExecutionService>(database.pool(), settings, std::move(execution));
    // Finished runs the library cannot take survive a quit as the held folder events do; they
    // belong to the user's own library, and are kept for it while another one is open.
    if (database.kind() == AppDatabase::Kind::own) {
        const QString heldRunsFile =
            parts.heldRunsFile.isEmpty()
                ? QDir(DataFolder::stateLocation()).filePath(QStringLiteral("held-runs.db"))
                : parts.heldRunsFile;
        WrittenFiles::recordOwnFile(heldRunsFile);
        m_execution->ledger().setHeldRunsFile(heldRunsFile);
    }
    // A library that stops taking writes keeps the runs' results in memory; the user hears it and
    // what to do, and hears again when they are stored.
    QObject::connect(m_execution.get(), &ExecutionService::libraryWritableChanged, m_execution.get(),
                     [center = m_notificationCenter.get(),
                      announcer = m_announcer.get()](bool writable, const QString &reason) {
                         center->add(LibraryWriteNotice::request(writable, reason));
                         announcer->announce(LibraryWriteNotice::announcement(writable, reason));
                     });
    m_attachments = std::make_unique<PromptAttachmentService>(PromptAttachmentRepository(database.pool()));
    // 10. The one folder watcher.
    // The application's own files never start a run, wherever a watched folder holds them: its runs
    // write the library, which would fire the trigger again, without end.
    for (const QString &folder : DataFolder::applicationFolders())
        WrittenFiles::recordOwnFolder(folder);
    WrittenFiles::recordOwnFolder(ToolTemporaryFolder::rootPath());
    WrittenFiles::recordOwnFile(database.path());
    m_triggerRunStarter = parts.triggerRunStarter
                              ? parts.triggerRunStarter(*m_execution)
                              : std::make_unique<ExecutionTriggerRunStarter>(*m_execution);
    m_watcher = std::make_unique<WatchedFolderService>(
        TriggerRepository(database.pool()), PromptRepository(database.pool()), settings, *m_triggerRunStarter,
        *m_promptSaves, parts.streamFactory ? parts.streamFactory : systemFolderEventStreamFactory(),
        monotonicClock);
    m_watcher->setNotificationCenter(m_notificationCenter.get());
    const QString heldEventsFile =
        parts.heldFolderEventsFile.isEmpty()
            ? QDir(DataFolder::stateLocation()).filePath(QStringLiteral("held-folder-events.json"))
            : parts.heldFolderEventsFile;
    WrittenFiles::recordOwnFile(heldEventsFile);
    m_watcher->setHeldEventsFile(heldEventsFile);
    m_watcherControl = std::make_unique<WatchedFolderControl>(*m_watcher);
    // 11. The global hot keys.
    m_hotKeys = std::make_unique<GlobalHotKey>(orElse(std::move(parts.hotKeyBackend), [&monotonicClock] {
        return HotKeyGrabBackend::createForSession(HotKeyGrabBackend::keeperProgram(), monotonicClock);
    }));
}

AppEnvironment::AppEnvironment(AppDatabase &database, SettingsService &settings)
    : AppEnvironment(database, settings, Parts{})
{
}

AppEnvironment::~AppEnvironment()
{
    // Members go in reverse order; the pool's threads must be idle before the services they report
    // to are gone.
    m_hotKeys.reset();
    m_watcherControl.reset();
    m_watcher.reset();
    m_triggerRunStarter.reset();
    m_attachments.reset();
    m_execution.reset();
    // Stores the saves still on their way; the windows that made them are gone.
    m_promptSaves.reset();
    m_profileAvailability.reset();
    m_backendPool.waitForDone();
}

void AppEnvironment::setCommandBarContent(CommandBarContentMaker makeContent)
{
    if (m_desktopCommandBarPanels)
        m_desktopCommandBarPanels->setContentMaker(std::move(makeContent));
}

void AppEnvironment::setPromptSidebarContent(PromptSidebarContentMaker makeContent)
{
    if (m_desktopPromptSidebar)
        m_desktopPromptSidebar->setContentMaker(std::move(makeContent));
}

void AppEnvironment::releasePromptSidebar()
{
    if (m_desktopPromptSidebar)
        m_desktopPromptSidebar->releasePanel();
}

void AppEnvironment::shutdownRuns(std::chrono::milliseconds drain)
{
    m_execution->shutdown(std::chrono::milliseconds(2500), drain);
    // Availability checks share the pool; whatever is still running gets the rest of the time.
    m_backendPool.waitForDone(int(drain.count()));
}

AppEnvironment &AppEnvironment::shared()
{
    std::unique_ptr<AppEnvironment> &instance = sharedInstance();
    if (!instance) {
        AppDatabase *database = LibraryOpening::shared();
        Q_ASSERT_X(database, "AppEnvironment::shared", "the library must be open");
        instance = std::make_unique<AppEnvironment>(*database, SettingsService::shared());
    }
    return *instance;
}

bool AppEnvironment::hasShared()
{
    return sharedInstance() != nullptr;
}

void AppEnvironment::destroyShared()
{
    sharedInstance().reset();
}
