#include "Views/Shell/ScreenFactory.h"

#include "Views/CommandBar/CommandBarModel.h"
#include "Views/CommandBar/CommandBarView.h"
#include "Views/RunInputs/ClipboardReader.h"

#include "Utilities/AppLog.h"
#include "Utilities/MonotonicClock.h"
#include "Views/AIProfiles/AIProfileDetailView.h"
#include "Views/AIProfiles/AIProfileListView.h"
#include "Views/AIProfiles/AIProfileViewModel.h"
#include "Views/Controls/ScreenPlaceholder.h"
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
#include "Views/Style/Motion.h"
#include "Views/Triggers/TriggerDetailView.h"
#include "Views/Triggers/TriggerListView.h"
#include "Views/Triggers/TriggerViewModel.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QVBoxLayout>

namespace {

// A screen asked for without a part it needs is a wiring fault at the composition root. It is
// logged as one, naming the parts, so the stand-in page is never its only sign.
bool lacksParts(const char *screen, std::initializer_list<std::pair<const char *, bool>> parts)
{
    QStringList missing;
    for (const auto &[name, present] : parts)
        if (!present)
            missing.append(QString::fromLatin1(name));
    if (missing.isEmpty())
        return false;
    AppLog::fault(AppLog::shell(), "%1 was built without %2; it shows a placeholder", screen,
                  missing.join(QStringLiteral(", ")));
    return true;
}

// A detail screen that cannot be built without its model: one placeholder that takes each new
// item in place.
template <class Screen> class DetailPlaceholder : public Screen {
public:
    DetailPlaceholder(const QString &screenClass, const QString &title, const QString &symbolName,
                      QWidget *parent)
        : Screen(parent)
    {
        this->setObjectName(screenClass);
        m_placeholder = new ScreenPlaceholder(screenClass, title, symbolName, this);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(m_placeholder);
    }

protected:
    ScreenPlaceholder *m_placeholder = nullptr;
};

class PromptDetailPlaceholder final : public DetailPlaceholder<PromptDetailScreen> {
public:
    PromptDetailPlaceholder(const Prompt &prompt, QWidget *parent)
        : DetailPlaceholder(QStringLiteral("PromptDetailView"), QStringLiteral("Prompt Editor"),
                            QStringLiteral("text.alignleft"), parent)
    {
        setPrompt(prompt);
    }
    void setPrompt(const Prompt &prompt) override { m_placeholder->setDetail(prompt.name); }
};

class SnippetDetailPlaceholder final : public DetailPlaceholder<SnippetDetailScreen> {
public:
    SnippetDetailPlaceholder(const Snippet &snippet, QWidget *parent)
        : DetailPlaceholder(QStringLiteral("SnippetDetailView"), QStringLiteral("Snippet Editor"),
                            QStringLiteral("curlybraces"), parent)
    {
        setSnippet(snippet);
    }
    void setSnippet(const Snippet &snippet) override { m_placeholder->setDetail(snippet.title); }
};

class RunDetailPlaceholder final : public DetailPlaceholder<RunDetailScreen> {
public:
    RunDetailPlaceholder(const Run &run, QWidget *parent)
        : DetailPlaceholder(QStringLiteral("RunDetailView"), QStringLiteral("Run Details"),
                            QStringLiteral("clock"), parent)
    {
        setRun(run);
    }
    void setRun(const Run &run) override { m_placeholder->setDetail(run.promptNameSnapshot); }
};

// The project sheet until it is built: shows whose details it stands for, and closes.
class ProjectDetailsSheetPlaceholder final : public ProjectDetailsSheetScreen {
public:
    ProjectDetailsSheetPlaceholder(const ProjectDetailsSheetState &state, QWidget *parent)
        : ProjectDetailsSheetScreen(state, parent)
    {
        setObjectName(QStringLiteral("ProjectDetailsSheet"));
        setWindowTitle(state.kind == ProjectDetailsSheetState::Kind::create
                           ? QStringLiteral("New Project")
                           : QStringLiteral("Project Details"));
        auto *placeholder = new ScreenPlaceholder(QStringLiteral("ProjectDetailsSheetContent"), windowTitle(),
                                                  QStringLiteral("pencil"), this);
        placeholder->setDetail(state.project.name);
        auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        auto *layout = new QVBoxLayout(this);
        layout->addWidget(placeholder, 1);
        layout->addWidget(buttons);
        resize(420, 300);
    }
};

} // namespace

