/*
 * Builds the page on which a prompt is edited: a fixed header over a scrolling column of cards and
 * slots, which start empty for other code to fill. Nothing about the prompt is kept here;
 * setPrompt passes it to the controller, which loads it or merges it, and this view then only
 * settles the scroll positions. Ctrl+Return goes to the controller's requestRun and follows its
 * canRun state. The view owns the controller and deletes it by hand, because the controller may
 * still have an edit to store while the widgets exist.
 */
#include "Views/PromptEditor/PromptDetailView.h"

#include "Views/Controls/EditableNameField.h"
#include "Views/Controls/EditorScrollColumn.h"

#include "Views/Controls/SeparatorLine.h"
#include "Views/MarkdownEditor/MarkdownRichTextEditor.h"
#include "Views/MarkdownEditor/MarkdownTextView.h"
#include "Views/PromptEditor/CodeChangeDialog.h"
#include "Views/PromptEditor/PromptEditorController.h"
#include "Views/PromptEditor/PromptEditorHeader.h"
#include "Views/PromptEditor/SectionCard.h"

#include <QHBoxLayout>
#include <QMessageBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QVBoxLayout>

namespace {

SectionCard *makeCard(const QString &name, int spacing, QWidget *parent)
{
    auto *card = new SectionCard(spacing, parent);
    card->setObjectName(name);
    return card;
}

// Makes an empty container with a layout ready for its owner. A hidden slot takes neither height
// nor spacing in the column, so unused ones leave no gap.
QWidget *makeSlot(const QString &name, bool horizontal, bool shown, QWidget *parent)
{
    auto *slot = new QWidget(parent);
    slot->setObjectName(name);
    QBoxLayout *layout = horizontal ? static_cast<QBoxLayout *>(new QHBoxLayout(slot))
                                    : static_cast<QBoxLayout *>(new QVBoxLayout(slot));
    layout->setContentsMargins(0, 0, 0, 0);
    // A spacing of -1 leaves the gap to the widget style; vertical slots use a fixed 6.
    layout->setSpacing(horizontal ? -1 : 6);
    if (horizontal)
        layout->setAlignment(Qt::AlignVCenter | Qt::AlignLeft);
    slot->setVisible(shown);
    return slot;
}

} // namespace

