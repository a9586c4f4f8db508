#pragma once

#include "App/FloatingPanelWindow.h"

// The prompt sidebar's floating window: frameless, 332 wide, above other windows on every
// workspace, out of the task bar and pager. It shows without taking the keyboard (unless its hot key
// showed it); a click into it acts at once (and, on X11, gives it the keyboard). Made once by the
// window manager.
class PromptSidebarPanel final : public FloatingPanelWindow {
    Q_OBJECT

public:
    static QString title() { return QStringLiteral("Prompt Sidebar"); }

    explicit PromptSidebarPanel(QWidget *content);
};
