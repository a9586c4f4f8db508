#pragma once

#include "Views/Contracts/MainWindowScreens.h"
#include "Views/Shell/ViewEnvironment.h"

class QWidget;

// Builds every screen the main window hosts, each with what it takes from the environment
// (constructor injection; nothing global). The environment names every part, so every screen
// asked for is the real one.
class ScreenFactory final : public MainWindowScreens {
public:
    explicit ScreenFactory(const ViewEnvironment &environment) : m_environment(environment) {}

    const ViewEnvironment &environment() const { return m_environment; }
    // The same factory for screens beside the icon rail (navigationSidebarMinified set).
    ScreenFactory minified() const;
    std::unique_ptr<MainWindowScreens> besideIconRail() const override;
    const Motion &motion() const override { return m_environment.motion; }

    QWidget *sidebar(QWidget *parent = nullptr) const override;
    QWidget *promptList(QWidget *parent = nullptr) const override;
    PromptDetailScreen *promptDetail(const Prompt &prompt, QWidget *parent = nullptr) const override;
    QWidget *dashboard(QWidget *parent = nullptr) const override;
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
    ProjectDetailsSheetScreen *projectDetailsSheet(const ProjectDetailsSheetState &state,
                                                   QWidget *parent) const override;
    // The content of the floating command bar and of the prompt sidebar.
    QWidget *commandBar(QWidget *parent = nullptr) const;
    QWidget *promptSidebar(QWidget *parent = nullptr) const;
    // The settings window's Shortcuts page (its group of shortcut rows), over the environment's
    // settings and hot keys; a refused key sounds the desktop's beep.
    QWidget *shortcutSettingsPage(QWidget *parent = nullptr) const;

private:
    ViewEnvironment m_environment;
};
