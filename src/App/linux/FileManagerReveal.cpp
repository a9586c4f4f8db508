/*
 * Opens a folder in the desktop's file manager through the session bus, and falls back to the
 * system's handler for the folder's URL when there is no bus or the call fails.
 */
#include "App/FileManagerReveal.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QUrl>

namespace FileManagerReveal {

void showFolder(const QString &path)
{
    const QUrl url = QUrl::fromLocalFile(path);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        QDesktopServices::openUrl(url);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowFolders"));
    // ShowFolders takes a list of URIs, not plain paths, and a startup id, left empty here.
    call << QStringList{url.toString()} << QString();
    // Asynchronous: a file manager that is slow to start must not freeze the application.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call));
    // The reply comes after this function has returned, so the lambda holds its own copy of the
    // URL and the watcher deletes itself.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [url](QDBusPendingCallWatcher *done) {
                         if (QDBusPendingReply<> reply = *done; reply.isError())
                             QDesktopServices::openUrl(url);
                         done->deleteLater();
                     });
}

} // namespace FileManagerReveal
