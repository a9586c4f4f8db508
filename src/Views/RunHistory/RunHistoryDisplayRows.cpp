/*
 * Arranges the listed runs as table rows, with chained runs nested under their parents. The
 * builder first collects the listed ids, then files each run under its listed parent or among the
 * roots, and walks down from each root with one visited set shared by all walks. Roots and
 * children are pointers into the caller's list, which must not change until the rows, which hold
 * copies, are complete.
 */
#include "Views/RunHistory/RunHistoryDisplayRows.h"

#include "Utilities/UnicodeText.h"

#include <QStringList>

#include <algorithm>

QString RunHistoryDisplayRow::accessibilityLabel() const
{
    QStringList parts{run.promptNameSnapshot(), label(run.status())};
    if (run.chainDepth() >= 1)
        parts.append(QStringLiteral("child run, depth ") + QString::number(run.chainDepth()));
    if (run.triggerType() == RunOrigin::chained)
        parts.append(QStringLiteral("chained"));
    return parts.join(QStringLiteral(", "));
}

QList<RunHistoryDisplayRow> buildRunHistoryDisplayRows(const QList<RunSummary> &runs)
{
    QSet<QUuid> ids;
    ids.reserve(runs.size());
    for (const RunSummary &run : runs)
        ids.insert(run.id());

    RunHistoryChildren children;
    QList<const RunSummary *> roots;
    for (const RunSummary &run : runs) {
        if (const std::optional<QUuid> parent = run.parentRunId(); parent && ids.contains(*parent))
            children[*parent].append(&run);
        else
            roots.append(&run);
    }

    QList<RunHistoryDisplayRow> rows;
    rows.reserve(runs.size());
    QSet<QUuid> visited;
    visited.reserve(runs.size());
    for (const RunSummary *root : roots)
        appendRunHistoryRows(*root, 0, visited, rows, children);
    // Only runs caught in a parent cycle are left: none of them is anybody's root.
    for (const RunSummary &run : runs) {
        // If A and B name each other as parent and A is listed first, A becomes a row at depth 0
        // and B follows at depth 1.
        if (!visited.contains(run.id()))
            appendRunHistoryRows(run, 0, visited, rows, children);
    }
    return rows;
}

void appendRunHistoryRows(const RunSummary &run, int depth, QSet<QUuid> &visited,
                          QList<RunHistoryDisplayRow> &rows, const RunHistoryChildren &children)
{
    if (visited.contains(run.id()))
        return;
    // Marked before the children are walked; otherwise a cycle would recurse without end.
    visited.insert(run.id());
    rows.append(RunHistoryDisplayRow{run, depth});
    const auto found = children.constFind(run.id());
    if (found == children.constEnd())
        return;
    for (const RunSummary *child : *found)
        appendRunHistoryRows(*child, depth + 1, visited, rows, children);
}

QString runHistoryCountLabel(qsizetype total, qsizetype shown, const QString &searchQuery)
{
    const QString noun = total == 1 ? QStringLiteral(" run") : QStringLiteral(" runs");
    if (UnicodeText::trimmed(searchQuery).isEmpty())
        return QString::number(total) + noun;
    return QString::number(shown) + QStringLiteral(" of ") + QString::number(total) + noun;
}

int runHistoryIndentation(int nestingDepth)
{
    return 18 * std::clamp(nestingDepth, 0, 4);
}
