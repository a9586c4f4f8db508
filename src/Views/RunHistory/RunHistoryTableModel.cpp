/*
 * Presents a flat list of run rows as a table, with texts formatted on demand and extra roles for
 * drawing and selection. New rows arrive through setRows(), which first tries to turn the current
 * list into the new one by removals and insertions, so that views can keep selection and scroll
 * position, and resets the model only if the surviving rows changed order. Rows are matched by run
 * id, so ids must be unique within a list.
 */
#include "Views/RunHistory/RunHistoryTableModel.h"

#include "Views/RunHistory/RunDisplayTexts.h"

#include <QHash>
#include <QSet>

RunHistoryTableModel::RunHistoryTableModel(QObject *parent) : QAbstractTableModel(parent) {}

QString RunHistoryTableModel::headerText(int column)
{
    switch (column) {
    case prompt:
        return QStringLiteral("Prompt");
    case input:
        return QStringLiteral("Input");
    case model:
        return QStringLiteral("Model");
    case status:
        return QStringLiteral("Status");
    case started:
        return QStringLiteral("Started");
    case duration:
        return QStringLiteral("Duration");
    case origin:
        return QStringLiteral("Origin");
    case session:
        return QStringLiteral("Session");
    case totalTokens:
        return QStringLiteral("Total Tokens");
    case costUsd:
        return QStringLiteral("Cost USD");
    default:
        return QString();
    }
}

// Gives the full text of a cell. For the start time this is the whole date; data() swaps in a
// shorter form for display and keeps this one for the tooltip and accessible text.
QString RunHistoryTableModel::cellText(const RunHistoryDisplayRow &row, int column)
{
    const RunSummary &run = row.run;
    switch (column) {
    case prompt:
        return run.promptNameSnapshot();
    case input:
        // Only the empty summary is absent: blanks are shown as they are.
        return run.inputSummary().isEmpty() ? QString(RunDisplayTexts::placeholder) : run.inputSummary();
    case model:
        return RunDisplayTexts::backendDisplayName(run);
    case status:
        return label(run.status());
    case started:
        return RunDisplayTexts::runHistoryDate(run.startedAt());
    case duration:
        // A run without a duration shows an ellipsis.
        if (const std::optional<qint64> milliseconds = run.durationMs())
            return RunDisplayTexts::millisecondsText(*milliseconds);
        return QStringLiteral("\u2026");
    case origin:
        return RunDisplayTexts::originLabel(run);
    case session:
        return RunDisplayTexts::sessionIDDisplayText(run);
    case totalTokens:
        return RunDisplayTexts::tokenCountText(run.totalTokens());
    case costUsd:
        return RunDisplayTexts::costText(run.costUsd());
    default:
        return QString();
    }
}

void RunHistoryTableModel::setRows(const QList<RunHistoryDisplayRow> &rows)
{
    // A false result comes before any change to m_rows, so the reset starts from an intact list.
    if (!moveRowsInPlace(rows)) {
        beginResetModel();
        m_rows = rows;
        endResetModel();
        return;
    }
    // Every id now sits where `rows` has it; take the new values and repaint the rows that changed.
    int firstChanged = -1;
    int lastChanged = -1;
    for (int i = 0; i < rows.size(); ++i) {
        // Inserted rows were already copied from `rows`; this finds surviving rows whose values
        // differ. One range spans them: changes in rows 2 and 5 are announced as 2 to 5, including
        // unchanged rows between.
        if (!(m_rows.at(i) == rows.at(i))) {
            if (firstChanged < 0)
                firstChanged = i;
            lastChanged = i;
        }
    }
    // Stored before the signal, because views read the new values back through data().
    m_rows = rows;
    if (firstChanged >= 0)
        Q_EMIT dataChanged(index(firstChanged, 0), index(lastChanged, numberOfColumns - 1));
}

