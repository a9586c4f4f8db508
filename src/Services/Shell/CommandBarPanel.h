#pragma once

// The floating window that hosts the command bar. Made by a CommandBarPanelFactory; the navigation
// state owns it while it exists and builds a new one for every showing. It may be destroyed from
// within a handler of its own window's events, so it lets go of its window with deleteLater.
class CommandBarPanel {
public:
    virtual ~CommandBarPanel() = default;

    // Brings the panel in front of every window and gives it the keyboard, without activating the
    // rest of the application.
    virtual void present() = 0;
    // Closes the panel; it is not shown again.
    virtual void close() = 0;
    virtual bool isVisible() const = 0;
};
