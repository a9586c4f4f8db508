#pragma once

#include "Models/Prompt.h"

#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QUuid>

#include <optional>

class AppState;
class GuidedDemoManager;
class ProjectsViewModel;
class PromptsViewModel;

// What the prompt list does apart from drawing: its title and search texts for the shown section,
// its own selection and how that follows the prompts view model (and back), creating a prompt
// (also for the "New Prompt" command and the guided demo), and the row menu's actions. No widgets:
// the list binds to it.
//
// The list's reactions run only while it is on screen (between appeared and disappeared), never
// for the values found when it appears. Work that follows a change of the section, the search
// text, the selection or a new-prompt request runs one event-loop turn later; a change of the
// view model's selection reaches the list's selection at once. A change of the search text
// narrows the prompts already listed (the search itself may answer later, off the GUI thread);
// the selection follows once the list shows the latest answer.
class PromptListController : public QObject {
    Q_OBJECT

public:
    static QString allPromptsTitle() { return QStringLiteral("All Prompts"); }
    static QString untitledPromptName() { return QStringLiteral("Untitled Prompt"); }
    static QString newPromptText() { return QStringLiteral("Write your prompt here\u2026"); }
    static QString demoPromptText()
    {
        return QStringLiteral("Summarize the following text in 3 bullet points.");
    }
    static constexpr const char *demoCreatePromptStep = "create-prompt";

    // Everything must outlive the controller.
    PromptListController(PromptsViewModel &prompts, ProjectsViewModel &projects, AppState &appState,
                         GuidedDemoManager &guidedDemo, QObject *parent = nullptr);

    PromptsViewModel &prompts() const { return m_prompts; }
    ProjectsViewModel &projects() const { return m_projects; }

    // The project of the sidebar's section, none for every other section.
    std::optional<QUuid> currentProjectID() const;
    // "All Prompts", or the shown project's name ("Unknown" when it is not loaded).
    QString headerTitle() const;
    QString searchPlaceholder() const;
    QString searchAccessibleName() const;
    // Rows carry the project's avatar and name badge only in All Prompts.
    bool showsProjectDetails() const;

    // The list's selection: the id of the selected prompt row.
    std::optional<QUuid> selection() const { return m_selection; }
    // A change of the list's selection, made in the list (click, keys) or by the rules below;
    // while on screen, a value the model does not hold goes to the model one turn later.
    void setSelection(const std::optional<QUuid> &id);

    void appeared();
    void disappeared();
    bool isOnScreen() const { return m_onScreen; }

    // Clears the search, creates a prompt in the project (the guided demo's own prompt while its
    // step asks for one) and selects it in the list.
    void createNewPrompt(const QUuid &projectID);
    // The list selects the model's selected prompt when it is listed, else nothing.
    void syncSelectionFromModel();
    void reloadAndSyncSelection();
    // Starts the search for the current text; the selection follows when its answer is shown.
    void searchAndSyncSelection();

    // The row menu's actions, each with the prompt the row was built with.
    void togglePin(const Prompt &prompt);
    void moveToProject(const Prompt &prompt, const QUuid &projectID);
    void duplicate(const Prompt &prompt);
    void requestDelete(const Prompt &prompt);

Q_SIGNALS:
    // The list shows selection() from now on.
    void selectionChanged();
    // The title, the placeholder or the search field's accessible name may read differently.
    void headerChanged();

private:
    void later(std::function<void()> work);

    PromptsViewModel &m_prompts;
    ProjectsViewModel &m_projects;
    AppState &m_appState;
    GuidedDemoManager &m_guidedDemo;

    std::optional<QUuid> m_selection;
    bool m_onScreen = false;
    // A search the list started has not been shown yet: its answer brings the selection along.
    bool m_awaitingSearch = false;
    QList<QMetaObject::Connection> m_reactions;
};
