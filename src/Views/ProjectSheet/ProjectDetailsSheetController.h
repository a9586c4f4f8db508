#pragma once

#include "Models/Project.h"
#include "Utilities/FileSelectionPanel.h"
#include "Views/GuidedDemo/GuidedDemoModel.h"
#include "Views/Projects/ProjectDetailsSheetState.h"

#include <QObject>
#include <QString>

#include <optional>

class GuidedDemoManager;

// The project sheet's logic, without widgets: the working copy every control edits, the texts by
// mode, the blank-name rule, the artifact folder's text and chooser, whether Delete Project shows,
// the guided-demo hooks, and the order of the sheet's effects. Nothing is stored here: Create /
// Save hands the copy on and the presenter decides whether the sheet closes; Delete Project asks
// to close first and then hands the copy on. GUI thread only.
class ProjectDetailsSheetController : public QObject {
    Q_OBJECT

public:
    // `guidedDemo` must outlive the controller.
    ProjectDetailsSheetController(const ProjectDetailsSheetState &state, GuidedDemoManager &guidedDemo,
                                  QObject *parent = nullptr);

    const ProjectDetailsSheetState &state() const { return m_state; }
    bool isCreate() const { return m_state.kind == ProjectDetailsSheetState::Kind::create; }
    // The working copy, as typed (nothing trimmed: the save does that).
    const Project &edited() const { return m_edited; }

    void setName(const QString &name);
    void setDescription(const QString &description);
    void setIconEmoji(const QString &emoji);
    void setColorToken(PromptColorToken token);

    QString title() const;
    QString subtitle() const;
    QString confirmTitle() const;

    // Create / Save (and Return) act only while the name has more than white space and line breaks.
    bool canCommit() const;
    // Never for a new project, never for the default one.
    bool showsDeleteButton() const;

    // A folder counts as set when it has more than white space and line breaks.
    bool hasArtifactFolder() const;
    // The trimmed folder, or where runs keep their files without one.
    QString folderText() const;
    static QString managedStorageText();
    // The chooser's request: one folder, folders may be made, starting in the set folder.
    FileSelectionPanel::OpenConfiguration folderPanelConfiguration() const;
    // Asks `panel`; the first chosen folder replaces the path, a cancelled chooser changes nothing.
    void chooseArtifactFolder(FileSelectionPanel &panel);
    void clearArtifactFolder();

    // The name field took focus (a click, the pencil or Tab): the demo's naming step is done.
    void nameFieldFocused();
    // The demo's card shows while its step points at the name field or the confirm button.
    std::optional<GuidedDemoStep> guidedDemoStep() const;
    bool showsGuidedDemoCard() const;
    void skipGuidedDemo();

    // Create / Save: hands the copy on when the name allows it; false otherwise.
    bool commit();
    // Delete Project: closes, then hands the copy (with its unsaved edits) on.
    void requestDelete();
    // Cancel: closes; the copy is dropped.
    void cancel();

Q_SIGNALS:
    void editedChanged();
    void guidedDemoChanged();
    void commitRequested(const Project &project);
    void deleteRequested(const Project &project);
    void closeRequested();

private:
    void setEdited(const Project &project);

    ProjectDetailsSheetState m_state;
    GuidedDemoManager &m_guidedDemo;
    Project m_edited;
};
