#include "App/AppDelegate.h"
#include "App/AppEnvironment.h"
#include "App/HandOverServer.h"
#include "App/LaunchAlert.h"
#include "App/LaunchArguments.h"
#include "App/MainWindowEnvironment.h"
#include "App/QuitSignalHandler.h"
#include "App/SingleInstance.h"
#include "Backends/ProcessRunner.h"
#include "Services/Notifications/WorkflowFailureNotificationService.h"
#include "Storage/AppDatabase.h"
#include "Storage/LibraryOpening.h"
#include "Utilities/AppInfo.h"
#include "Utilities/AppLog.h"
#include "Utilities/SystemLog.h"
#include "Views/Screens/ScreenFactory.h"
#include "Views/Style/DesktopAppearance.h"
#include "Views/Style/Motion.h"
#include "Views/Style/Theme.h"

#include <QApplication>
#include <QScopeGuard>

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
        // The window's half of the graph: its models, the screens' environment, the main window, the
        // menus, the tray, and the hand-over requests of later launches.
        MainWindowEnvironment window(services, handOver, theme, motion);
        // The sidebar is built with the window's environment, and goes before it does.
        services.setPromptSidebarContent(
            [&window](QWidget *parent) { return ScreenFactory(window.view()).promptSidebar(parent); });
        const auto releaseSidebar = qScopeGuard([&services] {
            services.releasePromptSidebar();
            services.setPromptSidebarContent({});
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
