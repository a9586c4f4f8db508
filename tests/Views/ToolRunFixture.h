#pragma once

// The editor's runs through the real execution service: a scratch login (the tool lookups never see
// the machine's own tools and shell files), and prompts whose fixed profile runs a small fake claude
// tool as a real child process.
#include "Backends/AIBackendRegistry.h"
#include "Backends/AIProfileAvailabilityService.h"
#include "Backends/ScratchLogin.h"
#include "support/ScriptedRunPrompter.h"

#include "PromptRunFixture.h"

#include <QThreadPool>

struct ToolRunFixture : PromptRunFixture {
    ToolRunFixture() { QCoreApplication::processEvents(); }
    // Every run ends (its tool killed) before the service and the library go.
    ~ToolRunFixture()
    {
        execution.shutdown(std::chrono::milliseconds(2500), std::chrono::milliseconds(10000));
    }

    // A stored prompt loaded into the editor whose fixed profile runs a claude tool with the shell
    // text `tool`, adjusted and stored first.
    Prompt loadPromptOnTool(const QString &tool, const std::function<void(Prompt &)> &adjust = {})
    {
        AIProfile profile;
        profile.id = UuidText::generate();
        profile.name = QStringLiteral("Claude");
        profile.backend = AIBackend::claudeCLI;
        profile.model = QStringLiteral("test-model");
        profile.config = {
            {QStringLiteral("executablePath"), login.folder().writeScript(QStringLiteral("claude"), tool)}};
        profile.createdAt = profile.updatedAt = QDateTime::currentDateTimeUtc();
        if (!profileRepository.saveProfile(profile))
            qFatal("the profile was not stored");
        return loadPrompt([&](Prompt &p) {
            p.aiProfileMode = AIProfileMode::fixed;
            p.defaultAIProfileID = profile.id;
            if (adjust)
                adjust(p);
        });
    }

    ScratchLogin login;
    QThreadPool pool;
    ScriptedRunPrompter prompter;
    AIProfileAvailabilityService availability{profileRepository, keychain, pool};
    ExecutionService execution{library.pool(), settings, executionEnvironment()};
    ExecutionPromptRunService promptRuns{execution, promptSaves, RunRepository(library.pool()), pool};

private:
    ExecutionService::Environment executionEnvironment()
    {
        ExecutionService::Environment environment(promptSaves);
        environment.availability = &availability;
        environment.backendPool = &pool;
        environment.prompter = &prompter;
        environment.userDefaults = &defaults;
        environment.keychain = &keychain;
        environment.adapterLookup = AIBackendRegistry::adapter;
        return environment;
    }
};
