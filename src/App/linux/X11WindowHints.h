#pragma once

#include <QStringList>

class QWindow;

// Window-manager hints for the floating panels, on X11 only; elsewhere every call does nothing
// and the panels rely on Qt's window flags alone.
namespace X11WindowHints {

// Marks a created but not yet mapped window as shown on every workspace (_NET_WM_DESKTOP
// 0xFFFFFFFF, _NET_WM_STATE_STICKY) and above other windows, full-screen ones too
// (_NET_WM_STATE_ABOVE); with `skipTaskbarAndPager` also out of the task bar and the pager.
// Qt keeps these states when it maps the window, since it adds its own to the ones it finds.
void markFloating(QWindow *window, bool skipTaskbarAndPager);

// The names of the window's _NET_WM_STATE atoms and its _NET_WM_DESKTOP (none when unset).
QStringList netWmState(QWindow *window);
qint64 netWmDesktop(QWindow *window);

// Whether a compositing manager owns _NET_WM_CM_S<screen>. Without one a translucent window
// shows black wherever it is not painted.
bool compositorRunning();

// Whether an XEmbed system tray owns _NET_SYSTEM_TRAY_S<screen>.
bool systemTrayRunning();

} // namespace X11WindowHints
