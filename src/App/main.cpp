#include "App/AppDelegate.h"
#include "App/AppEnvironment.h"
#include "App/AppInstanceLock.h"
#include "App/HandOverServer.h"
#include "App/LaunchAlert.h"
#include "App/LaunchArguments.h"
#include "App/LibraryUpdateWindow.h"
#include "App/MainWindowEnvironment.h"
#include "App/QuitSignalHandler.h"
#include "App/SingleInstance.h"
#include "Backends/ProcessRunner.h"
#include "Services/Notifications/WorkflowFailureNotificationService.h"
#include "Storage/AppDatabase.h"
#include "Storage/LibraryOpening.h"
#include "Utilities/AppInfo.h"
#include "Utilities/AppLog.h"
#include "Utilities/IdleMemoryReturn.h"
#include "Utilities/LargeBuffers.h"
#include "Utilities/MonotonicClock.h"
#include "Utilities/SystemLog.h"
#include "Views/Shell/ScreenFactory.h"
#include "Views/Shell/WindowWarmUp.h"
#include "Views/Style/DesktopAppearance.h"
#include "Views/Style/Motion.h"
#include "Views/Style/Theme.h"

#include <QApplication>
#include <QScopeGuard>
#include <QThread>

#include <algorithm>

namespace {

// Held by a static made before the library's own (LibraryOpening::shared), so it is released at
// exit after the library has closed: last of all, once every run is final.
void holdUntilExit(std::unique_ptr<AppInstanceLock> lock)
{
    static const std::unique_ptr<AppInstanceLock> held = std::move(lock);
}

// A launch with a link too long to hand over is refused before it takes the lock (claim() says
// why once the alert can show). Every link counts: the application object has not yet taken its
// own options out of the command line.
bool linksFit(const QStringList &commandLine)
{
    return std::all_of(commandLine.begin(), commandLine.end(), [](const QString &argument) {
        return !LaunchArguments::isAppLink(argument) || HandOverRequest{argument}.fitsLimit();
    });
}

// Whether making the application object leaves the environment as it is. Qt takes a launcher's
// startup notice out of it then, and another thread reading the environment meanwhile could miss
// a variable: such a launch opens the library only once the object exists.
bool environmentStaysAsIs()
{
    return !qEnvironmentVariableIsSet("DESKTOP_STARTUP_ID") &&
           !qEnvironmentVariableIsSet("XDG_ACTIVATION_TOKEN");
}

} // namespace

int main(int argc, char *argv[])
{
    // The guard that ends the tools' groups if we die is a copy of this process: fork it while it
    // is still small.
    ProcessRunner::startToolGuard();
    // Long texts are made and dropped on pool threads as well as on this one; what they leave is
    // given back once the application is idle (below).
    LargeBuffers::reuseFreedBuffers();
    // To the journal from the first record on (Qt's own included); stderr on a terminal.
    SystemLog::installDefault();
    // SIGTERM and Ctrl+C wait for the event loop from here on, rather than kill the process while
    // the library opens before the application object (or its alert already shows).
    QuitSignalHandler::catchEarly();
    // Global hot keys exist only on X11: in a Wayland session that offers X11 too, use it.
    LaunchArguments::choosePlatform(argc, argv);
    // The data folder and the library's keyring item are named after these. They are static, so
    // they hold before the application object exists and the library can start opening first.
    QApplication::setOrganizationName(QStringLiteral("Vellumcraft"));
    QApplication::setOrganizationDomain(QStringLiteral("vellumcraft.app"));
    QApplication::setApplicationName(QStringLiteral("Vellumcraft"));
    QApplication::setApplicationDisplayName(QStringLiteral("Vellumcraft"));
    QGuiApplication::setDesktopFileName(AppInfo::bundleIdentifier());
    // Qt takes the first thread that uses it for its main thread: this one, before the library's.
    (void)QThread::currentThread();

    // The lock comes before the library: a second launch must never open, or recover, the library
    // that the running copy uses. When no copy holds it, it is taken here and the library's key
    // derivation runs while the application object is made. Waiting for a holder and handing over
    // need the application object, and so do the alerts: claim() does them below. The test hook
    // runs on its own data folder, without a lock.
    const bool testHook = qEnvironmentVariableIsSet("XCTestConfigurationFilePath");
    const auto paths = testHook ? Expected<SingleInstance::Paths, QString>(SingleInstance::Paths{})
                                : SingleInstance::defaultPaths();
    bool locked = false;
    if (!testHook && paths && linksFit(LaunchArguments::commandLine(argc, argv))) {
        if (auto lock = AppInstanceLock::acquire(paths->lockFile)) {
            holdUntilExit(std::move(*lock));
            locked = true;
        }
    }
    if ((testHook || locked) && environmentStaysAsIs())
        LibraryOpening::startShared();

    QApplication app(argc, argv);
    const IdleMemoryReturn memoryReturn(MonotonicClock::system());
    // Light or dark as the desktop prefers, from the first alert on.
    Theme theme;
    Motion motion;
    const std::unique_ptr<DesktopAppearance> appearance = DesktopAppearance::create();
    theme.follow(*appearance);
    motion.follow(*appearance);

    // SIGTERM (logout, a newer copy) and Ctrl+C end through quit(), so shutdown runs in order.
    QuitSignalHandler quitSignals;
    const std::optional<QString> link = LaunchArguments::link(QCoreApplication::arguments());

    HandOverServer handOver;
    if (!testHook) {
        if (!paths) {
            LaunchAlert::instanceLockFailed(paths.error(), AppInfo::displayName()).exec();
            return 1;
        }
        if (!locked) {
            auto claim = SingleInstance::claim(*paths, HandOverRequest{link});
            switch (claim.outcome) {
            case SingleInstance::Claim::Outcome::handedOver:
            case SingleInstance::Claim::Outcome::stopped:
                return 0;
            case SingleInstance::Claim::Outcome::failed:
                LaunchAlert::claimFailed(claim, AppInfo::displayName()).exec();
                return 1;
            case SingleInstance::Claim::Outcome::primary:
                holdUntilExit(std::move(claim.lock));
                break;
            }
        }
        // Only while holding the lock may a socket file left by a dead copy be replaced.
        handOver.listen(paths->socket);
    }

    // On a worker thread, so that its key derivation never runs on this one; started above when it
    // could. A second call starts nothing.
    LibraryOpening::startShared();
    // This thread would only wait for the library meanwhile.
    if (!testHook) {
        WindowWarmUp::run();
        // A first start after an update may migrate a large library: a window says so meanwhile.
        LibraryUpdateWindow::waitShowing(
            [](std::chrono::milliseconds wait) { return LibraryOpening::waitForShared(wait); },
            [] { return LibraryOpening::isUpdatingShared(); }, AppInfo::displayName());
    }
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
