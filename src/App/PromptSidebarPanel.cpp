#include "App/PromptSidebarPanel.h"

#include "Services/Shell/PanelPlacement.h"
#include "Views/Style/Accessibility.h"

PromptSidebarPanel::PromptSidebarPanel(QWidget *content)
    : FloatingPanelWindow(Activation::withoutActivating, 16)
{
    setObjectName(QStringLiteral("PromptSidebarPanel"));
    setWindowTitle(title());
    // A window to a screen reader, named as titled (a plain widget reads as a filler).
    Accessibility::setRole(this, QAccessible::Window);
    Accessibility::setLabel(this, title());
    setContent(content);
    // Its rows and header are laid out for this width; a window manager may not squeeze it.
    setFixedWidth(PanelPlacement::promptSidebarWidth);
    resize(PanelPlacement::promptSidebarInitialSize);
}
