/*
 * Gathers tasks in m_batch until the queued startBatch hands them to the pool as one.
 */
#include "Utilities/PoolStarter.h"

#include <QThreadPool>

#include <utility>

PoolStarter::PoolStarter(QThreadPool &pool, QObject *parent) : QObject(parent), m_pool(pool) {}

void PoolStarter::start(std::function<void()> task)
{
    m_batch.push_back(std::move(task));
    if (m_batch.size() == 1)
        QMetaObject::invokeMethod(this, &PoolStarter::startBatch, Qt::QueuedConnection);
}

void PoolStarter::startBatch()
{
    // Leaves m_batch empty, so the next start() counts 1 and queues a new call.
    std::vector<std::function<void()>> batch = std::exchange(m_batch, {});
    if (batch.empty())
        return;
    if (batch.size() == 1) {
        m_pool.start(std::move(batch.front()));
        return;
    }
    m_pool.start([pool = &m_pool, batch = std::move(batch)]() mutable {
        for (std::size_t i = 1; i < batch.size(); ++i)
            pool->start(std::move(batch[i]));
        // Runs last, or the others would wait for it to finish.
        batch.front()();
    });
}
