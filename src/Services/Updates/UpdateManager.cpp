#include "Services/Updates/UpdateManager.h"

#include "Services/Updates/UnconfiguredUpdater.h"
#include "Services/Updates/Updater.h"
#include "Utilities/AppLog.h"

#include <QMetaObject>

#include <atomic>

UpdateManager::UpdateManager(UpdateErrorPresenter &presenter, UpdaterFactory makeUpdater, QObject *parent)
    : QObject(parent), m_userDriver(presenter)
{
    m_updater = makeUpdater ? makeUpdater(m_userDriver) : std::make_unique<UnconfiguredUpdater>();
    Q_ASSERT(m_updater);

    // Values are handed over one event-loop turn later (also the first one, and also when the
    // updater reports on the GUI thread), and only on this object's thread; a value arriving after
    // the manager is gone is dropped.
    connect(m_updater.get(), &Updater::canCheckForUpdatesChanged, this, &UpdateManager::mirrorCanCheck,
            Qt::QueuedConnection);
    QMetaObject::invokeMethod(
        this, [this, initial = m_updater->canCheckForUpdates()] { mirrorCanCheck(initial); },
        Qt::QueuedConnection);

    if (auto started = m_updater->start(); !started) {
        // Without a feed, updates come from the system's packages: the normal state, said once.
        static std::atomic_bool toldNoFeed{false};
        const UpdateError &error = started.error();
        if (error.domain == Updater::errorDomain() && error.code == Updater::notConfigured) {
            if (!toldNoFeed.exchange(true))
                AppLog::info(AppLog::updates(), "Updates are not checked here: %1.", error.description);
        } else {
            AppLog::error(AppLog::updates(), "Failed to start updater: %1", error.description);
        }
    }
}

UpdateManager::~UpdateManager() = default;

void UpdateManager::checkForUpdates()
{
    m_updater->checkForUpdates();
}

void UpdateManager::mirrorCanCheck(bool canCheck)
{
    if (m_canCheckForUpdates == canCheck)
        return;
    m_canCheckForUpdates = canCheck;
    Q_EMIT canCheckForUpdatesChanged(canCheck);
}

UpdateError UpdateManager::friendlyUpdateError(const UpdateError &error)
{
    if (error.domain != Updater::errorDomain())
        return error;
    switch (error.code) {
    case Updater::serviceUnreadable:
    case Updater::serviceUnreachable:
    case Updater::resumedCheckFailed:
        break;
    default:
        return error;
    }
    UpdateError friendly;
    // The domain of the application's own log lines: its bundle identifier.
    friendly.domain = AppLog::subsystem();
    friendly.code = error.code;
    friendly.description = QStringLiteral("Unable to Check for Updates");
    friendly.failureReason = QStringLiteral("Vellumcraft\u2019s update service is temporarily unavailable.");
    friendly.recoverySuggestion =
        QStringLiteral("Please try again later. You can continue using Vellumcraft normally.");
    friendly.underlying = std::make_shared<const UpdateError>(error);
    return friendly;
}
