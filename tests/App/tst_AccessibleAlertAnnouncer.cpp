#include "App/AccessibleAlertAnnouncer.h"

#include "ReaderOnBus.h"

#include <QAccessible>
#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QDialog>
#include <QPointer>
#include <QTest>
#include <QWidget>

#include <functional>

namespace {

// AT-SPI's role number for an alert (AtspiRole).
constexpr uint atspiAlertRole = 2;

} // namespace

// What a screen reader hears of an announcement, over the real accessibility bus: the test starts
// the bus (ReaderOnBus), listens for object events as a reader does, and reads the name and role of
// each object that appears.
class tst_AccessibleAlertAnnouncer : public QObject {
    Q_OBJECT

public Q_SLOTS:
    void objectEvent(const QDBusMessage &message)
    {
        const QVariantList args = message.arguments();
        if (args.size() < 2 || args.at(0).toString() != QLatin1String("showing") || args.at(1).toInt() != 1)
            return;
        // The app answers on this same thread: ask without waiting.
        const QString service = message.service();
        const QString path = message.path();
        QDBusMessage nameCall = QDBusMessage::createMethodCall(
            service, path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        nameCall << QStringLiteral("org.a11y.atspi.Accessible") << QStringLiteral("Name");
        QDBusMessage roleCall = QDBusMessage::createMethodCall(
            service, path, QStringLiteral("org.a11y.atspi.Accessible"), QStringLiteral("GetRole"));
        auto *name = new QDBusPendingCallWatcher(m_bus.asyncCall(nameCall), this);
        auto *role = new QDBusPendingCallWatcher(m_bus.asyncCall(roleCall), this);
        auto record = [this, name, role, path] {
            if (!name->isFinished() || !role->isFinished())
                return;
            const QDBusPendingReply<QDBusVariant> nameReply = *name;
            const QDBusPendingReply<uint> roleReply = *role;
            if (nameReply.isValid() && roleReply.isValid() && roleReply.value() == atspiAlertRole &&
                path != m_lastHeardObject) {
                m_lastHeardObject = path;
                m_heardAlerts.append(nameReply.value().variant().toString());
            }
        };
        connect(name, &QDBusPendingCallWatcher::finished, this, record);
        connect(role, &QDBusPendingCallWatcher::finished, this, record);
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (!ReaderOnBus::available())
            QSKIP("needs at-spi2-core (at-spi-bus-launcher)");
        QVERIFY2(QGuiApplication::platformName() == QLatin1String("xcb"), "runs on the X11 display");
        const QString started = m_reader.start(false);
        QVERIFY2(started.isEmpty(), qPrintable(started));
        m_bus = m_reader.bus();
        QVERIFY(m_bus.connect(QString(), QString(), QStringLiteral("org.a11y.atspi.Event.Object"),
                              QStringLiteral("StateChanged"), this, SLOT(objectEvent(QDBusMessage))));
        // Listen as a reader does: the app sends object events only once someone has asked for them.
        const QString listening = m_reader.listen();
        QVERIFY2(listening.isEmpty(), qPrintable(listening));
    }

    // A run's start and its end are each heard: an alert carrying the text appears in the window.
    void aRunsStartAndEndAreHeardAsAlerts()
    {
        QWidget window;
        window.resize(400, 300);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        AccessibleAlertAnnouncer announcer;

        // Until the app has taken in the reader's subscription nothing is sent; say it again until
        // it is heard.
        const QString started = QStringLiteral("Run started");
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                if (!m_heardAlerts.contains(started))
                    announcer.announce(started);
                return m_heardAlerts.contains(started);
            }(),
            20000);
        m_heardAlerts.clear();
        QPointer<QWidget> first = qobject_cast<QWidget *>(announcer.announcementObject());
        QVERIFY(first && first->isVisible());
        announcer.announce(QStringLiteral("Run succeeded"));
        QTRY_VERIFY(m_heardAlerts.contains(QStringLiteral("Run succeeded")));
        // The earlier alert has left the window's tree: one browsing it finds no old news.
        QVERIFY(first);
        QVERIFY(!first->isVisible());
        const auto alertsInTree = [&window] {
            QStringList inTree;
            std::function<void(QAccessibleInterface *)> walk = [&](QAccessibleInterface *node) {
                if (!node || node->state().invisible)
                    return;
                if (node->role() == QAccessible::AlertMessage)
                    inTree << node->text(QAccessible::Name);
                for (int i = 0; i < node->childCount(); ++i)
                    walk(node->child(i));
            };
            walk(QAccessible::queryAccessibleInterface(&window));
            return inTree;
        };
        QCOMPARE(alertsInTree(), QStringList{QStringLiteral("Run succeeded")});

