/*
 * Exercises a cancellation token whose copies share one state and whose callbacks are tied to a
 * registration object. Cancelling runs the registered callbacks on the cancelling thread, and
 * registering on a cancelled token runs the callback at once. A callback stays registered only
 * while its registration lives, so the tests keep that object in a variable. The last test forces
 * a drop to overlap with a running callback and uses the thread state reported by Linux to time
 * it.
 */
#include "Utilities/CancellationToken.h"

#include <QFile>
#include <QTest>

#include <atomic>
#include <future>
#include <thread>

#include <unistd.h>

class tst_CancellationToken : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void callbacksRunOnceOnTheCancellingThread()
    {
        const CancellationToken token;
        const CancellationToken copy = token;
        std::atomic<int> calls = 0;
        std::thread::id ranOn;
        auto registration = copy.onCancel([&] {
            ++calls;
            ranOn = std::this_thread::get_id();
        });
        QVERIFY(!token.isCancelled());

        std::thread canceller([&] {
            token.cancel();
            token.cancel();
        });
        // The id is read before the join, since a joined thread reports an empty one. The join
        // also makes it correct to read ranOn, which is not atomic.
        const std::thread::id cancellerId = canceller.get_id();
        canceller.join();

        QVERIFY(copy.isCancelled());
        QCOMPARE(calls.load(), 1);
        QVERIFY(ranOn == cancellerId);
    }

    void callbackRegisteredAfterCancellationRunsAtOnce()
    {
        const CancellationToken token;
        token.cancel();
        bool ran = false;
        auto registration = token.onCancel([&] { ran = true; });
        QVERIFY(ran);
    }

    void droppedRegistrationIsNotCalled()
    {
        const CancellationToken token;
        bool ran = false;
        {
            auto registration = token.onCancel([&] { ran = true; });
        }
        token.cancel();
        QVERIFY(!ran);
    }

    void tokensDoNotShareState()
    {
        const CancellationToken first;
        const CancellationToken second;
        first.cancel();
        QVERIFY(!second.isCancelled());
    }

    // Whatever a callback touches may be released right after its registration is dropped: the
    // drop waits for a callback that is running on another thread.
    void droppingWaitsForARunningCallback()
    {
        const CancellationToken token;
        std::promise<void> entered;
        std::atomic<bool> release = false;
        std::atomic<bool> finished = false;
        // Held by pointer so that reset() can drop the registration at a chosen moment.
        auto registration = std::make_unique<CancellationToken::Registration>(token.onCancel([&] {
            entered.set_value();
            while (!release)
                std::this_thread::yield();
            finished = true;
        }));
        std::thread canceller([&] { token.cancel(); });
        entered.get_future().wait();

        // The callback may end only once the drop is asleep waiting for it (or, wrongly, is over).
        const pid_t dropper = gettid();
        std::atomic<bool> dropping = false, dropped = false;
        std::thread releaser([&] {
            while (!dropping)
                std::this_thread::yield();
            while (!dropped && !asleep(dropper))
                std::this_thread::yield();
            release = true;
        });
        dropping = true;
        registration.reset();
        // Read straight after the drop and checked only after both joins: a failing QVERIFY
        // returns, and destroying a thread that is still joinable ends the process.
        const bool finishedWhenDropped = finished;
        dropped = true;
        releaser.join();
        canceller.join();
        QVERIFY(finishedWhenDropped);
    }

private:
    // Whether the thread is blocked in the kernel (state S in its stat line, after the name).
    static bool asleep(pid_t thread)
    {
        QFile stat(QStringLiteral("/proc/self/task/%1/stat").arg(thread));
        if (!stat.open(QIODevice::ReadOnly))
            return false;
        const QByteArray line = stat.readAll();
        // The name stands in parentheses and may itself contain some, so the last one is sought.
        // In ") S" the state letter is two places further on.
        const qsizetype nameEnd = line.lastIndexOf(')');
        return nameEnd >= 0 && line.mid(nameEnd + 2, 1) == "S";
    }
};

QTEST_GUILESS_MAIN(tst_CancellationToken)
#include "tst_CancellationToken.moc"
