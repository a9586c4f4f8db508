/*
 * Drives the D-Bus notification centre against a fake notification server that this same process
 * registers on the session bus. A test adds a request, waits until the server has recorded the
 * Notify call, then emits the server's signals by hand and checks what comes back. A signal
 * carries just a number, which the centre can tie to a request once the Notify answer is in, so
 * tests that emit signals wait for that answer first. The last test puts the workflow failure
 * service on top and follows a click to the run it opens.
 */
#include "Services/Notifications/WorkflowFailureNotificationService.h"
#include "Services/Notifications/linux/FreedesktopNotificationCenter.h"
#include "Services/Settings/SettingsService.h"
#include "Utilities/AppInfo.h"
#include "support/FakeNotificationServer.h"
#include "support/InMemorySettingsStore.h"
#include "support/ManualClock.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusPendingCallWatcher>
#include <QSignalSpy>
#include <QTest>

namespace {

// The body holds markup characters and a bullet outside ASCII, so a test can tell whether the text
// was escaped on its way out.
UserNotificationRequest request(const QString &identifier = QStringLiteral("workflow-failure-1"),
                                const QString &body = QStringLiteral("Invoices \u2022 <b>Local</b> & more"))
{
    UserNotificationRequest value;
    value.identifier = identifier;
    value.title = QStringLiteral("Invoices Failed");
    value.body = body;
    value.categoryIdentifier = QStringLiteral("workflowFailure");
    value.actions = {{QStringLiteral("viewResult"), QStringLiteral("View Result")}};
    value.userInfo = {{QStringLiteral("runID"), QStringLiteral("6A1F3C2E-0B4D-4E5F-8A9B-0C1D2E3F4A5B")}};
    return value;
}

// Until the server's answer to every Notify sent so far has been handled: each call's watcher is
// the centre's child until then. Under load a fixed wait was sometimes too short.
bool answersHandled(const FreedesktopNotificationCenter &center)
{
    return center.findChildren<QDBusPendingCallWatcher *>().isEmpty();
}

// Hears the server's NotificationClosed on the session bus beside the centre: once it has, the
// centre's delivery of the same signal was posted too.
class ClosedListener : public QObject {
    Q_OBJECT

public:
    ClosedListener()
    {
        // The string-based SLOT form needs the parameter types of the D-Bus signal, two unsigned
        // integers for id and reason, or the connection is not made.
        QDBusConnection::sessionBus().connect(
            FreedesktopNotificationCenter::serviceName(), FreedesktopNotificationCenter::objectPath(),
            FreedesktopNotificationCenter::interfaceName(), QStringLiteral("NotificationClosed"), this,
            SLOT(closed(uint, uint)));
    }
    int heard = 0;

public Q_SLOTS:
    void closed(uint, uint) { ++heard; }
};

} // namespace

