#pragma once

#include <QWidget>

class ConflictPolicyGrid;
class ElidedLabel;
class PlainSymbolButton;
class PromptRunBehavior;
class QLineEdit;
class SwitchButton;
class SymbolPushButton;

// The Run Behavior card's content: its header, the "Requires input" and "Run once per file"
// switches, the output file with its "If file exists" tiles, and the artifact folder box. The
// widgets report the user's changes only; loading a prompt sets them without a save.
class RunBehaviorSection : public QWidget {
    Q_OBJECT

public:
    explicit RunBehaviorSection(PromptRunBehavior &behavior, QWidget *parent = nullptr);

    SwitchButton *requiresInputSwitch() const { return m_requiresInput; }
    SwitchButton *runOncePerFileSwitch() const { return m_runOncePerFile; }
    QLineEdit *outputPathField() const { return m_outputPath; }
    QWidget *conflictPolicyPicker() const { return m_conflictPicker; }
    ConflictPolicyGrid *conflictPolicyGrid() const { return m_grid; }
    ElidedLabel *artifactFolderText() const { return m_folderText; }
    SymbolPushButton *chooseFolderButton() const { return m_chooseFolder; }
    PlainSymbolButton *clearFolderButton() const { return m_clearFolder; }

private:
    QWidget *switchRow(const QString &title, const QString &caption, const QString &toolTip,
                       SwitchButton *toggle);
    QWidget *outputSection();
    QWidget *artifactFolderSection();
    void hydrate();

    PromptRunBehavior &m_behavior;
    SwitchButton *m_requiresInput;
    SwitchButton *m_runOncePerFile;
    QLineEdit *m_outputPath = nullptr;
    QWidget *m_conflictPicker = nullptr;
    ConflictPolicyGrid *m_grid = nullptr;
    QWidget *m_folderBox = nullptr;
    ElidedLabel *m_folderText = nullptr;
    SymbolPushButton *m_chooseFolder = nullptr;
    PlainSymbolButton *m_clearFolder = nullptr;
};
