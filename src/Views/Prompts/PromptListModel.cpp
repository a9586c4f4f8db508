/*
 * Keeps a flat list of prompt rows for a list view, copied from the controller's prompts and
 * projects. A rebuild replaces the rows and the ID lookup together inside a model reset, while a
 * change to shown prompts is first matched by ID and position so that rows can be replaced in
 * place. Both paths make their rows with the same static builder, so a row looks the same however
 * it got there. The read side (data, flags, drag) goes through one bounds-checked accessor and
 * never asks the controller.
 */
#include "Views/Prompts/PromptListModel.h"

#include "Utilities/UuidText.h"
#include "Views/Controls/NewPromptRowTexts.h"
#include "Views/LibraryModels/PromptsViewModel.h"
#include "Views/Projects/ProjectsViewModel.h"
#include "Views/Prompts/PromptListController.h"

#include <QMimeData>

PromptListModel::PromptListModel(PromptListController &controller, QObject *parent)
    : QAbstractListModel(parent), m_controller(controller)
{
}

QList<PromptListModel::Row> PromptListModel::buildRows(const QList<Prompt> &prompts,
                                                       const QList<Project> &projects, bool withNewPromptRow,
                                                       bool showsProjectDetails)
{
    QHash<QUuid, qsizetype> projectIndex;
    projectIndex.reserve(projects.size());
    // Backwards, so that of two projects with one id the first in the list wins.
    for (qsizetype i = projects.size() - 1; i >= 0; --i)
        projectIndex.insert(projects.at(i).id, i);

    QList<Row> rows;
    // The extra slot is for the new-prompt row, so appending it never forces a reallocation.
    rows.reserve(prompts.size() + 1);
    if (withNewPromptRow)
        rows.append(Row{true, {}});
    for (const Prompt &prompt : prompts) {
        Row row;
        row.content.prompt = prompt;
        // A prompt whose project ID matches nothing still gets a row, only with the fallback name.
        if (const auto it = projectIndex.constFind(prompt.projectID); it != projectIndex.constEnd()) {
            row.content.project = projects.at(it.value());
            row.content.projectName = row.content.project->name;
        } else {
            row.content.projectName = QStringLiteral("Unknown");
        }
        row.content.showsProjectIcon = showsProjectDetails;
        row.content.showsProjectName = showsProjectDetails;
        rows.append(std::move(row));
    }
    return rows;
}

void PromptListModel::refresh()
{
    beginResetModel();
    m_rows = buildRows(m_controller.prompts().prompts(), m_controller.projects().projects(),
                       m_controller.currentProjectID().has_value(), m_controller.showsProjectDetails());
    // The lookup is refilled before the reset ends, so views that react to the reset get matching
    // answers from rowOf. It holds list rows, not prompt positions: behind a new-prompt row the
    // first prompt maps to 1.
    m_rowByID.clear();
    m_rowByID.reserve(m_rows.size());
    for (int row = 0; row < m_rows.size(); ++row) {
        if (!m_rows.at(row).isNewPromptRow)
            m_rowByID.insert(m_rows.at(row).content.prompt.id, row);
    }
    endResetModel();
}

bool PromptListModel::refreshPrompts()
{
    const QList<Prompt> &prompts = m_controller.prompts().prompts();
    // Offset from a prompt's position to its row, taken from the rows now held. A section change
    // is not noticed here and needs refresh().
    const int first = hasNewPromptRow() ? 1 : 0;
    // A save of one shown prompt: only its row is looked at, however long the list.
    if (const std::optional<QUuid> &changed = m_controller.prompts().changedInPlace()) {
        const int row = rowOf(*changed);
        // An unknown ID gives row -1 and fails the first test. Equal sizes then keep row - first
        // inside prompts, and a mismatch falls through to the full comparison below.
        if (row >= first && m_rows.size() - first == prompts.size() &&
            prompts.at(row - first).id == *changed) {
            refreshRow(row, prompts.at(row - first));
            return false;
        }
    }
    // Comparing sizes first keeps both lookups in range, and the loop stops at the first differing
    // ID.
    bool same = m_rows.size() - first == prompts.size();
    for (qsizetype i = 0; same && i < prompts.size(); ++i)
        same = m_rows.at(first + i).content.prompt.id == prompts.at(i).id;
    if (!same) {
        refresh();
        return true;
    }
    for (int i = 0; i < prompts.size(); ++i)
        refreshRow(first + i, prompts.at(i));
    return false;
}