class tst_FreedesktopNotificationCenter : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Qt Test runs no test function when initTestCase fails, so a missing bus gives this one
        // message instead of a series of timeouts.
        QVERIFY2(QDBusConnection::sessionBus().isConnected(), "needs the test session bus");
    }

    void notifyCarriesTextsActionsAndHints_data()
    {
        QTest::addColumn<QStringList>("capabilities");
        QTest::addColumn<QStringList>("actions");
        QTest::addColumn<QString>("body");

        const QString plain = QStringLiteral("Invoices \u2022 <b>Local</b> & more");
        QTest::newRow("actions, plain body")
            << QStringList{"actions", "body"} << QStringList{"default", "View Result"} << plain;
        // A server that announces body-markup parses the body, so angle brackets and the ampersand
        // have to arrive as entities; in the row above they stay literal. Without the actions
        // capability the action list stays empty.
        QTest::newRow("markup, no actions")
            << QStringList{"body", "body-markup"} << QStringList{}
            << QStringLiteral("Invoices \u2022 &lt;b&gt;Local&lt;/b&gt; &amp; more");
    }
    void notifyCarriesTextsActionsAndHints()
    {
        QFETCH(QStringList, capabilities);
        QFETCH(QStringList, actions);
        QFETCH(QString, body);
        FakeNotificationServer server(capabilities);
        QVERIFY(server.registerOnBus());
        FreedesktopNotificationCenter center;
        center.add(request());
        QTRY_COMPARE(server.received.size(), 1);

        const auto &sent = server.received.first();
        QCOMPARE(sent.appName, AppInfo::displayName());
        // Zero asks for a new notification; another value names the one to replace.
        QCOMPARE(sent.replacesID, 0u);
        QCOMPARE(sent.icon, AppInfo::bundleIdentifier());
        QCOMPARE(sent.summary, QStringLiteral("Invoices Failed"));
        QCOMPARE(sent.body, body);
        QCOMPARE(sent.actions, actions);
        // -1 leaves the display time to the server.
        QCOMPARE(sent.expireTimeout, -1);
        QCOMPARE(sent.hints.value(QStringLiteral("desktop-entry")).toString(), AppInfo::bundleIdentifier());
        // The type is checked apart from the value because the notification specification wants
        // urgency as a byte, and the conversion in the next check would accept an int too.
        QCOMPARE(sent.hints.value(QStringLiteral("urgency")).metaType(), QMetaType::fromType<uchar>());
        QCOMPARE(sent.hints.value(QStringLiteral("urgency")).value<uchar>(), uchar(1));
        QCOMPARE(sent.hints.value(QStringLiteral("category")).toString(),
                 QStringLiteral("x-vellumcraft.workflowFailure"));
        QVERIFY(!sent.hints.contains(QStringLiteral("suppress-sound")));

        // The capabilities are asked once.
        center.add(request(QStringLiteral("workflow-failure-2")));
        QTRY_COMPARE(server.received.size(), 2);
        QCOMPARE(server.capabilityQueries, 1);
    }

    void eachActionLabelIsSentOnce()
    {
        FakeNotificationServer server({QStringLiteral("actions")});
        QVERIFY(server.registerOnBus());
        FreedesktopNotificationCenter center;
        UserNotificationRequest twoActions = request();
        twoActions.actions.append({QStringLiteral("retry"), QStringLiteral("Retry")});
        center.add(twoActions);
        QTRY_COMPARE(server.received.size(), 1);
        // The first action is the click on the notification too; a server showing every action
        // as a button shows each label once.
        QCOMPARE(server.received.first().actions,
                 (QStringList{QStringLiteral("default"), QStringLiteral("View Result"),
                              QStringLiteral("retry"), QStringLiteral("Retry")}));
        QVERIFY(!server.received.first().icon.isEmpty());
    }

    void responsesComeBackUntilTheNotificationCloses()
    {
        FakeNotificationServer server({QStringLiteral("actions")});
        QVERIFY(server.registerOnBus());
        FreedesktopNotificationCenter center;
        QSignalSpy responses(&center, &UserNotificationCenter::responseReceived);
        center.add(request());
        QTRY_COMPARE(server.received.size(), 1);
        // A recorded call shows only that the server has the request. The id in its answer still
        // has to reach the centre, or the signal below would match nothing.
        QTRY_VERIFY(answersHandled(center));

        Q_EMIT server.ActionInvoked(1, QStringLiteral("viewResult"));
        QTRY_COMPARE(responses.size(), 1);
        QCOMPARE(responses.first().at(0).toString(), QStringLiteral("workflow-failure-1"));
        QCOMPARE(responses.first().at(1).toString(), QStringLiteral("viewResult"));
        using UserInfo = QMap<QString, QString>;
        // ActionInvoked brings an id and a key, so the user info has to come from what the centre
        // kept for that id.
        QCOMPARE(responses.first().at(2).value<UserInfo>(), request().userInfo);

        // Another application's notification, and ours once closed, are not ours to answer.
        ClosedListener listener;
        Q_EMIT server.ActionInvoked(77, QStringLiteral("default"));
        // The close takes id 1 out of use, so the click emitted after it has to be dropped.
        Q_EMIT server.NotificationClosed(1, 2);
        Q_EMIT server.ActionInvoked(1, QStringLiteral("default"));
        // Behind the others on the bus: once it is heard, the centre has every one of them.
        Q_EMIT server.NotificationClosed(78, 2);
        QTRY_COMPARE(listener.heard, 2);
        // The centre's copy of the last signals may still be queued; delivering it now makes the
        // count below final.
        QCoreApplication::sendPostedEvents();
        QCOMPARE(responses.size(), 1);
    }

    void repeatReplacesTheNotificationStillShown()
    {
        FakeNotificationServer server({QStringLiteral("actions")});
        QVERIFY(server.registerOnBus());
        FreedesktopNotificationCenter center;
        ClosedListener listener;
        center.add(request());
        QTRY_COMPARE(server.received.size(), 1);
        QTRY_VERIFY(answersHandled(center));
        center.add(request());
        QTRY_COMPARE(server.received.size(), 2);
        // The first answer gave id 1, and adding the same identifier again sends that id as the
        // one to replace. Without the wait before the second add, the id might not be known yet.
        QCOMPARE(server.received.at(1).replacesID, 1u);
        QTRY_VERIFY(answersHandled(center));

        Q_EMIT server.NotificationClosed(1, 1);
        QTRY_COMPARE(listener.heard, 1);
        QCoreApplication::sendPostedEvents();
        center.add(request());
        QTRY_COMPARE(server.received.size(), 3);
        // A closed notification cannot be replaced, so its id has to be forgotten and the third
        // request starts anew.
        QCOMPARE(server.received.at(2).replacesID, 0u);
    }

    void withoutAServerNothingFails()
    {
        // A notification daemon on the test bus, or a fake server still registered, would answer
        // the calls and the test would prove nothing.
        QVERIFY(!QDBusConnection::sessionBus().interface()->isServiceRegistered(
            FreedesktopNotificationCenter::serviceName()));
        FreedesktopNotificationCenter center;
        QSignalSpy responses(&center, &UserNotificationCenter::responseReceived);
        center.add(request());
        center.add(request(QStringLiteral("workflow-failure-2")));
        // Neither call waited for the bus's answer.
        QVERIFY(!answersHandled(center));
        QTRY_VERIFY(answersHandled(center));
        QCoreApplication::sendPostedEvents();
        QVERIFY(responses.isEmpty());
    }

    void clickOnTheBodyOpensTheFailedRun()
    {
        FakeNotificationServer server({QStringLiteral("actions"), QStringLiteral("body")});
        QVERIFY(server.registerOnBus());
        InMemorySettingsStore store;
        SettingsService settings(store);
        FreedesktopNotificationCenter center;
        ManualClock clock;
        // The service's callback writes to this list by reference, so it is declared before the
        // service and outlives it.
        QList<QUuid> opened;
        WorkflowFailureNotificationService service(
            settings, center, [&](const QUuid &id) { opened.append(id); }, clock);
        service.setup();

        Run run;
        run.id = QUuid(QStringLiteral("{6A1F3C2E-0B4D-4E5F-8A9B-0C1D2E3F4A5B}"));
        run.status = RunStatus::timeout;
        run.triggerType = RunOrigin::automated;
        // Neither a profile name nor an error message is set, so the expected body falls back to
        // "AI Profile" and to a text for the timeout status.
        run.triggerNameSnapshot = QStringLiteral("Scans");
        service.notify(run);
        QTRY_COMPARE(server.received.size(), 1);
        QCOMPARE(server.received.first().summary, QStringLiteral("Scans Failed"));
        QCOMPARE(server.received.first().body,
                 QStringLiteral("Scans \u2022 AI Profile \u2022 Request timed out"));
        QTRY_VERIFY(answersHandled(center));

        // A click on the body arrives under the key default. The centre turns it into a response,
        // from which the service finds the run and calls the callback.
        Q_EMIT server.ActionInvoked(1, QStringLiteral("default"));
        QTRY_COMPARE(opened, QList<QUuid>{run.id});
    }
};

QTEST_GUILESS_MAIN(tst_FreedesktopNotificationCenter)
#include "tst_FreedesktopNotificationCenter.moc"
