#pragma once

#include "Backends/AIProfileAPIKeyStore.h"
#include "Backends/AIProfileAvailabilityService.h"
#include "Services/Settings/SettingsService.h"
#include "Services/Shell/AppState.h"
#include "Services/Shell/PromptSidebarWindowManager.h"
#include "Storage/AIProfileRepository.h"
#include "Storage/TriggerRepository.h"
#include "Utilities/AttachmentsFolder.h"
#include "Utilities/UuidText.h"
#include "Views/GuidedDemo/GuidedDemoManager.h"
#include "support/FakeCommandBarPanelFactory.h"
#include "support/FakeFileSelectionPanel.h"
#include "support/FakePromptWorkingCopy.h"
#include "support/FakeWindowSystem.h"
#include "support/InMemoryKeychainStore.h"
#include "support/InMemorySettingsStore.h"
#include "support/SeededLibrary.h"
#include "support/TestDataFolder.h"

#include <QDir>

#include <QFile>
#include <QTemporaryDir>
#include <QThreadPool>

// A guided demo held on one step, counting what the editor asks of it.
class ScriptedStepDemo final : public GuidedDemoManager {
public:
    explicit ScriptedStepDemo(SettingsStore &defaults) : GuidedDemoManager(defaults) {}

    std::optional<QString> stepID;
    int advances = 0;
    int errorClears = 0;

    std::optional<GuidedDemoStep> currentStep() const override
    {
        if (!stepID)
            return std::nullopt;
        GuidedDemoStep step;
        step.id = *stepID;
        return step;
    }
    void advance() override { ++advances; }
    void clearErrorMessage() override { ++errorClears; }
};

class IgnoringSidebarWindow final : public PromptSidebarWindowManager {
public:
    void show() override {}
    void hide() override {}
};

// The editor's surroundings over a seeded library: a working copy holding a research prompt,
// profiles read from the library, a scripted file chooser, navigation state, the availability
// service and a folder of small real files.
struct PromptEditorFixture {
    PromptEditorFixture()
        : copy(library.promptRepository()), settings(defaults),
          appState(settings, sidebarWindow, panels, windows),
          availability(profileRepository(), keychain, pool), demo(defaults)
    {
        prompt = library.researchPrompts.first();
    }

    // Removes only this fixture's own prompt folders from the shared attachments folder.
    ~PromptEditorFixture()
    {
        pool.waitForDone();
        if (const auto folder = AttachmentsFolder::location()) {
            for (const Prompt &seeded : library.researchPrompts)
                QDir(QDir(*folder).filePath(UuidText::format(seeded.id))).removeRecursively();
        }
    }

    AIProfileRepository profileRepository() const
    {
        return AIProfileRepository(library.pool(), std::make_shared<AIProfileAPIKeyStore>(keychain));
    }
    TriggerRepository triggerRepository() const { return TriggerRepository(library.pool()); }

    // Stores a profile and returns it as read back.
    AIProfile addProfile(const QString &name, AIBackend backend, const QString &model = {},
                         bool isDefault = false)
    {
        AIProfile profile;
        profile.id = UuidText::generate();
        profile.name = name;
        profile.backend = backend;
        profile.model = model;
        profile.isDefault = isDefault;
        profile.createdAt = QDateTime::currentDateTimeUtc();
        profile.updatedAt = profile.createdAt;
        if (!profileRepository().saveProfile(profile))
            qFatal("could not store a profile");
        return profile;
    }

    QList<AIProfile> storedProfiles() const
    {
        auto profiles = profileRepository().fetchAllAIProfiles();
        return profiles ? *profiles : QList<AIProfile>();
    }

    // Loads `value` (the research prompt by default) with the stored profiles.
    void load(const std::optional<Prompt> &value = std::nullopt)
    {
        if (value)
            prompt = *value;
        copy.load(prompt, storedProfiles());
    }

    std::optional<Prompt> storedPrompt() const
    {
        auto stored = library.promptRepository().fetchPrompt(prompt.id);
        return stored ? *stored : std::nullopt;
    }

    // A real file of `size` bytes in the fixture's folder.
    QString file(const QString &name, int size)
    {
        const QString path = files.filePath(name);
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly) || out.write(QByteArray(size, 'x')) != size)
            qFatal("could not write a test file");
        return path;
    }

    TestDataFolder dataFolder; // keeps the attachment copies out of the user's folders
    SeededLibrary library;
    FakePromptWorkingCopy copy;
    InMemorySettingsStore defaults;
    SettingsService settings;
    IgnoringSidebarWindow sidebarWindow;
    FakeCommandBarPanelFactory panels;
    FakeWindowSystem windows;
    AppState appState;
    mutable InMemoryKeychainStore keychain;
    QThreadPool pool;
    AIProfileAvailabilityService availability;
    ScriptedStepDemo demo;
    FakeFileSelectionPanel chooser;
    QTemporaryDir files;
    Prompt prompt;
};
