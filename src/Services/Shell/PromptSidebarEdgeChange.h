#pragma once

#include "Models/PromptSidebarEdge.h"

class PromptSidebarWindowManager;
class SettingsService;

// Stores the sidebar's edge and moves a shown panel there at once; a hidden or never-built panel
// only keeps the edge for its next show. The tray's "Sidebar Edge" entries and the settings
// window both change the edge through here.
void changePromptSidebarEdge(SettingsService &settings, PromptSidebarWindowManager &sidebar,
                             PromptSidebarEdge edge);
