#pragma once

#include "Views/Projects/ProjectDetailsSheetScreen.h"

class AccessibilityAnnouncer;
class ElidedLabel;
class GuidedDemoInstructionCard;
class GuidedDemoOverlay;
class FileSelectionPanel;
class GuidedDemoManager;
class ProjectColorPicker;
class ProjectDetailsSheetController;
class ProjectEmojiPicker;
class QAbstractButton;
class QLabel;
class QLineEdit;
class QPushButton;

// The project create / edit sheet: emoji and colour, name, description and artifact folder of a
// working copy, with Delete Project, Cancel and Create / Save. A window-modal dialog of fixed
// width; its logic lives in its controller. Escape and closing the window cancel.
class ProjectDetailsSheet : public ProjectDetailsSheetScreen {
    Q_OBJECT

public:
    static constexpr int sheetWidth = 500;
    static constexpr int padding = 20;
    static constexpr int blockSpacing = 18;

    // `guidedDemo`, `panel` and `announcer` must outlive the sheet; without a panel, Choose is
    // unavailable; the announcer (optional) speaks the tour's inline card.
    ProjectDetailsSheet(const ProjectDetailsSheetState &state, GuidedDemoManager &guidedDemo,
                        FileSelectionPanel *panel, QWidget *parent = nullptr,
                        AccessibilityAnnouncer *announcer = nullptr);

    ProjectDetailsSheetController *controller() const { return m_controller; }

    // Parts, for tests.
    QLabel *titleLabel() const { return m_title; }
    QLabel *subtitleLabel() const { return m_subtitle; }
    ProjectEmojiPicker *emojiPicker() const { return m_emoji; }
    ProjectColorPicker *colorPicker() const { return m_color; }
    QLineEdit *nameField() const { return m_name; }
    QAbstractButton *pencilButton() const { return m_pencil; }
    QLineEdit *descriptionField() const { return m_description; }
    ElidedLabel *folderLabel() const { return m_folder; }
    QPushButton *chooseButton() const { return m_choose; }
    QAbstractButton *clearFolderButton() const { return m_clearFolder; }
    QPushButton *deleteButton() const { return m_delete; }
    QPushButton *cancelButton() const { return m_cancel; }
    QPushButton *confirmButton() const { return m_confirm; }
    // The tour's ring over the sheet, and its card below a divider on the sheet's two steps.
    GuidedDemoOverlay *guidedDemoOverlay() const { return m_demoOverlay; }
    GuidedDemoInstructionCard *guidedDemoCard() const { return m_demoCard; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh();
    void refreshFolderText();
    void refreshSymbols();
    void refreshGuidedDemoCard();

    ProjectDetailsSheetController *m_controller = nullptr;
    FileSelectionPanel *m_panel = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_subtitle = nullptr;
    ProjectEmojiPicker *m_emoji = nullptr;
    ProjectColorPicker *m_color = nullptr;
    QLineEdit *m_name = nullptr;
    // The name's first focus is the one the sheet opens with.
    bool m_openingFocus = true;
    QAbstractButton *m_pencil = nullptr;
    QLineEdit *m_description = nullptr;
    ElidedLabel *m_folder = nullptr;
    QPushButton *m_choose = nullptr;
    QAbstractButton *m_clearFolder = nullptr;
    QPushButton *m_delete = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_confirm = nullptr;
    GuidedDemoManager &m_guidedDemo;
    GuidedDemoOverlay *m_demoOverlay = nullptr;
    QWidget *m_demoDivider = nullptr;
    GuidedDemoInstructionCard *m_demoCard = nullptr;
};
