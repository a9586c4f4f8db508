#pragma once

#include "Services/Settings/SettingsService.h"
#include "Services/Shell/PromptSidebarWindowManager.h"

// A prompt sidebar without a window: showing and hiding only store isPromptSidebarOpen, as the
// real manager does besides its panel. Header-only: tests that include it link vc_services.
class FlagOnlyPromptSidebar final : public PromptSidebarWindowManager {
public:
    explicit FlagOnlyPromptSidebar(SettingsService &settings) : m_settings(settings) {}

    void show() override { m_settings.set(&AppSettings::isPromptSidebarOpen, true); }
    void hide() override { m_settings.set(&AppSettings::isPromptSidebarOpen, false); }

private:
    SettingsService &m_settings;
};
