#pragma once

// An execution service over a real migrated library file, with the fakes of tests/support for
// everything outside it: the backend, the modal questions, the clock, the sounds and the failure
// notices. The availability service is the real one; a scratch login keeps its tool lookups and
// the CLI adapters away from the machine's own tools and shell files.
#include "Backends/AIBackendRegistry.h"
#include "Backends/AIProfileAPIKeyStore.h"
#include "Backends/AIProfileAvailabilityService.h"
#include "Backends/ScratchLogin.h"
#include "Services/Execution/ExecutionService.h"
#include "Services/Library/PromptSaveWriter.h"
#include "Services/Settings/SettingsService.h"
#include "Storage/AIProfileRepository.h"
#include "Storage/ProjectRepository.h"
#include "Storage/PromptRepository.h"
#include "Utilities/UuidText.h"
#include "support/InMemoryKeychainStore.h"
#include "support/InMemorySettingsStore.h"
#include "support/ManualClock.h"
#include "support/MigratedLibrary.h"
#include "support/RecordingFailureNotifier.h"
#include "support/RecordingTriggerSounds.h"
#include "support/ScriptedBackendAdapter.h"
#include "support/ScriptedRunPrompter.h"
#include "support/TestDataFolder.h"

#include <QTest>
#include <QThreadPool>

class ExecutionServiceFixture {
public:
    ExecutionServiceFixture()
    {
        availability = std::make_unique<AIProfileAvailabilityService>(profileRepository(), keychain, pool);
        project.id = UuidText::generate();
        project.name = QStringLiteral("Work");
        project.isDefault = true;
        project.createdAt = project.updatedAt = clock.now();
        if (!ProjectRepository(library.pool).saveProject(project))
            qFatal("the project was not stored");
        build();
    }

    ~ExecutionServiceFixture()
    {
        if (service)
            service->shutdown(std::chrono::milliseconds(2500), std::chrono::milliseconds(10000));
        service.reset();
        availability.reset();
        pool.waitForDone();
    }

    ExecutionService::Environment environment()
    {
        ExecutionService::Environment environment(promptSaves);
        environment.availability = availability.get();
        environment.backendPool = &pool;
        environment.prompter = &prompter;
        environment.userDefaults = &defaults;
        environment.keychain = &keychain;
        environment.clock = &clock;
        environment.sounds = &sounds;
        environment.failureNotifier = &notifier;
        environment.adapterLookup = ScriptedBackendAdapter::lookup(adapter);
        return environment;
    }

    // A new service over the same library; `adjust` may change the environment first.
    void build(const std::function<void(ExecutionService::Environment &)> &adjust = {})
    {
        service.reset();
        ExecutionService::Environment chosen = environment();
        if (adjust)
            adjust(chosen);
        service =
            std::make_unique<ExecutionService>(servicePool ? servicePool : library.pool, settings, chosen);
        // The settings' limits reach the queue one hop later.
        QCoreApplication::processEvents();
    }

    // The service as its run jobs see it: the transitions with what follows them.
    RunJobHost &jobHost() { return *service; }

    AIProfileRepository profileRepository()
    {
        return AIProfileRepository(library.pool, std::make_shared<AIProfileAPIKeyStore>(keychain));
    }

    // A stored prompt of the fixture's project.
    Prompt prompt(const QString &text, const std::function<void(Prompt &)> &adjust = {})
    {
        Prompt value;
        value.id = UuidText::generate();
        value.projectID = project.id;
        value.name = QStringLiteral("Summarise notes");
        value.chainCode = QStringLiteral("p-") + UuidText::format(value.id).left(8).toLower();
        value.isCodeLocked = true;
        value.promptText = text;
        value.createdAt = value.updatedAt = clock.now().addDays(-1);
        if (adjust)
            adjust(value);
        if (!PromptRepository(library.pool).createPrompt(value))
            qFatal("the prompt was not stored");
        // As stored: the save stamps it.
        const auto stored = PromptRepository(library.pool).fetchPrompt(value.id);
        return stored && *stored ? **stored : value;
    }

