#include "Services/Execution/RunQueueActor.h"
#include "support/ManualClock.h"

#include <QMap>
#include <QTest>

namespace {

// Jobs whose operations only record that they started; the test ends them by hand.
class Jobs {
public:
    RunQueueActor::Job make(int n)
    {
        const QUuid id = idOf(n);
        return RunQueueActor::Job{id,
                                  [this, n](const CancellationToken &token, std::function<void()> finished) {
                                      started.append(n);
                                      tokens.insert(n, token);
                                      endings.insert(n, std::move(finished));
                                  }};
    }

    // Reports the job as ended and lets the queue's queued call arrive.
    void finish(int n)
    {
        endings.take(n)();
        QCoreApplication::processEvents();
    }

    static QUuid idOf(int n)
    {
        return QUuid(QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0')));
    }

    QList<int> started;
    QMap<int, CancellationToken> tokens;
    QMap<int, std::function<void()>> endings;
};

} // namespace

class tst_RunQueueActor : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void startsInOrderUpToTheConcurrency()
    {
        ManualClock clock;
        Jobs jobs;
        RunQueueActor queue(2, 60, clock);
        for (int n = 1; n <= 4; ++n)
            queue.enqueue(jobs.make(n));
        QCOMPARE(jobs.started, (QList<int>{1, 2}));
        QCOMPARE(queue.snapshot(), (RunQueueActor::Counts{2, 2}));

        jobs.finish(2);
        QCOMPARE(jobs.started, (QList<int>{1, 2, 3}));
        jobs.finish(1);
        jobs.finish(3);
        QCOMPARE(jobs.started, (QList<int>{1, 2, 3, 4}));
        jobs.finish(4);
        QCOMPARE(queue.snapshot(), (RunQueueActor::Counts{0, 0}));
    }

    void endingTwiceCountsOnce()
    {
        ManualClock clock;
        Jobs jobs;
        RunQueueActor queue(1, 60, clock);
        queue.enqueue(jobs.make(1));
        queue.enqueue(jobs.make(2));
        queue.enqueue(jobs.make(3));
        std::function<void()> ending = jobs.endings.value(1);
        ending();
        ending();
        QCoreApplication::processEvents();
        QCOMPARE(jobs.started, (QList<int>{1, 2}));
        QCOMPARE(queue.snapshot(), (RunQueueActor::Counts{1, 1}));
        // A stray report for an id that is not running never takes the count below zero.
        queue.jobFinished(Jobs::idOf(99));
        queue.jobFinished(Jobs::idOf(98));
        QCOMPARE(queue.snapshot().active, qint64(0));
    }

