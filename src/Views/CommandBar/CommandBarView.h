#pragma once

#include <QList>
#include <QPointF>
#include <QTimer>
#include <QWidget>

class CommandBarModel;
class CommandBarPane;
class CommandBarResultRow;
class Motion;
class QLabel;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;
class Theme;

// The floating command bar: the logo and the search field, the pinned prompts or the results (or
// an empty state), the run pane and the key hints. Exactly as large as the model's panelSize, and
// it asks its window to take that size on the next event-loop turn. Up and Down move the selection
// (the caret stays), Return runs the selected row, Escape closes the bar. Only a real movement of
// the pointer selects a row by hover, never rows laid out under a resting pointer.
class CommandBarView : public QWidget {
    Q_OBJECT

public:
    // Takes `model` as its child.
    CommandBarView(CommandBarModel *model, Theme &theme, Motion &motion, QWidget *parent = nullptr);

    CommandBarModel &model() const { return *m_model; }
    QLineEdit *searchField() const { return m_search; }
    QList<CommandBarResultRow *> rows() const { return m_rows; }
    QWidget *pinnedHeader() const { return m_pinnedHeader; }
    QScrollArea *list() const { return m_list; }
    QWidget *emptyState() const { return m_emptyState; }
    QLabel *emptyTitle() const { return m_emptyTitle; }
    CommandBarPane *pane() const { return m_pane; }
    QWidget *footer() const { return m_footer; }
    // The dividers between rows, in order.
    QList<QWidget *> rowDividers() const { return m_rowDividers; }

    static constexpr int focusRetryMs = 50;
    // Whether the search field will be given the focus again a moment from now.
    bool isFocusRetryPending() const { return m_focusRetry.isActive(); }

Q_SIGNALS:
    // The search field was given the focus while the window may not have the keyboard (a dialog of
    // the bar's closed): its window should take it.
    void keyboardWanted();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *buildHeader();
    QWidget *buildFooter();
    void rebuildRows();
    void hoverRow(int index, const QPointF &globalPosition);
    void showSelection();
    void refreshLayout();
    void refreshPane();
    void focusSearchField();
    void updateTabOrder();
    bool handleKey(QKeyEvent *event);

    CommandBarModel *m_model = nullptr;
    Theme *m_theme;
    Motion *m_motion;
    bool m_shownOnce = false;
    // While rows are replaced, nothing they report is acted on.
    bool m_rebuilding = false;
    // Where the pointer was last seen: a row under a pointer that has not moved since the rows were
    // laid out (or the bar shown) is not selected by hover.
    QPointF m_pointer;

    QLineEdit *m_search = nullptr;
    QTimer m_focusRetry;
    QWidget *m_pinnedHeader = nullptr;
    QScrollArea *m_list = nullptr;
    QWidget *m_rowsHost = nullptr;
    QVBoxLayout *m_rowsLayout = nullptr;
    QList<CommandBarResultRow *> m_rows;
    QList<QWidget *> m_rowDividers;
    QWidget *m_emptyState = nullptr;
    QLabel *m_emptyTitle = nullptr;
    QLabel *m_emptyBody = nullptr;
    QWidget *m_paneDivider = nullptr;
    CommandBarPane *m_pane = nullptr;
    QWidget *m_footer = nullptr;
};
