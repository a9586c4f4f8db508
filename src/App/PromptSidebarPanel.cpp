#include "App/PromptSidebarPanel.h"

#include "Services/Shell/PanelPlacement.h"

PromptSidebarPanel::PromptSidebarPanel(QWidget *content)
    : FloatingPanelWindow(Activation::withoutActivating, 16)
{
    setObjectName(QStringLiteral("PromptSidebarPanel"));
    setWindowTitle(title());
    setContent(content);
    resize(PanelPlacement::promptSidebarInitialSize);
}
