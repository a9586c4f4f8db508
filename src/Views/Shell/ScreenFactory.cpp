/*
 * Builds screens from the parts named in one ViewEnvironment. A screen that needs a model or
 * controller of its own gets a new one on each call, made before the view that takes it, while the
 * window's view models, such as the prompts and the runs, are passed on as they are, so the
 * columns work on the same objects. Callbacks that build a further screen later carry a copy of
 * the factory.
 */
#include "Views/Shell/ScreenFactory.h"

#include "Views/CommandBar/CommandBarModel.h"
#include "Views/CommandBar/CommandBarView.h"

#include "Utilities/MonotonicClock.h"
#include "Views/AIProfiles/AIProfileDetailView.h"
#include "Views/AIProfiles/AIProfileListView.h"
#include "Views/AIProfiles/AIProfileViewModel.h"
#include "Views/Dashboard/DashboardView.h"
#include "Views/Dashboard/DashboardViewModel.h"
#include "Views/Help/HelpView.h"
#include "Views/LibraryModels/PromptsViewModel.h"
#include "Views/ProjectSheet/ProjectDetailsSheet.h"
#include "Views/PromptEditor/PromptDetailView.h"
#include "Views/PromptEditor/PromptEditorController.h"
#include "Views/PromptEditor/PromptRunController.h"
#include "Views/PromptEditor/PromptRunSections.h"
#include "Views/PromptEditor/PromptSettingsSections.h"
#include "Views/PromptEditor/RunInputSheet.h"
#include "Views/PromptSidebar/PromptSidebarController.h"
#include "Views/PromptSidebar/PromptSidebarView.h"
#include "Views/PromptSidebar/PromptSidebarViewModel.h"
#include "Views/Prompts/PromptListView.h"
#include "Views/RunHistory/RunDetailController.h"
#include "Views/RunHistory/RunDetailView.h"
#include "Views/RunHistory/RunHistoryListView.h"
#include "Views/RunHistory/RunHistoryViewModel.h"
#include "Views/RunInputs/ClipboardReader.h"
#include "Views/Settings/SettingsView.h"
#include "Views/Settings/SettingsViewModel.h"
#include "Views/Settings/ShortcutSettingsPage.h"
#include "Views/Settings/ShortcutSettingsViewModel.h"
#include "Views/Sidebar/SidebarView.h"
#include "Views/Snippets/SnippetDetailView.h"
#include "Views/Snippets/SnippetEditorModel.h"
#include "Views/Snippets/SnippetListView.h"
#include "Views/Triggers/TriggerDetailView.h"
#include "Views/Triggers/TriggerListView.h"
#include "Views/Triggers/TriggerViewModel.h"

#include <QApplication>

ScreenFactory ScreenFactory::minified() const
{
    // The members are references and shared parts, so the copy names the same services and view
    // models. Only the flag below differs, and this factory's own environment keeps its value.
    ViewEnvironment environment = m_environment;
    environment.navigationSidebarMinified = true;
    return ScreenFactory(environment);
}

std::unique_ptr<MainWindowScreens> ScreenFactory::besideIconRail() const
{
    // The caller owns the new factory, which holds its own environment and doesn't depend on this
    // one staying alive.
    return std::make_unique<ScreenFactory>(minified());
}

QWidget *ScreenFactory::sidebar(QWidget *parent) const
{
    const ViewEnvironment &e = m_environment;
    // The callback may run after this factory is gone, so it captures a copy instead of this. A
    // capture of this or of e would dangle then.
    const ScreenFactory factory = *this;
    return new SidebarView(
        e.appState, e.projects, &e.prompts, e.settings, e.watcher, e.guidedDemo,
        [factory](const ProjectDetailsSheetState &state, QWidget *window) {
            return factory.projectDetailsSheet(state, window);
        },
        parent);
}

QWidget *ScreenFactory::promptList(QWidget *parent) const
{
    const ViewEnvironment &e = m_environment;
    // The rail flag comes from this factory's environment: the same call on the factory from
    // besideIconRail() builds the list for the minified window. The detail screens aren't given
    // the flag.
    return new PromptListView(e.prompts, e.projects, e.appState, e.guidedDemo, e.navigationSidebarMinified,
                              parent);
}

