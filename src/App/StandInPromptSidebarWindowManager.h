#pragma once

#include "Services/PromptSidebarWindowManager.h"

class SettingsService;

// Stands in for the prompt-sidebar panel until it exists: showing and hiding only store
// isPromptSidebarOpen, so toggles and the next launch behave as they will with the panel.
class StandInPromptSidebarWindowManager final : public PromptSidebarWindowManager {
public:
    explicit StandInPromptSidebarWindowManager(SettingsService &settings) : m_settings(settings) {}

    void show() override;
    void hide() override;

private:
    SettingsService &m_settings;
};
