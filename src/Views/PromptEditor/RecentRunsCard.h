#pragma once

#include "Models/Run.h"
#include "Views/Controls/ReturnKeyButton.h"
#include "Views/Style/Theme.h"

#include <QAbstractButton>
#include <QDateTime>
#include <QList>
#include <QWidget>

class QVBoxLayout;
class SectionCard;

// The capsule colour of a status in the recent runs (the dot has its own colours).
ThemeColor runStatusCapsuleColor(RunStatus status);

// One recent run: the whole padded row is one button (click, Space, Return) opening the run.
// Status dot, title and origin, the status capsule, the start time and a chevron.
class PromptRecentRunRow : public ReturnKeyButton<QAbstractButton> {
    Q_OBJECT

public:
    static constexpr int timeColumnWidth = 78;

    // `now` is when the row's relative time is worked out.
    PromptRecentRunRow(const Run &run, const QDateTime &now, QWidget *parent = nullptr);

    const QUuid &runID() const { return m_runID; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QUuid m_runID;
};

// The "Recent Runs" card: its header and the list of rows, separated by hairlines, on the text
// background. Rebuilt from a list of runs; the owner hides it while the list is empty.
class RecentRunsCard : public QWidget {
    Q_OBJECT

public:
    explicit RecentRunsCard(QWidget *parent = nullptr);

    void setRuns(const QList<Run> &runs, const QDateTime &now = QDateTime::currentDateTimeUtc());
    QList<PromptRecentRunRow *> rows() const;

Q_SIGNALS:
    void runActivated(const QUuid &runID);

private:
    SectionCard *m_card;
    QWidget *m_list;
    QVBoxLayout *m_listLayout;
};