ScreenFactory ScreenFactory::minified() const
{
    ViewEnvironment environment = m_environment;
    environment.navigationSidebarMinified = true;
    return ScreenFactory(environment);
}

std::unique_ptr<MainWindowScreens> ScreenFactory::besideIconRail() const
{
    return std::make_unique<ScreenFactory>(minified());
}

const Motion &ScreenFactory::motion() const
{
    static Motion *const still = [] {
        auto *motion = new Motion;
        motion->setReduceMotion(true);
        return motion;
    }();
    return m_environment.motion ? *m_environment.motion : *still;
}

const MonotonicClock &ScreenFactory::clock() const
{
    return m_environment.clock ? *m_environment.clock : MonotonicClock::system();
}

QWidget *ScreenFactory::sidebar(QWidget *parent) const
{
    const ViewEnvironment &e = m_environment;
    if (!lacksParts("SidebarView", {{"appState", e.appState},
                                    {"projects", e.projects},
                                    {"settings", e.settings},
                                    {"watcher", e.watcher},
                                    {"guidedDemo", e.guidedDemo}})) {
        // Drops move prompts only through the real prompts model.
        auto *prompts = qobject_cast<PromptsViewModel *>(e.prompts);
        const ScreenFactory factory = *this;
        return new SidebarView(
            *e.appState, *e.projects, prompts, *e.settings, *e.watcher, *e.guidedDemo,
            [factory](const ProjectDetailsSheetState &state, QWidget *window) {
                return factory.projectDetailsSheet(state, window);
            },
            parent);
    }
    return new ScreenPlaceholder(QStringLiteral("SidebarView"), QStringLiteral("Library"),
                                 QStringLiteral("sidebar.leading"), parent);
}

QWidget *ScreenFactory::promptList(QWidget *parent) const
{
    // The list writes through the real prompts model only; until the window hands it one (and the
    // state it reads), the column stays a placeholder.
    auto *prompts = qobject_cast<PromptsViewModel *>(m_environment.prompts);
    if (!lacksParts("PromptListView", {{"the prompts model", prompts},
                                       {"projects", m_environment.projects},
                                       {"appState", m_environment.appState},
                                       {"guidedDemo", m_environment.guidedDemo}}))
        return new PromptListView(*prompts, *m_environment.projects, *m_environment.appState,
                                  *m_environment.guidedDemo, m_environment.navigationSidebarMinified, parent);
    return new ScreenPlaceholder(QStringLiteral("PromptListView"), QStringLiteral("Prompts"),
                                 QStringLiteral("tray.full"), parent);
}

