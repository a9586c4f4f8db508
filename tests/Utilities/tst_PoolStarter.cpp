#include "Utilities/PoolStarter.h"

#include <QSemaphore>
#include <QTest>
#include <QThreadPool>

#include <atomic>

class tst_PoolStarter : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // However many are asked for in a turn, each task runs once, and none before the turn ends.
    void everyTaskOfATurnRunsOnceAfterTheTurn_data()
    {
        QTest::addColumn<int>("tasks");
        QTest::newRow("one") << 1;
        QTest::newRow("two") << 2;
        QTest::newRow("a burst") << 5000;
    }

    void everyTaskOfATurnRunsOnceAfterTheTurn()
    {
        QFETCH(int, tasks);
        QThreadPool pool;
        pool.setMaxThreadCount(4);
        PoolStarter starter(pool);
        std::atomic<int> ran{0};
        for (int i = 0; i < tasks; ++i)
            starter.start([&ran] { ++ran; });
        QVERIFY(pool.waitForDone(1000));
        QCOMPARE(ran.load(), 0);
        QTRY_COMPARE(ran.load(), tasks);
        QVERIFY(pool.waitForDone(10000));
        QCOMPARE(ran.load(), tasks);
    }

    // Tasks of one turn run side by side, not one after another on the first one's thread.
    void tasksOfOneTurnRunTogether()
    {
        QThreadPool pool;
        pool.setMaxThreadCount(3);
        PoolStarter starter(pool);
        QSemaphore arrived;
        QSemaphore release;
        for (int i = 0; i < 3; ++i)
            starter.start([&arrived, &release] {
                arrived.release();
                release.acquire();
            });
        const bool together = QTest::qWaitFor([&arrived] { return arrived.available() == 3; });
        // Released whatever happened: a task left waiting would hold up the pool's destruction.
        release.release(3);
        QVERIFY(pool.waitForDone(10000));
        QVERIFY(together);
    }
};

QTEST_GUILESS_MAIN(tst_PoolStarter)
#include "tst_PoolStarter.moc"
