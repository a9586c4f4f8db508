#pragma once

#include "Views/Contracts/DetailScreens.h"

class AccessibilityAnnouncer;
class CodeChangeDialog;
class Motion;
class PromptEditorController;
class PromptEditorHeader;
class QScrollArea;
class QShortcut;
class QVBoxLayout;
class SectionCard;

// The prompt editor: the header, a divider, and the scrolling column of sections. The window
// keeps one for the prompt branch and hands it each selected prompt (setPrompt); the controller
// it owns decides whether that loads the prompt or merges an outside change.
//
// The column's places, top to bottom, are filled by the sections that own them:
//   Card::profileAndText   the AI profile section, then the prompt text (rows 16 apart)
//   Card::attachments      the attachments and their drop target (12)
//   Card::runBehavior      the Run Behavior card (18)
//   Slot::runningRow       the running row (a horizontal row, hidden while idle)
//   Slot::outputCard       the output card, while there is output
//   Slot::errorCard        the error card, while there is an error
//   Slot::triggers         the triggers using the prompt, while there are any
//   Slot::recentRuns       the recent-runs card, while there are runs
// The three cards are always shown; the later slots start hidden and their owners show them.
class PromptDetailView : public PromptDetailScreen {
    Q_OBJECT

public:
    static constexpr int columnSpacing = 20;
    static constexpr int columnPadding = 20;

    enum class Card { profileAndText, attachments, runBehavior };
    enum class Slot { runningRow, outputCard, errorCard, triggers, recentRuns };

    // Takes `controller` as its child. `announcer` and `motion` must outlive it.
    PromptDetailView(PromptEditorController *controller, AccessibilityAnnouncer &announcer,
                     const Motion &motion, QWidget *parent = nullptr);
    ~PromptDetailView() override;

    void setPrompt(const Prompt &prompt) override;
    void editTitle() override;

    PromptEditorController &controller() const { return *m_controller; }
    PromptEditorHeader *header() const { return m_header; }
    QScrollArea *scrollArea() const { return m_scroll; }
    SectionCard *card(Card card) const;
    QVBoxLayout *cardContent(Card card) const;
    // The slot's container; it has a layout (a horizontal one for the running row).
    QWidget *slot(Slot slot) const;
    CodeChangeDialog *codeChangeDialog() const { return m_codeChangeDialog; }
    // Ctrl+Return (and the keypad's Enter), enabled with the Run button.
    QShortcut *runShortcut() const { return m_runShortcut; }

    // Height of the prompt text editor; kept when another prompt is loaded.
    qreal promptEditorHeight() const { return m_promptEditorHeight; }
    void setPromptEditorHeight(qreal height) { m_promptEditorHeight = height; }

private:
    PromptEditorController *m_controller;
    PromptEditorHeader *m_header = nullptr;
    QScrollArea *m_scroll = nullptr;
    SectionCard *m_cards[3] = {};
    QWidget *m_slots[5] = {};
    CodeChangeDialog *m_codeChangeDialog = nullptr;
    QShortcut *m_runShortcut = nullptr;
    QShortcut *m_keypadRunShortcut = nullptr;
    qreal m_promptEditorHeight = 260;
};
