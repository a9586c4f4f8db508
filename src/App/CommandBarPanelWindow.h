#pragma once

#include "App/FloatingPanelWindow.h"

#include <memory>

class AppState;
class X11KeyboardHandOff;

// The floating window of the command bar: frameless, 960 by 600, above every window on every
// workspace, dragged by its background. One is made for every showing. When it loses the keyboard
// it tells the navigation state one event-loop turn later, so the state sees the window that took
// over (a file chooser opened from the bar keeps it open). Keys typed from the moment it is presented
// reach it, also those typed before the window manager gave it the keyboard.
class CommandBarPanelWindow final : public FloatingPanelWindow {
    Q_OBJECT

public:
    static QString title() { return QStringLiteral("Run a prompt"); }

    // `state` must outlive the window.
    explicit CommandBarPanelWindow(AppState &state);
    ~CommandBarPanelWindow() override;

    // Shows the window in front of every other and gives it the keyboard.
    void present();
    // Gives the shown window the keyboard again (a dialog of its own closed and left it nowhere).
    void takeKeyboard();

    // Centres the window horizontally on the screen under the mouse, with 40 % of the free height
    // above it; on the primary screen when none is under the mouse; left where it is without a
    // screen.
    void place();

protected:
    bool event(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    AppState &m_state;
    std::unique_ptr<X11KeyboardHandOff> m_keyboard;
};
