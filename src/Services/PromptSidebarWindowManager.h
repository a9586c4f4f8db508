#pragma once

// The owner of the floating prompt-sidebar panel. Showing and hiding also store the settings'
// isPromptSidebarOpen, which decides what a toggle does and whether the next launch shows it again.
class PromptSidebarWindowManager {
public:
    virtual ~PromptSidebarWindowManager() = default;
    virtual void show() = 0;
    virtual void hide() = 0;
};
