/*
 * Checks that whenFinished passes a future's result to a handler from the event loop, calls the
 * canceled handler when there is no result to give, and calls neither once the context object is
 * gone. The load test runs chains of pool tasks in which each handler starts the next step. The
 * remaining tests drive a QPromise by hand on the test's own thread, which fixes the order of
 * attaching, adding a result, canceling and finishing.
 */
#include "Utilities/WhenFinished.h"

#include <QPointer>
#include <QPromise>
#include <QTest>
#include <QThreadPool>
#include <QtConcurrent>

#include <memory>

namespace {

// A chain of steps on a pool, each handed back to this thread, like a run's preparation.
class Chain : public QObject {
public:
    Chain(QThreadPool &pool, int steps, int &handled, int &finishedChains)
        : m_pool(pool), m_left(steps), m_handled(handled), m_finishedChains(finishedChains)
    {
    }

    void next()
    {
        if (m_left-- == 0) {
            ++m_finishedChains;
            // This runs inside a handler that captured this object, so deletion is left to the
            // event loop.
            deleteLater();
            return;
        }
        whenFinished(this, QtConcurrent::run(&m_pool, [] { return QStringLiteral("step"); }),
                     [this](const QString &value) {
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
};

} // namespace

class tst_WhenFinished : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt's own context continuations crashed here now and then (within a few thousand steps).
    void manyTasksFinishingTogetherAreEachHandedBackOnce()
    {
        QThreadPool pool;
        pool.setMaxThreadCount(4);
        constexpr int chains = 25000;
        constexpr int steps = 4;
        int handled = 0;
        int finishedChains = 0;
        for (int i = 0; i < chains; ++i)
            (new Chain(pool, steps, handled, finishedChains))->next();
        // A chain counts as finished only after its last handler, so by then all 25000 * 4 =
        // 100000 steps must have been counted.
        QTRY_COMPARE_WITH_TIMEOUT(finishedChains, chains, 120000);
        QCOMPARE(handled, chains * steps);
    }

    void aCanceledOrEmptyFutureCallsOnlyTheCanceledHandler_data()
    {
        QTest::addColumn<bool>("withResult");
        QTest::addColumn<bool>("canceled");
        QTest::newRow("canceled before any result") << false << true;
        QTest::newRow("canceled after a result") << true << true;
        QTest::newRow("finished without a result") << false << false;
    }

    void aCanceledOrEmptyFutureCallsOnlyTheCanceledHandler()
    {
        QFETCH(bool, withResult);
        QFETCH(bool, canceled);
        QObject context;
        QPromise<int> promise;
        int results = 0;
        int canceledCalls = 0;
        // Attached before the promise starts, so the handlers have to react to what happens to the
        // future later.
        whenFinished(
            &context, promise.future(), [&results](int) { ++results; },
            [&canceledCalls] { ++canceledCalls; });
        promise.start();
        // In the row that also cancels, this 7 is already stored when the cancel comes and must
        // still not reach the result handler.
        if (withResult)
            promise.addResult(7);
        if (canceled)
            promise.future().cancel();
        promise.finish();
        QTRY_COMPARE(canceledCalls, 1);
        // One more pass, so that a result call arriving after the canceled one would be counted.
        QCoreApplication::processEvents();
        QCOMPARE(results, 0);
    }

    void anAlreadyFinishedFutureIsHandedBackFromTheEventLoop()
    {
        QObject context;
        int received = 0;
        whenFinished(&context, QtFuture::makeReadyFuture(42), [&received](int value) { received = value; });
        // The future was ready before the call, yet the handler must not run inside it.
        QCOMPARE(received, 0);
        QTRY_COMPARE(received, 42);
    }

    void nothingIsCalledOnceTheContextIsGone()
    {
        auto context = std::make_unique<QObject>();
        QPromise<int> promise;
        int calls = 0;
        // Both handlers raise the same counter, so a call to either one fails the test.
        whenFinished(
            context.get(), promise.future(), [&calls](int) { ++calls; }, [&calls] { ++calls; });
        // The context goes while the future is still pending; the promise then runs its full
        // course with nobody to tell.
        context.reset();
        promise.start();
        promise.addResult(1);
        promise.finish();
        QCoreApplication::processEvents();
        // processEvents() does not handle deferred deletions here, so they are sent explicitly,
        // and objects waiting for deletion go before the final check.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(calls, 0);
    }

    // A handler may end its own job: the context, and the watcher with it, go inside the call.
    void aHandlerMayDeleteItsContext()
    {
        // The QPointer turns null when the object is deleted, which lets the handler delete it and
        // the test confirm it afterwards.
        QPointer<QObject> context = new QObject;
        QPromise<int> promise;
        int received = 0;
        whenFinished(context.data(), promise.future(), [&received, &context](int value) {
            // Stored before the delete, because the closure and its captures may not survive it.
            received = value;
            delete context.data();
        });
        promise.start();
        promise.addResult(5);
        promise.finish();
        QTRY_COMPARE(received, 5);
        QVERIFY(context.isNull());
        // Flushes deletions still pending, so that a second delete of something already gone would
        // show up within this test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

QTEST_GUILESS_MAIN(tst_WhenFinished)
#include "tst_WhenFinished.moc"
