#pragma once

#include "Utilities/LargeBuffers.h"

#include <QObject>

#include <atomic>
#include <functional>

class MonotonicClock;
class QThread;

// Gives the memory that long texts left free in the heaps back to the system once the application
// has been idle for a while: LargeBuffers keeps freed buffers for reuse while it works, and without
// this a few long outputs would hold hundreds of megabytes for as long as it runs.
//
// The thread it is made on only notes when its event loop goes idle (a clock read and an atomic
// store per turn); the check and the giving back run on a thread of this object's own, so that
// thread never walks the heaps nor waits for their locks. An application that stays idle is not
// woken: the next check waits for the next turn of work.
//
// Made on the GUI thread once the application object exists; `clock` must outlive it.
class IdleMemoryReturn final : public QObject {
    Q_OBJECT

public:
    // How long the event loop must have stayed idle.
    static constexpr qint64 quietMilliseconds = 3000;
    // Work that never pauses that long (a long burst of runs) still gives back this long after it
    // began.
    static constexpr qint64 longestMilliseconds = 30000;

    explicit IdleMemoryReturn(const MonotonicClock &clock,
                              std::function<void()> giveBack = LargeBuffers::giveBackFreed,
                              QObject *parent = nullptr);
    ~IdleMemoryReturn() override;

    // The event loop goes idle after a turn of work; called by its dispatcher's aboutToBlock.
    void noteIdleAfterWork();

private:
    void checkAt(qint64 deadline);
    void check();

    const MonotonicClock &m_clock;
    const std::function<void()> m_giveBack;
    QThread *m_thread = nullptr;
    QObject *m_checks = nullptr; // lives on m_thread: the checks' context
    std::atomic<qint64> m_lastWork{0};
    std::atomic<qint64> m_firstWork{0};
    std::atomic<bool> m_armed{false};
};
