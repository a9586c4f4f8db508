#include "App/PromptSidebarPanel.h"

#include "Services/Shell/PanelPlacement.h"

PromptSidebarPanel::PromptSidebarPanel(QWidget *content) : FloatingPanelWindow(Activation::withoutActivating)
{
    setObjectName(QStringLiteral("PromptSidebarPanel"));
    setWindowTitle(title());
    setContent(content);
    resize(PanelPlacement::promptSidebarInitialSize);
}
