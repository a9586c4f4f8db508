/*
 * Builds a complete set of live objects over one seeded library and hands them to the screens as a
 * single ViewEnvironment. The caller supplies the library; stores and services are constructed on
 * top of it, then the models on top of those, purely by member declaration order. A table of
 * pointers, filled with the addresses of these members, sits between the objects and the screens.
 * Asking for the environment or a screen factory follows those pointers at that moment, so a
 * replacement has to be in the table first. The small types ahead of the class record requests or
 * return fixed answers, leaving the real desktop and real runs untouched.
 */
#pragma once

// Every part the main window's screens are built with, over a seeded encrypted library: the real
// navigation state, settings, hub and the window's six models, with the stand-ins the screen
// tests use for the desktop (file chooser, clipboard, link opener, login item, sounds, hot keys,
// notifications), the run service and the clock. A test swaps a single part by pointing its slot
// in `use` elsewhere before it asks for the environment.

#include "Backends/AIProfileAPIKeyStore.h"
#include "Backends/AIProfileAvailabilityService.h"
#include "Backends/ModelCatalogService.h"
#include "Services/Settings/SettingsService.h"
#include "Services/Settings/SettingsValues.h"
#include "Services/Shell/AppState.h"
#include "Services/Shell/NotificationHub.h"
#include "SettingsFixture.h"
#include "Storage/AIProfileRepository.h"
#include "Storage/PromptRepository.h"
#include "Storage/SearchService.h"
#include "Storage/SnippetRepository.h"
#include "Storage/TriggerRepository.h"
#include "Utilities/GlobalHotKey.h"
#include "Views/AIProfiles/AIProfileViewModel.h"
#include "Views/Contracts/RunActivityRelay.h"
#include "Views/GuidedDemo/GuidedDemoManager.h"
#include "Views/LibraryModels/PromptsViewModel.h"
#include "Views/LibraryModels/SnippetsViewModel.h"
#include "Views/Presenters/UrlOpener.h"
#include "Views/Projects/AppStateProjectNavigation.h"
#include "Views/Projects/ProjectsViewModel.h"
#include "Views/RunHistory/RunExecutionControl.h"
#include "Views/RunHistory/RunHistoryViewModel.h"
#include "Views/RunInputs/ClipboardReader.h"
#include "Views/Shell/ScreenFactory.h"
#include "Views/Shell/ViewEnvironment.h"
#include "Views/Style/Motion.h"
#include "Views/Style/Theme.h"
#include "Views/Triggers/TriggerViewModel.h"
#include "support/CallLog.h"
#include "support/FakeCommandBarPanelFactory.h"
#include "support/FakeFileSelectionPanel.h"
#include "support/FakeHotKeyGrabBackend.h"
#include "support/FakeWindowSystem.h"
#include "support/FlagOnlyPromptSidebar.h"
#include "support/InMemoryKeychainStore.h"
#include "support/InMemorySettingsStore.h"
#include "support/ManualClock.h"
#include "support/RecordingAnnouncer.h"
#include "support/RecordingFolderWatcher.h"
#include "support/RecordingTriggerSounds.h"
#include "support/ScriptedPromptRunService.h"
#include "support/SeededLibrary.h"

#include <QList>
#include <QMimeData>
#include <QThreadPool>
#include <QUrl>

#include <memory>

namespace screenparts {

// Links the screens asked to open, in order.
struct OpenedUrls final : UrlOpener {
    // Nothing is launched. A link asked for twice is listed twice, so a test can check the count
    // as well as the order.
    void openUrl(const QUrl &url) override { opened.append(url); }
    QList<QUrl> opened;
};

// What the test puts on the clipboard; nothing until it does.
struct SetClipboard final : ClipboardReader {
    // Null while no data is set. The clipboard keeps ownership, so the returned pointer is good
    // only until `data` is replaced or reset.
    const QMimeData *contents() const override { return data.get(); }
    std::unique_ptr<QMimeData> data;
};

// No run can be re-run or is running; stops asked for are kept.
struct NoRunControl final : RunExecutionControl {
    // Fails for every run with the same text, which lets a test follow the path a screen takes
    // when a re-run is refused.
    Expected<QUuid, QString> rerun(const Run &) override { return unexpected(QStringLiteral("not here")); }
    bool isRunActive(const QUuid &) const override { return false; }
    // Only the ID is noted: isRunActive answers false before and after, so a stop changes no state
    // that a screen could read back here.
    void cancelRun(const QUuid &runID) override { cancelled.append(runID); }
    QList<QUuid> cancelled;
};

} // namespace screenparts

