#pragma once

#include <memory>

class AppState;
class CommandBarPanel;

// Builds the command-bar panel: the command-bar view over `state`, in a panel titled "Run a prompt"
// with a content size of 960 by 600, placed on the screen under the mouse. Not yet presented.
class CommandBarPanelFactory {
public:
    virtual ~CommandBarPanelFactory() = default;
    virtual std::unique_ptr<CommandBarPanel> makePanel(AppState &state) = 0;
};