PromptDetailScreen *ScreenFactory::promptDetail(const Prompt &prompt, QWidget *parent) const
{
    const ViewEnvironment &e = m_environment;
    // The environment has no entry for the two repositories; they are asked of the shared prompts
    // view model.
    auto *controller =
        new PromptEditorController(e.prompts, e.prompts.promptRepository(), e.prompts.profileRepository(),
                                   e.runs, e.appState, e.motion, e.clock);
    auto *editor = new PromptDetailView(controller, e.announcer, e.motion, parent);
    // The fields are named, and C++ wants them in the order the struct declares them, so a new one
    // must go in at its declared place rather than at the end.
    PromptSettingsSections::install(*editor, {
                                                 .profileAvailability = e.profileAvailability,
                                                 .guidedDemo = e.guidedDemo,
                                                 .prompts = e.prompts,
                                                 .snippets = e.snippets,
                                                 .library = e.library,
                                                 .fileSelection = e.fileSelection,
                                                 .appState = e.appState,
                                                 .announcer = e.announcer,
                                             });
    // The sheet presenter is made for this editor alone and its ownership moves into the
    // controller. It keeps to the environment's file chooser by address, so the chooser must
    // outlive it. The run repository is built here over the shared library.
    auto *runs =
        new PromptRunController(*controller,
                                {
                                    .service = e.promptRuns,
                                    .sheet = std::make_unique<DialogRunInputSheetPresenter>(&e.fileSelection),
                                    .announcer = e.announcer,
                                    .guidedDemo = e.guidedDemo,
                                    .runRepository = RunRepository(e.library),
                                    .threadPool = e.screenThreadPool,
                                },
                                controller);
    // Needs both the editor and the run controller, so it comes after them. It also comes before
    // setPrompt, so that the settings and run sections are in place when the first prompt arrives.
    new PromptRunSections(*editor, *runs, e.announcer, e.motion);
    // A null id means there is no prompt to open: the editor is returned without one. A default
    // QUuid is null, so a Prompt whose id was never filled in takes this path.
    if (!prompt.id.isNull())
        editor->setPrompt(prompt);
    return editor;
}

QWidget *ScreenFactory::dashboard(QWidget *parent) const
{
    const ViewEnvironment &e = m_environment;
    auto *model = new DashboardViewModel({
        .library = e.library,
        .settings = e.settings,
        .appState = e.appState,
        .prompts = e.prompts,
        .projects = e.projects,
        .runActivity = e.runActivity,
        .hub = e.hub,
        .threadPool = e.screenThreadPool,
        .refreshClock = e.clock,
    });
    return new DashboardView(model, e.theme, e.navigationSidebarMinified, parent);
}

QWidget *ScreenFactory::runHistoryList(QWidget *parent) const
{
    const ViewEnvironment &e = m_environment;
    return new RunHistoryListView(e.runs, e.guidedDemo, e.navigationSidebarMinified, parent);
}

RunDetailScreen *ScreenFactory::runDetail(const Run &run, QWidget *parent) const
{
    const ViewEnvironment &e = m_environment;
    // The two brace lists here go by position, not by name, so their order must match the structs
    // they fill. The run is handed over as it is, without the null id check that promptDetail
    // makes.
    auto *controller = new RunDetailController(
        {e.runs, e.appState, e.prompts, e.runControl, e.urlOpener, e.guidedDemo, e.screenThreadPool}, run);
    return new RunDetailView(controller, {e.announcer, e.urlOpener, e.screenThreadPool, e.motion}, parent);
}

QWidget *ScreenFactory::aiProfileList(QWidget *parent) const
{
    return new AIProfileListView(m_environment.profiles, m_environment.navigationSidebarMinified, parent);
}

QWidget *ScreenFactory::aiProfileDetail(QWidget *parent) const
{
    const ViewEnvironment &e = m_environment;
    // No profile is passed in: the view gets the same view model as aiProfileList. triggerDetail
    // pairs with triggerList in the same way.
    return new AIProfileDetailView(e.profiles, e.motion, e.clock, parent);
}

QWidget *ScreenFactory::snippetList(QWidget *parent) const
{
    return new SnippetListView(m_environment.snippets, m_environment.navigationSidebarMinified, parent);
}

SnippetDetailScreen *ScreenFactory::snippetDetail(const Snippet &snippet, QWidget *parent) const
{
    const ViewEnvironment &e = m_environment;
    auto *model = new SnippetEditorModel(e.snippets, e.clock, e.hub, e.appState, e.motion);
    auto *editor = new SnippetDetailView(model, e.prompts, e.announcer, e.motion, parent);
    // As in promptDetail, a null id leaves the editor without a snippet.
    if (!snippet.id.isNull())
        editor->setSnippet(snippet);
    return editor;
}

QWidget *ScreenFactory::triggerList(QWidget *parent) const
{
    return new TriggerListView(m_environment.triggers, m_environment.navigationSidebarMinified, parent);
}

QWidget *ScreenFactory::triggerDetail(QWidget *parent) const
{
    const ViewEnvironment &e = m_environment;
    return new TriggerDetailView(e.triggers, e.clock, e.fileSelection, e.theme, e.motion, parent);
}

