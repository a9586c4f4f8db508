#include "App/AppDelegate.h"

#include "App/AppEnvironment.h"
#include "App/GlobalShortcutRegistrar.h"
#include "App/OtherInstanceTerminator.h"
#include "Backends/AIProfileAvailabilityService.h"
#include "Backends/ToolTemporaryFolder.h"
#include "Services/Execution/ExecutionService.h"
#include "Services/Notifications/WorkflowFailureNotificationService.h"
#include "Services/Packages/ImportFolder.h"
#include "Services/Packages/ProjectPackageService.h"
#include "Services/Settings/SettingsService.h"
#include "Services/Shell/AppState.h"
#include "Services/Shell/PromptSidebarWindowManager.h"
#include "Services/Watching/WatchedFolderService.h"
#include "Storage/AppDatabase.h"
#include "Storage/TemporaryLibraries.h"
#include "Utilities/AppLog.h"
#include "Utilities/GlobalHotKey.h"
#include "Utilities/MonotonicClock.h"
#include "Utilities/UnfinishedExport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThreadPool>
#include <QTimer>

AppDelegate::AppDelegate(AppEnvironment &environment, QObject *parent)
    : AppDelegate(environment, Steps{}, parent)
{
}

AppDelegate::AppDelegate(AppEnvironment &environment, Steps steps, QObject *parent)
    : QObject(parent), m_environment(environment), m_steps(std::move(steps)),
      m_clock(m_steps.clock ? *m_steps.clock : MonotonicClock::system())
{
    if (!m_steps.terminateOtherInstances) {
        m_terminator = std::make_unique<OtherInstanceTerminator>(m_clock);
        m_steps.terminateOtherInstances = [terminator = m_terminator.get()] {
            return terminator->terminateOthers();
        };
    }
    if (!m_steps.removeUnfinishedTransfers) {
        m_steps.removeUnfinishedTransfers = [quitting = m_quitting, library = environment.database().pool(),
                                             kind = environment.database().kind()] {
            QThreadPool::globalInstance()->start([quitting, library, kind] {
                // First what the library names and is missing: a few renames, never held up by the
                // removal of an unpacked package of thousands of files.
                (void)ProjectPackageService::settleKilledImports(*library, kind, {}, quitting);
                (void)UnfinishedExport::removeLeftovers();
                // Only folders no import holds locked: never one another copy is still unpacking.
                // An unpacked package is only a copy of its file, whatever library is open.
                (void)ImportFolder::removeLeftovers({}, quitting);
            });
        };
    }
    if (!m_steps.removeToolTemporaryFolders) {
        m_steps.removeToolTemporaryFolders = [] {
            QThreadPool::globalInstance()->start([] { ToolTemporaryFolder::removeLeftovers(); });
        };
    }
    if (!m_steps.removeTemporaryLibraries) {
        m_steps.removeTemporaryLibraries = [] {
            removeUnusedTemporaryLibraries(AppDatabase::Environment{}.temporaryLocation());
        };
    }
    m_shortcuts = std::make_unique<GlobalShortcutRegistrar>(environment.settings(), environment.hotKeys(),
                                                            environment.appState());
}

AppDelegate::~AppDelegate() = default;

void AppDelegate::launch()
{
    if (m_launched)
        return;
    m_launched = true;
    const bool foundOthers = m_steps.terminateOtherInstances();
    m_environment.profileAvailability().refreshAll();
    m_environment.failureNotifications().setup();
    m_shortcuts->observeShortcutSettings();
    m_shortcuts->registerAll();
    if (m_environment.settings().settings().isPromptSidebarOpen)
        m_environment.promptSidebar().show();
    // Recovery and the watcher never run before the hot keys and the sidebar are set up; older
    // copies get a moment to stop their runs and watchers first.
    if (!foundOthers) {
        QMetaObject::invokeMethod(
            this, [this] { finishLaunching(); }, Qt::QueuedConnection);
        return;
    }
    m_clock.callAt(m_clock.monotonicMilliseconds() + m_steps.othersQuitWait.count(), this,
                   [this] { finishLaunching(); });
}

void AppDelegate::finishLaunching()
{
    if (m_terminated)
        return;
    m_environment.execution().recoverInterruptedRuns();
    m_environment.watcher().start();
    m_steps.removeTemporaryLibraries();
    m_steps.removeUnfinishedTransfers();
    m_steps.removeToolTemporaryFolders();
    m_finished = true;
    Q_EMIT launchFinished();
}

void AppDelegate::terminate(std::chrono::milliseconds drain)
{
    if (m_terminated)
        return;
    m_terminated = true;
    // Events the library could not take are noted for the next start before the watcher drops them.
    m_environment.watcher().keepHeldEventsForNextStart();
    m_quitting.cancel(CancellationToken::Reason::shutdown);
    m_environment.watcher().stop();
    m_environment.hotKeys().unregisterAll();
    m_shortcuts->stopObserving();
    // Runs end stored in a final state before anything they report to goes away, and long before
    // the lock lets another copy recover them.
    m_environment.shutdownRuns(drain);
}

void AppDelegate::removeUnusedTemporaryLibraries(const QString &temporaryFolder)
{
    // A copy on another data folder may be working on a temporary library of its own right now:
    // whoever has a file of the folder open keeps it. Only our own processes can be seen, which is
    // enough: only our own folders are ever removed. The scan of every process's files is made
    // once, and only when there is a leftover folder to ask about: on the GUI thread it took tens
    // of milliseconds right after the window appeared.
    std::optional<QStringList> openFiles;
    const auto scanOpenFiles = [] {
        QStringList files;
        const QStringList processes =
            QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QString &pid : processes) {
            bool numeric = false;
            pid.toLongLong(&numeric);
            if (!numeric)
                continue;
            const QDir descriptors(QStringLiteral("/proc/") + pid + QStringLiteral("/fd"));
            for (const QString &fd :
                 descriptors.entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot)) {
                const QString target = QFile::symLinkTarget(descriptors.filePath(fd));
                if (!target.isEmpty())
                    files.append(target);
            }
        }
        return files;
    };
    const QStringList removed =
        TemporaryLibraries::remove(temporaryFolder, [&openFiles, &scanOpenFiles](const QString &folder) {
            if (!openFiles)
                openFiles = scanOpenFiles();
            const QString inside = QFileInfo(folder).canonicalFilePath() + QLatin1Char('/');
            return std::any_of(openFiles->cbegin(), openFiles->cend(),
                               [&inside](const QString &file) { return file.startsWith(inside); });
        });
    for (const QString &folder : removed)
        AppLog::info(AppLog::storage(), "Removed the leftover temporary library %1", folder);
}
