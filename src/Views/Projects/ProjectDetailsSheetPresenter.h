#pragma once

#include "Models/Project.h"
#include "Views/Projects/ProjectDetailsSheetScreen.h"
#include "Views/Projects/ProjectDetailsSheetState.h"

#include <QObject>
#include <QPointer>

#include <functional>

class ProjectsViewModel;
class QWidget;

// Presents the projects model's activeDetails as a window-modal sheet over `window`: a new sheet
// (and working copy) for each new state, opened with open(); closing it by any means clears
// activeDetails, and clearing activeDetails elsewhere closes it without an answer. A commit closes
// the sheet only when `commit` reports success, so a failed save keeps the edits on screen.
//
// A presenter may be made inactive (its window hidden behind another surface that presents the
// same state): it then closes its sheet without touching activeDetails and shows nothing.
class ProjectDetailsSheetPresenter : public QObject {
    Q_OBJECT

public:
    using Build =
        std::function<ProjectDetailsSheetScreen *(const ProjectDetailsSheetState &, QWidget *parent)>;
    using Commit = std::function<bool(const Project &)>;
    using Delete = std::function<void(const Project &)>;

    // `projects` must outlive the presenter, which lives as long as `window`.
    ProjectDetailsSheetPresenter(QWidget *window, ProjectsViewModel &projects, Build build, Commit commit,
                                 Delete remove);
    ~ProjectDetailsSheetPresenter() override;

    bool isActive() const { return m_active; }
    void setActive(bool active);

    // Opens, replaces or closes the sheet after a change of activeDetails.
    void refresh();
    ProjectDetailsSheetScreen *sheet() const { return m_sheet; }

private:
    void open(const ProjectDetailsSheetState &state);
    void closeWithoutAnswer();

    QPointer<QWidget> m_window;
    ProjectsViewModel &m_projects;
    Build m_build;
    Commit m_commit;
    Delete m_delete;
    bool m_active = true;
    QPointer<ProjectDetailsSheetScreen> m_sheet;
};
