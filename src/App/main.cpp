#include "App/DesktopWindowSystem.h"
#include "App/HandOverServer.h"
#include "App/LaunchAlert.h"
#include "App/LaunchArguments.h"
#include "App/QuitSignalHandler.h"
#include "App/SingleInstance.h"
#include "Backends/HTTPClient.h"
#include "Storage/AppDatabase.h"
#include "Utilities/AppInfo.h"
#include "Utilities/AppLog.h"

#include <QApplication>
#include <QLabel>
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

    QMainWindow window;
    window.setWindowTitle(AppInfo::displayName());
    auto *placeholder = new QLabel(QObject::tr("Your prompt library will appear here."), &window);
    placeholder->setAlignment(Qt::AlignCenter);
    window.setCentralWidget(placeholder);
    window.resize(960, 640);
    window.show();

    DesktopWindowSystem windows;
    QObject::connect(&handOver, &HandOverServer::activationRequested, &window,
                     [&windows](const std::optional<QString> &url) {
                         AppLog::info(AppLog::shell(), "Another launch asked this copy to come forward.");
                         windows.raiseMainWindow();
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
