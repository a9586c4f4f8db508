#include "Utilities/CancellationToken.h"

#include <QTest>

#include <atomic>
#include <future>
#include <thread>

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
        auto registration = std::make_unique<CancellationToken::Registration>(token.onCancel([&] {
            entered.set_value();
            while (!release)
                std::this_thread::yield();
            finished = true;
        }));
        std::thread canceller([&] { token.cancel(); });
        entered.get_future().wait();

        std::thread releaser([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            release = true;
        });
        registration.reset();
        QVERIFY(finished);
        releaser.join();
        canceller.join();
    }
};

QTEST_GUILESS_MAIN(tst_CancellationToken)
#include "tst_CancellationToken.moc"
