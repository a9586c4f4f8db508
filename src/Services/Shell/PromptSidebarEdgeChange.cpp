/*
 * Stores the edge before repositioning, because positionPanel takes no edge and reads the stored
 * one; swapped, the panel would keep its old place.
 */
#include "Services/Shell/PromptSidebarEdgeChange.h"

#include "Services/Settings/SettingsService.h"
#include "Services/Shell/PromptSidebarWindowManager.h"

void changePromptSidebarEdge(SettingsService &settings, PromptSidebarWindowManager &sidebar,
                             PromptSidebarEdge edge)
{
    settings.set(&AppSettings::promptSidebarEdge, edge);
    if (sidebar.hasPanel() && settings.settings().isPromptSidebarOpen)
        sidebar.positionPanel();
}
