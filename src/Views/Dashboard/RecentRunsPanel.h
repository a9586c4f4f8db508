#pragma once

#include "Views/Dashboard/CardBackground.h"
#include "Views/Dashboard/DashboardStats.h"

#include <QList>
#include <QWidget>

class ChipButton;
class Clock;
class RecentRunsTable;

// One row of the recent-runs table: the origin's symbol and the prompt's title, the project pill,
// the status pill and the relative start time, 8 above and below. One accessible element labelled
// "title, project, status, time"; it has no action of its own.
class RecentRunRow : public QWidget {
    Q_OBJECT

public:
    // Where the four columns start and how wide they are, shared by every row and the header.
    struct Columns {
        qreal x[4] = {0, 0, 0, 0};
        qreal width[4] = {0, 0, 0, 0};
    };

    RecentRunRow(const DashboardRunSummary &run, const Clock &clock, QWidget *parent = nullptr);

    const DashboardRunSummary &run() const { return m_run; }
    // Another run in this row; drawn again only when it differs.
    void setRun(const DashboardRunSummary &run);
    // The start time as the row shows it now.
    QString timeText() const;
    void setColumns(const Columns &columns);
    // The row's height: its tallest cell and 8 above and below.
    static int rowHeight();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void updateAccessibleName();
    void updateToolTip();

    DashboardRunSummary m_run;
    const Clock &m_clock;
    Columns m_columns;
};

// The newest runs in a small table under "Recent Runs", with "View all runs" leading to the run
// history. On the card background, content anchored at the top.
class RecentRunsPanel : public CardSurface {
    Q_OBJECT

public:
    explicit RecentRunsPanel(const Clock &clock, QWidget *parent = nullptr);

    // Rebuilds the rows unless they show these runs already.
    void setRuns(const QList<DashboardRunSummary> &runs);
    QList<RecentRunRow *> rows() const;
    ChipButton *viewAllButton() const { return m_viewAll; }
    // Whether the table shows "No runs yet".
    bool showsEmptyLine() const;

Q_SIGNALS:
    void viewAllRequested();

private:
    ChipButton *m_viewAll = nullptr;
    RecentRunsTable *m_table = nullptr;
};