        // The alert lives in the window a reader is in, and is never seen.
        auto *alert = qobject_cast<QWidget *>(announcer.announcementObject());
        QCOMPARE(alert->window(), &window);
        QVERIFY(alert->testAttribute(Qt::WA_TransparentForMouseEvents));
        QCOMPARE(alert->focusPolicy(), Qt::NoFocus);
        QVERIFY(alert->width() <= 1 && alert->height() <= 1);

        // Once said, the latest news leaves the tree too: one who browses the window later does
        // not come upon "Run succeeded" as if it had just happened. It was heard once.
        QTRY_VERIFY_WITH_TIMEOUT(alertsInTree().isEmpty(), 20000);
        QCOMPARE(m_heardAlerts.count(QStringLiteral("Run succeeded")), 1);
    }

    // Announcements that come together are each heard once, in the order they were made; one made
    // as a sheet closes is heard from the window under it, which stays.
    void announcementsThatComeTogetherAreEachHeardOnceInOrder()
    {
        QWidget window;
        window.resize(400, 300);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        AccessibleAlertAnnouncer announcer;
        listenUntilHeard(announcer);

        // Two in one turn of the event loop.
        announcer.announce(QStringLiteral("Create a Project"));
        announcer.announce(QStringLiteral("Choose a Model"));
        heardUntilFence(announcer);
        QCOMPARE(m_heardAlerts,
                 (QStringList{QStringLiteral("Create a Project"), QStringLiteral("Choose a Model")}));

        // One made while a sheet closes, followed by one from the window.
        auto *sheet = new QDialog(&window);
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        sheet->setWindowModality(Qt::WindowModal);
        sheet->resize(200, 100);
        sheet->open();
        QVERIFY(QTest::qWaitForWindowActive(sheet));
        m_heardAlerts.clear();
        announcer.announce(QStringLiteral("Create a Prompt"));
        sheet->close();
        announcer.announce(QStringLiteral("Run started"));
        heardUntilFence(announcer);
        QCOMPARE(m_heardAlerts,
                 (QStringList{QStringLiteral("Create a Prompt"), QStringLiteral("Run started")}));
        QStringList inWindow;
        const QList<QWidget *> alerts =
            window.findChildren<QWidget *>(QStringLiteral("accessibleAnnouncement"));
        for (QWidget *alert : alerts)
            inWindow << alert->accessibleName();
        QVERIFY2(inWindow.contains(QStringLiteral("Create a Prompt")), qPrintable(inWindow.join(u',')));
    }

private:
    // Until the app has taken in the reader's subscription nothing is sent: say something until it
    // is heard, then start from nothing heard.
    void listenUntilHeard(AccessibleAlertAnnouncer &announcer)
    {
        const QString ready = QStringLiteral("Ready");
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                if (!m_heardAlerts.contains(ready))
                    announcer.announce(ready);
                return m_heardAlerts.contains(ready);
            }(),
            20000);
        heardUntilFence(announcer);
        m_heardAlerts.clear();
    }

    // Waits until an announcement made after everything before it has been heard, and leaves it
    // out: whatever earlier announcements gave a reader has arrived by then.
    void heardUntilFence(AccessibleAlertAnnouncer &announcer)
    {
        const QString fence = QStringLiteral("Fence %1").arg(++m_fences);
        announcer.announce(fence);
        QVERIFY(QTest::qWaitFor([&] { return m_heardAlerts.contains(fence); }, 20000));
        m_heardAlerts.removeAll(fence);
    }

    ReaderOnBus m_reader;
    QDBusConnection m_bus{QString()};
    QStringList m_heardAlerts;
    // Qt's bridge tells each appearance twice in a row; a reader speaks it once.
    QString m_lastHeardObject;
    int m_fences = 0;
};

int main(int argc, char **argv)
{
    // The bridge to the accessibility bus comes up with the application, whether or not the
    // desktop says a screen reader runs.
    qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    QApplication app(argc, argv);
    tst_AccessibleAlertAnnouncer test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_AccessibleAlertAnnouncer.moc"
