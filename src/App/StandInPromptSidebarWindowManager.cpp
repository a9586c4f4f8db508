/*
 * Records whether the sidebar is open as a stored setting; no window is touched here.
 */
#include "App/StandInPromptSidebarWindowManager.h"

#include "Services/SettingsService.h"

void StandInPromptSidebarWindowManager::show()
{
    m_settings.set(&AppSettings::isPromptSidebarOpen, true);
}

void StandInPromptSidebarWindowManager::hide()
{
    m_settings.set(&AppSettings::isPromptSidebarOpen, false);
}
