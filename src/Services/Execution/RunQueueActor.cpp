/*
 * Every change that could free a slot or add work ends in pump, which alone moves jobs from the
 * pending list to running. Each started job leaves a token for cancel and shutDown to use, and an
 * entry in the list of start times that the per-minute limit is measured against. Its completion
 * comes back through the event loop to jobFinished, which pumps again. When the start times block,
 * a single timed wake-up does the pumping instead.
 */
#include "Services/Execution/RunQueueActor.h"

#include <QMetaObject>
#include <QPointer>

#include <algorithm>

RunQueueActor::RunQueueActor(qint64 concurrency, qint64 maxRunsPerMinute, const MonotonicClock &clock,
                             QObject *parent)
    : QObject(parent), m_clock(clock), m_concurrency(std::max<qint64>(1, concurrency)),
      m_maxRunsPerMinute(std::max<qint64>(1, maxRunsPerMinute))
{
}

void RunQueueActor::updateLimits(qint64 concurrency, qint64 maxRunsPerMinute)
{
    // After a cut from 3 to 2 with three jobs active, two must finish before pump starts another.
    m_concurrency = std::max<qint64>(1, concurrency);
    m_maxRunsPerMinute = std::max<qint64>(1, maxRunsPerMinute);
    pump();
}

void RunQueueActor::enqueue(Job job)
{
    // The removal comes first in the test, so a remembered id is used up even after shutdown.
    if (m_cancelledIDs.remove(job.id) || m_shutDown)
        return;
    m_pending.append(std::move(job));
    pump();
}

bool RunQueueActor::cancel(const QUuid &id)
{
    const auto pending =
        std::find_if(m_pending.begin(), m_pending.end(), [&id](const Job &job) { return job.id == id; });
    if (pending != m_pending.end()) {
        m_pending.erase(pending);
        return true;
    }
    // For a running job the id stays in the set until jobFinished, so isCancelled holds while it
    // winds down.
    m_cancelledIDs.insert(id);
    const auto running = m_activeTasks.constFind(id);
    if (running == m_activeTasks.constEnd())
        return false;
    running->cancel();
    return true;
}

RunQueueActor::Counts RunQueueActor::snapshot() const
{
    return Counts{m_pending.size(), m_activeCount};
}

void RunQueueActor::pump()
{
    while (m_activeCount < m_concurrency && !m_pending.isEmpty()) {
        const qint64 now = m_clock.monotonicMilliseconds();
        // A start exactly one window old still counts.
        const qint64 cutoff = now - windowMilliseconds;
        while (!m_recentStartTimes.isEmpty() && m_recentStartTimes.first() < cutoff)
            m_recentStartTimes.removeFirst();
        if (m_recentStartTimes.size() >= m_maxRunsPerMinute) {
            armWakeUp();
            return;
        }

        Job job = m_pending.takeFirst();
        // Skipped before anything is counted, so a cancelled job uses neither a slot nor a start
        // in the window.
        if (m_cancelledIDs.remove(job.id))
            continue;

        ++m_activeCount;
        m_recentStartTimes.append(now);
        const CancellationToken token;
        m_activeTasks.insert(job.id, token);

        // Reported back through a queued call, so that whatever the operation does on its way out
        // has happened before the queue counts it finished; reported once, and never to a queue that
        // is gone.
        auto reported = std::make_shared<bool>(false);
        std::function<void()> finished = [queue = QPointer<RunQueueActor>(this), id = job.id, reported] {
            if (*reported)
                return;
            *reported = true;
            // The pointer is tested here and again on delivery, since the queue may be destroyed
            // between the two.
            if (queue)
                QMetaObject::invokeMethod(
                    queue.data(),
                    [queue, id] {
                        if (queue)
                            queue->jobFinished(id);
                    },
                    Qt::QueuedConnection);
        };
        job.operation(token, std::move(finished));
    }
}

void RunQueueActor::armWakeUp()
{
    if (m_recentStartTimes.isEmpty())
        return;
    // One millisecond past the moment the oldest start stops counting.
    const qint64 deadline = m_recentStartTimes.first() + windowMilliseconds + 1;
    // An earlier wake-up suffices: its pump arms the next if starts are still blocked.
    if (m_wakeUpAt && *m_wakeUpAt <= deadline)
        return;
    m_wakeUpAt = deadline;
    m_clock.callAt(deadline, this, [this] {
        // Cleared before pumping, or the old time would keep armWakeUp from setting another.
        m_wakeUpAt.reset();
        pump();
    });
}

void RunQueueActor::jobFinished(const QUuid &id)
{
    m_activeTasks.remove(id);
    m_cancelledIDs.remove(id);
    m_activeCount = std::max<qint64>(0, m_activeCount - 1);
    pump();
}

void RunQueueActor::shutDown()
{
    m_shutDown = true;
    m_pending.clear();
    for (const CancellationToken &token : std::as_const(m_activeTasks))
        token.cancel(CancellationToken::Reason::shutdown);
}