PromptDetailView::PromptDetailView(PromptEditorController *controller, AccessibilityAnnouncer &announcer,
                                   const Motion &motion, QWidget *parent)
    : PromptDetailScreen(parent), m_controller(controller)
{
    setObjectName(QStringLiteral("PromptDetailView"));
    m_controller->setParent(this);
    setMinimumWidth(0);

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    m_header = new PromptEditorHeader(*m_controller, announcer, &motion, this);
    root->addWidget(m_header);
    root->addWidget(new SeparatorLine(Qt::Horizontal, this));

    const EditorScrollColumn scrollColumn =
        EditorScrollColumn::make(QStringLiteral("promptEditor"), QStringLiteral("Prompt editor"), this);
    m_scroll = scrollColumn.area;
    QWidget *sections = scrollColumn.sections;
    auto *column = new QVBoxLayout(sections);
    column->setContentsMargins(columnPadding, columnPadding, columnPadding, columnPadding);
    column->setSpacing(columnSpacing);

    // The enum values index these arrays, whose sizes in the header are plain numbers: a new Card
    // or Slot needs a larger array and an entry here. The loops add widgets in enum order, so that
    // order is also the order on the page.
    m_cards[int(Card::profileAndText)] = makeCard(QStringLiteral("profileAndTextCard"), 16, sections);
    m_cards[int(Card::attachments)] = makeCard(QStringLiteral("attachmentsCard"), 12, sections);
    m_cards[int(Card::runBehavior)] = makeCard(QStringLiteral("runBehaviorCard"), 18, sections);
    for (SectionCard *card : m_cards)
        column->addWidget(card);
    m_slots[int(Slot::runningRow)] = makeSlot(QStringLiteral("runningRowSlot"), true, true, sections);
    m_slots[int(Slot::outputCard)] = makeSlot(QStringLiteral("outputCardSlot"), false, false, sections);
    m_slots[int(Slot::errorCard)] = makeSlot(QStringLiteral("errorCardSlot"), false, false, sections);
    m_slots[int(Slot::triggers)] = makeSlot(QStringLiteral("triggersSlot"), false, false, sections);
    m_slots[int(Slot::recentRuns)] = makeSlot(QStringLiteral("recentRunsSlot"), false, false, sections);
    for (QWidget *slot : m_slots)
        column->addWidget(slot);
    // Takes the spare height when the sections are shorter than the window, which keeps them at
    // the top.
    column->addStretch(1);
    // The scroll area needs the sections' layout in place before it is given the widget, so this
    // comes after the column is built.
    m_scroll->setWidget(sections);
    m_scroll->viewport()->setAutoFillBackground(false);
    root->addWidget(m_scroll, 1);

    m_codeChangeDialog = new CodeChangeDialog(*m_controller, this);

    // Anywhere in the window while the editor shows (the lists beside it too), as the Run button
    // promises; a hidden editor's shortcut is inactive.
    m_runShortcut = new QShortcut(QKeySequence(QKeyCombination(Qt::ControlModifier, Qt::Key_Return)), this);
    // The keypad's Enter is a different key from Return and arrives with the keypad modifier, so
    // it needs its own shortcut.
    m_keypadRunShortcut = new QShortcut(
        QKeySequence(QKeyCombination(Qt::ControlModifier | Qt::KeypadModifier, Qt::Key_Enter)), this);
    for (QShortcut *shortcut : {m_runShortcut, m_keypadRunShortcut}) {
        shortcut->setContext(Qt::WindowShortcut);
        // canRunChanged reports changes only, so the starting state is set by hand.
        shortcut->setEnabled(m_controller->canRun());
        // requestRun checks again that there is a prompt and that it can run, so the enabled state
        // here is not the only guard.
        connect(shortcut, &QShortcut::activated, m_controller, &PromptEditorController::requestRun);
        connect(m_controller, &PromptEditorController::canRunChanged, shortcut, &QShortcut::setEnabled);
    }
}

PromptDetailView::~PromptDetailView()
{
    // Before the widgets its signals reach go away.
    delete m_codeChangeDialog;
    // The controller's destructor hands over or stores an unsaved edit, and text not yet taken may
    // still have to be read from its editor. Left to QWidget's own cleanup, it could run after
    // that editor is gone. The dialog goes first because it was built on the controller.
    delete m_controller;
}

void PromptDetailView::editTitle()
{
    // The whole name starts selected, so typing replaces it.
    m_header->titleField()->startEditing(EditableNameField::SelectAll::yes);
}

void PromptDetailView::setPrompt(const Prompt &prompt)
{
    // Worked out before showPrompt, which makes the controller's ID equal to prompt.id; asked
    // afterwards, this would be false for every prompt. With A shown and B given it is true, with
    // A given again false.
    const bool another = !m_controller->hasPrompt() || m_controller->editedID() != prompt.id;
    m_controller->showPrompt(prompt);
    // The page is kept from prompt to prompt; another prompt starts at its top, not where the last
    // one was left. The same prompt shown again (a save, a change from outside) stays put.
    if (another) {
        m_scroll->verticalScrollBar()->setValue(0);
        // The text editor is not created in this class, so it is looked up among the children and
        // may not be there yet. It scrolls on its own, apart from the page, and needs its own
        // reset.
        if (auto *text = findChild<MarkdownRichTextEditor *>())
            text->textView()->verticalScrollBar()->setValue(0);
    }
}

SectionCard *PromptDetailView::card(Card card) const
{
    return m_cards[int(card)];
}

// Sections add their widgets to this layout; the card itself stays owned by the page.
QVBoxLayout *PromptDetailView::cardContent(Card card) const
{
    return m_cards[int(card)]->contentLayout();
}

// Returns the container itself, so that a section can both fill its layout and show or hide it.
QWidget *PromptDetailView::slot(Slot slot) const
{
    return m_slots[int(slot)];
}
