#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>

class MonotonicClock;

// Asks older copies of the application to quit, and forces those still running 2.0 s later. An older
// copy is a process of this user, other than this one, whose executable's file name is one of the
// names below (exact, letter case counts). Each is signalled through a process file descriptor, so
// a process id that was reused meanwhile is never hit.
class OtherInstanceTerminator : public QObject {
    Q_OBJECT

public:
    struct Process {
        qint64 pid = 0;
        quint32 uid = 0;
        QString executableName; // the file name of the process's executable
    };

    static constexpr std::chrono::milliseconds forceDelay{2000};

    // The forced step is timed on `clock`, which must outlive this.
    explicit OtherInstanceTerminator(const MonotonicClock &clock, QObject *parent = nullptr);
    ~OtherInstanceTerminator() override;

    // The display name, "Vellumcraft", "Cobblestrand", "cobblestrand" and "Driftwoodsentinel",
    // without repeats.
    static QStringList namesOfOtherCopies();
    // Whether `process` is an older copy for a process `self` of user `uid`.
    static bool isOtherCopy(const Process &process, qint64 self, quint32 uid, const QStringList &names);

    // Sends SIGTERM to every older copy, in process-id order, and schedules SIGKILL for those alive
    // after forceDelay. Returns whether at least one was found.
    bool terminateOthers(const QStringList &names = namesOfOtherCopies());

Q_SIGNALS:
    // The forced step has run for the copies of one terminateOthers() call.
    void forceTerminationFinished(int forcedCount);

private:
    void forceTerminateRemaining(const QList<int> &processDescriptors);

    const MonotonicClock &m_clock;
    QList<int> m_pending; // process descriptors still waiting for the forced step
};
