#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

// Without a window manager nobody gives the keyboard back when a window that took it goes: the X
// server leaves the input focus on the root window, where no key reaches anyone. Installed on a
// window, this remembers which window had the input focus when it was shown and, when it hides and
// left the focus nowhere, gives the focus back to that window, or to the main window when that one
// went. Under a window manager it does nothing: the manager activates the next window itself.
class X11FocusReturn final : public QObject {
    Q_OBJECT

public:
    // Lives as long as `window`; does nothing when the application does not run on X11.
    static void install(QWidget *window);
    // Remembers the window with the focus now (a shown window that is about to take the keyboard).
    static void rememberFocus(QWidget *window);
    // Gives the focus back now, while `window` (about to hide) has it: no key typed meanwhile
    // goes to the root window. Its hiding then finds nothing left to do.
    static void giveBackBeforeHiding(QWidget *window);

private:
    explicit X11FocusReturn(QWidget *window);
    bool eventFilter(QObject *watched, QEvent *event) override;
    void remember();
    void giveBack();
    // Keys that reach the window from now on were typed before the focus went to `to`: they go there.
    void passOnStrayKeys(quint32 to);

    QWidget *m_window;
    QPointer<QObject> m_strays;
    quint32 m_previous = 0;
    bool m_remembered = false;
};