PromptDetailScreen *ScreenFactory::promptDetail(const Prompt &prompt, QWidget *parent) const
{
    // The editor stores through the real prompts model only; the window hands it the first
    // prompt (setPrompt) once it is built, as it does every later one.
    auto *prompts = qobject_cast<PromptsViewModel *>(m_environment.prompts);
    if (lacksParts("PromptDetailView",
                   {{"the prompts model", prompts}, {"announcer", m_environment.announcer}}))
        return new PromptDetailPlaceholder(prompt, parent);
    auto *controller =
        new PromptEditorController(*prompts, prompts->promptRepository(), prompts->profileRepository(),
                                   m_environment.runs, m_environment.appState, m_environment.motion, clock());
    auto *editor = new PromptDetailView(controller, *m_environment.announcer, m_environment.motion, parent);
    PromptSettingsSections::Sources sections;
    sections.profileAvailability = m_environment.profileAvailability;
    sections.guidedDemo = m_environment.guidedDemo;
    sections.prompts = m_environment.prompts;
    sections.snippets = m_environment.snippets;
    sections.library = m_environment.library;
    sections.fileSelection = m_environment.fileSelection;
    sections.appState = m_environment.appState;
    PromptSettingsSections::install(*editor, sections);
    if (m_environment.promptRuns) {
        PromptRunController::Collaborators collaborators;
        collaborators.service = m_environment.promptRuns;
        collaborators.sheet = std::make_unique<DialogRunInputSheetPresenter>(m_environment.fileSelection);
        collaborators.announcer = m_environment.announcer;
        collaborators.guidedDemo = m_environment.guidedDemo;
        if (m_environment.library)
            collaborators.runRepository = RunRepository(m_environment.library);
        auto *runs = new PromptRunController(*controller, std::move(collaborators), controller);
        new PromptRunSections(*editor, *runs, *m_environment.announcer, m_environment.motion);
    }
    if (!prompt.id.isNull())
        editor->setPrompt(prompt);
    return editor;
}

QWidget *ScreenFactory::dashboard(QWidget *parent) const
{
    DashboardViewModel::Sources sources;
    sources.library = m_environment.library;
    sources.settings = m_environment.settings;
    sources.appState = m_environment.appState;
    sources.prompts = m_environment.prompts;
    sources.projects = m_environment.projects;
    sources.runActivity = m_environment.runActivity;
    sources.hub = m_environment.hub;
    sources.threadPool = m_environment.screenThreadPool;
    sources.refreshClock = m_environment.clock;
    return new DashboardView(new DashboardViewModel(std::move(sources)), m_environment.theme,
                             m_environment.navigationSidebarMinified, parent);
}

QWidget *ScreenFactory::runHistoryList(QWidget *parent) const
{
    auto *model = qobject_cast<RunHistoryViewModel *>(m_environment.runs);
    if (!lacksParts("RunHistoryListView", {{"the run-history model", model}}))
        return new RunHistoryListView(*model, m_environment.guidedDemo,
                                      m_environment.navigationSidebarMinified, parent);
    return new ScreenPlaceholder(QStringLiteral("RunHistoryListView"), QStringLiteral("Run History"),
                                 QStringLiteral("list.bullet.rectangle"), parent);
}

RunDetailScreen *ScreenFactory::runDetail(const Run &run, QWidget *parent) const
{
    const ViewEnvironment &env = m_environment;
    auto *history = qobject_cast<RunHistoryViewModel *>(env.runs);
    if (!lacksParts("RunDetailView", {{"the run-history model", history},
                                      {"appState", env.appState},
                                      {"prompts", env.prompts},
                                      {"runControl", env.runControl},
                                      {"urlOpener", env.urlOpener},
                                      {"announcer", env.announcer},
                                      {"screenThreadPool", env.screenThreadPool}})) {
        auto *controller = new RunDetailController(
            {*history, *env.appState, *env.prompts, *env.runControl, *env.urlOpener, env.guidedDemo}, run);
        return new RunDetailView(controller,
                                 {*env.announcer, *env.urlOpener, *env.screenThreadPool, env.motion}, parent);
    }
    return new RunDetailPlaceholder(run, parent);
}

QWidget *ScreenFactory::aiProfileList(QWidget *parent) const
{
    auto *profiles = qobject_cast<AIProfileViewModel *>(m_environment.profiles);
    if (!lacksParts("AIProfileListView", {{"the AI profiles model", profiles}}))
        return new AIProfileListView(*profiles, m_environment.navigationSidebarMinified, parent);
    return new ScreenPlaceholder(QStringLiteral("AIProfileListView"), QStringLiteral("AI Profiles"),
                                 QStringLiteral("cpu"), parent);
}

