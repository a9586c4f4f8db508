#pragma once

#include "Models/Project.h"
#include "Views/Projects/ProjectDetailsSheetState.h"

#include <QDialog>

// The project create / edit sheet as its presenters see it: a window-modal dialog for one state
// that reports the edited project to commit, or a request to delete it. The presenter decides
// whether a commit closes it (a failed save keeps it open with the edits).
class ProjectDetailsSheetScreen : public QDialog {
    Q_OBJECT

public:
    explicit ProjectDetailsSheetScreen(const ProjectDetailsSheetState &state, QWidget *parent = nullptr)
        : QDialog(parent), m_state(state)
    {
    }

    const ProjectDetailsSheetState &state() const { return m_state; }

Q_SIGNALS:
    void commitRequested(const Project &project);
    void deleteRequested(const Project &project);

private:
    ProjectDetailsSheetState m_state;
};
