#pragma once

#include "Utilities/Part.h"
#include "Views/PromptSidebar/PromptSidebarRowModel.h"

#include <QHash>
#include <QUuid>
#include <QWidget>

#include <memory>

class AccessibilityAnnouncer;
class AppState;
class ClipboardReader;
class FileSelectionPanel;
class MonotonicClock;
class Motion;
class Theme;
class PromptRunService;
class PromptSidebarController;
class PromptSidebarRow;
class PromptSidebarViewModel;
class QLabel;
class QScrollArea;
class QToolButton;
class QVBoxLayout;
class SearchField;
class ThemedLabel;

// The prompt sidebar's content: header (open the main window, title, hide), the search field and
// the selection menu, the list of prompt rows with its empty states, and the History footer. It
// draws the view model, hands the rows' runs to the controller and keeps each row's drag state in
// the controller's. Loads the view model when first shown.
class PromptSidebarView : public QWidget {
    Q_OBJECT

public:
    struct Collaborators {
        Part<PromptSidebarViewModel> viewModel;
        Part<PromptSidebarController> controller;
        Part<AppState> appState;
        Part<PromptRunService> runs;
        Part<AccessibilityAnnouncer> announcer;
        // What Paste reads and where "Run with file..." chooses.
        Part<ClipboardReader> clipboard;
        Part<FileSelectionPanel> fileSelection;
        // Whether changes animate; whether a state is also marked beside its colour.
        Part<const Motion> motion;
        Part<const Theme> theme;
        // What "Last run 5 min. ago" is measured against.
        Part<const MonotonicClock> clock;
    };

    // Every collaborator must outlive the view.
    explicit PromptSidebarView(Collaborators collaborators, QWidget *parent = nullptr);
    ~PromptSidebarView() override;

    // The view owning the view model and controller its collaborators name (for the floating
    // panel): they go with it, after the rows.
    static PromptSidebarView *makeOwning(std::unique_ptr<PromptSidebarViewModel> viewModel,
                                         std::unique_ptr<PromptSidebarController> controller,
                                         const Collaborators &collaborators, QWidget *parent = nullptr);

    SearchField *searchField() const { return m_search; }
    QToolButton *selectionButton() const { return m_selectionButton; }
    QToolButton *historyButton() const { return m_historyButton; }
    QWidget *list() const { return m_listHost; }
    QLabel *emptyTitle() const;
    QLabel *title() const;
    QLabel *shortcutHint() const;
    QScrollArea *scrollArea() const { return m_scroll; }
    // The rows built so far, in list order: those scrolled into view, never the whole list at once.
    QList<PromptSidebarRow *> rows() const;
    PromptSidebarRow *row(const QUuid &promptID) const { return m_rows.value(promptID); }

protected:
    // The view model reads its lists only while they are shown.
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rebuildRows();
    void refreshRow(const QUuid &promptID);
    PromptSidebarRow *makeRow(const Prompt &prompt);
    void placeRow(qsizetype index, PromptSidebarRow *row);
    void boundRowWidth(PromptSidebarRow *row) const;
    // Builds the rows that come into view (and a little below), never fewer than before.
    void buildRowsInView();
    void refreshSelectionMenu();
    void fitSearchPlaceholder();
    static QString fullSearchPlaceholder() { return QStringLiteral("Search prompts..."); }
    void refreshDragState();
    void restyle();
    // Tab goes through the header, the rows in list order (each with its open options panel), then
    // the footer; rows are built and panels opened in any order.
    void relinkTabOrder();
    // Refreshes the rows' relative times now and again every half minute.
    void refreshTimesLater();

    Collaborators m_c;
    std::unique_ptr<PromptSidebarViewModel> m_ownedViewModel;
    std::unique_ptr<PromptSidebarController> m_ownedController;
    SearchField *m_search = nullptr;
    QToolButton *m_selectionButton = nullptr;
    QToolButton *m_historyButton = nullptr;
    QList<QWidget *> m_headerControls;
    static constexpr int minimumListHeight = 600;
    static constexpr int overscan = 200;
    static constexpr int estimatedRowPitch = 110;

    QScrollArea *m_scroll = nullptr;
    QWidget *m_unbuilt = nullptr;
    // How many rows, from the first, are built.
    qsizetype m_built = 0;
    QWidget *m_listHost = nullptr;
    QVBoxLayout *m_listLayout = nullptr;
    QWidget *m_empty = nullptr;
    ThemedLabel *m_title = nullptr;
    ThemedLabel *m_emptyTitle = nullptr;
    ThemedLabel *m_emptyDetail = nullptr;
    ThemedLabel *m_shortcutHint = nullptr;
    QHash<QUuid, PromptSidebarRow *> m_rows;
};
