/*
 * Checks that PoolReturn::run does its work on a pool thread and hands the result to a handler on
 * the target's thread, in a later turn of the event loop, or drops it once the target is
 * destroyed. The load test runs many chains at once, where each handler starts the following step.
 * The other tests wait for the pool before turning the event loop, which separates the end of the
 * work from the delivery of its result.
 */
#include "Utilities/PoolReturn.h"

#include <QPointer>
#include <QSemaphore>
#include <QTest>
#include <QThread>
#include <QThreadPool>

#include <atomic>
#include <memory>

namespace {

// A chain of pool steps, each handed back here before the next starts, like a run's steps.
class Chain : public QObject {
public:
    Chain(QThreadPool &pool, int steps, int &handled, int &finishedChains)
        : m_pool(pool), m_left(steps), m_handled(handled), m_finishedChains(finishedChains), m_return(this)
    {
    }

    void next()
    {
        // The old value is tested: with 3 steps, next() sees 3, 2 and 1 and starts a task each
        // time, then sees 0 and ends the chain.
        if (m_left-- == 0) {
            ++m_finishedChains;
            // The last next() runs inside a handler started through m_return, a member of this
            // object, so the deletion has to wait until that call has unwound.
            deleteLater();
            return;
        }
        m_return.run(
            m_pool, [] { return QStringLiteral("step"); },
            [this](const QString &value) {
                QCOMPARE(QThread::currentThread(), thread());
                QCOMPARE(value, QStringLiteral("step"));
                ++m_handled;
                next();
            });
    }

private:
    QThreadPool &m_pool;
    int m_left;
    int &m_handled;
    int &m_finishedChains;
    PoolReturn m_return;
};

// Owns its handle like a run job does.
class Target : public QObject {
public:
    Target() : handle(this) {}
    PoolReturn handle;
};

} // namespace

class tst_PoolReturn : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void manyChainsAreEachHandedBackOnceOnTheTargetsThread()
    {
        QThreadPool pool;
        pool.setMaxThreadCount(4);
        constexpr int chains = 20000;
        constexpr int steps = 3;
        // Plain ints are enough because the handlers run on this thread, which each one checks.
        int handled = 0;
        int finishedChains = 0;
        for (int i = 0; i < chains; ++i)
            (new Chain(pool, steps, handled, finishedChains))->next();
        QTRY_COMPARE_WITH_TIMEOUT(finishedChains, chains, 120000);
        QCOMPARE(handled, chains * steps);
    }

    void aResultComesBackInALaterTurnNotInsideTheCall()
    {
        QThreadPool pool;
        Target target;
        int handled = 0;
        target.handle.run(
            pool, [] { return 7; }, [&handled](int value) { handled += value; });
        // Blocks without running this thread's event loop, so the work is over but the handler
        // cannot have been called yet.
        QVERIFY(pool.waitForDone(10000));
        QCOMPARE(handled, 0);
        QTRY_COMPARE(handled, 7);
    }

    // Gone before the work ended, or after it ended and before its result was delivered: the
    // handler is never called, and nothing touches the freed target.
    void nothingIsDeliveredToATargetThatIsGone_data()
    {
        QTest::addColumn<bool>("whileWorking");
        QTest::newRow("gone while the work runs") << true;
        QTest::newRow("gone with the result posted") << false;
    }

    void nothingIsDeliveredToATargetThatIsGone()
    {
        QFETCH(bool, whileWorking);
        QThreadPool pool;
        QSemaphore started;
        QSemaphore release;
        // Shared with the handlers, so the counter outlives whichever of them is destroyed last.
        auto handled = std::make_shared<std::atomic<int>>(0);
        auto *target = new Target;
        for (int i = 0; i < 8; ++i)
            target->handle.run(
                pool,
                [&started, &release] {
                    started.release();
                    release.acquire();
                    return 1;
                },
                [handled](int) { ++*handled; });
        if (whileWorking) {
            // Tasks beyond the thread limit stay queued: with 4 threads only min(8, 4) = 4 can
            // start, and waiting for 8 would block for good.
            started.acquire(std::min(8, pool.maxThreadCount()));
            delete target;
            release.release(8);
            QVERIFY(pool.waitForDone(10000));
        } else {
            release.release(8);
            QVERIFY(pool.waitForDone(10000));
            delete target;
        }
        // The second pass picks up events that were posted during the first.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        QCOMPARE(handled->load(), 0);
    }
};

QTEST_GUILESS_MAIN(tst_PoolReturn)
#include "tst_PoolReturn.moc"
