#pragma once

#include "Views/Contracts/MainWindowScreens.h"
#include "Views/Shell/ViewEnvironment.h"

class MonotonicClock;
class QWidget;

// Builds every screen the main window hosts, each with what it takes from the environment
// (constructor injection; nothing global). A screen asked for without a part it needs is a wiring
// fault: it is logged (shell category, naming the parts) and the screen comes back as a
// placeholder showing its name and symbol.
class ScreenFactory final : public MainWindowScreens {
public:
    explicit ScreenFactory(const ViewEnvironment &environment) : m_environment(environment) {}

    const ViewEnvironment &environment() const { return m_environment; }
    // The same factory for screens beside the icon rail (navigationSidebarMinified set).
    ScreenFactory minified() const;
    std::unique_ptr<MainWindowScreens> besideIconRail() const override;
    // The environment's motion; without one, changes land at once.
    const Motion &motion() const override;

    QWidget *sidebar(QWidget *parent = nullptr) const override;
    QWidget *promptList(QWidget *parent = nullptr) const override;
    PromptDetailScreen *promptDetail(const Prompt &prompt, QWidget *parent = nullptr) const override;
    QWidget *dashboard(QWidget *parent = nullptr) const override;
    // The run list over the environment's run-history model; a placeholder while that model is
    // not the real one.
    QWidget *runHistoryList(QWidget *parent = nullptr) const override;
    RunDetailScreen *runDetail(const Run &run, QWidget *parent = nullptr) const override;
    QWidget *aiProfileList(QWidget *parent = nullptr) const override;
    QWidget *aiProfileDetail(QWidget *parent = nullptr) const override;
    QWidget *snippetList(QWidget *parent = nullptr) const override;
    SnippetDetailScreen *snippetDetail(const Snippet &snippet, QWidget *parent = nullptr) const override;
    QWidget *triggerList(QWidget *parent = nullptr) const override;
    QWidget *triggerDetail(QWidget *parent = nullptr) const override;
    QWidget *settings(QWidget *parent = nullptr) const override;
    QWidget *help(QWidget *parent = nullptr) const override;
    // The content of the floating command bar and of the prompt sidebar.
    QWidget *commandBar(QWidget *parent = nullptr) const;
    QWidget *promptSidebar(QWidget *parent = nullptr) const;
    // The project create / edit sheet, not yet shown; `parent` is the window it is modal to.
    ProjectDetailsSheetScreen *projectDetailsSheet(const ProjectDetailsSheetState &state,
                                                   QWidget *parent) const override;
    // The settings window's Shortcuts page (its group of shortcut rows), over the environment's
    // settings and hot keys; a refused key sounds the desktop's beep. Null without settings.
    QWidget *shortcutSettingsPage(QWidget *parent = nullptr) const;

private:
    const MonotonicClock &clock() const;

    ViewEnvironment m_environment;
};
