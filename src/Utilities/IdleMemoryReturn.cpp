#include "Utilities/IdleMemoryReturn.h"

#include "Utilities/MonotonicClock.h"

#include <QAbstractEventDispatcher>
#include <QThread>

IdleMemoryReturn::IdleMemoryReturn(const MonotonicClock &clock, std::function<void()> giveBack,
                                   QObject *parent)
    : QObject(parent), m_clock(clock), m_giveBack(std::move(giveBack)), m_thread(new QThread),
      m_checks(new QObject)
{
    m_thread->setObjectName(QStringLiteral("IdleMemoryReturn"));
    m_checks->moveToThread(m_thread);
    // Not the idle class: the giving back holds each heap's lock while it walks it, and a thread
    // that only runs when no other wants a processor would keep every allocation waiting.
    m_thread->start(QThread::LowPriority);
    if (QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance())
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this,
                &IdleMemoryReturn::noteIdleAfterWork);
}

IdleMemoryReturn::~IdleMemoryReturn()
{
    m_thread->quit();
    m_thread->wait();
    // The thread has ended: no check runs any more, and a pending one finds its context gone.
    delete m_checks;
    delete m_thread;
}

void IdleMemoryReturn::noteIdleAfterWork()
{
    const qint64 now = m_clock.monotonicMilliseconds();
    m_lastWork.store(now, std::memory_order_relaxed);
    if (!m_armed.exchange(true)) {
        m_firstWork.store(now, std::memory_order_relaxed);
        checkAt(now + quietMilliseconds);
    }
}

void IdleMemoryReturn::checkAt(qint64 deadline)
{
    m_clock.callAt(deadline, m_checks, [this] { check(); });
}

void IdleMemoryReturn::check()
{
    const qint64 now = m_clock.monotonicMilliseconds();
    const qint64 last = m_lastWork.load(std::memory_order_relaxed);
    if (now - last < quietMilliseconds &&
        now - m_firstWork.load(std::memory_order_relaxed) < longestMilliseconds) {
        checkAt(last + quietMilliseconds);
        return;
    }
    // Before giving back: work from here on arms the next check.
    m_armed.store(false);
    m_giveBack();
}
