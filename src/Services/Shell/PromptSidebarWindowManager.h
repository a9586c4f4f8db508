#pragma once

// The owner of the floating prompt-sidebar panel. Showing and hiding also store the settings'
// isPromptSidebarOpen, which decides what a toggle does and whether the next launch shows it again.
class PromptSidebarWindowManager {
public:
    virtual ~PromptSidebarWindowManager() = default;
    virtual void show() = 0;
    virtual void hide() = 0;
    // Gives the shown panel the keyboard, its search field focused; nothing while it is hidden.
    virtual void focusPanel() {}

    // Whether the panel was built; once built it is kept, shown or hidden, for the process's life.
    virtual bool hasPanel() const { return false; }
    // Places the built panel at the stored edge again (after an edge change while it is shown);
    // nothing while no panel was built.
    virtual void positionPanel() {}
};
