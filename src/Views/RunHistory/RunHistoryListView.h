#pragma once

#include <QPointer>
#include <QWidget>

class GuidedDemoManager;
class QAbstractButton;
class QLabel;
class QLineEdit;
class QTableView;
class QTimer;
class RunHistoryCellDelegate;
class RunHistoryTableModel;
class RunHistoryViewModel;
class SearchField;

// The list column of the Run History section: the title with the run count, the search field with
// its clear button, and the table of the listed runs, filtered by the search and nested by chain.
// Choosing a row selects the run in the view model; the view keeps no state of its own.
//
// The table follows the model without ever writing back what it did not choose: a reload or a
// search keeps the selected row (or shows none while the selected run is filtered out) and never
// assigns the selection again.
class RunHistoryListView : public QWidget {
    Q_OBJECT

public:
    // The step of the guided demo during which the followed run's status is spotlighted.
    static constexpr const char *runInProgressStep = "run-in-progress";
    // The title's extra leading space beside the minified window's icon rail.
    static constexpr int minifiedTitleInset = 52;

    // `model` and `guidedDemo` must outlive the view.
    RunHistoryListView(RunHistoryViewModel &model, GuidedDemoManager &guidedDemo,
                       bool navigationSidebarMinified, QWidget *parent = nullptr);
    ~RunHistoryListView() override;

    // "N runs", or "shown of total runs" while searching.
    static QString countLabel(const RunHistoryViewModel &model);

    bool isNavigationSidebarMinified() const { return m_minified; }
    void setNavigationSidebarMinified(bool minified);

    QLabel *titleLabel() const { return m_title; }
    QLabel *countLabelWidget() const { return m_count; }
    QLineEdit *searchField() const { return m_search; }
    QAbstractButton *clearButton() const { return m_clear; }
    QTableView *table() const { return m_table; }
    RunHistoryTableModel *tableModel() const { return m_tableModel; }

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rebuildRows();
    // Takes a pending request for the keyboard on the selected run's row, while shown.
    void takeKeyboardRequest();
    void showSearchQuery();
    void showSelection();
    void onTableSelectionChanged();
    void updateGuidedDemoTarget();
    void updateSpinner();
    void advanceSpinner();
    // Gives the Prompt column the width the list has to spare (see the definition).
    void fitPromptColumn();

    RunHistoryViewModel &m_model;
    GuidedDemoManager &m_guidedDemo;
    bool m_minified;
    QWidget *m_titleRow = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_count = nullptr;
    SearchField *m_searchBox = nullptr;
    QLineEdit *m_search = nullptr;
    QAbstractButton *m_clear = nullptr;
    QTableView *m_table = nullptr;
    RunHistoryTableModel *m_tableModel = nullptr;
    RunHistoryCellDelegate *m_delegate = nullptr;
    QTimer *m_spinner = nullptr;
    // The followed run's status indicator while the guided demo points at it.
    QPointer<QWidget> m_demoHost;
    // Set while the table's selection is being made to match the model, so that it is not taken
    // for the user's choice.
    bool m_showingSelection = false;
    // The Prompt column's least width, and whether the user has set its width by hand (from then
    // on the list leaves it alone).
    int m_promptLeastWidth = 0;
    bool m_promptWidthChosen = false;
    bool m_fittingPrompt = false;
};
