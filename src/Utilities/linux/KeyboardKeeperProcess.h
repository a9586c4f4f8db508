#pragma once

#include "Utilities/Expected.h"
#include "Utilities/HotKeyGrabBackend.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QProcess>

#include <memory>

// The application's end of the keyboard keeper (vellumcraft-keyboard, see KeyboardKeeper.h): starts
// it, asks it for grabs and holds, and reports its presses on the GUI thread. One runs at a time,
// shared by whoever started it; the keyboard hand-offs of the floating panels find it through
// current().
class KeyboardKeeperProcess final : public QObject {
    Q_OBJECT

public:
    // The one that runs, else one started from `program`; null, with the reason logged, when it cannot
    // be started.
    static std::shared_ptr<KeyboardKeeperProcess> start(const QString &program);
    ~KeyboardKeeperProcess() override;

    // The one that runs, null when none does.
    static KeyboardKeeperProcess *current();

    // Answered by the keeper, which answers within a round trip to the X server.
    Expected<void, HotKeyGrabError> grab(quint32 id, quint32 keysym, quint16 modifiers);
    void release(quint32 id);
    // The keys typed from now on wait for `window` until it has the input focus, at most the keeper's
    // limit; within a press's actions, the keys typed since the press too. False when nothing is held
    // (the window has the focus, or another client holds the keyboard). Both answer at once.
    bool hold(quint32 window);
    void unhold(quint32 window);
    // The actions of `press` ran.
    void handled(quint64 press);

Q_SIGNALS:
    // A grabbed combination went down at the X server's `time`. Delivered from the event loop, in order.
    void pressed(quint32 id, quint32 time, quint64 press);

private:
    KeyboardKeeperProcess() = default;
    void send(const QByteArray &line);
    void readLines();
    // The keeper's next answer (it answers in order); empty when it gave none.
    QByteArray answer();

    QProcess m_process;
    QList<QByteArray> m_answers;
};
