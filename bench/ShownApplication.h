// The application as main() builds it, for benchmarks that follow the user's path: an encrypted
// library in a temporary folder, the service graph over it and the window's half with the main
// window shown (offscreen unless a display is asked for). What the library holds and which parts of
// the graph stand in for the outside world are the benchmark's choice.
#pragma once

#include "ServiceDoubles.h"

#include "App/AppEnvironment.h"
#include "App/HandOverServer.h"
#include "App/MainWindowEnvironment.h"
#include "App/MainWindowScene.h"
#include "Services/Execution/RunPrompter.h"
#include "Services/Notifications/UserNotificationCenter.h"
#include "Services/Settings/SettingsService.h"
#include "Services/Settings/SettingsValues.h"
#include "Services/Shell/AccessibilityAnnouncer.h"
#include "Services/Shell/CommandBarPanelFactory.h"
#include "Services/Shell/PromptSidebarWindowManager.h"
#include "Services/Shell/WindowSystem.h"
#include "Storage/AppDatabase.h"
#include "Utilities/HotKeyGrabBackend.h"
#include "Utilities/IdleMemoryReturn.h"
#include "Utilities/LargeBuffers.h"
#include "Utilities/MonotonicClock.h"
#include "Views/Contracts/PromptsViewModelInterface.h"
#include "Views/GuidedDemo/GuidedDemoManager.h"
#include "Views/Style/Motion.h"
#include "Views/Style/Theme.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QTimer>

#include <ctime>
#include <functional>
#include <memory>

namespace bench {

class QuietNotificationCenter final : public UserNotificationCenter {
public:
    void setup() override {}
    void add(const UserNotificationRequest &) override {}
};

// CPU time of the calling thread, kernel time included, in milliseconds.
inline double threadCpuMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

class ShownApplication {
public:
    using Fill = std::function<bool(const std::shared_ptr<DatabasePool> &)>;
    using AdjustParts = std::function<void(AppEnvironment::Parts &)>;

    // Fills the library with `fill`, builds the graph (its parts adjusted by `adjust`) and shows the
    // main window; false when any of it fails.
    bool open(const Fill &fill, const AdjustParts &adjust = {})
    {
        // As main() starts.
        LargeBuffers::reuseFreedBuffers();
        m_memoryReturn = std::make_unique<IdleMemoryReturn>(MonotonicClock::system());
        const auto passphrase = AppDatabase::newPassphrase();
        if (!passphrase)
            return false;
        auto database =
            AppDatabase::openWithPassphrase(m_folder.filePath(QStringLiteral("library.sqlite")), *passphrase);
        if (!database)
            return false;
        m_database = std::move(*database);
        if (fill && !fill(m_database->pool()))
            return false;
        // A library someone works in is past its first launch: no tour drawn over the window.
        SettingsValues::setBool(m_defaults, QString::fromLatin1(GuidedDemoManager::dismissedFirstRunKey),
                                true);
        AppEnvironment::Parts parts;
        parts.keychain = &m_keychain;
        parts.userDefaults = &m_defaults;
        parts.notificationCenter = std::make_unique<QuietNotificationCenter>();
        if (adjust)
            adjust(parts);
        m_services = std::make_unique<AppEnvironment>(*m_database, m_settings, std::move(parts));
        MainWindowEnvironment::Parts windowParts;
        windowParts.userDefaults = &m_defaults;
        m_window =
            std::make_unique<MainWindowEnvironment>(*m_services, m_server, m_theme, m_motion, windowParts);
        return mainWindow() != nullptr;
    }

    ~ShownApplication()
    {
        if (m_services)
            m_services->shutdownRuns();
        m_window.reset();
        m_services.reset();
    }

    AppEnvironment &services() const { return *m_services; }
    const ViewEnvironment &view() const { return m_window->view(); }
    QMainWindow *mainWindow() const { return m_window ? m_window->scene().mainWindow() : nullptr; }
    SettingsService &settings() { return m_settings; }
    QString folder() const { return m_folder.path(); }

    // Runs the event loop until `done` or `limit` milliseconds have passed, sleeping while no event
    // comes (a 5 ms timer wakes it), so that the GUI thread's CPU time is the work events bring.
    // Objects given to deleteLater are deleted as the application's own event loop deletes them:
    // outside a running loop, processEvents alone keeps them (a replaced screen, hidden but still
    // following its models, would go on working in every later turn).
    static void runUntil(const std::function<bool()> &done, qint64 limit)
    {
        QElapsedTimer clock;
        clock.start();
        QTimer wake;
        wake.start(5);
        while (!done() && clock.elapsed() < limit) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    // Runs the event loop for `milliseconds`: the window's first paint and its models' first reads.
    static void runFor(int milliseconds)
    {
        runUntil([] { return false; }, milliseconds);
    }

private:
    QTemporaryDir m_folder;
    std::unique_ptr<AppDatabase> m_database;
    NoKeychain m_keychain;
    MemoryDefaults m_defaults;
    SettingsService m_settings{m_defaults};
    Theme m_theme;
    Motion m_motion;
    HandOverServer m_server;
    std::unique_ptr<AppEnvironment> m_services;
    std::unique_ptr<MainWindowEnvironment> m_window;
    std::unique_ptr<IdleMemoryReturn> m_memoryReturn;
};

} // namespace bench
