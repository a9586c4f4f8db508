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
// Registration reports nothing to the caller; a combination that cannot be taken is logged once per
// registration and isRegistered() says so, while its action is kept for the next attempt.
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

    // Whether the combination of `id` is held, so that its press reaches the application.
    bool isRegistered(quint32 id) const;
    // Whether this session can take system-wide keys at all (not on a pure Wayland session).
    bool isAvailable() const;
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
    // suspend() or resume() took effect. On resume, after the combinations were taken again.
    void suspendedChanged(bool suspended);

private:
    struct Registration {
        Keys keys;
        std::function<void()> action;
        bool registered = false;
    };

    // Tries to take the combination of a registration; logs a failure once.
    bool take(quint32 id, const Keys &keys);
    void setRegistered(quint32 id, Registration &registration, bool registered);
    void onPressed(quint32 id);

    std::unique_ptr<HotKeyGrabBackend> m_backend;
    QHash<quint32, Registration> m_registrations;
    bool m_suspended = false;
    bool m_reportedUnavailable = false;
};
