#include "App/SingleInstance.h"

#include "App/HandOverClient.h"
#include "Storage/AppDatabase.h"
#include "Utilities/AppInfo.h"
#include "Utilities/AppLog.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>

namespace SingleInstance {

namespace {

constexpr std::chrono::milliseconds retryInterval{100};

} // namespace

Paths pathsFor(const QString &libraryFolder, const QString &runtimeFolder)
{
    // The same folder reached through a symbolic link is the same library.
    const QFileInfo folder(libraryFolder);
    const QString canonical = folder.canonicalFilePath();
    const QString lockFile = QDir(canonical.isEmpty() ? folder.absoluteFilePath() : canonical)
                                 .filePath(AppInfo::lockFileName());
    // Short: a socket's path must fit 108 bytes, and Qt binds it in a temporary folder beside it.
    const QByteArray hash = QCryptographicHash::hash(lockFile.toUtf8(), QCryptographicHash::Sha256).toHex();
    const QString socket = QDir(runtimeFolder).filePath(QStringLiteral("vellumcraft-%1.socket")
                                                            .arg(QString::fromLatin1(hash.left(16))));
    return {lockFile, socket};
}

Expected<Paths, QString> defaultPaths()
{
    const auto database = AppDatabase::defaultDatabaseURL();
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

Claim claim(const Paths &paths, const HandOverRequest &request, std::chrono::milliseconds wait)
{
    const QDeadlineTimer deadline(wait);
    while (true) {
        auto lock = AppInstanceLock::acquire(paths.lockFile);
        if (lock)
            return {Claim::Outcome::primary, std::move(*lock), {}};

        // Even a lock that fails for another reason may have a live holder that can answer.
        const auto remaining = std::chrono::milliseconds(std::max<qint64>(deadline.remainingTime(), 0));
        const auto handed = HandOverClient::send(paths.socket, request, std::max(remaining, retryInterval));
        if (handed)
            return {Claim::Outcome::handedOver, nullptr, {}};

        if (lock.error().kind != AppInstanceLock::Error::Kind::heldByAnotherProcess || deadline.hasExpired()) {
            AppLog::error(AppLog::shell(), "No running copy took over this launch: %1", handed.error().description());
            return {Claim::Outcome::failed, nullptr, lock.error().description()};
        }
        QThread::msleep(static_cast<unsigned long>(retryInterval.count()));
    }
}

} // namespace SingleInstance
