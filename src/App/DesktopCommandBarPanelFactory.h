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

    // Without a maker, the screen factory's command bar over the state alone.
    explicit DesktopCommandBarPanelFactory(ContentMaker makeContent = {});

    std::unique_ptr<CommandBarPanel> makePanel(AppState &state) override;

private:
    ContentMaker m_makeContent;
};
