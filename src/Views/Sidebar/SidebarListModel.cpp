/*
 * Flattens the fixed rows and the projects into one list, which is rebuilt whole whenever the
 * projects change. A rebuild resets the model first and then emits projectRowsRebuilt, the moment
 * for a view to put its row widgets and selection back. Views get only titles through data; the
 * kind, symbol, section and project are read through rowAt.
 */
#include "Views/Sidebar/SidebarListModel.h"

#include "Views/Projects/ProjectsViewModel.h"
#include "Views/Sidebar/SidebarController.h"

SidebarListModel::SidebarListModel(ProjectsViewModel &projects, QObject *parent)
    : QAbstractListModel(parent), m_projects(projects)
{
    connect(&projects, &ProjectsViewModel::projectsChanged, this, &SidebarListModel::rebuild);
    // Fills the list before anything can be connected to this model, so its first
    // projectRowsRebuilt reaches no one.
    rebuild();
}

void SidebarListModel::rebuild()
{
    const auto sectionRows = [](const QList<SidebarController::SectionRow> &rows) {
        QList<Row> result;
        for (const SidebarController::SectionRow &entry : rows)
            result.append({RowKind::section, entry.title, entry.symbol, entry.section, std::nullopt, false});
        return result;
    };
    // The rows may change only between beginResetModel and endResetModel. Pointers from rowAt and
    // plain indexes from before the reset must not be used afterwards.
    beginResetModel();
    m_rows.clear();
    m_rows.append({RowKind::header, QStringLiteral("Library"), {}, {}, std::nullopt, false});
    m_rows.append(sectionRows(SidebarController::libraryRows()));
    m_rows.append({RowKind::header, QStringLiteral("Projects"), {}, {}, std::nullopt, true});
    // With two projects the Library takes rows 0 to 4, the Projects header 5, the projects 6 and
    // 7, and Configuration 8 to 12.
    for (const Project &project : m_projects.projects())
        m_rows.append(
            {RowKind::project, project.name, {}, SidebarSection::project(project.id), project, false});
    m_rows.append({RowKind::header, QStringLiteral("Configuration"), {}, {}, std::nullopt, false});
    m_rows.append(sectionRows(SidebarController::configurationRows()));
    endResetModel();
    // Must follow endResetModel: a view drops its index widgets on a reset, so widgets placed
    // earlier would be lost.
    Q_EMIT projectRowsRebuilt();
}

int SidebarListModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent is a row of this flat list, and rows have no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant SidebarListModel::data(const QModelIndex &index, int role) const
{
    const Row *row = index.isValid() ? rowAt(index.row()) : nullptr;
    if (!row)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return row->title;
    default:
        return {};
    }
}

Qt::ItemFlags SidebarListModel::flags(const QModelIndex &index) const
{
    const Row *row = index.isValid() ? rowAt(index.row()) : nullptr;
    if (!row)
        return Qt::NoItemFlags;
    switch (row->kind) {
    case RowKind::header:
        return Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
    case RowKind::section:
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    case RowKind::project:
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDropEnabled | Qt::ItemNeverHasChildren;
    }
    return Qt::NoItemFlags;
}

// Null when the row is out of range; otherwise the pointer holds only until the next rebuild.
const SidebarListModel::Row *SidebarListModel::rowAt(int row) const
{
    return row >= 0 && row < m_rows.size() ? &m_rows.at(row) : nullptr;
}

int SidebarListModel::rowOf(const SidebarSection &section) const
{
    for (int i = 0; i < m_rows.size(); ++i) {
        // Headers carry a default-made section that could equal a real one, so they are passed
        // over by kind.
        if (m_rows.at(i).kind != RowKind::header && m_rows.at(i).section == section)
            return i;
    }
    return -1;
}

int SidebarListModel::projectsHeaderRow() const
{
    // Searches by flag, so the result stays right if the number of Library rows changes.
    for (int i = 0; i < m_rows.size(); ++i) {
        if (m_rows.at(i).isProjectsHeader)
            return i;
    }
    return -1;
}
