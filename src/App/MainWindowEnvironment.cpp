/*
 * Assembles what stands behind the main window: models, run helpers, menus, the scene, the quit
 * confirmation and the tray. Nearly all of it happens in one constructor whose order matters,
 * because later objects are given references to earlier ones, and most of them meet in the
 * ViewEnvironment that the scene receives. Run changes travel from ExecutionService through the
 * activity relay, while a later launch's request travels from HandOverServer to AppState. The
 * destructor takes back the command bar callback that was left with the services.
 */
#include "App/MainWindowEnvironment.h"

#include "App/AppEnvironment.h"
#include "App/AppMenuCommands.h"
#include "App/HandOverServer.h"
#include "App/MainWindowScene.h"
#include "App/QuitConfirmation.h"
#include "App/Tray.h"
#include "App/TrayMenuModel.h"
#include "Backends/AIProfileAPIKeyStore.h"
#include "Services/Execution/ExecutionService.h"
#include "Services/Library/PromptSaveWriter.h"
#include "Services/Notifications/WorkflowFailureNotificationService.h"
#include "Services/Settings/SettingsStore.h"
#include "Services/Shell/AppState.h"
#include "Services/Updates/UpdateManager.h"
#include "Services/Watching/WatchedFolderService.h"
#include "Storage/AIProfileRepository.h"
#include "Storage/AppDatabase.h"
#include "Storage/ProjectRepository.h"
#include "Storage/PromptRepository.h"
#include "Storage/SearchService.h"
#include "Storage/SnippetRepository.h"
#include "Storage/TriggerRepository.h"
#include "Utilities/AppLog.h"
#include "Utilities/LoginItem.h"
#include "Utilities/MonotonicClock.h"
#include "Views/AIProfiles/AIProfileViewModel.h"
#include "Views/Contracts/RunActivityRelay.h"
#include "Views/Contracts/RunHistoryViewModelInterface.h"
#include "Views/GuidedDemo/GuidedDemoManager.h"
#include "Views/LibraryModels/PromptsViewModel.h"
#include "Views/LibraryModels/SnippetsViewModel.h"
#include "Views/MainWindow/MainWindowController.h"
#include "Views/Presenters/DialogFileSelectionPanel.h"
#include "Views/Presenters/MessageBoxUpdateErrorPresenter.h"
#include "Views/Presenters/UrlOpener.h"
#include "Views/Projects/AppStateProjectNavigation.h"
#include "Views/Projects/ProjectsViewModel.h"
#include "Views/RunHistory/RunExecutionControl.h"
#include "Views/RunHistory/RunHistoryViewModel.h"
#include "Views/RunInputs/ClipboardReader.h"
#include "Views/Runs/PromptRunService.h"
#include "Views/Settings/LibraryPackageTransfer.h"
#include "Views/Settings/TransferOutcomes.h"
#include "Views/Shell/ScreenFactory.h"
#include "Views/Triggers/TriggerViewModel.h"

#include <QApplication>
#include <QFileInfo>

