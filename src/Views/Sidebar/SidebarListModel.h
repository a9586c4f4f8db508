#pragma once

#include "Models/Project.h"
#include "Services/Shell/SidebarSection.h"

#include <QAbstractListModel>
#include <QList>

#include <optional>

class ProjectsViewModel;

// The sidebar's rows, top to bottom: "Library" and its four rows, the "Projects" header and one
// row per project in the projects model's order, "Configuration" and its four rows. Headers are
// enabled but never selectable; every other row selects its section, and only project rows take
// drops. Follows the projects model.
class SidebarListModel final : public QAbstractListModel {
    Q_OBJECT

public:
    enum class RowKind { header, section, project };
    struct Row {
        RowKind kind = RowKind::header;
        QString title;
        QString symbol;
        SidebarSection section;
        std::optional<Project> project;
        // The header that carries the "+" button.
        bool isProjectsHeader = false;
    };

    // `projects` must outlive the model.
    explicit SidebarListModel(ProjectsViewModel &projects, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    const Row *rowAt(int row) const;
    // The row that selects `section`, or -1.
    int rowOf(const SidebarSection &section) const;
    int projectsHeaderRow() const;

Q_SIGNALS:
    // The project rows were rebuilt (after a reset).
    void projectRowsRebuilt();

private:
    void rebuild();

    ProjectsViewModel &m_projects;
    QList<Row> m_rows;
};