QWidget *ScreenFactory::aiProfileDetail(QWidget *parent) const
{
    auto *profiles = qobject_cast<AIProfileViewModel *>(m_environment.profiles);
    if (!lacksParts("AIProfileDetailView", {{"the AI profiles model", profiles}}))
        return new AIProfileDetailView(*profiles, m_environment.motion, clock(), parent);
    return new ScreenPlaceholder(QStringLiteral("AIProfileDetailView"), QStringLiteral("AI Profile"),
                                 QStringLiteral("cpu"), parent);
}

QWidget *ScreenFactory::snippetList(QWidget *parent) const
{
    if (!lacksParts("SnippetListView", {{"snippets", m_environment.snippets}}))
        return new SnippetListView(*m_environment.snippets, m_environment.navigationSidebarMinified, parent);
    return new ScreenPlaceholder(QStringLiteral("SnippetListView"), QStringLiteral("Snippets"),
                                 QStringLiteral("curlybraces"), parent);
}

SnippetDetailScreen *ScreenFactory::snippetDetail(const Snippet &snippet, QWidget *parent) const
{
    const ViewEnvironment &e = m_environment;
    if (lacksParts("SnippetDetailView", {{"snippets", e.snippets}, {"announcer", e.announcer}}))
        return new SnippetDetailPlaceholder(snippet, parent);
    auto *model = new SnippetEditorModel(*e.snippets, clock(), e.hub, e.appState, e.motion);
    auto *editor = new SnippetDetailView(model, e.prompts, *e.announcer, e.motion, parent);
    if (!snippet.id.isNull())
        editor->setSnippet(snippet);
    return editor;
}

QWidget *ScreenFactory::triggerList(QWidget *parent) const
{
    // The list writes through the real triggers model only.
    auto *triggers = qobject_cast<TriggerViewModel *>(m_environment.triggers);
    if (!lacksParts("TriggerListView",
                    {{"the triggers model", triggers}, {"watcher", m_environment.watcher}}))
        return new TriggerListView(*triggers, m_environment.navigationSidebarMinified, parent);
    return new ScreenPlaceholder(QStringLiteral("TriggerListView"), QStringLiteral("Triggers"),
                                 QStringLiteral("bolt"), parent);
}

QWidget *ScreenFactory::triggerDetail(QWidget *parent) const
{
    auto *triggers = qobject_cast<TriggerViewModel *>(m_environment.triggers);
    if (!lacksParts("TriggerDetailView", {{"the triggers model", triggers},
                                          {"watcher", m_environment.watcher},
                                          {"fileSelection", m_environment.fileSelection}}))
        return new TriggerDetailView(*triggers, clock(), m_environment.fileSelection, m_environment.theme,
                                     m_environment.motion, parent);
    return new ScreenPlaceholder(QStringLiteral("TriggerDetailView"), QStringLiteral("Trigger"),
                                 QStringLiteral("bolt"), parent);
}

QWidget *ScreenFactory::settings(QWidget *parent) const
{
    const ViewEnvironment &e = m_environment;
    if (lacksParts("SettingsView", {{"settings", e.settings},
                                    {"library", e.library != nullptr},
                                    {"screenThreadPool", e.screenThreadPool}}))
        return new ScreenPlaceholder(QStringLiteral("SettingsView"), QStringLiteral("Settings"),
                                     QStringLiteral("gearshape"), parent);
    SettingsViewModel::Sources sources;
    sources.settings = e.settings;
    sources.library = e.library;
    sources.loginItem = e.loginItem;
    sources.promptSidebar = e.promptSidebar;
    sources.sounds = e.triggerSounds;
    sources.fileSelection = e.fileSelection;
    sources.packages = e.packageTransfer;
    sources.workers = e.screenThreadPool;
    sources.projects = e.projects;
    sources.hub = e.hub;
    sources.notifications = e.notifications;
    const ScreenFactory factory = *this;
    return new SettingsView(
        new SettingsViewModel(sources), e.navigationSidebarMinified,
        [factory](QWidget *page) { return factory.shortcutSettingsPage(page); }, parent);
}