    void perMinuteWindow()
    {
        ManualClock clock;
        Jobs jobs;
        RunQueueActor queue(4, 2, clock);
        queue.enqueue(jobs.make(1));
        clock.advance(10'000);
        queue.enqueue(jobs.make(2));
        queue.enqueue(jobs.make(3));
        QCOMPARE(jobs.started, (QList<int>{1, 2}));
        // Ending early frees a running place but not the window.
        jobs.finish(1);
        jobs.finish(2);
        QCOMPARE(jobs.started, (QList<int>{1, 2}));

        // A clock set back by the user changes nothing: the window runs on the monotonic clock.
        clock.set(clock.now().addDays(-1));
        // Exactly one window after the first start, that start still counts.
        clock.advance(50'000);
        queue.pump();
        QCOMPARE(jobs.started, (QList<int>{1, 2}));
        // A moment later it has left the window, and the wake-up starts the job with nobody asking.
        clock.advance(1);
        QCOMPARE(jobs.started, (QList<int>{1, 2, 3}));
        QCOMPARE(clock.pendingTimers(), 0);
    }

    void heldJobStartsOnItsOwnWhenNothingElseHappens()
    {
        ManualClock clock;
        Jobs jobs;
        RunQueueActor queue(1, 1, clock);
        queue.enqueue(jobs.make(1));
        queue.enqueue(jobs.make(2));
        jobs.finish(1);
        QCOMPARE(jobs.started, (QList<int>{1}));
        QCOMPARE(clock.pendingTimers(), 1);
        clock.advance(RunQueueActor::windowMilliseconds + 1);
        QCOMPARE(jobs.started, (QList<int>{1, 2}));
    }

    void cancelOutcomes()
    {
        ManualClock clock;
        Jobs jobs;
        RunQueueActor queue(1, 60, clock);
        queue.enqueue(jobs.make(1));
        queue.enqueue(jobs.make(2));

        // Pending: removed, never runs, nothing else changes.
        QVERIFY(queue.cancel(Jobs::idOf(2)));
        QVERIFY(!queue.isCancelled(Jobs::idOf(2)));
        QCOMPARE(queue.snapshot(), (RunQueueActor::Counts{0, 1}));

        // Running: asked to stop, still counted until it reports back.
        QVERIFY(queue.cancel(Jobs::idOf(1)));
        QVERIFY(jobs.tokens.value(1).isCancelled());
        QCOMPARE(queue.snapshot(), (RunQueueActor::Counts{0, 1}));
        queue.enqueue(jobs.make(3));
        QCOMPARE(jobs.started, (QList<int>{1}));
        jobs.finish(1);
        QVERIFY(!queue.isCancelled(Jobs::idOf(1)));
        QCOMPARE(jobs.started, (QList<int>{1, 3}));
        jobs.finish(3);

        // Unknown: false, remembered, and the job that arrives later is dropped without a trace.
        QVERIFY(!queue.cancel(Jobs::idOf(4)));
        QVERIFY(queue.isCancelled(Jobs::idOf(4)));
        queue.enqueue(jobs.make(4));
        QVERIFY(!queue.isCancelled(Jobs::idOf(4)));
        QCOMPARE(jobs.started, (QList<int>{1, 3}));
        QCOMPARE(queue.snapshot(), (RunQueueActor::Counts{0, 0}));
        // An id that never arrives stays remembered.
        QVERIFY(!queue.cancel(Jobs::idOf(5)));
        queue.enqueue(jobs.make(6));
        jobs.finish(6);
        QVERIFY(queue.isCancelled(Jobs::idOf(5)));
    }

    void limitChanges()
    {
        ManualClock clock;
        Jobs jobs;
        RunQueueActor queue(1, 60, clock);
        for (int n = 1; n <= 4; ++n)
            queue.enqueue(jobs.make(n));
        QCOMPARE(jobs.started, (QList<int>{1}));
        queue.updateLimits(3, 60);
        QCOMPARE(jobs.started, (QList<int>{1, 2, 3}));

        // Lowering stops nothing and starts nothing until enough jobs have ended.
        queue.updateLimits(1, 60);
        QCOMPARE(queue.snapshot(), (RunQueueActor::Counts{1, 3}));
        jobs.finish(1);
        jobs.finish(2);
        QCOMPARE(jobs.started, (QList<int>{1, 2, 3}));
        jobs.finish(3);
        QCOMPARE(jobs.started, (QList<int>{1, 2, 3, 4}));
    }

    void limitsBelowOneActAsOne_data()
    {
        QTest::addColumn<bool>("atConstruction");
        QTest::newRow("constructor") << true;
        QTest::newRow("updateLimits") << false;
    }
    void limitsBelowOneActAsOne()
    {
        QFETCH(bool, atConstruction);
        ManualClock clock;
        Jobs jobs;
        RunQueueActor queue(atConstruction ? 0 : 5, atConstruction ? -3 : 5, clock);
        if (!atConstruction)
            queue.updateLimits(-1, 0);
        QCOMPARE(queue.concurrency(), qint64(1));
        QCOMPARE(queue.maxRunsPerMinute(), qint64(1));
        queue.enqueue(jobs.make(1));
        queue.enqueue(jobs.make(2));
        QCOMPARE(jobs.started, (QList<int>{1}));
    }

    void shutDownStopsEveryJobAndStartsNoMore()
    {
        ManualClock clock;
        Jobs jobs;
        RunQueueActor queue(2, 60, clock);
        queue.enqueue(jobs.make(1));
        queue.enqueue(jobs.make(2));
        queue.enqueue(jobs.make(3));
        // A stop the user asked for keeps its reason when quitting follows.
        QVERIFY(queue.cancel(Jobs::idOf(1)));
        queue.shutDown();
        QVERIFY(jobs.tokens.value(1).isCancelled());
        QVERIFY(jobs.tokens.value(2).isCancelled());
        QCOMPARE(jobs.tokens.value(1).reason(), CancellationToken::Reason::requested);
        QCOMPARE(jobs.tokens.value(2).reason(), CancellationToken::Reason::shutdown);
        QCOMPARE(queue.snapshot(), (RunQueueActor::Counts{0, 2}));

        // Ending jobs free slots, and a job arriving late finds the queue closed: nothing starts.
        jobs.finish(1);
        jobs.finish(2);
        queue.enqueue(jobs.make(4));
        QCOMPARE(jobs.started, (QList<int>{1, 2}));
        QCOMPARE(queue.snapshot(), (RunQueueActor::Counts{0, 0}));
    }
};

QTEST_GUILESS_MAIN(tst_RunQueueActor)
#include "tst_RunQueueActor.moc"
