#pragma once

#include "Utilities/HotKeyGrabBackend.h"

#include <QAbstractNativeEventFilter>
#include <QHash>
#include <QList>
#include <QSet>

struct xcb_connection_t;
struct _XDisplay;

// Global hot keys on X11: passive key grabs on the root window, one for the combination and one for
// each CapsLock/NumLock variant, and the presses read from Qt's stream of X events. Held keys report
// one press (detectable auto-repeat, plus a set of keys that are down). A press freezes the keyboard
// until the actions it started ran.
class X11HotKeyGrabBackend final : public HotKeyGrabBackend, private QAbstractNativeEventFilter {
    Q_OBJECT

public:
    // Null when the application does not run on X11.
    static std::unique_ptr<X11HotKeyGrabBackend> create();
    ~X11HotKeyGrabBackend() override;

    bool isAvailable() const override { return true; }
    Expected<void, HotKeyGrabError> grab(quint32 id, const HotKeyCombination &keys) override;
    void release(quint32 id) override;

private:
    struct Grab {
        QList<quint8> keycodes;
        quint16 modifiers = 0; // X modifier mask without Lock and Mod2
    };

    X11HotKeyGrabBackend(xcb_connection_t *connection, _XDisplay *display, quint32 root);
    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;
    void ungrab(const Grab &grab);
    // Lets the keyboard run again after a press froze it.
    void thaw();

    xcb_connection_t *m_connection;
    quint32 m_root;
    QHash<quint32, Grab> m_grabs;
    QSet<quint8> m_down;                      // grabbed keys that are held now
    QHash<quint8, quint32> m_lastReleaseTime; // to spot a server without detectable auto-repeat
};
