#pragma once

#include <QObject>

#include <functional>
#include <vector>

class QThreadPool;

// Starts a thread's pool tasks a turn of its event loop at a time: the tasks asked for in one turn
// go to the pool together at its end, the first carrying the others, which it starts from there.
// Waking a pool thread costs the waker a system call and, on a virtual machine, an interrupt to
// another processor; a burst of runs would otherwise pay that on the GUI thread once per run.
//
// Lives on the thread that asks; the pool must outlive it and the tasks it started.
class PoolStarter final : public QObject {
    Q_OBJECT

public:
    explicit PoolStarter(QThreadPool &pool, QObject *parent = nullptr);

    void start(std::function<void()> task);

private:
    void startBatch();

    QThreadPool &m_pool;
    std::vector<std::function<void()>> m_batch;
};
