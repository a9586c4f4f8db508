#pragma once

#include "Models/Project.h"
#include "Views/Prompts/PromptRowContent.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QUuid>

#include <optional>

class PromptListController;

// The rows of the prompt list: in a project's section the new-prompt row first, then one row per
// shown prompt in the view model's order, each with what its PromptRow presents. Rebuilt whole
// whenever the projects or the section change, and when the shown prompts change other than in
// place.
//
// The new-prompt row is enabled but never selectable and never dragged; a prompt row drags its
// id as 36 upper-case characters in text/plain.
class PromptListModel : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role {
        PromptIDRole = Qt::UserRole + 1, // QUuid; null for the new-prompt row
        IsNewPromptRowRole,              // bool
    };

    struct Row {
        bool isNewPromptRow = false;
        PromptRowContent content; // prompt rows only
    };

    explicit PromptListModel(PromptListController &controller, QObject *parent = nullptr);

    // The rows for `prompts` in the order given. A prompt's project is the first of `projects`
    // with its id; its name reads "Unknown" without one. One pass over each list.
    static QList<Row> buildRows(const QList<Prompt> &prompts, const QList<Project> &projects,
                                bool withNewPromptRow, bool showsProjectDetails);

    // Rebuilds the rows from the controller's models.
    void refresh();
    // Follows a change of the shown prompts: while the same prompts show in the same order (a save
    // of one of them), only the rows that differ change, in place, so the view keeps its rows, and
    // only those whose look changed (PromptRowContent::presentsSame) signal dataChanged; otherwise
    // rebuilds. A save the prompts model names (PromptsViewModel::changedInPlace) looks at that
    // row alone. Gives whether it rebuilt.
    bool refreshPrompts();

    const QList<Row> &rows() const { return m_rows; }
    bool hasNewPromptRow() const { return !m_rows.isEmpty() && m_rows.first().isNewPromptRow; }
    // The row of the prompt, or -1.
    int rowOf(const QUuid &promptID) const;
    const Row *rowAt(int row) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QModelIndexList &indexes) const override;
    Qt::DropActions supportedDragActions() const override;

private:
    // Puts `prompt` into the row when it differs from the row's copy.
    void refreshRow(int row, const Prompt &prompt);

    PromptListController &m_controller;
    QList<Row> m_rows;
    QHash<QUuid, int> m_rowByID;
};
