#pragma once

#include "Models/WatchedFolderEvent.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QScrollArea>
#include <QUuid>

class DestructiveConfirmationPresenter;
class Motion;
class TriggerFileTypeChips;
class EditableNameField;
class ElidedLabel;
class QAbstractButton;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class Theme;
class TriggerEditorModel;

namespace TriggerEditorParts {
class EnableButton;
class SelectionChip;
class StatusChip;
} // namespace TriggerEditorParts

namespace TriggerAdvancedSettings {
class Section;
} // namespace TriggerAdvancedSettings

// The editor of one folder trigger: one scrolling form of the header (name, enable / pause,
// delete, the summary line and the explanation), "1 Watch folder" (path field and "Choose..."),
// "2 When to run" (the event chips) and "3 Prompts to run" (the prompt rows, the prompt check's
// message, the add-a-prompt box and its results), "4 File type filters" (the file-type chips) and
// the "Advanced settings" disclosure. Every control reads and writes the model's working copy; the
// widgets keep no state of their own.
class TriggerEditorView : public QScrollArea {
    Q_OBJECT

public:
    // Takes the model; `theme` (contrast and differentiate-without-colour) and `motion` (reduce
    // motion) may be null.
    TriggerEditorView(TriggerEditorModel *model, Theme *theme, Motion *motion, QWidget *parent = nullptr);

    TriggerEditorModel *model() const { return m_model; }

    // Parts, for tests.
    EditableNameField *nameField() const { return m_name; }
    TriggerEditorParts::EnableButton *enableButton() const { return m_enable; }
    QAbstractButton *deleteButton() const { return m_delete; }
    TriggerEditorParts::StatusChip *statusChip() const { return m_status; }
    QLabel *saveErrorLabel() const { return m_saveError; }
    QString folderSummary() const;
    QString eventsSummary() const;
    QString promptCount() const;
    QLineEdit *folderField() const { return m_folderField; }
    QPushButton *chooseButton() const { return m_choose; }
    TriggerEditorParts::SelectionChip *eventChip(WatchedFolderEvent event) const
    {
        return m_chips.value(event);
    }
    // One row per selected prompt, in order, and their remove buttons.
    QList<QWidget *> promptRows() const;
    QList<QAbstractButton *> removeButtons() const;
    QLabel *validationLabel() const { return m_validation; }
    QLabel *ownFilesNoteLabel() const { return m_ownFilesNote; }
    QLineEdit *promptSearchField() const { return m_promptSearch; }
    QAbstractButton *clearPromptSearchButton() const { return m_clearPromptSearch; }
    QWidget *resultsPanel() const { return m_results; }
    QList<QAbstractButton *> resultButtons() const;
    DestructiveConfirmationPresenter *removalPresenter() const { return m_removal; }
    // The numbered cards' numbers and titles, top to bottom.
    QStringList sectionTitles() const;
    TriggerFileTypeChips *fileTypeChips() const { return m_fileTypes; }
    TriggerAdvancedSettings::Section *advancedSettings() const { return m_advanced; }
    // Hands text still being typed to the model before the editor goes (no focus-out comes then).
    void commitTypedText();

private:
    void build();
    void refresh();
    void refreshPromptRows();
    void refreshResults();
    // Tab follows the form top to bottom, also through rows and results made after the form.
    void orderTabs();

    TriggerEditorModel *m_model;
    QPointer<Theme> m_theme;
    QPointer<Motion> m_motion;
    QWidget *m_content = nullptr;
    QVBoxLayout *m_column = nullptr;
    EditableNameField *m_name = nullptr;
    TriggerEditorParts::EnableButton *m_enable = nullptr;
    QAbstractButton *m_delete = nullptr;
    ElidedLabel *m_folderSummary = nullptr;
    TriggerEditorParts::StatusChip *m_status = nullptr;
    ElidedLabel *m_events = nullptr;
    ElidedLabel *m_promptCount = nullptr;
    QLabel *m_saveError = nullptr;
    QLineEdit *m_folderField = nullptr;
    QPushButton *m_choose = nullptr;
    QHash<WatchedFolderEvent, TriggerEditorParts::SelectionChip *> m_chips;
    QWidget *m_promptRowsBox = nullptr;
    QVBoxLayout *m_promptRows = nullptr;
    QList<QUuid> m_shownPromptRows;
    QLabel *m_validation = nullptr;
    QLabel *m_ownFilesNote = nullptr;
    QWidget *m_validationRow = nullptr;
    QLineEdit *m_promptSearch = nullptr;
    QAbstractButton *m_clearPromptSearch = nullptr;
    QWidget *m_results = nullptr;
    QVBoxLayout *m_resultsLayout = nullptr;
    TriggerFileTypeChips *m_fileTypes = nullptr;
    TriggerAdvancedSettings::Section *m_advanced = nullptr;
    DestructiveConfirmationPresenter *m_removal = nullptr;
};
