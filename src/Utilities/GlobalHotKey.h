#pragma once

#include "Utilities/HotKeyGrabBackend.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

// The registry of the application's system-wide keyboard shortcuts. Each id holds one combination
// and the action its press runs; the action runs on the GUI thread one event-loop turn after the
// press, never inside the window system's event handling. GUI thread only.
//
// Registration reports nothing to the caller and waits for nothing: the backend answers later, and
// registrationChanged() follows when it changes isRegistered(). A combination that cannot be taken is logged
// once per registration and isRegistered() says so, while its action is kept for the next attempt. When the
// backend loses its grabs (its helper ended and another was started) every combination is taken again; they
// count as registered meanwhile.
class GlobalHotKey : public QObject {
    Q_OBJECT

public:
    // The key as stored in the settings: a Mac virtual key code, the key's name and the modifier
    // mask in the classic Mac event manager's bits (HotKeyModifiers).
    struct Keys {
        quint32 keyCode = 0;
        QString keyName;
        quint32 modifiers = 0;

        bool operator==(const Keys &) const = default;
    };

    // The id used by registerHotKey without one.
    static constexpr quint32 defaultID = 1;

    explicit GlobalHotKey(std::unique_ptr<HotKeyGrabBackend> backend, QObject *parent = nullptr);
    // Lets go of every grab.
    ~GlobalHotKey() override;

    // Replaces any earlier registration of `id`.
    void registerHotKey(quint32 id, const Keys &keys, std::function<void()> action);
    void registerHotKey(const Keys &keys, std::function<void()> action);
    // Removes the combination and the action of `id`; an unknown id is ignored.
    void unregisterHotKey(quint32 id);
    // Removes every combination and action.
    void unregisterAll();

    // Whether the combination of `id` is held, so that its press reaches the application. While it
    // is being taken again (new keys, a new helper) this is what it was before.
    bool isRegistered(quint32 id) const;
    // Whether the backend has yet to answer for the combination of `id`.
    bool isWaiting(quint32 id) const;
    // Whether the combination of `id` is not held because the backend did not answer in time; it is
    // asked for again once the backend answers.
    bool isUnanswered(quint32 id) const;
    // Whether this session can take system-wide keys now (not on a pure Wayland session, nor once
    // they went off).
    bool isAvailable() const;
    // Why system-wide keys are off in a session that has them, empty otherwise.
    QString offReason() const;
    // Runs the action of `id` now, when there is one.
    void invokeCallback(quint32 id);

    // Lets go of every combination while another part of the application needs the keys (the
    // shortcut recorder), keeping the registrations; resume() takes them again. Registering while
    // suspended takes effect on resume.
    void suspend();
    void resume();
    bool isSuspended() const { return m_suspended; }

Q_SIGNALS:
    // isRegistered(id) changed.
    void registrationChanged(quint32 id, bool registered);
    // isWaiting(id) changed.
    void waitingChanged(quint32 id, bool waiting);
    // suspend() or resume() took effect. On resume, after the combinations were asked for again.
    void suspendedChanged(bool suspended);
    // isAvailable() or offReason() may have changed.
    void availabilityChanged();

private:
    struct Registration {
        Keys keys;
        std::function<void()> action;
        bool registered = false;
        bool unanswered = false; // the last grab was given up for want of an answer
        quint64 attempt = 0;     // the grab asked for last, 0 while none is unanswered
        bool holds() const { return registered || attempt != 0; }
    };

    // Asks for the combination of `id`; a failure is logged once, when answered.
    void take(quint32 id);
    void onAnswered(quint32 id, quint64 attempt, const Expected<void, HotKeyGrabError> &grabbed);
    void setRegistered(quint32 id, bool registered);
    void setAttempt(quint32 id, quint64 attempt);
    void onPressed(quint32 id);
    void onGrabsLost();
    void onAnsweringAgain();

    std::unique_ptr<HotKeyGrabBackend> m_backend;
    QHash<quint32, Registration> m_registrations;
    quint64 m_attempts = 0;
    bool m_suspended = false;
    bool m_reportedUnavailable = false;
};
