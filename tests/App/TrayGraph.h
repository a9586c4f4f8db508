/*
 * Graph assembles an AppEnvironment from fakes, builds a TrayMenuModel on that environment's
 * services and lets a test read the menu as plain texts. Some fakes are owned by the environment
 * while Graph keeps raw pointers to them, which are valid only as long as the environment lives.
 * Prompts are written straight to the library through PromptRepository, and settings go through
 * the one SettingsService that the fakes, environment and model share.
 */
#pragma once

// The tray menu's model over a service graph on a real encrypted library (the watcher included),
// with fakes for everything that reaches the desktop.
#include "App/AppEnvironment.h"
#include "App/TrayMenuModel.h"
#include "Services/Execution/ExecutionService.h"
#include "Services/Execution/RunPrompter.h"
#include "Services/Execution/TriggerRunStarter.h"
#include "Services/Notifications/UserNotificationCenter.h"
#include "Services/Settings/SettingsService.h"
#include "Services/Shell/PromptSidebarWindowManager.h"
#include "Services/Watching/WatchedFolderService.h"
#include "Storage/PromptRepository.h"
#include "Utilities/UuidText.h"
#include "support/FakeCommandBarPanelFactory.h"
#include "support/FakeHotKeyGrabBackend.h"
#include "support/FakeWindowSystem.h"
#include "support/InMemoryKeychainStore.h"
#include "support/InMemorySettingsStore.h"
#include "support/RecordingAnnouncer.h"
#include "support/ScriptedBackendAdapter.h"
#include "support/SeededLibrary.h"

#include <QTemporaryDir>
#include <QTest>

namespace menu_bar_graph {

using Entry = TrayMenuModel::Entry;

// Drops each request, so a run's notifications never reach the desktop.
class QuietCenter final : public UserNotificationCenter {
public:
    void setup() override {}
    void add(const UserNotificationRequest &) override {}
};

// The sidebar's window manager as the menu sees it: the stored flag, a panel once shown, and how
// often it was placed.
class RecordingSidebar final : public PromptSidebarWindowManager {
public:
    explicit RecordingSidebar(SettingsService &settings) : m_settings(settings) {}
    void show() override
    {
        // Stays true after hide(), which clears only the stored flag: hasPanel() tells whether a
        // panel was ever shown, not whether it is open.
        built = true;
        // Showing counts as a placement, so show() followed by positionPanel() gives 2.
        ++placed;
        m_settings.set(&AppSettings::isPromptSidebarOpen, true);
    }
    void hide() override { m_settings.set(&AppSettings::isPromptSidebarOpen, false); }
    bool hasPanel() const override { return built; }
    void positionPanel() override { ++placed; }

    bool built = false;
    int placed = 0;

private:
    SettingsService &m_settings;
};

// Member order matters: settings is built on defaults, and members are destroyed in reverse, so
// the environment goes before the library, settings and keychain it was given.
struct Graph {
    Graph()
    {
        AppEnvironment::Parts parts;
        parts.keychain = &keychain;
        parts.userDefaults = &defaults;
        parts.notificationCenter = std::make_unique<QuietCenter>();
        // The raw pointer is kept in the same step that hands ownership to parts, as parts is
        // moved into the environment below.
        parts.promptSidebar =
            std::unique_ptr<PromptSidebarWindowManager>(sidebar = new RecordingSidebar(settings));
        parts.commandBarPanels =
            std::unique_ptr<CommandBarPanelFactory>(panels = new FakeCommandBarPanelFactory);
        parts.windows = std::unique_ptr<WindowSystem>(windows = new FakeWindowSystem);
        parts.announcer = std::make_unique<RecordingAnnouncer>();
        parts.adapterLookup = ScriptedBackendAdapter::lookup(std::make_shared<ScriptedBackendAdapter>());
        parts.soundFolder = sounds.path();
        // Yields a null player whatever the arguments, so no sound is played.
        parts.soundPlayers = [](const QString &, double) { return std::unique_ptr<TriggerSoundPlayer>(); };
        parts.hotKeyBackend = std::make_unique<FakeHotKeyGrabBackend>();
        environment = std::make_unique<AppEnvironment>(library.database(), settings, std::move(parts));

        // The model gets the environment's own services, so a change a test makes through the
        // environment acts on the same objects the menu uses.
        TrayMenuModel::Sources sources;
        sources.appState = &environment->appState();
        sources.settings = &settings;
        sources.watcher = &environment->watcher();
        sources.execution = &environment->execution();
        sources.hub = &environment->hub();
        sources.promptSidebar = sidebar;
        sources.library = library.pool();
        // Only counts, so choosing quit in a test leaves the process running.
        sources.quit = [this] { ++quits; };
        model = std::make_unique<TrayMenuModel>(std::move(sources));

        // The library's own pinned prompts out of the way, so each test counts its own.
        const auto pinned = PromptRepository(library.pool()).fetchPinnedPrompts();
        QVERIFY(pinned);
        for (const Prompt &prompt : *pinned)
            pin(prompt, false);
    }
    ~Graph()
    {
        // The model goes first because it holds pointers into the environment; shutdownRuns() then
        // runs while the environment is still whole. Left to member destruction, the model would
        // still exist during that shutdown.
        model.reset();
        environment->shutdownRuns();
    }

    // Separators appear as "—", so a comparison with an expected list also checks where the groups
    // divide.
    QStringList texts() const
    {
        QStringList result;
        for (const Entry &entry : model->entries())
            result << (entry.kind == Entry::Kind::separator ? QStringLiteral("—") : entry.text);
        return result;
    }

    void pin(const Prompt &prompt, bool pinned = true)
    {
        // Works on a copy: the caller's prompt keeps its old isPinned value.
        Prompt changed = prompt;
        changed.isPinned = pinned;
        QVERIFY(PromptRepository(library.pool()).updatePromptPreservingCode(changed));
    }

    // Prompts of the library's default project, added to reach `count` pinned ones.
    QList<Prompt> pinnedPrompts(int count)
    {
        // Adds `count` prompts whatever is pinned already; the totals match because the
        // constructor unpinned the library's own. With 2, the names are "Pinned 0" and "Pinned 1".
        // Numbering restarts on each call, so a second call repeats names and chain codes under
        // new ids.
        QList<Prompt> prompts;
        for (int i = 0; i < count; ++i) {
            Prompt prompt;
            prompt.id = UuidText::generate();
            prompt.projectID = library.defaultProject.id;
            prompt.name = QStringLiteral("Pinned %1").arg(i);
            prompt.chainCode = QStringLiteral("pinned-%1").arg(i);
            prompt.promptText = QStringLiteral("Text %1").arg(i);
            prompt.isPinned = true;
            prompt.createdAt = prompt.updatedAt = QDateTime::currentDateTimeUtc();
            const auto stored = PromptRepository(library.pool()).createPrompt(prompt);
            // QVERIFY returns without a value, which does not compile in a function that returns a
            // list, so a failure ends the test process here.
            if (!stored)
                qFatal("cannot store a prompt: %s", qPrintable(stored.error().description()));
            prompts << prompt;
        }
        return prompts;
    }

    SeededLibrary library;
    QTemporaryDir sounds;
    InMemorySettingsStore defaults;
    SettingsService settings{defaults};
    InMemoryKeychainStore keychain;
    RecordingSidebar *sidebar = nullptr;
    FakeCommandBarPanelFactory *panels = nullptr;
    FakeWindowSystem *windows = nullptr;
    std::unique_ptr<AppEnvironment> environment;
    std::unique_ptr<TrayMenuModel> model;
    int quits = 0;
};

} // namespace menu_bar_graph
