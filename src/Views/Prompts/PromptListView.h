#pragma once

#include "Models/Prompt.h"

#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <optional>

class AppState;
class DestructiveConfirmationPresenter;
class GuidedDemoManager;
class InfoHelpIcon;
class NewPromptGhostRow;
class ElidedLabel;
class ProjectsViewModel;
class PromptListController;
class PromptListModel;
class PromptsViewModel;
class QAbstractButton;
class QBoxLayout;
class QLineEdit;
class QListView;
class QMenu;
class SearchField;

// The main window's middle column in All Prompts and in a project: a header with the title, an
// explanation button and the search field, and the list of the shown prompts (in a project, the
// new-prompt row first). Selecting a row selects the prompt for the editor; each row has a menu
// (pin, move, duplicate, delete) and drags its id onto the sidebar's projects. Every change goes
// through the prompts view model; the list also serves the "New Prompt" command and presents the
// model's delete confirmation.
class PromptListView : public QWidget {
    Q_OBJECT

public:
    // The title row's extra leading space while the navigation sidebar is the icon rail.
    static constexpr int minifiedLeadingSpace = 52;
    static QString infoTitle() { return QStringLiteral("Prompts"); }
    static QString infoText()
    {
        return QStringLiteral(
            "Prompts are saved instructions you can run, reuse, and organize by project. Start "
            "simple and improve them as you go.");
    }

    // Everything must outlive the view.
    PromptListView(PromptsViewModel &prompts, ProjectsViewModel &projects, AppState &appState,
                   GuidedDemoManager &guidedDemo, bool navigationSidebarMinified, QWidget *parent = nullptr);
    ~PromptListView() override;

    PromptListController *controller() const { return m_controller; }
    PromptListModel *model() const { return m_model; }

    bool isNavigationSidebarMinified() const { return m_minified; }
    void setNavigationSidebarMinified(bool minified);

    // The menu of a prompt's row, built with that prompt; the caller owns it.
    QMenu *contextMenu(const Prompt &prompt, QWidget *parent = nullptr);
    // The row menu while one is open.
    QMenu *openMenu() const;

    // Parts, for tests and the guided demo.
    ElidedLabel *titleText() const { return m_title; }
    InfoHelpIcon *infoIcon() const { return m_info; }
    QLineEdit *searchField() const { return m_searchField; }
    QAbstractButton *clearButton() const { return m_clearButton; }
    QListView *listView() const { return m_list; }
    // The new-prompt row shown in a project's list, else null.
    NewPromptGhostRow *newPromptRow() const;
    DestructiveConfirmationPresenter *confirmationPresenter() const { return m_presenter; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void refreshHeader();
    void refreshRows();
    // The shown prompts changed: rows change in place where they can.
    void refreshPromptRows();
    void rowsRebuilt();
    void refreshSearchField();
    void applySelection();
    // Shows the controller's selection; scrolls to it when it changed or `scroll`.
    void showSelection(bool scroll);
    void listSelectionChanged();
    void newPromptRowActivated();
    void showRowMenu(int row, const QPoint &globalPos);

    PromptsViewModel &m_prompts;
    ProjectsViewModel &m_projects;
    PromptListController *m_controller = nullptr;
    PromptListModel *m_model = nullptr;
    bool m_minified = false;
    bool m_rebuilding = false;
    // The keyboard's row before the rows were rebuilt: its prompt (null for the new-prompt row).
    struct CurrentRow {
        QUuid id;
        int row = -1;
    };
    std::optional<CurrentRow> m_currentBeforeRebuild;

    QBoxLayout *m_titleRow = nullptr;
    ElidedLabel *m_title = nullptr;
    InfoHelpIcon *m_info = nullptr;
    SearchField *m_search = nullptr;
    QLineEdit *m_searchField = nullptr;
    QAbstractButton *m_clearButton = nullptr;
    QListView *m_list = nullptr;
    QPointer<NewPromptGhostRow> m_newPromptRow;
    QPointer<QMenu> m_openMenu;
    DestructiveConfirmationPresenter *m_presenter = nullptr;
};
