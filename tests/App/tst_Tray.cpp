// The tray icon on the xcb platform, over the test session's bus and X server: neither has a tray
// until the test starts a StatusNotifierWatcher in a process of its own (tray_watcher).
#include "TrayGraph.h"

#include "App/Tray.h"
#include "Views/Style/Theme.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>

namespace {

const QString watcherService = QStringLiteral("org.kde.StatusNotifierWatcher");

} // namespace

class tst_Tray : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QApplication::setApplicationDisplayName(QStringLiteral("Vellumcraft")); }

    // A panel owns the watcher's name a moment before its tray host registers. Qt settles at its
    // first look whether a host is there, so the extra looks only once one is: first in this
    // process, as Qt's answer is kept for good.
    void waitsForTheTrayHostAfterTheWatcherAppears()
    {
        QTRY_VERIFY(!QDBusConnection::sessionBus().interface()->isServiceRegistered(watcherService).value());
        menu_bar_graph::Graph graph;
        Theme theme;
        Tray extra(*graph.model, theme);
        QProcess watcher;
        const auto stopWatcher = qScopeGuard([&watcher] {
            watcher.terminate();
            watcher.waitForFinished(10000);
        });
        watcher.start(QStringLiteral(VC_TRAY_WATCHER), {QStringLiteral("--host-later")});
        QByteArray said;
        const auto lines = [&watcher, &said] {
            said += watcher.readAllStandardOutput();
            return said;
        };
        QTRY_VERIFY(lines().contains("watching\n") || watcher.state() == QProcess::NotRunning);
        QVERIFY2(lines().contains("watching\n"), said.constData());
        // The name's appearance has reached the extra once the bus has answered a later call.
        QTRY_VERIFY(QDBusConnection::sessionBus().interface()->isServiceRegistered(watcherService).value());
        QCoreApplication::processEvents();
        QVERIFY(!extra.isShown());
        QVERIFY(extra.isWaitingForTray());

        watcher.write("host\n");
        QTRY_VERIFY(lines().contains("hosted\n"));
        QTRY_VERIFY(extra.isShown());
        const QByteArray ours = " by " + QByteArray::number(QCoreApplication::applicationPid()) + "\n";
        QTRY_VERIFY2(lines().contains(ours), said.constData());
    }

    // Without a tray the extra only watches the bus: no timer wakes the application. Qt settles at
    // its first look for a tray whether it ever uses the bus's, so a watcher that appears later
    // must still find the icon registering with it.
    void waitsOnTheBusForATrayAndRegistersWithAWatcherThatAppearsLater()
    {
        QTRY_VERIFY(!QDBusConnection::sessionBus().interface()->isServiceRegistered(watcherService).value());
        menu_bar_graph::Graph graph;
        Theme theme;
        Tray extra(*graph.model, theme);
        QVERIFY(!extra.isShown());
        QVERIFY(extra.isWaitingForTray());
        QVERIFY(extra.findChildren<QTimer *>().isEmpty());

        QProcess watcher;
        const auto stopWatcher = qScopeGuard([&watcher] {
            watcher.terminate();
            watcher.waitForFinished(10000);
        });
        watcher.start(QStringLiteral(VC_TRAY_WATCHER), {});
        QByteArray said;
        const auto lines = [&watcher, &said] {
            said += watcher.readAllStandardOutput();
            return said;
        };
        QTRY_VERIFY(lines().contains("watching\n") || watcher.state() == QProcess::NotRunning);
        QVERIFY2(lines().contains("watching\n"), said.constData());

        QTRY_VERIFY(extra.isShown());
        QVERIFY(!extra.isWaitingForTray());
        // Qt's item, on a bus connection of its own in this process.
        const QByteArray ours = " by " + QByteArray::number(QCoreApplication::applicationPid()) + "\n";
        QTRY_VERIFY2(lines().contains(ours), said.constData());
    }
};

QTEST_MAIN(tst_Tray)
#include "tst_Tray.moc"
