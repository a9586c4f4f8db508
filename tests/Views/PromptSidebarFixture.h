#pragma once

// The prompt sidebar's logic over the seeded encrypted library: the real settings service over
// user defaults in memory, the notification hub, the navigation state (its open requests record
// what was opened), and a run service the test scripts.
#include "Backends/AIProfileAPIKeyStore.h"
#include "Services/Settings/SettingsService.h"
#include "Services/Shell/AppState.h"
#include "Services/Shell/NotificationHub.h"
#include "Storage/Sql/DatabaseDate.h"
#include "Views/PromptSidebar/PromptSidebarViewModel.h"

#include "support/FakeCommandBarPanelFactory.h"
#include "support/FakeWindowSystem.h"
#include "support/FlagOnlyPromptSidebar.h"
#include "support/InMemoryKeychainStore.h"
#include "support/InMemorySettingsStore.h"
#include "support/ScriptedPromptRunService.h"
#include "support/SeededLibrary.h"

#include <QThreadPool>

#include <functional>
#include <memory>

struct PromptSidebarFixture {
    // Every prompt starts unpinned, so each test pins what it lists.
    PromptSidebarFixture()
    {
        if (!library.exec(QStringLiteral("UPDATE prompts SET isPinned = 0")))
            qFatal("the prompts were not unpinned");
    }

    PromptSidebarViewModel::Sources sources(SettingsService &over)
    {
        return {.library = library.pool(),
                .apiKeys = apiKeys,
                .settings = over,
                .hub = hub,
                .readPool = readPool};
    }
    std::unique_ptr<PromptSidebarViewModel> makeModel() { return makeModel(settings); }
    std::unique_ptr<PromptSidebarViewModel> makeModel(SettingsService &over)
    {
        return std::make_unique<PromptSidebarViewModel>(sources(over));
    }

    // A prompt of `project`, stored after `adjust` with the update time `adjust` gave it (storing
    // stamps the time of the write).
    Prompt addPrompt(const QString &name, const Project &project,
                     const std::function<void(Prompt &)> &adjust = {})
    {
        Prompt prompt = library.researchPrompts.first();
        prompt.id = UuidText::generate();
        prompt.projectID = project.id;
        prompt.name = name;
        prompt.chainCode = name.toLower().replace(QLatin1Char(' '), QLatin1Char('-'));
        prompt.description = QStringLiteral("About ") + name;
        prompt.promptText = QStringLiteral("Do ") + name + QLatin1Char('.');
        prompt.updatedAt = prompt.createdAt = QDateTime::currentDateTimeUtc();
        if (adjust)
            adjust(prompt);
        if (!library.promptRepository().createPrompt(prompt))
            qFatal("the prompt was not stored");
        if (!library.exec(QStringLiteral("UPDATE prompts SET updatedAt = '%1' WHERE id = '%2'")
                              .arg(DatabaseDate::text(prompt.updatedAt), UuidText::format(prompt.id))))
            qFatal("the update time was not stored");
        return prompt;
    }

    AIProfile addProfile(const QString &name)
    {
        AIProfile profile;
        profile.id = UuidText::generate();
        profile.name = name;
        profile.backend = AIBackend::claudeCLI;
        profile.createdAt = profile.updatedAt = QDateTime::currentDateTimeUtc();
        if (!profileRepository.saveProfile(profile))
            qFatal("the profile was not stored");
        return profile;
    }

    // How often the settings record was written.
    int settingsWrites() const { return defaults.writeCount(SettingsService::key()); }

    SeededLibrary library;
    InMemorySettingsStore defaults;
    SettingsService settings{defaults};
    NotificationHub hub;
    // Destroyed before the library, after waiting for the reads it runs.
    QThreadPool readPool;
    InMemoryKeychainStore keychain;
    std::shared_ptr<AIProfileAPIKeyStore> apiKeys = std::make_shared<AIProfileAPIKeyStore>(keychain);
    AIProfileRepository profileRepository{library.pool(), apiKeys};
    FlagOnlyPromptSidebar sidebar{settings};
    FakeCommandBarPanelFactory panels;
    FakeWindowSystem windows;
    AppState appState{settings, sidebar, panels, windows};
    PromptSaveWriter promptSaves{library.promptRepository()};
    ScriptedPromptRunService runs{promptSaves};
};
