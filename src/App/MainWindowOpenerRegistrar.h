#pragma once

#include <QObject>

#include <functional>

class AppState;
class QWidget;

// Hands the navigation state the action that builds a new main window, for when none exists (the
// window is deleted when closed). It does so each time its main window is shown, replacing any
// earlier action; the action stays set after the window is gone.
class MainWindowOpenerRegistrar final : public QObject {
    Q_OBJECT

public:
    // Watches `window` (and goes with it); `state` must outlive it.
    MainWindowOpenerRegistrar(AppState &state, std::function<void()> openMainWindow, QWidget *window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    AppState &m_state;
    std::function<void()> m_openMainWindow;
};
