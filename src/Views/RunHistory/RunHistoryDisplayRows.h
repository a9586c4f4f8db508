#pragma once

#include "Models/RunSummary.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

// One row of the run table: a listed run and how deep it sits under its listed parents. Its
// identity is the run's id.
struct RunHistoryDisplayRow {
    RunSummary run;
    int nestingDepth = 0;

    // The prompt's name and status label, then "child run, depth n" for a run a chain started and
    // "chained" for a chained run, joined with ", ".
    QString accessibilityLabel() const;

    bool operator==(const RunHistoryDisplayRow &) const = default;
};

// Children of each listed run, in list order, by the parent's id.
using RunHistoryChildren = QHash<QUuid, QList<const RunSummary *>>;

// The rows of the run table for `runs` (newest first): each chain as one depth-first block at the
// place of its root, children newest first under their parent, and every run exactly once, also
// when parent links form a cycle. A run whose parent is not listed is a root.
QList<RunHistoryDisplayRow> buildRunHistoryDisplayRows(const QList<RunSummary> &runs);
// Appends `run` at `depth` and then its descendants; a run already visited is not appended again.
void appendRunHistoryRows(const RunSummary &run, int depth, QSet<QUuid> &visited,
                          QList<RunHistoryDisplayRow> &rows, const RunHistoryChildren &children);

// "N runs", or "shown of total runs" while the trimmed query is not blank; the noun follows the
// total ("1 run", "0 runs", "1 of 5 runs").
QString runHistoryCountLabel(qsizetype total, qsizetype shown, const QString &searchQuery);

// Width of the blank before a row's content: 18 per level, at most four levels (72).
int runHistoryIndentation(int nestingDepth);