// Member order matters throughout: an initializer may use only members declared above it.
// Destruction runs in reverse, so the models go first, then the hub, settings and store they were
// built over. Moving a member up or down can therefore hand a constructor an object that does not
// exist yet.
class ScreenParts {
public:
    // Changes land at once, as the tests read them; a test that follows an animation turns
    // reduce motion off.
    explicit ScreenParts(SeededLibrary &seeded) : library(seeded) { motion.setReduceMotion(true); }
    // A copy's `use` would still point into the source object, and its services would stay tied to
    // the source's siblings. Deleting the copy operations also keeps the compiler from generating
    // moves, which would have the same problem.
    ScreenParts(const ScreenParts &) = delete;
    ScreenParts &operator=(const ScreenParts &) = delete;

    // Held by reference, so the caller's library has to outlive this object.
    SeededLibrary &library;
    CallLog log;
    // One store shared by `settings` and `guidedDemo`. It comes before tourDismissed because that
    // initializer exists for its side effect: it writes the dismissed flag here, ahead of both
    // readers, and then yields true through the comma operator.
    InMemorySettingsStore defaults;
    // A returning user: the first-run tour was dismissed (a test of the tour starts one itself).
    bool tourDismissed = (SettingsValues::setBool(
                              defaults, QString::fromLatin1(GuidedDemoManager::dismissedFirstRunKey), true),
                          true);
    SettingsService settings{defaults};
    FlagOnlyPromptSidebar promptSidebar{settings};
    FakeCommandBarPanelFactory panels;
    FakeWindowSystem windows;
    AppState appState{settings, promptSidebar, panels, windows};
    NotificationHub hub;
    RunActivityRelay runActivity;
    // Worker threads, unlike library.pool(), which is the database pool. The availability service,
    // the run history model and the screens share it by default, so waiting for it to finish
    // covers work queued by any of them.
    QThreadPool pool;
    InMemoryKeychainStore keychain;
    // The same key store goes to each profile repository below and to the environment, so a key
    // saved through one is visible to the others.
    std::shared_ptr<AIProfileAPIKeyStore> apiKeys = std::make_shared<AIProfileAPIKeyStore>(keychain);
    RecordingFolderWatcher watcher{log};
    FakeFileSelectionPanel fileSelection;
    AIProfileAvailabilityService profileAvailability{AIProfileRepository(library.pool(), apiKeys), keychain,
                                                     pool};
    GlobalHotKey hotKeys{std::make_unique<FakeHotKeyGrabBackend>()};
    ModelCatalogService modelCatalog{QStringList{}};
    RecordingNotificationCenter notifications;
    RecordingAnnouncer announcer;
    // Shared by the scripted run service and the prompts model, so both save prompts through one
    // writer.
    PromptSaveWriter promptSaves{library.promptRepository()};
    ScriptedPromptRunService promptRuns{promptSaves};
    Theme theme;
    Motion motion;
    ManualClock clock;
    screenparts::NoRunControl runControl;
    screenparts::OpenedUrls urlOpener;
    screenparts::SetClipboard clipboard;
    FakeLoginItem loginItem;
    RecordingTriggerSounds triggerSounds;
    // A scripted import saves its projects into this same database, where the project model's
    // repository can read them.
    FakePackageTransfer packageTransfer{library.pool()};
    TransferOutcomes transferOutcomes;
    GuidedDemoManager guidedDemo{defaults};
    // Bound to this fixture's own appState and handed to `projects`; it has no slot of its own.
    AppStateProjectNavigation navigation{appState};
    ProjectsViewModel projects{library.projectRepository(), hub, navigation};
    PromptsViewModel prompts{library.promptRepository(),
                             AIProfileRepository(library.pool(), apiKeys),
                             SearchService(library.pool()),
                             promptSaves,
                             appState,
                             hub};
    RunHistoryViewModel runs{library.pool(), pool};
    AIProfileViewModel profiles{AIProfileRepository(library.pool(), apiKeys), apiKeys, profileAvailability,
                                modelCatalog, hub};
    TriggerViewModel triggers{TriggerRepository(library.pool()), library.promptRepository(), watcher};
    SnippetsViewModel snippets{library.snippetRepository(), hub};

