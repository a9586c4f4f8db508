#pragma once

#include "Utilities/Expected.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

// One key combination as the desktop knows it: an X keysym and Qt's modifiers.
struct HotKeyCombination {
    quint32 keysym = 0;
    Qt::KeyboardModifiers modifiers;

    bool operator==(const HotKeyCombination &) const = default;
};

// Why a combination could not be taken.
struct HotKeyGrabError {
    enum class Kind {
        unavailable, // the session offers no global grabs (no X11)
        noKey,       // the keyboard has no key for the keysym
        refused,     // another program holds the combination, or the server said no
        noAnswer,    // the helper that holds the grabs did not answer in time
    };
    Kind kind = Kind::refused;
    QString message;

    QString description() const { return message; }
};

class MonotonicClock;

// Takes system-wide key combinations for the hot-key registry and reports their presses. The
// application uses the backend of its session; tests use a fake. GUI thread only; nothing here waits
// for the window system: a grab is answered when it is answered.
class HotKeyGrabBackend : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    using GrabAnswer = std::function<void(Expected<void, HotKeyGrabError>)>;

    // Whether keys can be grabbed now: not in a session without global grabs, nor once they went off
    // (offReason()).
    virtual bool isAvailable() const = 0;
    // Why the hot keys are off in a session that has them (their helper stopped working), empty
    // otherwise.
    virtual QString offReason() const { return {}; }
    // Takes `keys` for `id`, replacing what the id held before. All or nothing: a failure leaves
    // the id holding nothing. `answer` runs once, at once or later, unless a later grab or release of
    // the same id comes first or grabsLost() comes first.
    virtual void grab(quint32 id, const HotKeyCombination &keys, GrabAnswer answer) = 0;
    // Lets go of what `id` holds; an id that holds nothing is ignored.
    virtual void release(quint32 id) = 0;

    // The backend of the running session: X11 grabs, held by the keyboard helper program at
    // `program`, when the application runs on X11; else one that is not available. The helper's
    // answers and restarts are timed on `clock`.
    static std::unique_ptr<HotKeyGrabBackend> createForSession(const QString &program = keeperProgram());
    static std::unique_ptr<HotKeyGrabBackend> createForSession(const QString &program,
                                                               const MonotonicClock &clock);
    // Where the keyboard helper is installed: <program folder>/../lib/vellumcraft.
    static QString keeperProgram();

    // The window system's time of the hot-key press whose actions run now (they are queued behind
    // the press and run before the next turn after it), 0 at any other time. A window shown for the
    // press asks for the keyboard with it, as a window manager judges such requests by their time.
    static quint32 pressTime();

protected:
    static void setPressTime(quint32 time);

Q_SIGNALS:
    // The combination of `id` went down. Once per press: a held key does not repeat it. Emitted
    // while the backend handles the window system's event, so receivers defer their work.
    void pressed(quint32 id);
    // Every combination was let go (the helper that held them ended). They can be taken again when
    // isAvailable() says so.
    void grabsLost();
    // The helper answered again after a grab was given up for want of an answer: such a grab can be
    // asked for again.
    void answeringAgain();
};