QWidget *ScreenFactory::settings(QWidget *parent) const
{
    const ViewEnvironment &e = m_environment;
    // The save writer is asked of the shared prompts view model, so settings works with that
    // model's writer and not a second one. The outcomes object belongs to the environment's parts,
    // so what is recorded there outlasts this screen.
    auto *model = new SettingsViewModel({
        .settings = e.settings,
        .library = e.library,
        .loginItem = e.loginItem,
        .promptSidebar = e.promptSidebar,
        .sounds = e.triggerSounds,
        .fileSelection = e.fileSelection,
        .packages = e.packageTransfer,
        .workers = e.screenThreadPool,
        .projects = e.projects,
        .hub = e.hub,
        .notifications = e.notifications,
        .outcomes = e.transferOutcomes,
        .promptSaves = e.prompts.saveWriter(),
    });
    // Copied for the same reason as in sidebar(): the view may ask for its Shortcuts page after
    // this factory is gone. The view supplies the parent and needs no hot keys of its own.
    const ScreenFactory factory = *this;
    return new SettingsView(
        model, e.navigationSidebarMinified,
        [factory](QWidget *page) { return factory.shortcutSettingsPage(page); }, parent);
}

QWidget *ScreenFactory::help(QWidget *parent) const
{
    // The main window's help section moves the topic grid clear of the icon rail's button.
    constexpr int minifiedLeadingPadding = 52;
    // The padding is passed whether or not the window is minified; the flag before it tells the
    // view which case it is in.
    return new HelpView(&m_environment.guidedDemo, &m_environment.urlOpener,
                        m_environment.navigationSidebarMinified, minifiedLeadingPadding, parent);
}

// Not part of MainWindowScreens, and neither are promptSidebar and shortcutSettingsPage: a caller
// needs a ScreenFactory itself to reach them.
QWidget *ScreenFactory::commandBar(QWidget *parent) const
{
    const ViewEnvironment &e = m_environment;
    auto *model = new CommandBarModel({
        .appState = e.appState,
        .library = e.library,
        .runs = e.promptRuns,
        .fileSelection = e.fileSelection,
        .announcer = e.announcer,
        .clipboard = e.clipboard,
    });
    return new CommandBarView(model, e.theme, e.motion, parent);
}

QWidget *ScreenFactory::promptSidebar(QWidget *parent) const
{
    const ViewEnvironment &e = m_environment;
    // Made before the controller, which is built on a reference to it.
    auto viewModel = std::make_unique<PromptSidebarViewModel>(PromptSidebarViewModel::Sources{
        .library = e.library,
        .apiKeys = e.apiKeys,
        .settings = e.settings,
        .hub = e.hub,
        .readPool = e.screenThreadPool,
    });
    auto controller =
        std::make_unique<PromptSidebarController>(*viewModel, PromptSidebarController::Collaborators{
                                                                  .runs = e.promptRuns,
                                                                  .appState = e.appState,
                                                                  .clock = e.clock,
                                                              });
    // Filled while both pointers still own their objects. Inside the call below, the order in
    // which arguments are evaluated isn't fixed, so a pointer could already be moved from when it
    // is dereferenced.
    const PromptSidebarView::Collaborators c{
        .viewModel = *viewModel,
        .controller = *controller,
        .appState = e.appState,
        .runs = e.promptRuns,
        .announcer = e.announcer,
        .clipboard = e.clipboard,
        .fileSelection = e.fileSelection,
        .motion = e.motion,
        .theme = e.theme,
        .clock = e.clock,
    };
    // Moving a unique_ptr hands over the pointer and leaves the object where it is, so the
    // references in c and in the controller stay good. From here on neither local pointer may be
    // used.
    return PromptSidebarView::makeOwning(std::move(viewModel), std::move(controller), c, parent);
}

ProjectDetailsSheetScreen *ScreenFactory::projectDetailsSheet(const ProjectDetailsSheetState &state,
                                                              QWidget *parent) const
{
    const ViewEnvironment &e = m_environment;
    // The sidebar's callback comes through here too, with the window it was given as the parent.
    return new ProjectDetailsSheet(state, e.guidedDemo, &e.fileSelection, parent, &e.announcer);
}

QWidget *ScreenFactory::shortcutSettingsPage(QWidget *parent) const
{
    const ViewEnvironment &e = m_environment;
    auto *model = new ShortcutSettingsViewModel(e.settings, e.hotKeys);
    // The model starts without a parent because the page doesn't exist yet. Qt deletes children in
    // the order they were added: rows parented while the page is constructed come first and the
    // model, added below, comes after them, so it is still there while they are destroyed.
    auto *page = new ShortcutSettingsPage(
        *model, e.hotKeys, e.announcer, [] { QApplication::beep(); }, parent);
    // The page owns its model; the model was made first, so it goes after the page's rows.
    model->setParent(page);
    return page;
}
