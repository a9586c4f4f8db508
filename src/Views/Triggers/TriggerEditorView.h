#pragma once

#include "Models/WatchedFolderEvent.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QScrollArea>
#include <QUuid>

class DestructiveConfirmationPresenter;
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

// The editor of one folder trigger: one scrolling form of the header (name, enable / pause,
// delete, the summary line and the explanation), "1 Watch folder" (path field and "Choose..."),
// "2 When to run" (the event chips) and "3 Prompts to run" (the prompt rows, the prompt check's
// message, the add-a-prompt box and its results), with the places of the file-type and advanced
// cards kept for them. Every control reads and writes the model's working copy; the widgets keep
// no state of their own.
class TriggerEditorView : public QScrollArea {
    Q_OBJECT

public:
    // Takes the model; `theme` (contrast and differentiate-without-colour) may be null.
    TriggerEditorView(TriggerEditorModel *model, Theme *theme, QWidget *parent = nullptr);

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
    QLineEdit *promptSearchField() const { return m_promptSearch; }
    QAbstractButton *clearPromptSearchButton() const { return m_clearPromptSearch; }
    QWidget *resultsPanel() const { return m_results; }
    QList<QAbstractButton *> resultButtons() const;
    DestructiveConfirmationPresenter *removalPresenter() const { return m_removal; }
    // The numbered cards' numbers and titles, top to bottom.
    QStringList sectionTitles() const;
    // Where the file-type and advanced cards go; hidden while empty.
    QVBoxLayout *fileTypeSlot() const { return m_fileTypeSlot; }
    QVBoxLayout *advancedSlot() const { return m_advancedSlot; }

private:
    void build();
    void refresh();
    void refreshPromptRows();
    void refreshResults();

    TriggerEditorModel *m_model;
    QPointer<Theme> m_theme;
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
    QWidget *m_validationRow = nullptr;
    QLineEdit *m_promptSearch = nullptr;
    QAbstractButton *m_clearPromptSearch = nullptr;
    QWidget *m_results = nullptr;
    QVBoxLayout *m_resultsLayout = nullptr;
    QVBoxLayout *m_fileTypeSlot = nullptr;
    QVBoxLayout *m_advancedSlot = nullptr;
    DestructiveConfirmationPresenter *m_removal = nullptr;
};
