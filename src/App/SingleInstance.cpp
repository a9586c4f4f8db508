#include "App/SingleInstance.h"

#include "App/HandOverClient.h"
#include "App/QuitSignalHandler.h"
#include "Utilities/AppInfo.h"
#include "Utilities/AppLog.h"
#include "Utilities/DataFolder.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>

namespace SingleInstance {

namespace {

constexpr std::chrono::milliseconds retryInterval{100};
// A holder that listens answers from its own thread at once; this covers a loaded machine.
constexpr std::chrono::milliseconds answerTimeout{5000};

} // namespace

Paths pathsFor(const QString &libraryFolder, const QString &runtimeFolder)
{
    // The same folder reached through a symbolic link is the same library.
    const QFileInfo folder(libraryFolder);
    const QString canonical = folder.canonicalFilePath();
    const QString lockFile =
        QDir(canonical.isEmpty() ? folder.absoluteFilePath() : canonical).filePath(AppInfo::lockFileName());
    // Short: a socket's path must fit 108 bytes, and Qt binds it in a temporary folder beside it.
    const QByteArray hash = QCryptographicHash::hash(lockFile.toUtf8(), QCryptographicHash::Sha256).toHex();
    const QString socket =
        QDir(runtimeFolder)
            .filePath(QStringLiteral("vellumcraft-%1.socket").arg(QString::fromLatin1(hash.left(16))));
    return {lockFile, socket};
}

Expected<Paths, QString> defaultPaths()
{
    const auto database = DataFolder::libraryLocation();
    if (!database)
        return unexpected(database.error().description());
    // The user's private runtime folder ($XDG_RUNTIME_DIR), never the shared temporary folder.
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    Paths paths = pathsFor(QFileInfo(*database).absolutePath(), runtime);
    if (runtime.isEmpty()) {
        // The lock still keeps a second copy off the library; it just cannot hand over.
        AppLog::error(AppLog::shell(), "No private runtime folder: later launches cannot reach this copy.");
        paths.socket.clear();
    }
    return paths;
}

namespace {

// The holder's process id, as the lock file holds it; empty if unreadable.
QString holderProcess(const QString &lockFile)
{
    QFile file(lockFile);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    bool ok = false;
    const qint64 pid = file.readLine(32).trimmed().toLongLong(&ok);
    return ok && pid > 0 ? QString::number(pid) : QString();
}

QString seconds(std::chrono::milliseconds duration)
{
    return QString::number(double(duration.count()) / 1000.0);
}

} // namespace

Claim claim(const Paths &paths, const HandOverRequest &request, std::chrono::milliseconds silence)
{
    if (!request.fitsLimit()) {
        const QString failure =
            QStringLiteral("The link is %1 bytes long; at most %2 KiB (%3 bytes) can be passed on.")
                .arg(QString::number(request.url->toUtf8().size()),
                     QString::number(HandOverRequest::maximumLinkSize / 1024),
                     QString::number(HandOverRequest::maximumLinkSize));
        AppLog::error(AppLog::shell(), "This launch was refused: %1", failure);
        return {Claim::Outcome::failed, Claim::Reason::linkTooLong, nullptr, failure};
    }
    const QDeadlineTimer deadline(silence);
    // SIGTERM or Ctrl+C while waiting ends the launch at once; the signal stays pending for the
    // handler, so nothing else reads it first.
    const int quitRequests = QuitSignalHandler::pendingRequestDescriptor();
    const auto stopped = [] {
        AppLog::info(AppLog::shell(), "This launch was stopped while it waited for the running copy.");
        return Claim{Claim::Outcome::stopped, Claim::Reason::none, nullptr, {}};
    };
    while (true) {
        auto lock = AppInstanceLock::acquire(paths.lockFile);
        if (lock)
            return {Claim::Outcome::primary, Claim::Reason::none, std::move(*lock), {}};

        // Even a lock that fails for another reason may have a live holder that can answer.
        const auto remaining = std::chrono::milliseconds(std::max<qint64>(deadline.remainingTime(), 0));
        const auto handed = HandOverClient::send(
            paths.socket, request, std::clamp(remaining, retryInterval, answerTimeout), quitRequests);
        if (handed)
            return {Claim::Outcome::handedOver, Claim::Reason::none, nullptr, {}};
        if (QuitSignalHandler::waitForPendingRequest(std::chrono::milliseconds(0)))
            return stopped();

        if (lock.error().kind != AppInstanceLock::Error::Kind::heldByAnotherProcess) {
            AppLog::error(AppLog::shell(), "No running copy took over this launch: %1",
                          handed.error().description());
            return {Claim::Outcome::failed, Claim::Reason::lockFailed, nullptr, lock.error().description()};
        }
        // The holder lives (the system frees the lock of a dead process): it is starting, or quitting.
        if (deadline.hasExpired()) {
            const QString holder = holderProcess(paths.lockFile);
            const QString failure =
                QStringLiteral("Another copy%1 holds the lock file %2 but has not answered for %3 seconds.")
                    .arg(holder.isEmpty() ? QString() : QStringLiteral(" (process %1)").arg(holder),
                         paths.lockFile, seconds(silence));
            AppLog::error(AppLog::shell(), "No running copy took over this launch: %1 %2", failure,
                          handed.error().description());
            return {Claim::Outcome::failed, Claim::Reason::holderSilent, nullptr, failure};
        }
        if (QuitSignalHandler::waitForPendingRequest(retryInterval))
            return stopped();
    }
}

} // namespace SingleInstance
