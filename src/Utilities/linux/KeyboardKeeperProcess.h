#pragma once

#include "Utilities/Expected.h"
#include "Utilities/HotKeyGrabBackend.h"
#include "Utilities/MonotonicClock.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QProcess>

#include <functional>
#include <memory>

// The application's end of the keyboard keeper (vellumcraft-keyboard, see KeyboardKeeper.h): starts
// it, asks it for grabs and holds, and reports its presses on the GUI thread. One runs at a time,
// shared by whoever started it; the keyboard hand-offs of the floating panels find it through
// current().
//
// Nothing here waits for the keeper. Each request is numbered and its answer, matched by that
// number, comes back through a callback on the GUI thread; a request the keeper has not answered
// within answerLimitMs (on the given clock) is given up and its caller told so. An answer to a request
// given up, or whose caller has gone, is dropped and its effect undone (a grab it took is released,
// a hold it started ended), unless a later request about the same combination or window came first.
//
// A keeper that ends is started again, at most maxRestarts times within restartWindowMs; ended()
// says so, and the grabs are to be taken again. After that the hot keys are off: offReason() says
// why, and current() is null.
class KeyboardKeeperProcess final : public QObject {
    Q_OBJECT

public:
    static constexpr int answerLimitMs = 3000;
    static constexpr int maxRestarts = 3;
    static constexpr int restartWindowMs = 60'000;

    // The one that runs, else one started from `program`; null, with the reason logged, when it cannot
    // be started. Call from the GUI thread: the keeper ends with the thread that started it.
    static std::shared_ptr<KeyboardKeeperProcess>
    start(const QString &program, const MonotonicClock &clock = MonotonicClock::system());
    ~KeyboardKeeperProcess() override;

    // The one that runs, null when none does.
    static KeyboardKeeperProcess *current();

    using GrabAnswer = HotKeyGrabBackend::GrabAnswer;
    // Asks for the combination; `answer` runs once, while `context` lives, unless the keeper ends
    // first (ended() follows then) or a later grab or release of the same id is sent before it.
    void grab(quint32 id, quint32 keysym, quint16 modifiers, QObject *context, GrabAnswer answer);
    void release(quint32 id);
    // A key that acts on `window` while it has the focus (Escape that closes it): its press freezes the
    // keyboard until the application answers it (handled()), and a hold asked for meanwhile goes on
    // after that. Reported through windowKeyPressed() with the id returned; release() ends it.
    quint32 grabOnWindow(quint32 window, quint32 keysym, quint16 modifiers);
    // The keys typed from now on wait for `window` until it has the input focus, at most the keeper's
    // limit; within a press's actions, the keys typed since the press too. Held from the request on
    // (the keeper takes requests in order); a hold answered after `context` went is ended.
    void hold(quint32 window, QObject *context);
    // Ends a hold for `window`; nothing when the keeper holds for another.
    void unhold(quint32 window);
    // The actions of `press` ran.
    void handled(quint64 press);

    // Why the hot keys are off for good, empty while a keeper runs or is being started again.
    QString offReason() const { return m_offReason; }
    // The process id of the keeper that runs now, 0 when none does.
    qint64 processId() const;
    // How many requests the keeper has yet to answer.
    qsizetype unanswered() const { return m_pending.size(); }

Q_SIGNALS:
    // A grabbed combination went down at the X server's `time`. Delivered from the event loop, in order;
    // a press the keeper gave up on (the application answered too late) is not.
    void pressed(quint32 id, quint32 time, quint64 press);
    // The key of grabOnWindow() `id` went down; delivered as pressed() is.
    void windowKeyPressed(quint32 id, quint64 press);
    // The keeper ended and took its grabs along; another was started, or offReason() says why not.
    void ended();
    // The keeper answered a request that had been given up: it answers again.
    void answeringAgain();

private:
    struct Pending {
        QByteArray subject; // the combination or window the request is about
        bool givenUp = false;
        QPointer<QObject> context;
        std::function<void(const QList<QByteArray> &)> answer;
        // Undoes what the answer's words say was done, for an answer nobody waits for any more.
        std::function<void(const QList<QByteArray> &)> undo;
    };

    explicit KeyboardKeeperProcess(const MonotonicClock &clock);
    void launch();
    // Sends `verb <number> <arguments>`; `answer` is null for requests whose answer nobody reads.
    void request(const QByteArray &verb, const QByteArray &subject, const QByteArray &arguments,
                 QObject *context = nullptr, std::function<void(const QList<QByteArray> &)> answer = {},
                 std::function<void(const QList<QByteArray> &)> undo = {});
    void send(const QByteArray &line);
    void readLines();
    void handleAnswer(const QList<QByteArray> &words);
    void giveUp(quint64 number);
    void onEnded(const QString &how);

    const MonotonicClock &m_clock;
    QProcess m_process;
    quint64 m_nextNumber = 1;
    // Ids of window keys, apart from those the hot keys choose.
    static constexpr quint32 firstWindowKeyId = 0x80000000u;
    quint32 m_nextWindowKeyId = firstWindowKeyId;
    QHash<quint64, Pending> m_pending;
    // The number of the last request about each combination or window still unanswered.
    QHash<QByteArray, quint64> m_latest;
    quint64 m_expiredPress = 0; // the last press the keeper gave up on
    QList<qint64> m_restarts;   // when the keeper was started again, on the monotonic clock
    QString m_offReason;
};
