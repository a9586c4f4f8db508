#include "App/AppDelegate.h"
#include "App/AppEnvironment.h"
#include "App/AppMenuCommands.h"
#include "App/HandOverServer.h"
#include "App/LaunchAlert.h"
#include "App/LaunchArguments.h"
#include "App/MainWindowScene.h"
#include "App/MenuBarExtra.h"
#include "App/MenuBarMenuModel.h"
#include "App/QuitSignalHandler.h"
#include "App/SingleInstance.h"
#include "Backends/AIProfileAPIKeyStore.h"
#include "Backends/HTTPClient.h"
#include "Backends/ProcessRunner.h"
#include "Services/Execution/ExecutionService.h"
#include "Services/Notifications/WorkflowFailureNotificationService.h"
#include "Services/Settings/SettingsService.h"
#include "Services/Settings/UserDefaultsStore.h"
#include "Services/Shell/AppState.h"
#include "Services/Updates/UpdateManager.h"
#include "Storage/AIProfileRepository.h"
#include "Storage/AppDatabase.h"
#include "Storage/LibraryOpening.h"
#include "Storage/ProjectRepository.h"
#include "Storage/PromptRepository.h"
#include "Storage/SearchService.h"
#include "Storage/SnippetRepository.h"
#include "Utilities/AppInfo.h"
#include "Utilities/AppLog.h"
#include "Utilities/SystemLog.h"
#include "Views/AIProfiles/AIProfileViewModel.h"
#include "Views/GuidedDemo/GuidedDemoManager.h"
#include "Views/MainWindow/MainWindowController.h"
#include "Views/Presenters/DialogFileSelectionPanel.h"
#include "Views/Presenters/MessageBoxUpdateErrorPresenter.h"
#include "Views/Presenters/UrlOpener.h"
#include "Views/Projects/AppStateProjectNavigation.h"
#include "Views/Projects/ProjectsViewModel.h"
#include "Views/PromptEditor/PromptRunService.h"
#include "Views/Prompts/PromptsViewModel.h"
#include "Views/RunHistory/RunExecutionControl.h"
#include "Views/Screens/PlaceholderViewModels.h"
#include "Views/Screens/RunActivityRelay.h"
#include "Views/Screens/ScreenFactory.h"
#include "Views/Snippets/SnippetsViewModel.h"
#include "Views/Style/DesktopAppearance.h"
#include "Views/Style/Motion.h"
#include "Views/Style/Theme.h"

#include <QApplication>
#include <QThreadPool>