// Makes m_rows hold the ids of `rows` in the same order, announcing each block to the views, and
// returns false untouched if that would need a reordering. From [A, B, C, D] to [A, X, C, Y]: A
// and C stay in order, D and then B are removed, leaving [A, C], then X goes in at 1 and Y at 3.
// Surviving rows keep their old values for setRows() to refresh.
bool RunHistoryTableModel::moveRowsInPlace(const QList<RunHistoryDisplayRow> &rows)
{
    QHash<QUuid, int> next;
    next.reserve(rows.size());
    for (int i = 0; i < rows.size(); ++i)
        next.insert(rows.at(i).run.id(), i);

    // The rows that stay must keep their order, or no sequence of removals and insertions fits.
    int lastPosition = -1;
    for (const RunHistoryDisplayRow &row : std::as_const(m_rows)) {
        const auto found = next.constFind(row.run.id());
        if (found == next.constEnd())
            continue;
        // Positions must rise along the old list: with old [A, B] and new [B, A], A is found at 1
        // and B at 0, so the attempt stops here.
        if (*found < lastPosition)
            return false;
        lastPosition = *found;
    }

    // Removals, bottom up, one block at a time.
    for (int end = int(m_rows.size()) - 1; end >= 0;) {
        // Going upwards from the end keeps the indexes still to be visited valid after each
        // removal.
        if (next.contains(m_rows.at(end).run.id())) {
            --end;
            continue;
        }
        int begin = end;
        while (begin > 0 && !next.contains(m_rows.at(begin - 1).run.id()))
            --begin;
        // Qt needs the begin call before the data changes and the end call after it, with an
        // inclusive range that matches what is removed.
        beginRemoveRows(QModelIndex(), begin, end);
        m_rows.remove(begin, end - begin + 1);
        endRemoveRows();
        end = begin - 1;
    }

    // Insertions, top down: rows [0, i) already match.
    QSet<QUuid> staying;
    // After the removals, m_rows holds exactly the surviving rows, so any id not in this set has
    // to be inserted.
    staying.reserve(m_rows.size());
    for (const RunHistoryDisplayRow &row : std::as_const(m_rows))
        staying.insert(row.run.id());
    for (int i = 0; i < rows.size();) {
        if (staying.contains(rows.at(i).run.id())) {
            ++i;
            continue;
        }
        int end = i;
        while (end + 1 < rows.size() && !staying.contains(rows.at(end + 1).run.id()))
            ++end;
        beginInsertRows(QModelIndex(), i, end);
        // Opens the gap with empty rows and fills it before endInsertRows(), when views may start
        // reading them.
        m_rows.insert(i, end - i + 1, RunHistoryDisplayRow());
        for (int k = i; k <= end; ++k)
            m_rows[k] = rows.at(k);
        endInsertRows();
        i = end + 1;
    }
    return true;
}

// Linear search; -1 means that the run is not listed.
int RunHistoryTableModel::rowOf(const QUuid &id) const
{
    for (int i = 0; i < m_rows.size(); ++i) {
        if (m_rows.at(i).run.id() == id)
            return i;
    }
    return -1;
}

std::optional<QUuid> RunHistoryTableModel::runIDAt(int row) const
{
    if (row < 0 || row >= m_rows.size())
        return std::nullopt;
    return m_rows.at(row).run.id();
}

int RunHistoryTableModel::rowCount(const QModelIndex &parent) const
{
    // A table has no child rows, so a valid parent gets 0. Nesting by chain is only data, given by
    // NestingDepthRole.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int RunHistoryTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : numberOfColumns;
}

QVariant RunHistoryTableModel::data(const QModelIndex &index, int role) const
{
    // Rejects invalid indexes, those of another model and those out of range, which makes the
    // unguarded m_rows.at() below valid.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    const RunHistoryDisplayRow &row = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        // The short form depends on the current time, so the same row can read differently on a
        // later call.
        if (index.column() == started)
            return RunDisplayTexts::runHistoryListDate(row.run.startedAt(), now());
        return cellText(row, index.column());
    case Qt::ToolTipRole:
        // The whole date where the cell shows only the time.
        return index.column() == started ? QVariant(cellText(row, started)) : QVariant();
    case Qt::AccessibleTextRole:
        // The first cell carries the description of the whole row; the others speak their own full
        // text.
        return index.column() == prompt ? row.accessibilityLabel() : cellText(row, index.column());
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::Alignment(Qt::AlignLeading | Qt::AlignVCenter));
    case RunIDRole:
        return QVariant::fromValue(row.run.id());
    case StatusRole:
        // Passed as a plain int, so a reader of this role has to convert it back to the status
        // type.
        return int(row.run.status());
    case NestingDepthRole:
        return row.nestingDepth;
    case ChainDepthRole:
        return row.run.chainDepth();
    case ChainedRole:
        return row.run.triggerType() == RunOrigin::chained;
    case PromptNameRole:
        return row.run.promptNameSnapshot();
    default:
        return {};
    }
}

QVariant RunHistoryTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Vertical headers get no text from here, nor do sections outside the columns.
    if (orientation != Qt::Horizontal || section < 0 || section >= numberOfColumns)
        return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return headerText(section);
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::Alignment(Qt::AlignLeading | Qt::AlignVCenter));
    return {};
}

Qt::ItemFlags RunHistoryTableModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}