// The prompt must have the ID the row already holds, because m_rowByID is not updated here; both
// paths in refreshPrompts check that first.
void PromptListModel::refreshRow(int row, const Prompt &prompt)
{
    Row &shown = m_rows[row];
    // Only the prompt is compared, so a renamed project alone changes nothing here.
    if (shown.content.prompt == prompt)
        return;
    // One prompt and no new-prompt row give exactly one row, so first() is valid.
    Row rebuilt =
        buildRows({prompt}, m_controller.projects().projects(), false, m_controller.showsProjectDetails())
            .first();
    // Must be worked out before the move below overwrites the old content.
    const bool looksSame = PromptRowContent::presentsSame(shown.content, rebuilt.content);
    shown = std::move(rebuilt);
    // The row keeps the stored copy either way (its menu acts on it); the view repaints it only
    // when what it draws or speaks changed.
    if (!looksSame)
        Q_EMIT dataChanged(index(row), index(row));
}

int PromptListModel::rowOf(const QUuid &promptID) const
{
    return m_rowByID.value(promptID, -1);
}

// The pointer leads into m_rows, so use it at once and don't keep it across a refresh.
const PromptListModel::Row *PromptListModel::rowAt(int row) const
{
    return row >= 0 && row < m_rows.size() ? &m_rows.at(row) : nullptr;
}

// Rows have no children, so a valid parent counts zero.
int PromptListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant PromptListModel::data(const QModelIndex &index, int role) const
{
    const Row *row = index.isValid() ? rowAt(index.row()) : nullptr;
    if (!row)
        return {};
    if (row->isNewPromptRow) {
        switch (role) {
        case Qt::DisplayRole:
            return NewPromptRowTexts::title();
        case Qt::AccessibleTextRole:
            return NewPromptRowTexts::accessibilityLabel();
        case Qt::AccessibleDescriptionRole:
            return NewPromptRowTexts::accessibilityHint();
        case PromptIDRole:
            return QUuid();
        case IsNewPromptRowRole:
            return true;
        default:
            return {};
        }
    }
    switch (role) {
    case Qt::DisplayRole:
        return row->content.prompt.name;
    case Qt::AccessibleTextRole:
        return PromptRowContent::accessibilityLabelText(row->content);
    case Qt::AccessibleDescriptionRole:
        return PromptRowContent::accessibilityHint();
    case PromptIDRole:
        return row->content.prompt.id;
    case IsNewPromptRowRole:
        return false;
    default:
        return {};
    }
}

Qt::ItemFlags PromptListModel::flags(const QModelIndex &index) const
{
    const Row *row = index.isValid() ? rowAt(index.row()) : nullptr;
    if (!row)
        return Qt::NoItemFlags;
    if (row->isNewPromptRow)
        return Qt::ItemIsEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemNeverHasChildren;
}

QStringList PromptListModel::mimeTypes() const
{
    // The format that setText fills in mimeData.
    return {QStringLiteral("text/plain")};
}

// Carries the first prompt row among the indexes and ignores the rest. The caller owns the result;
// null, when no prompt row is included, means the view starts no drag.
QMimeData *PromptListModel::mimeData(const QModelIndexList &indexes) const
{
    for (const QModelIndex &index : indexes) {
        const Row *row = index.isValid() ? rowAt(index.row()) : nullptr;
        if (!row || row->isNewPromptRow)
            continue;
        auto *data = new QMimeData;
        data->setText(UuidText::format(row->content.prompt.id));
        return data;
    }
    return nullptr;
}

Qt::DropActions PromptListModel::supportedDragActions() const
{
    // A copy: the drop target moves the prompt itself, and the list must never remove the row.
    return Qt::CopyAction;
}
