#pragma once

// The application's two halves as main() builds them, over a seeded library file, with fakes for
// everything that reaches the desktop.
#include "App/AppEnvironment.h"
#include "App/HandOverServer.h"
#include "App/MainWindowEnvironment.h"
#include "App/MainWindowScene.h"
#include "Backends/AIProfileAPIKeyStore.h"
#include "Services/Execution/ExecutionService.h"
#include "Services/Execution/RunPrompter.h"
#include "Services/Notifications/UserNotificationCenter.h"
#include "Services/Settings/SettingsService.h"
#include "Storage/AIProfileRepository.h"
#include "Storage/TriggerRepository.h"
#include "Utilities/UuidText.h"
#include "Views/MainWindow/MainWindowView.h"
#include "Views/Style/Motion.h"
#include "Views/Style/Theme.h"
#include "support/FakeCommandBarPanelFactory.h"
#include "support/FakeHotKeyGrabBackend.h"
#include "support/FakeWindowSystem.h"
#include "support/FlagOnlyPromptSidebar.h"
#include "support/InMemoryKeychainStore.h"
#include "support/InMemorySettingsStore.h"
#include "support/RecordingAnnouncer.h"
#include "support/ScriptedBackendAdapter.h"
#include "support/SeededLibrary.h"

#include <QMainWindow>
#include <QTemporaryDir>
#include <QTest>

class QuietCenter final : public UserNotificationCenter {
public:
    void setup() override {}
    void add(const UserNotificationRequest &) override {}
};

// A seeded library, the service graph over it with fakes for everything that reaches the desktop,
// a hand-over server listening in a folder of its own, and the window's half over all of them.
class MainWindowGraph {
public:
    // Which adapters run the runs: the scripted one for every backend, or the real ones, which
    // start the tool a profile names as a child process.
    enum class Backends { scripted, real };

    explicit MainWindowGraph(Backends backends = Backends::scripted)
    {
        QVERIFY(sounds.isValid());
        QVERIFY(socketFolder.isValid());
        // One run at a time, so that a second one waits in the queue.
        settings.set(&AppSettings::globalConcurrency, qint64(1));
        AppEnvironment::Parts parts;
        parts.keychain = &keychain;
        parts.userDefaults = &defaults;
        parts.notificationCenter = std::make_unique<QuietCenter>();
        parts.promptSidebar = std::make_unique<FlagOnlyPromptSidebar>(settings);
        parts.commandBarPanels = std::make_unique<FakeCommandBarPanelFactory>();
        parts.windows = std::unique_ptr<WindowSystem>(windows = new FakeWindowSystem);
        parts.announcer = std::make_unique<RecordingAnnouncer>();
        if (backends == Backends::scripted)
            parts.adapterLookup = ScriptedBackendAdapter::lookup(adapter);
        parts.soundFolder = sounds.path();
        parts.soundPlayers = [](const QString &, double) { return std::unique_ptr<TriggerSoundPlayer>(); };
        parts.hotKeyBackend = std::make_unique<FakeHotKeyGrabBackend>();
        services = std::make_unique<AppEnvironment>(library.database(), settings, std::move(parts));
        QVERIFY(handOver.listen(socketPath()));
        MainWindowEnvironment::Parts windowParts;
        windowParts.userDefaults = &defaults;
        window = std::make_unique<MainWindowEnvironment>(*services, handOver, theme, motion, windowParts);
    }

    ~MainWindowGraph()
    {
        // As at quitting: the runs end while the window is still there, then the window goes first.
        if (services)
            services->shutdownRuns();
        window.reset();
    }

    QString socketPath() const { return socketFolder.filePath(QStringLiteral("hand-over")); }

    MainWindowView *mainView() const
    {
        QMainWindow *main = window->scene().mainWindow();
        return main ? qobject_cast<MainWindowView *>(main->centralWidget()) : nullptr;
    }

    // The window's half again, as at the next launch over the same user defaults.
    void relaunchWindow()
    {
        window.reset();
        MainWindowEnvironment::Parts windowParts;
        windowParts.userDefaults = &defaults;
        window = std::make_unique<MainWindowEnvironment>(*services, handOver, theme, motion, windowParts);
    }

    MainWindowController *controller() const
    {
        QMainWindow *main = window->scene().mainWindow();
        auto *view = main ? qobject_cast<MainWindowView *>(main->centralWidget()) : nullptr;
        return view ? &view->controller() : nullptr;
    }

    // A profile the scripted backend answers for.
    AIProfile scriptedProfile()
    {
        AIProfile profile;
        profile.id = UuidText::generate();
        profile.name = QStringLiteral("Scripted");
        profile.backend = AIBackend::claudeCLI;
        profile.createdAt = profile.updatedAt = QDateTime::currentDateTimeUtc();
        if (!AIProfileRepository(library.pool(), services->apiKeyStore()).saveProfile(profile))
            qFatal("cannot store a profile");
        return profile;
    }

    // Triggers by these names, each running the marketing prompt, made a minute apart.
    void addTriggers(const QStringList &names)
    {
        TriggerRepository triggers(library.pool());
        int minute = 0;
        for (const QString &name : names) {
            const QUuid prompt = library.marketingPrompt.id;
            if (!triggers.saveTrigger(Trigger(UuidText::generate(), name, QString(), prompt, {prompt}, true,
                                              std::nullopt,
                                              QDateTime(QDate(2026, 3, 2), QTime(9, minute++), Qt::UTC))))
                qFatal("cannot store a trigger");
        }
    }

    QUuid startRun(const AIProfile &profile)
    {
        RunStartOptions options;
        options.presetValues =
            PromptVariableResolver::Values{{QStringLiteral("topic"), QStringLiteral("launch")}};
        return services->execution().startRun(library.marketingPrompt, profile, {}, options);
    }

    SeededLibrary library;
    QTemporaryDir sounds;
    QTemporaryDir socketFolder;
    InMemorySettingsStore defaults;
    SettingsService settings{defaults};
    InMemoryKeychainStore keychain;
    std::shared_ptr<ScriptedBackendAdapter> adapter = std::make_shared<ScriptedBackendAdapter>();
    FakeWindowSystem *windows = nullptr;
    Theme theme;
    Motion motion;
    HandOverServer handOver;
    std::unique_ptr<AppEnvironment> services;
    std::unique_ptr<MainWindowEnvironment> window;
};
