#pragma once

#include "Views/Projects/ProjectDetailsSheetPresenter.h"

#include <QAbstractButton>
#include <QListView>
#include <QPointer>
#include <QWidget>

class AppState;
class DestructiveConfirmationPresenter;
class FolderWatcherControl;
class FolderWatchingToggle;
class GuidedDemoManager;
class ProjectSidebarRow;
class ProjectsViewModel;
class PromptsViewModel;

class QMenu;
class SettingsService;
class SidebarController;
class SidebarListModel;

// The list of the navigation sidebar: headers are passed over by the arrow keys and never
// selected; a right click (or the menu key) on a project row asks for its menu; prompts dropped
// on a project row are taken, anywhere else refused, judged at every position of the drag.
class SidebarListView final : public QListView {
    Q_OBJECT

public:
    SidebarListView(SidebarController &controller, SidebarListModel &model, QWidget *parent = nullptr);

Q_SIGNALS:
    void projectMenuRequested(int row, const QPoint &globalPos);

protected:
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex &index,
                                                         const QEvent *event = nullptr) const override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    bool isSelectableRow(int row) const;
    // The project id of the row under `position`, when it is a project row.
    std::optional<QUuid> projectAt(const QPoint &position) const;

    SidebarController &m_controller;
    SidebarListModel &m_model;
};

// The navigation column of the main window: the Library, Projects and Configuration sections,
// whose selection is the shared navigation state's, and the folder-watching control fixed below.
// It also carries the project actions: "+" for a new project, each project's details (its info
// button and its menu), the project sheet and the delete confirmation, and moving a prompt
// dropped on a project's row. It keeps no state of its own.
//
// While it is hidden behind the minified window (whose icon rail then presents them) it shows no
// sheet and no confirmation.
class SidebarView : public QWidget {
    Q_OBJECT

public:
    static constexpr int sectionRowHeight = 28;
    static constexpr int headerRowHeight = 28;
    static constexpr int projectRowHeight = 30;

    // Everything must outlive the view. `buildSheet` makes the project sheet for a state.
    SidebarView(AppState &appState, ProjectsViewModel &projects, PromptsViewModel *prompts,
                SettingsService &settings, FolderWatcherControl &watcher, GuidedDemoManager &guidedDemo,
                ProjectDetailsSheetPresenter::Build buildSheet, QWidget *parent = nullptr);
    ~SidebarView() override;

    SidebarController *controller() const { return m_controller; }
    SidebarListModel *model() const { return m_model; }
    SidebarListView *listView() const { return m_list; }
    QAbstractButton *newProjectButton() const { return m_newProject; }
    QList<ProjectSidebarRow *> projectRows() const;
    FolderWatchingToggle *folderWatchingToggle() const { return m_toggle; }
    ProjectDetailsSheetPresenter *sheetPresenter() const { return m_sheetPresenter; }
    DestructiveConfirmationPresenter *confirmationPresenter() const { return m_confirmationPresenter; }

    // The menu of a project's row, built with that project; the caller owns it.
    QMenu *projectMenu(const Project &project, QWidget *parent = nullptr);
    QMenu *openMenu() const;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void rebuildRowWidgets();
    void applySelection();
    void listSelectionChanged();
    void setPresenting(bool presenting);
    void showProjectMenu(int row, const QPoint &globalPos);

    SidebarController *m_controller = nullptr;
    SidebarListModel *m_model = nullptr;
    SidebarListView *m_list = nullptr;
    QPointer<QAbstractButton> m_newProject;
    FolderWatchingToggle *m_toggle = nullptr;
    ProjectDetailsSheetPresenter *m_sheetPresenter = nullptr;
    DestructiveConfirmationPresenter *m_confirmationPresenter = nullptr;
    QPointer<QMenu> m_openMenu;
    bool m_presenting = false;
    bool m_applyingSelection = false;
};
