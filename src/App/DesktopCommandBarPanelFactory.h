#pragma once

#include "Services/Shell/CommandBarPanelFactory.h"

#include <functional>

class QWidget;

// Makes the command bar's floating window (CommandBarPanelWindow) for every showing, with the
// command-bar view as its content, placed on the screen under the mouse.
class DesktopCommandBarPanelFactory final : public CommandBarPanelFactory {
public:
    // Builds the command-bar view over the navigation state, as a child of `parent`.
    using ContentMaker = std::function<QWidget *(AppState &state, QWidget *parent)>;

    // Without a maker the bar does not open (a fault is logged) until setContentMaker gives one.
    explicit DesktopCommandBarPanelFactory(ContentMaker makeContent = {});

    // From the next showing on, the bar is built by `makeContent` (none: the bar stays closed).
    // The window's half of the graph installs a maker over the screens' full environment while it
    // exists.
    void setContentMaker(ContentMaker makeContent);

    std::unique_ptr<CommandBarPanel> makePanel(AppState &state) override;

private:
    ContentMaker m_makeContent;
};
