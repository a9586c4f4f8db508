#pragma once

#include <QMetaObject>
#include <QMutex>
#include <QObject>

#include <memory>
#include <type_traits>
#include <utility>

// Runs work on a thread pool and hands each result back to one object, as a queued call on the
// object's thread. The object holds it as a member: once the object's destructor runs, nothing
// more is delivered, and a result already on its way is dropped with the object's posted events.
//
// Lighter than a QFuture with a watcher per task, which the run pipeline paid for every step: one
// allocation for the task and one posted call back, no future, no watcher to make and delete.
class PoolReturn {
public:
    explicit PoolReturn(QObject *target) : m_link(std::make_shared<Link>(target)) {}
    ~PoolReturn()
    {
        // Waits for a delivery in progress; after this no pool thread posts to the target.
        const QMutexLocker lock(&m_link->mutex);
        m_link->target = nullptr;
    }
    PoolReturn(const PoolReturn &) = delete;
    PoolReturn &operator=(const PoolReturn &) = delete;

    // `work()` on the pool, then `handler(result)` on the target's thread, in a later turn. The
    // starter is the pool itself or a PoolStarter over it.
    template <typename Starter, typename Work, typename Handler>
    void run(Starter &starter, Work work, Handler handler)
    {
        using Result = std::invoke_result_t<Work &>;
        starter.start([link = m_link, work = std::move(work), handler = std::move(handler)]() mutable {
            Result result = work();
            const QMutexLocker lock(&link->mutex);
            if (!link->target)
                return;
            QMetaObject::invokeMethod(
                link->target,
                [handler = std::move(handler), result = std::move(result)]() mutable {
                    handler(std::move(result));
                },
                Qt::QueuedConnection);
        });
    }

private:
    struct Link {
        explicit Link(QObject *object) : target(object) {}
        QMutex mutex;
        QObject *target;
    };
    std::shared_ptr<Link> m_link;
};