QWidget *ScreenFactory::help(QWidget *parent) const
{
    // The main window's help section moves the topic grid clear of the icon rail's button.
    constexpr int minifiedLeadingPadding = 52;
    return new HelpView(m_environment.guidedDemo, m_environment.urlOpener,
                        m_environment.navigationSidebarMinified, minifiedLeadingPadding, parent);
}

QWidget *ScreenFactory::commandBar(QWidget *parent) const
{
    const ViewEnvironment &environment = m_environment;
    if (lacksParts("CommandBarView", {{"appState", environment.appState},
                                      {"library", environment.library != nullptr},
                                      {"promptRuns", environment.promptRuns},
                                      {"fileSelection", environment.fileSelection},
                                      {"announcer", environment.announcer}})) {
        return new ScreenPlaceholder(QStringLiteral("CommandBarView"), QStringLiteral("Run a prompt"),
                                     QStringLiteral("magnifyingglass"), parent);
    }
    CommandBarModel::Collaborators parts;
    parts.appState = environment.appState;
    parts.library = environment.library;
    parts.runs = environment.promptRuns;
    parts.fileSelection = environment.fileSelection;
    parts.announcer = environment.announcer;
    parts.clipboard = environment.clipboard ? environment.clipboard : &ClipboardReader::system();
    return new CommandBarView(new CommandBarModel(std::move(parts)), environment.theme, environment.motion,
                              parent);
}

QWidget *ScreenFactory::promptSidebar(QWidget *parent) const
{
    const ViewEnvironment &e = m_environment;
    if (lacksParts("PromptSidebarView", {{"library", e.library != nullptr},
                                         {"apiKeys", e.apiKeys != nullptr},
                                         {"settings", e.settings},
                                         {"appState", e.appState},
                                         {"promptRuns", e.promptRuns},
                                         {"announcer", e.announcer}}))
        return new ScreenPlaceholder(QStringLiteral("PromptSidebarView"), QStringLiteral("Prompt Sidebar"),
                                     QStringLiteral("sidebar.leading"), parent);
    PromptSidebarViewModel::Sources sources;
    sources.library = e.library;
    sources.apiKeys = e.apiKeys;
    sources.settings = e.settings;
    sources.hub = e.hub;
    auto viewModel = std::make_unique<PromptSidebarViewModel>(sources);
    PromptSidebarController::Collaborators parts;
    parts.runs = e.promptRuns;
    parts.appState = e.appState;
    auto controller = std::make_unique<PromptSidebarController>(*viewModel, parts);
    PromptSidebarView::Collaborators c;
    c.appState = e.appState;
    c.runs = e.promptRuns;
    c.announcer = e.announcer;
    c.clipboard = e.clipboard ? e.clipboard : &ClipboardReader::system();
    c.fileSelection = e.fileSelection;
    c.motion = e.motion;
    c.theme = e.theme;
    return PromptSidebarView::makeOwning(std::move(viewModel), std::move(controller), c, parent);
}

ProjectDetailsSheetScreen *ScreenFactory::projectDetailsSheet(const ProjectDetailsSheetState &state,
                                                              QWidget *parent) const
{
    if (!lacksParts("ProjectDetailsSheet", {{"guidedDemo", m_environment.guidedDemo}}))
        return new ProjectDetailsSheet(state, *m_environment.guidedDemo, m_environment.fileSelection, parent,
                                       m_environment.announcer);
    return new ProjectDetailsSheetPlaceholder(state, parent);
}

QWidget *ScreenFactory::shortcutSettingsPage(QWidget *parent) const
{
    if (!m_environment.settings)
        return nullptr;
    auto *model = new ShortcutSettingsViewModel(*m_environment.settings, m_environment.hotKeys);
    auto *page = new ShortcutSettingsPage(
        *model, m_environment.hotKeys, [] { QApplication::beep(); }, parent, m_environment.announcer);
    // The page owns its model; the model was made first, so it goes after the page's rows.
    model->setParent(page);
    return page;
}
