#pragma once

#include "Services/Shell/WindowSystem.h"

#include <memory>

class QWidget;
class X11ActiveWindow;

// The window system over the application's widgets and, on X11, the window manager's active window.
// Without X11 there is no other application's window to remember or restore.
class DesktopWindowSystem final : public WindowSystem {
public:
    DesktopWindowSystem();
    ~DesktopWindowSystem() override;

    // The main window: a plain top-level window (no tool window, dialog or popup) titled with the
    // display name.
    static QWidget *mainWindow();

    bool raiseMainWindow() override;
    ForeignWindow activeForeignWindow() override;
    bool foreignWindowExists(ForeignWindow window) override;
    void activateForeignWindow(ForeignWindow window) override;
    bool isFileChooserActive() override;
    bool isModalDialogActive() override;

private:
    std::unique_ptr<X11ActiveWindow> m_x11;
};
