#pragma once

#include "Models/OutputFileConflictPolicy.h"
#include "Utilities/FileSelectionPanel.h"

#include <QObject>
#include <QString>

#include <optional>

class PromptWorkingCopy;

// The settings of how the prompt runs, over the editor's working copy: the two switches, the output
// file with its conflict policy, and the artifact folder. The switches and the output go through
// the debounced save; the artifact folder is stored at once. No widgets.
class PromptRunBehavior : public QObject {
    Q_OBJECT

public:
    // `copy` and `panels` must outlive this object.
    PromptRunBehavior(PromptWorkingCopy &copy, FileSelectionPanel &panels, QObject *parent = nullptr);

    bool requiresInput() const;
    void setRequiresInput(bool required);
    bool runOncePerFile() const;
    void setRunOncePerFile(bool perFile);

    // The output field: the stored path, or "" without one.
    QString outputPathText() const;
    // A blank text stores no path; any other text is stored exactly as typed.
    void setOutputPathText(const QString &text);
    // Whether the stored path is not blank; the conflict policy is offered only then.
    bool hasOutputPath() const;
    OutputFileConflictPolicy conflictPolicy() const;
    void selectConflictPolicy(OutputFileConflictPolicy policy);

    // The stored artifact folder, trimmed; none when it is missing or blank.
    std::optional<QString> artifactFolder() const;
    // Opens the folder chooser; a chosen folder is stored at once, a cancelled chooser changes nothing.
    void chooseArtifactFolder();
    void clearArtifactFolder();
    // The chooser for the folder, opening at `currentFolder` when it is not blank.
    static FileSelectionPanel::OpenConfiguration
    artifactFolderPanel(const std::optional<QString> &currentFolder);

Q_SIGNALS:
    void changed();

private:
    PromptWorkingCopy &m_copy;
    FileSelectionPanel &m_panels;
};
