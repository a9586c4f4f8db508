#pragma once

#include "Services/Shell/PromptSidebarWindowManager.h"

#include <functional>
#include <memory>

class PromptSidebarPanel;
class X11KeyboardHandOff;
class QWidget;
class SettingsService;

// Owns the one prompt-sidebar panel of the process: built on the first show and kept, shown or
// hidden, until the manager goes. Every show places it anew at the stored edge; showing and
// hiding store isPromptSidebarOpen. GUI thread only.
class DesktopPromptSidebarWindowManager final : public PromptSidebarWindowManager {
public:
    // Builds the sidebar view as a child of `parent`.
    using ContentMaker = std::function<QWidget *(QWidget *parent)>;

    // Without a maker the sidebar does not open (a fault is logged) until setContentMaker gives
    // one. `settings` must outlive the manager.
    explicit DesktopPromptSidebarWindowManager(SettingsService &settings, ContentMaker makeContent = {});
    ~DesktopPromptSidebarWindowManager() override;

    // Replaces the maker; a panel built already
    // keeps its content until releasePanel.
    void setContentMaker(ContentMaker makeContent);
    // Destroys the panel and its content (the next show builds it anew), for when what the
    // content was built with is about to go.
    void releasePanel();

    void show() override;
    void hide() override;
    void focusPanel() override;
    bool hasPanel() const override { return m_window != nullptr; }
    // On the active window's screen, else the primary one: 332 wide, as tall as the available area
    // up to 760, standing on its bottom at the stored edge. Left as it is without a screen.
    void positionPanel() override;

    PromptSidebarPanel *panel() const { return m_window.get(); }

private:
    void makePanel();

    SettingsService &m_settings;
    ContentMaker m_makeContent;
    std::unique_ptr<PromptSidebarPanel> m_window;
    std::unique_ptr<X11KeyboardHandOff> m_keyboard;
};
