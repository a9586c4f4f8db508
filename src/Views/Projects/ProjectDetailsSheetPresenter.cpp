/*
 * Keeps one dialog in step with the model's activeDetails. A change of the details or of the
 * active flag runs refresh, which closes, keeps or replaces the sheet. A close by the user travels
 * the other way: finished clears activeDetails. m_sheet marks the sheet whose answers still count,
 * so it is cleared before the model is told or the dialog is closed.
 */
#include "Views/Projects/ProjectDetailsSheetPresenter.h"

#include "Views/Presenters/FocusReturn.h"
#include "Views/Projects/ProjectDetailsSheetScreen.h"
#include "Views/Projects/ProjectsViewModel.h"

ProjectDetailsSheetPresenter::ProjectDetailsSheetPresenter(QWidget *window, ProjectsViewModel &projects,
                                                           Build build, Commit commit, Delete remove)
    : QObject(window), m_window(window), m_projects(projects), m_build(std::move(build)),
      m_commit(std::move(commit)), m_delete(std::move(remove))
{
    connect(&projects, &ProjectsViewModel::activeDetailsChanged, this,
            &ProjectDetailsSheetPresenter::refresh);
}

ProjectDetailsSheetPresenter::~ProjectDetailsSheetPresenter()
{
    // A sheet still open must not call into a presenter that is being torn down.
    if (m_sheet)
        m_sheet->disconnect(this);
}

void ProjectDetailsSheetPresenter::setActive(bool active)
{
    if (m_active == active)
        return;
    m_active = active;
    refresh();
}

void ProjectDetailsSheetPresenter::refresh()
{
    const std::optional<ProjectDetailsSheetState> &details = m_projects.activeDetails();
    if (!details || !m_active || !m_window) {
        closeWithoutAnswer();
        return;
    }
    // The same id means the same sheet, so a repeated signal leaves the user's edits alone.
    if (m_sheet && m_sheet->state().id() == details->id())
        return;
    closeWithoutAnswer();
    open(*details);
}

void ProjectDetailsSheetPresenter::open(const ProjectDetailsSheetState &state)
{
    ProjectDetailsSheetScreen *sheet = m_build(state, m_window);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_sheet = sheet;
    // The commit may itself swap the sheet, so the details are cleared only while this one is
    // current.
    connect(sheet, &ProjectDetailsSheetScreen::commitRequested, this, [this, sheet](const Project &project) {
        // A failed save keeps the sheet and its edits; the window shows why.
        if (m_commit(project) && sheet == m_sheet)
            m_projects.setActiveDetails(std::nullopt);
    });
    connect(sheet, &ProjectDetailsSheetScreen::deleteRequested, this,
            [this](const Project &project) { m_delete(project); });
    connect(sheet, &QDialog::finished, this, [this, sheet] {
        if (sheet != m_sheet)
            return;
        // Cleared first, because the model's signal re-enters refresh, which would close this
        // sheet again.
        m_sheet = nullptr;
        m_projects.setActiveDetails(std::nullopt);
    });
    FocusReturn::whenClosed(sheet);
    sheet->open();
}

void ProjectDetailsSheetPresenter::closeWithoutAnswer()
{
    if (!m_sheet)
        return;
    ProjectDetailsSheetScreen *sheet = m_sheet;
    m_sheet = nullptr;
    // Its delete request may still be on its way (Delete Project closes first); only the close
    // is not answered.
    disconnect(sheet, &QDialog::finished, this, nullptr);
    sheet->close();
}
