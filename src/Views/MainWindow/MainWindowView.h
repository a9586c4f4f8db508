#pragma once

#include "Views/Contracts/MainWindowScreens.h"
#include "Views/MainWindow/CollapsedSidebarIconRail.h"
#include "Views/MainWindow/IconRailButton.h"
#include "Views/MainWindow/MainWindowRouting.h"

#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <memory>
#include <optional>

class GuidedDemoCompletionView;
class GuidedDemoOverlay;
class MainWindowController;
class QAction;
class QSplitter;
class QStackedLayout;

// The main window's content. Most sections show three columns in a split view: the navigation
// sidebar, a list and a detail; the dashboard, help and settings show the sidebar and one
// full-width screen. Collapsing the sidebar replaces it with the icon rail and a "Show navigation"
// button. Everything it shows is drawn from its controller; its screens come from the screens it
// is given.
class MainWindowView : public QWidget {
    Q_OBJECT

public:
    // Builds its screens with `screens`; the controller must outlive the view.
    MainWindowView(MainWindowController &controller, std::unique_ptr<MainWindowScreens> screens,
                   QWidget *parent = nullptr);
    ~MainWindowView() override;

    MainWindowController &controller() const { return m_controller; }

    // The split view (sidebar, list, detail), also while it is hidden behind the minified layout.
    QSplitter *splitView() const { return m_split; }
    // The screens shown now; the list is null for the two-column sections.
    QWidget *sidebarScreen() const { return m_sidebarScreen; }
    QWidget *listScreen() const;
    QWidget *detailScreen() const;
    // The rail and its "Show navigation" button while minified, else null.
    CollapsedSidebarIconRail *iconRail() const { return m_rail; }
    IconRailButton *showNavigationButton() const { return m_showNavigation; }

    // The layout's keyboard commands, for the View menu; each works while the window is active:
    // hide or show the navigation sidebar, and widen or narrow the sidebar and the list columns
    // by one step within their limits.
    enum class ViewCommand { toggleSidebar, widenSidebar, narrowSidebar, widenList, narrowList };
    QAction *viewAction(ViewCommand command) const;
    // "New Project" (Ctrl+Shift+N): shows the navigation sidebar and opens its create sheet.
    QAction *newProjectAction() const { return m_newProject; }
    static constexpr int columnResizeStep = 20;

    // The guided tour over the whole content: the ring and its card, and the celebration while
    // the manager shows one (else null).
    GuidedDemoOverlay *guidedDemoOverlay() const { return m_guidedDemoOverlay; }
    GuidedDemoCompletionView *guidedDemoCompletion() const;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    class ListHost;
    class DetailHost;

    void applyLayout();
    void applyScreens();
    void applyDetail();
    // Hands the keyboard to the title of a prompt the user just made, once its editor shows it.
    void nameNewPromptWhenShown();
    void buildMinifiedPage();
    void dropMinifiedPage();
    void restoreSplitSizes();
    int minifiedListWidth() const;
    void onSplitterMoved();
    void buildViewActions();
    void toggleSidebar();
    void resizeColumn(int column, int delta);
    void buildGuidedDemo();
    void applyGuidedDemoCompletion();

    MainWindowController &m_controller;
    std::unique_ptr<MainWindowScreens> m_screens;
    std::unique_ptr<MainWindowScreens> m_minifiedScreens;
    QStackedLayout *m_pages = nullptr;

    QSplitter *m_split = nullptr;
    QWidget *m_sidebarPane = nullptr;
    QWidget *m_sidebarScreen = nullptr;
    ListHost *m_splitList = nullptr;
    DetailHost *m_splitDetail = nullptr;
    int m_sidebarWidth = 0;
    int m_listWidth = 0;

    QPointer<QWidget> m_minifiedPage;
    QPointer<CollapsedSidebarIconRail> m_rail;
    QPointer<IconRailButton> m_showNavigation;
    ListHost *m_minifiedList = nullptr;
    QWidget *m_minifiedDivider = nullptr;
    DetailHost *m_minifiedDetail = nullptr;
    QAction *m_viewActions[5] = {};
    QAction *m_newProject = nullptr;
    GuidedDemoOverlay *m_guidedDemoOverlay = nullptr;
    std::optional<QUuid> m_promptToName;
    QPointer<GuidedDemoCompletionView> m_guidedDemoCompletion;
};
