#include "App/AccessibleAlertAnnouncer.h"
#include "App/DesktopWindowSystem.h"
#include "App/HandOverServer.h"
#include "App/LaunchAlert.h"
#include "App/LaunchArguments.h"
#include "App/QuitSignalHandler.h"
#include "App/SingleInstance.h"
#include "App/StandInCommandBarPanelFactory.h"
#include "App/StandInFolderWatcher.h"
#include "App/StandInPromptSidebarWindowManager.h"
#include "Backends/HTTPClient.h"
#include "Services/AppState.h"
#include "Services/NotificationHub.h"
#include "Services/SettingsService.h"
#include "Services/UserDefaultsStore.h"
#include "Storage/AppDatabase.h"
#include "Storage/ProjectRepository.h"
#include "Storage/SnippetRepository.h"
#include "Utilities/AppInfo.h"
#include "Utilities/AppLog.h"
#include "Views/DesktopAppearance.h"
#include "Views/GuidedDemo/GuidedDemoManager.h"
#include "Views/MainWindow/MainWindowController.h"
#include "Views/MainWindow/MainWindowView.h"
#include "Views/Motion.h"
#include "Views/PlaceholderViewModels.h"
#include "Views/Projects/AppStateProjectNavigation.h"
#include "Views/Projects/ProjectsViewModel.h"
#include "Views/Snippets/SnippetsViewModel.h"
#include "Views/Theme.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char *argv[])
{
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
    std::unique_ptr<AppInstanceLock> instanceLock;
    HandOverServer handOver;
    if (!qEnvironmentVariableIsSet("XCTestConfigurationFilePath")) {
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
            LaunchAlert::instanceLockFailed(claim.failure, AppInfo::displayName()).exec();
            return 1;
        case SingleInstance::Claim::Outcome::primary:
            instanceLock = std::move(claim.lock);
            // Only while holding the lock may a socket file left by a dead copy be replaced.
            handOver.listen(paths->socket);
            break;
        }
    }

    // The library opens after the identity above is set (its keyring item is named after it).
    AppDatabase *database = AppDatabase::shared();
    if (!database) {
        LaunchAlert::noLibrary(AppDatabase::sharedOpenIssue().value_or(AppDatabase::SharedOpenIssue{}),
                               AppInfo::displayName())
            .exec();
        return 1;
    }
    if (const auto alert = LaunchAlert::freshDatabase(AppDatabase::sharedOpenIssue(), AppInfo::displayName()))
        alert->exec();

    // ---- The main window's services and models -------------------------------------------
    // Built here by hand until the service graph (AppEnvironment) is part of the application;
    // the execution service's run updates and the folder watcher join it then.
    SettingsService &settings = SettingsService::shared();
    StandInPromptSidebarWindowManager promptSidebar(settings);
    StandInCommandBarPanelFactory commandBarPanels;
    DesktopWindowSystem windows;
    AppState appState(settings, promptSidebar, commandBarPanels, windows);
    NotificationHub hub;
    AccessibleAlertAnnouncer announcer;
    StandInFolderWatcher watcher;

    // The window's own models and guided-demo manager, one each for as long as the window lives.
    AppStateProjectNavigation projectNavigation(appState);
    ProjectsViewModel projects(ProjectRepository(database->pool()), hub, projectNavigation);
    PlaceholderPromptsViewModel prompts;
    PlaceholderRunHistoryViewModel runs;
    PlaceholderAIProfileViewModel profiles;
    PlaceholderTriggerViewModel triggers;
    SnippetsViewModel snippets(SnippetRepository(database->pool()));
    GuidedDemoManager guidedDemo(UserDefaultsStore::standard());

    ViewEnvironment environment;
    environment.appState = &appState;
    environment.settings = &settings;
    environment.watcher = &watcher;
    environment.hub = &hub;
    environment.announcer = &announcer;
    environment.theme = &theme;
    environment.motion = &motion;
    environment.guidedDemo = &guidedDemo;
    environment.projects = &projects;
    environment.prompts = &prompts;
    environment.runs = &runs;
    environment.profiles = &profiles;
    environment.triggers = &triggers;
    environment.snippets = &snippets;
    MainWindowController mainWindow(environment);
    // ------------------------------------------------------------------------------------------

    QMainWindow window;
    window.setWindowTitle(AppInfo::displayName());
    window.setCentralWidget(new MainWindowView(mainWindow));
    window.resize(1100, 680);
    window.show();

    QObject::connect(&handOver, &HandOverServer::activationRequested, &window,
                     [&appState](const std::optional<QString> &url) {
                         AppLog::info(AppLog::shell(), "Another launch asked this copy to come forward.");
                         appState.activateMainWindow();
                         // Run links open once the run-link handler is part of the application.
                         if (url)
                             AppLog::info(AppLog::shell(), "It passed the link %1.", *url);
                     });
    if (link)
        AppLog::info(AppLog::shell(), "Started with the link %1.", *link);
    // Later launches stop finding this copy as soon as it quits; the lock is released last.
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &handOver, &HandOverServer::close);
    return app.exec();
}
