#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

// Without a window manager nobody gives the keyboard back when a window that took it goes: the X
// server leaves the input focus on the root window, where no key reaches anyone. Installed on a
// window, this remembers which window had the input focus when it was shown and, when it hides and
// left the focus nowhere, gives the focus back to that window, or to the main window when that one
// went. Under a window manager the manager activates the next window itself.
//
// A window that Escape closes (closesOnEscape) has the keyboard keeper take Escape while it has the
// focus: its press freezes the keyboard, the window gets the Escape from the keeper, and the keys
// typed after it wait in the X server until the window that gets the keyboard back has it, then reach
// it in the order typed, with or without a window manager.
class X11FocusReturn final : public QObject {
    Q_OBJECT

public:
    // Lives as long as `window`; does nothing when the application does not run on X11.
    static void install(QWidget *window);
    // Escape closes `window` (installed before): the keys typed after it go whole and in order to the
    // window that gets the keyboard next.
    static void closesOnEscape(QWidget *window);
    // Remembers the window with the focus now (a shown window that is about to take the keyboard).
    static void rememberFocus(QWidget *window);
    // Gives the focus back now, while `window` (about to hide) has it: no key typed meanwhile
    // goes to the root window. Its hiding then finds nothing left to do.
    static void giveBackBeforeHiding(QWidget *window);

private:
    explicit X11FocusReturn(QWidget *window);
    ~X11FocusReturn() override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void remember();
    void giveBack();
    // The keeper reported a press of a window's key.
    void keyPressed(quint32 id, quint64 press);
    // Within Escape's press: the keys typed after it wait until `to` has the keyboard.
    void holdKeysFor(quint32 to);
    // Keys that reach the window from now on were typed before the focus went to `to`: they go there.
    void passOnStrayKeys(quint32 to);

    QWidget *m_window;
    QPointer<QObject> m_strays;
    quint32 m_previous = 0;
    bool m_remembered = false;
    bool m_closesOnEscape = false;
    quint32 m_escapeKey = 0; // the keeper's id for Escape on this window, 0 while none was asked
    bool m_escaping = false; // Escape's press is being handled
};
