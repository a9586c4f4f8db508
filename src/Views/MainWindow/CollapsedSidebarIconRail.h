#pragma once

#include "Models/Project.h"
#include "Views/Contracts/MainWindowScreens.h"
#include "Views/MainWindow/IconRailModel.h"
#include "Views/Projects/ProjectDetailsSheetPresenter.h"

#include <QList>
#include <QWidget>

#include <utility>

class FolderWatchingSwitchButton;
class IconRailButton;
class MainWindowController;
class ProjectsViewModel;
class QVBoxLayout;

// The narrow rail that stands in for the navigation sidebar while the main window is minified:
// the library sections, one avatar per project, the configuration sections and the
// folder-watching switch. With the sidebar gone, it also presents the project sheet and the
// project-deletion confirmation. It keeps no state of its own.
class CollapsedSidebarIconRail : public QWidget {
    Q_OBJECT
    // The rail's width while it slides in.
    Q_PROPERTY(int revealWidth READ revealWidth WRITE setRevealWidth)

public:
    // `screens` build the project sheet (the rail keeps its own copy); the controller must outlive
    // the rail.
    CollapsedSidebarIconRail(MainWindowController &controller, const MainWindowScreens &screens, int topInset,
                             QWidget *parent = nullptr);

    // The eight section buttons in rail order, then one button per project in list order.
    QList<IconRailButton *> sectionButtons() const { return m_sectionButtons; }
    QList<IconRailButton *> projectButtons() const;
    FolderWatchingSwitchButton *folderWatchingSwitch() const { return m_switch; }
    ProjectDetailsSheetPresenter *sheetPresenter() const { return m_sheetPresenter; }
    // The project sheet while the rail shows one.
    ProjectDetailsSheetScreen *projectDetailsSheet() const { return m_sheetPresenter->sheet(); }

    int revealWidth() const { return width(); }
    void setRevealWidth(int width);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *makeGroup(const QList<IconRailModel::SectionButton> &buttons);
    void refreshSelection();
    void rebuildProjects();
    void showProjectMenu(IconRailButton *button, const Project &project, const QPoint &position);

    MainWindowController &m_controller;
    ProjectsViewModel &m_projects;
    std::unique_ptr<MainWindowScreens> m_screens;
    QList<IconRailButton *> m_sectionButtons;
    QList<std::pair<IconRailButton *, Project>> m_projectButtons;
    QVBoxLayout *m_projectStack = nullptr;
    FolderWatchingSwitchButton *m_switch = nullptr;
    ProjectDetailsSheetPresenter *m_sheetPresenter = nullptr;
};
