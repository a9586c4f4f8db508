// When the memory long texts left free goes back to the system: once the event loop has been idle
// long enough, never while it works (up to a limit), and never by waking an idle application.
#include "Utilities/IdleMemoryReturn.h"
#include "support/ManualClock.h"

#include <QAbstractEventDispatcher>
#include <QEventLoop>
#include <QTest>

class tst_IdleMemoryReturn : public QObject {
    Q_OBJECT

    static constexpr qint64 quiet = IdleMemoryReturn::quietMilliseconds;

private Q_SLOTS:
    void anIdleApplicationIsNotWoken()
    {
        ManualClock clock;
        int givenBack = 0;
        IdleMemoryReturn memory(clock, [&] { ++givenBack; });
        clock.advance(10 * IdleMemoryReturn::longestMilliseconds);
        QCOMPARE(givenBack, 0);
        QCOMPARE(clock.pendingTimers(), 0);
    }

    void givesBackOnceAfterAQuietPeriod()
    {
        ManualClock clock;
        int givenBack = 0;
        IdleMemoryReturn memory(clock, [&] { ++givenBack; });
        for (int turn = 0; turn < 3; ++turn)
            memory.noteIdleAfterWork();
        QCOMPARE(clock.pendingTimers(), 1);
        clock.advance(quiet - 1);
        QCOMPARE(givenBack, 0);
        clock.advance(1);
        QCOMPARE(givenBack, 1);
        // Nothing is left to wake the application until it works again.
        QCOMPARE(clock.pendingTimers(), 0);
        clock.advance(10 * quiet);
        QCOMPARE(givenBack, 1);

        memory.noteIdleAfterWork();
        clock.advance(quiet);
        QCOMPARE(givenBack, 2);
    }

    void workPostponesItUpToTheLongestWait()
    {
        ManualClock clock;
        int givenBack = 0;
        IdleMemoryReturn memory(clock, [&] { ++givenBack; });
        memory.noteIdleAfterWork();
        // Work every half quiet period: each check finds the loop busy, until the longest wait.
        qint64 elapsed = 0;
        while (elapsed + quiet / 2 < IdleMemoryReturn::longestMilliseconds) {
            clock.advance(quiet / 2);
            elapsed += quiet / 2;
            memory.noteIdleAfterWork();
            QCOMPARE(givenBack, 0);
        }
        clock.advance(IdleMemoryReturn::longestMilliseconds - elapsed);
        QCOMPARE(givenBack, 1);
    }

    // The event loop of the thread it was made on tells it when it goes idle.
    void followsTheEventLoop()
    {
        ManualClock clock;
        int givenBack = 0;
        IdleMemoryReturn memory(clock, [&] { ++givenBack; });
        QEventLoop loop;
        // The loop ends once it has gone idle (the quit is posted while it waits).
        const QMetaObject::Connection quit =
            connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, &loop,
                    &QEventLoop::quit, Qt::QueuedConnection);
        loop.exec();
        disconnect(quit);
        QCOMPARE(clock.pendingTimers(), 1);
        clock.advance(quiet);
        QCOMPARE(givenBack, 1);
    }
};

QTEST_GUILESS_MAIN(tst_IdleMemoryReturn)
#include "tst_IdleMemoryReturn.moc"