    // A stored profile.
    AIProfile profile(AIBackend backend = AIBackend::claudeCLI, const QMap<QString, QString> &config = {},
                      const QString &model = QStringLiteral("test-model"))
    {
        AIProfile value;
        value.id = UuidText::generate();
        value.name = QStringLiteral("Profile");
        value.backend = backend;
        value.model = model;
        value.config = config;
        value.createdAt = value.updatedAt = clock.now().addDays(-2);
        if (!profileRepository().saveProfile(value))
            qFatal("the profile was not stored");
        return value;
    }

    static InputAsset textInput(const QString &content)
    {
        InputAsset input;
        input.id = UuidText::generate();
        input.type = InputAssetType::text;
        input.content = content;
        return input;
    }

    static InputAsset fileInput(const QString &path)
    {
        InputAsset input;
        input.id = UuidText::generate();
        input.type = InputAssetType::file;
        input.path = path;
        return input;
    }

    QUuid start(const Prompt &prompt, const AIProfile &profile, const QList<InputAsset> &inputs = {},
                const RunStartOptions &options = {})
    {
        return service->startRun(prompt, profile, inputs, options);
    }

    // Rebuilds the service over the real CLI adapters and starts a run of the claude adapter on a
    // fake tool in the login folder. The tool writes the file "started" once it runs; on SIGINT it
    // appends "INT" to the file "signals" and then runs `onInterrupt`.
    QUuid startOnFakeClaude(const QString &onInterrupt)
    {
        build([](ExecutionService::Environment &environment) {
            environment.adapterLookup = AIBackendRegistry::adapter;
        });
        const ScriptFolder &folder = login.folder();
        const QString tool = folder.writeScript(
            QStringLiteral("claude"), QStringLiteral("trap 'echo INT >> \"%1\"; %3' INT\n"
                                                     "echo started > \"%2\"\n"
                                                     "sleep 30 &\n"
                                                     "wait\n")
                                          .arg(folder.filePath(QStringLiteral("signals")),
                                               folder.filePath(QStringLiteral("started")), onInterrupt));
        return start(prompt(QStringLiteral("Go.")),
                     profile(AIBackend::claudeCLI, {{QStringLiteral("executablePath"), tool}}));
    }

    // The library's runs once the ledger's changes so far are committed.
    RunRepository committedRuns()
    {
        if (service)
            service->ledger().waitForWrites();
        return RunRepository(library.pool);
    }

    // The run as the library holds it once the ledger's changes so far are committed.
    std::optional<Run> stored(const QUuid &id)
    {
        if (service)
            service->ledger().waitForWrites();
        auto run = RunRepository(library.pool).fetchRun(id);
        return run ? *run : std::nullopt;
    }

    RunStatus status(const QUuid &id)
    {
        const std::optional<Run> run = stored(id);
        return run ? run->status : RunStatus::queued;
    }

    // Lets the event loop run until the stored run has a final status and its job has left the
    // queue.
    bool waitUntilEnded(const QUuid &id, int timeoutMs = 10000)
    {
        return QTest::qWaitFor(
            [&] {
                const std::optional<Run> run = stored(id);
                return run && isTerminal(run->status) && service->queueSnapshot().active == 0 &&
                       service->queueSnapshot().pending == 0 && !service->activeRuns().contains(id);
            },
            timeoutMs);
    }

    // Lets queued events run, so hops and later turns arrive.
    static void settle(int turns = 5)
    {
        for (int i = 0; i < turns; ++i)
            QCoreApplication::processEvents();
    }

    ScratchLogin login;
    TestDataFolder data;
    MigratedLibrary library;
    // The pool the service is built over when set (by build()); the library's own otherwise.
    std::shared_ptr<DatabasePool> servicePool;
    InMemoryKeychainStore keychain;
    InMemorySettingsStore defaults;
    SettingsService settings{defaults};
    QThreadPool pool;
    ManualClock clock;
    ScriptedRunPrompter prompter;
    RecordingTriggerSounds sounds;
    RecordingFailureNotifier notifier;
    std::shared_ptr<ScriptedBackendAdapter> adapter = std::make_shared<ScriptedBackendAdapter>();
    std::unique_ptr<AIProfileAvailabilityService> availability;
    // The prompt editors' writer, which no test here hands a save unless it swaps in its own.
    PromptSaveWriter promptSaves{PromptRepository(library.pool)};
    Project project;
    std::unique_ptr<ExecutionService> service;
};