    // Where each part the environment names comes from: this fixture's own, unless a test
    // points a slot at its own stand-in.
    struct Slots {
        AppState *appState;
        RunActivityRelay *runActivity;
        QThreadPool *screenThreadPool;
        SettingsService *settings;
        FolderWatcherControl *watcher;
        FileSelectionPanel *fileSelection;
        AIProfileAvailabilityService *profileAvailability;
        GlobalHotKey *hotKeys;
        ModelCatalogService *modelCatalog;
        NotificationHub *hub;
        UserNotificationCenter *notifications;
        AccessibilityAnnouncer *announcer;
        PromptRunService *promptRuns;
        Theme *theme;
        Motion *motion;
        const MonotonicClock *clock;
        RunExecutionControl *runControl;
        UrlOpener *urlOpener;
        ClipboardReader *clipboard;
        LoginItem *loginItem;
        TriggerSoundSource *triggerSounds;
        PromptSidebarWindowManager *promptSidebar;
        PackageTransfer *packageTransfer;
        TransferOutcomes *transferOutcomes;
        GuidedDemoManager *guidedDemo;
        ProjectsViewModel *projects;
        PromptsViewModel *prompts;
        RunHistoryViewModel *runs;
        AIProfileViewModel *profiles;
        TriggerViewModel *triggers;
        SnippetsViewModel *snippets;
    };
    // Filled by position, so the order must match the declarations in Slots; an entry missing at
    // the end would be null. Repointing a slot changes only what the environment names. With
    // `use.hub = &other`, for example, screens receive `other`, while projects, prompts, profiles
    // and snippets keep the hub they were constructed with.
    Slots use{&appState,
              &runActivity,
              &pool,
              &settings,
              &watcher,
              &fileSelection,
              &profileAvailability,
              &hotKeys,
              &modelCatalog,
              &hub,
              &notifications,
              &announcer,
              &promptRuns,
              &theme,
              &motion,
              &clock,
              &runControl,
              &urlOpener,
              &clipboard,
              &loginItem,
              &triggerSounds,
              &promptSidebar,
              &packageTransfer,
              &transferOutcomes,
              &guidedDemo,
              &projects,
              &prompts,
              &runs,
              &profiles,
              &triggers,
              &snippets};

    // Every slot is dereferenced here, so none may be null. The library pool and key store bypass
    // the slots and always come from this fixture. The designated initializers have to follow the
    // field order of ViewEnvironment, as C++ requires.
    ViewEnvironment environment() const
    {
        return ViewEnvironment{
            .appState = *use.appState,
            .runActivity = *use.runActivity,
            .library = library.pool(),
            .apiKeys = apiKeys,
            .screenThreadPool = *use.screenThreadPool,
            .settings = *use.settings,
            .watcher = *use.watcher,
            .fileSelection = *use.fileSelection,
            .profileAvailability = *use.profileAvailability,
            .hotKeys = *use.hotKeys,
            .modelCatalog = *use.modelCatalog,
            .hub = *use.hub,
            .notifications = *use.notifications,
            .announcer = *use.announcer,
            .promptRuns = *use.promptRuns,
            .theme = *use.theme,
            .motion = *use.motion,
            .clock = *use.clock,
            .runControl = *use.runControl,
            .urlOpener = *use.urlOpener,
            .clipboard = *use.clipboard,
            .loginItem = *use.loginItem,
            .triggerSounds = *use.triggerSounds,
            .promptSidebar = *use.promptSidebar,
            .packageTransfer = *use.packageTransfer,
            .transferOutcomes = *use.transferOutcomes,
            .guidedDemo = *use.guidedDemo,
            .projects = *use.projects,
            .prompts = *use.prompts,
            .runs = *use.runs,
            .profiles = *use.profiles,
            .triggers = *use.triggers,
            .snippets = *use.snippets,
        };
    }
    // Each call builds a new environment from the current slots; a factory obtained earlier does
    // not follow a slot that is repointed afterwards.
    ScreenFactory screens() const { return ScreenFactory(environment()); }
};