int main(int argc, char *argv[])
{
    // The guard that ends the tools' groups if we die is a copy of this process: fork it while it
    // is still small.
    ProcessRunner::startToolGuard();
    // To the journal from the first record on (Qt's own included); stderr on a terminal.
    SystemLog::installDefault();
    // Global hot keys exist only on X11: in a Wayland session that offers X11 too, use it.
    LaunchArguments::choosePlatform(argc, argv);
    QApplication app(argc, argv);
    // Before any worker thread can start a transfer.
    HTTPClient::initialize();
    QApplication::setOrganizationName(QStringLiteral("Vellumcraft"));
    QApplication::setOrganizationDomain(QStringLiteral("vellumcraft.app"));
    QApplication::setApplicationName(QStringLiteral("Vellumcraft"));
    QApplication::setApplicationDisplayName(QStringLiteral("Vellumcraft"));
    QGuiApplication::setDesktopFileName(AppInfo::bundleIdentifier());
    // Light or dark as the desktop prefers, from the first alert on.
    Theme theme;
    Motion motion;
    const std::unique_ptr<DesktopAppearance> appearance = DesktopAppearance::create();
    theme.follow(*appearance);
    motion.follow(*appearance);

    // SIGTERM (logout, a newer copy) and Ctrl+C end through quit(), so shutdown runs in order.
    QuitSignalHandler quitSignals;
    const std::optional<QString> link = LaunchArguments::link(QCoreApplication::arguments());

    // The lock comes before the library: a second launch must never open, or recover, the library
    // that the running copy uses. The test hook runs on its own data folder, without a lock.
    const bool testHook = qEnvironmentVariableIsSet("XCTestConfigurationFilePath");
    HandOverServer handOver;
    if (!testHook) {
        const auto paths = SingleInstance::defaultPaths();
        if (!paths) {
            LaunchAlert::instanceLockFailed(paths.error(), AppInfo::displayName()).exec();
            return 1;
        }
        auto claim = SingleInstance::claim(*paths, HandOverRequest{link});
        switch (claim.outcome) {
        case SingleInstance::Claim::Outcome::handedOver:
            return 0;
        case SingleInstance::Claim::Outcome::failed:
            LaunchAlert::claimFailed(claim, AppInfo::displayName()).exec();
            return 1;
        case SingleInstance::Claim::Outcome::primary: {
            // Held by a static made before the library's own (LibraryOpening::shared), so it is released
            // at exit after the library has closed: last of all, once every run is final.
            static const std::unique_ptr<AppInstanceLock> instanceLock = std::move(claim.lock);
            // Only while holding the lock may a socket file left by a dead copy be replaced.
            handOver.listen(paths->socket);
            break;
        }
        }
    }

    // The library opens after the identity above is set (its keyring item is named after it), on a
    // worker thread: its key derivation never runs on this one.
    LibraryOpening::startShared();
    AppDatabase *database = LibraryOpening::shared();
    if (!database) {
        LaunchAlert::noLibrary(LibraryOpening::sharedOpenIssue().value_or(SharedOpenIssue{}),
                               AppInfo::displayName())
            .exec();
        return 1;
    }
    if (testHook) {
        // A test host gets the service graph and its event loop, nothing more: no alert, no window,
        // no hot keys, no recovery, no watcher.
        AppEnvironment::shared();
        const int exitCode = quitSignals.exec();
        AppEnvironment::destroyShared();
        return exitCode;
    }
    if (const auto alert =
            LaunchAlert::freshDatabase(LibraryOpening::sharedOpenIssue(), AppInfo::displayName()))
        alert->exec();

    AppEnvironment &services = AppEnvironment::shared();
    AppDelegate delegate(services);
    int exitCode = 0;
    {
        // The window's own models and guided-demo manager, one each for as long as the window lives.
        AppStateProjectNavigation projectNavigation(services.appState());
        ProjectsViewModel projects(ProjectRepository(database->pool()), services.hub(), projectNavigation);
        // The prompts model reads only the default profile's id, with the graph's API key store.
        PromptsViewModel prompts(PromptRepository(database->pool()),
                                 AIProfileRepository(database->pool(), services.apiKeyStore()),
                                 SearchService(database->pool()), services.appState(), services.hub());
        AIProfileViewModel profiles(AIProfileRepository(database->pool(), services.apiKeyStore()),
                                    services.apiKeyStore(), services.profileAvailability(),
                                    services.modelCatalog(), services.hub());
        PlaceholderTriggerViewModel triggers;
        SnippetsViewModel snippets(SnippetRepository(database->pool()));
        GuidedDemoManager guidedDemo(UserDefaultsStore::standard());

        // Screens read off the GUI thread on a small pool of their own, never the global one.
        QThreadPool screenPool;
        screenPool.setMaxThreadCount(2);
        // The queue's counts and the run history's changes, as the screens follow them.
        RunActivityRelay runActivity;
        const auto relayQueue = [&runActivity](const RunQueueSnapshot &snapshot) {
            runActivity.setQueueCounts({snapshot.pending, snapshot.active});
        };
        relayQueue(services.execution().queueSnapshot());
        QObject::connect(&services.execution(), &ExecutionService::queueSnapshotChanged, &runActivity,
                         relayQueue);
        QObject::connect(&services.execution(), &ExecutionService::lastRunUpdateChanged, &runActivity,
                         [&runActivity] { runActivity.noteRunsChanged(); });

        ViewEnvironment environment;
        environment.library = database->pool();
        environment.screenThreadPool = &screenPool;
        environment.runActivity = &runActivity;
        environment.appState = &services.appState();
        environment.settings = &services.settings();
        environment.watcher = &services.watcherControl();
        environment.profileAvailability = &services.profileAvailability();
        environment.modelCatalog = &services.modelCatalog();
        environment.hub = &services.hub();
        environment.announcer = &services.announcer();
        // The editor's runs; its watches belong to it, so it outlives the window.
        ExecutionPromptRunService promptRuns(services.execution());
        environment.promptRuns = &promptRuns;
        environment.theme = &theme;
        environment.motion = &motion;
        ExecutionServiceRunControl runControl(services.execution());
        environment.runControl = &runControl;
        DesktopUrlOpener urlOpener;
        environment.urlOpener = &urlOpener;
        environment.guidedDemo = &guidedDemo;
        DialogFileSelectionPanel fileSelection;
        environment.fileSelection = &fileSelection;
        environment.projects = &projects;
        environment.prompts = &prompts;
        // The run history's model, over the library and the screen pool set above.
        const std::unique_ptr<RunHistoryViewModelInterface> runs(
            ScreenFactory(environment).runHistoryViewModel());
        environment.runs = runs.get();
        environment.profiles = &profiles;
        environment.triggers = &triggers;
        environment.snippets = &snippets;
        // The update check of the menus; without an update feed it never starts.
        MessageBoxUpdateErrorPresenter updateErrors;
        UpdateManager updates(updateErrors);
        MainWindowScene *scene = nullptr;
        AppMenuCommands commands(
            services.appState(), services.settings(), updates,
            {[&scene] { scene->openSettingsWindow(); }, [] { QCoreApplication::quit(); }});
        MainWindowScene windows(environment, commands, [&services](MainWindowController &controller) {
            QObject::connect(&services.execution(), &ExecutionService::lastRunUpdateChanged, &controller,
                             [&controller] { controller.noteRunUpdate(); });
        });
        scene = &windows;
        windows.openMainWindow();

        // The tray menu, when the desktop has a tray. Without one, closing the main window leaves
        // automation and the hot keys running; a second launch brings the window back.
        QApplication::setQuitOnLastWindowClosed(false);
        MenuBarMenuModel::Sources menuSources;
        menuSources.appState = &services.appState();
        menuSources.settings = &services.settings();
        menuSources.watcher = &services.watcher();
        menuSources.execution = &services.execution();
        menuSources.hub = &services.hub();
        menuSources.promptSidebar = &services.promptSidebar();
        menuSources.library = database->pool();
        MenuBarMenuModel menuBarMenu(std::move(menuSources));
        MenuBarExtra tray(menuBarMenu, theme);

        QObject::connect(&handOver, &HandOverServer::activationRequested, &windows,
                         [&services](const std::optional<QString> &url) {
                             AppLog::info(AppLog::shell(), "Another launch asked this copy to come forward.");
                             services.appState().activateMainWindow();
                             if (url) {
                                 AppLog::info(AppLog::shell(), "It passed the link %1.", *url);
                                 services.failureNotifications().parseRunURL(*url);
                             }
                         });
        // Later launches stop finding this copy first; then the watcher, the hot keys and the runs
        // end while every service is still there.
        QObject::connect(&app, &QCoreApplication::aboutToQuit, &handOver, &HandOverServer::close);
        QObject::connect(&app, &QCoreApplication::aboutToQuit, &delegate,
                         [&delegate] { delegate.terminate(); });

        delegate.launch();
        if (link) {
            AppLog::info(AppLog::shell(), "Started with the link %1.", *link);
            services.failureNotifications().parseRunURL(*link);
        }
        exitCode = quitSignals.exec();
    }
    // The window and its models are gone; the services follow in reverse order of their building.
    // The lock goes at exit, after the library.
    AppEnvironment::destroyShared();
    return exitCode;
}
