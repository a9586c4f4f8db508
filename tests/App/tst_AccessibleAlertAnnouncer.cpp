#include "App/AccessibleAlertAnnouncer.h"

#include <QAccessible>
#include <QApplication>
#include <QTest>

// Qt delivers accessibility events only through a platform bridge with a listening screen reader,
// which a test session has not; what can be checked is what the alert's object tells such a reader.
class tst_AccessibleAlertAnnouncer : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void theAlertsObjectCarriesTheLatestText()
    {
        AccessibleAlertAnnouncer announcer;
        announcer.announce(QStringLiteral("Run started"));
        QAccessibleInterface *target = QAccessible::queryAccessibleInterface(announcer.announcementObject());
        QVERIFY(target);
        QCOMPARE(target->text(QAccessible::Name), QStringLiteral("Run started"));
        announcer.announce(QStringLiteral("Run completed"));
        QCOMPARE(target->text(QAccessible::Name), QStringLiteral("Run completed"));
        // Never shown: the announcement is heard, not seen.
        QVERIFY(!qobject_cast<QWidget *>(announcer.announcementObject())->isVisible());
    }
};

QTEST_MAIN(tst_AccessibleAlertAnnouncer)
#include "tst_AccessibleAlertAnnouncer.moc"
