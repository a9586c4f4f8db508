#pragma once

#include <QtGlobal>

// What the navigation state needs of the desktop's windows. The application implements it over its
// widgets and the X11 window manager; tests use a fake. GUI thread only.
class WindowSystem {
public:
    // A top-level window of another application, as the window system names it; 0 is none.
    using ForeignWindow = quint64;

    virtual ~WindowSystem() = default;

    // Looks for the main window (a top-level window that is no tool window and carries the
    // application's display name). When found, un-minimises it, shows it, raises it and makes it
    // active, and answers true.
    virtual bool raiseMainWindow() = 0;

    // The window that is active now when it belongs to another application; 0 when the active
    // window is ours, when none is, or when the window system cannot say.
    virtual ForeignWindow activeForeignWindow() = 0;
    // Whether that window still exists (its application may have closed it or quit).
    virtual bool foreignWindowExists(ForeignWindow window) = 0;
    // Asks the window manager to make that window active again.
    virtual void activateForeignWindow(ForeignWindow window) = 0;

    // Whether the active window is a file chooser (one opened from the command bar keeps it open).
    virtual bool isFileChooserActive() = 0;
    // Whether a modal dialog of this application is open (a question a run asks).
    virtual bool isModalDialogActive() = 0;
};