MainWindowEnvironment::MainWindowEnvironment(AppEnvironment &services, HandOverServer &handOver, Theme &theme,
                                             Motion &motion, Parts parts)
    : m_services(services)
{
    // The repositories and the search service below are built over this one pool, so the models
    // work on the same database.
    const std::shared_ptr<DatabasePool> library = services.database().pool();

    // The window's own models and guided-demo manager, one each for as long as the window lives.
    m_projectNavigation = std::make_unique<AppStateProjectNavigation>(services.appState());
    // Takes the navigation object by dereferencing its pointer, so that object has to be made
    // first.
    m_projects =
        std::make_unique<ProjectsViewModel>(ProjectRepository(library), services.hub(), *m_projectNavigation);
    // The prompts model reads only the default profile's id, with the graph's API key store.
    m_prompts = std::make_unique<PromptsViewModel>(
        PromptRepository(library), AIProfileRepository(library, services.apiKeyStore()),
        SearchService(library), services.promptSaves(), services.appState(), services.hub());
    m_profiles = std::make_unique<AIProfileViewModel>(AIProfileRepository(library, services.apiKeyStore()),
                                                      services.apiKeyStore(), services.profileAvailability(),
                                                      services.modelCatalog(), services.hub());
    m_triggers = std::make_unique<TriggerViewModel>(TriggerRepository(library), PromptRepository(library),
                                                    services.watcherControl());
    m_snippets = std::make_unique<SnippetsViewModel>(SnippetRepository(library), services.hub());
    // A store passed in `parts` takes the place of the standard one, which keeps the demo manager
    // away from the user's own settings store when a caller wants that.
    m_guidedDemo = std::make_unique<GuidedDemoManager>(parts.userDefaults ? *parts.userDefaults
                                                                          : SettingsStore::standard());

    // Screens read off the GUI thread on a small pool of their own, never the global one.
    m_screenPool.setMaxThreadCount(2);
    // The pool's limit of two threads is set just before, so reads started from here on are
    // already held to it.
    m_prompts->readInBackground(m_screenPool);
    // The queue's counts and the run history's changes, as the screens follow them.
    m_runActivity = std::make_unique<RunActivityRelay>();
    // Captures the relay's own pointer instead of `this`. The relay is also the context object of
    // the connections below, so Qt ends them when it is destroyed and the pointer is not used
    // afterwards. A snapshot with 3 pending and 1 active run is passed on as {3, 1}.
    const auto relayQueue = [relay = m_runActivity.get()](const RunQueueSnapshot &snapshot) {
        relay->setQueueCounts({snapshot.pending, snapshot.active});
    };
    // The signal connected next reports only later changes. Without this first call the relay
    // would not learn the present counts until the queue next moved.
    relayQueue(services.execution().queueSnapshot());
    QObject::connect(&services.execution(), &ExecutionService::queueSnapshotChanged, m_runActivity.get(),
                     relayQueue);
    // Passes on only the fact that runs changed, not which run or how.
    QObject::connect(&services.execution(), &ExecutionService::lastRunUpdateChanged, m_runActivity.get(),
                     [relay = m_runActivity.get()] { relay->noteRunsChanged(); });

    // A temporary library's folder is its file's, and goes with it.
    const AppDatabase &database = services.database();
    // For a temporary library file at /tmp/a/lib.db the second argument is /tmp/a; for any other
    // kind of library it is empty.
    m_packageTransfer = std::make_unique<LibraryPackageTransfer>(
        library, database.kind() == AppDatabase::Kind::temporary
                     ? std::optional<QString>(QFileInfo(database.path()).absolutePath())
                     : std::nullopt);
    m_transferOutcomes = std::make_unique<TransferOutcomes>();
    // The editor's runs; its watches belong to it, so it outlives the window.
    m_promptRuns = std::make_unique<ExecutionPromptRunService>(services.execution(), services.promptSaves(),
                                                               RunRepository(library), m_screenPool);
    // Wraps the execution service for the screens, which receive this object through the view
    // environment as `runControl`.
    m_runControl = std::make_unique<ExecutionServiceRunControl>(services.execution());
    m_urlOpener = std::make_unique<DesktopUrlOpener>();
    m_fileSelection = std::make_unique<DialogFileSelectionPanel>();
    // The run history's model, over the library and the screen pool set above.
    m_runs = std::make_unique<RunHistoryViewModel>(library, m_screenPool);
    // Fields written with a star refer to the objects made above, so a new model must be created
    // before this point. They refer to the objects and not to the owning pointers: resetting one
    // of those members later would leave the view with a dangling reference. The designated
    // initializers must follow the order in which ViewEnvironment declares its fields, as C++
    // requires.
    m_view = std::make_unique<const ViewEnvironment>(ViewEnvironment{
        .appState = services.appState(),
        .runActivity = *m_runActivity,
        .library = library,
        .apiKeys = services.apiKeyStore(),
        .screenThreadPool = m_screenPool,
        .settings = services.settings(),
        .watcher = services.watcherControl(),
        .fileSelection = *m_fileSelection,
        .profileAvailability = services.profileAvailability(),
        .hotKeys = services.hotKeys(),
        .modelCatalog = services.modelCatalog(),
        .hub = services.hub(),
        .notifications = services.notificationCenter(),
        .announcer = services.announcer(),
        .promptRuns = *m_promptRuns,
        .theme = theme,
        .motion = motion,
        .clock = MonotonicClock::system(),
        .runControl = *m_runControl,
        .urlOpener = *m_urlOpener,
        .clipboard = ClipboardReader::system(),
        .loginItem = parts.loginItem ? *parts.loginItem : LoginItem::system(),
        .triggerSounds = services.triggerSounds(),
        .promptSidebar = services.promptSidebar(),
        .packageTransfer = *m_packageTransfer,
        .transferOutcomes = *m_transferOutcomes,
        .guidedDemo = *m_guidedDemo,
        .projects = *m_projects,
        .prompts = *m_prompts,
        .runs = *m_runs,
        .profiles = *m_profiles,
        .triggers = *m_triggers,
        .snippets = *m_snippets,
    });

    // The update check of the menus; without an update feed it never starts.
    m_updateErrors = std::make_unique<MessageBoxUpdateErrorPresenter>();
    // Reports through the presenter made just above, which therefore has to exist first.
    m_updates = std::make_unique<UpdateManager>(*m_updateErrors);
    // m_scene and m_quit are not set yet at this point. The two actions capture `this` and look
    // the members up when they are triggered, so they work once the constructor has filled both,
    // and must not be triggered earlier.
    m_commands =
        std::make_unique<AppMenuCommands>(services.appState(), services.settings(), *m_updates,
                                          AppMenuCommands::Actions{[this] { m_scene->openSettingsWindow(); },
                                                                   [this] { m_quit->requestQuit(); }});
    // The callback connects a window controller it is given to run updates. The controller is the
    // connection's context object, so Qt drops the connection when the controller is destroyed and
    // the captured reference is not used after that.
    m_scene = std::make_unique<MainWindowScene>(
        *m_view, *m_commands, [&services](MainWindowController &controller) {
            QObject::connect(&services.execution(), &ExecutionService::lastRunUpdateChanged, &controller,
                             [&controller] { controller.noteRunUpdate(); });
        });
    // Comes before the quit confirmation is built, because that takes the scene's main window as
    // an argument.
    m_scene->openMainWindow();
    // Quitting from a menu asks first while the library cannot be written.
    m_quit = std::make_unique<QuitConfirmation>(
        QuitConfirmation::Sources{
            [&services] { return services.execution().unsavedRunCount(); },
            [&services] { return services.watcher().heldEventCount(); }, [] { QCoreApplication::quit(); },
            [&services] { return services.execution().ledger().keepsRunsForNextStart(); }},
        m_scene->mainWindow());

    // The tray menu, when the desktop has a tray. Without one, closing the main window leaves
    // automation and the hot keys running; a second launch brings the window back.
    QApplication::setQuitOnLastWindowClosed(false);
    // Gathers pointers to the services, which must stay alive while the menu model uses them,
    // together with the shared pool and a quit callback.
    TrayMenuModel::Sources menuSources;
    menuSources.appState = &services.appState();
    menuSources.settings = &services.settings();
    menuSources.watcher = &services.watcher();
    menuSources.execution = &services.execution();
    menuSources.hub = &services.hub();
    menuSources.promptSidebar = &services.promptSidebar();
    menuSources.library = library;
    // Goes through the same confirmation as the quit action of the menu commands, so quitting from
    // the tray asks the same question.
    menuSources.quit = [this] { m_quit->requestQuit(); };
    // The sources are moved into the model, so menuSources must not be read after this.
    m_menuBarMenu = std::make_unique<TrayMenuModel>(std::move(menuSources));
    // Built over the menu model, so it has to follow it.
    m_tray = std::make_unique<Tray>(*m_menuBarMenu, theme);

    // Connected after the main window has been opened, so a request finds a window to bring
    // forward. The scene is the context object, which ends the connection when the scene is
    // destroyed.
    QObject::connect(&handOver, &HandOverServer::activationRequested, m_scene.get(),
                     [&services](const std::optional<QString> &url) {
                         AppLog::info(AppLog::shell(), "Another launch asked this copy to come forward.");
                         // Done for each request, with or without a link, and before the link is
                         // handled, so whatever the link leads to appears in a window that has
                         // already been asked to come forward.
                         services.appState().activateMainWindow();
                         if (url) {
                             AppLog::info(AppLog::shell(), "It passed the link %1.", *url);
                             // Decoding a request checks the link's scheme and length but not what
                             // follows the scheme; making sense of the rest is left to
                             // parseRunURL().
                             services.failureNotifications().parseRunURL(*url);
                         }
                     });

    // Every showing of the command bar builds it over the screens' environment, not the state alone
    // (the state the panels pass is the graph's own, the environment's).
    services.setCommandBarContent(
        [view = *m_view](AppState &, QWidget *parent) { return ScreenFactory(view).commandBar(parent); });
}

// Delegates with empty parts, which selects the standard settings store and the system's login
// item.
MainWindowEnvironment::MainWindowEnvironment(AppEnvironment &services, HandOverServer &handOver, Theme &theme,
                                             Motion &motion)
    : MainWindowEnvironment(services, handOver, theme, motion, Parts{})
{
}

MainWindowEnvironment::~MainWindowEnvironment()
{
    // The callback set in the constructor holds a copy of the view environment, whose references
    // lead to members of this object. A destructor's body runs before the members are destroyed,
    // so clearing the callback here keeps the services from building a command bar over objects
    // that are gone. This also means that the services must outlive this object.
    m_services.setCommandBarContent({});
}
