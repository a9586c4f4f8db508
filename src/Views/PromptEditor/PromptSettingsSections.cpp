/*
 * Builds the models and widgets of the prompt's settings and wires them to one editor. The models
 * share the editor's controller as their working copy, and each section widget is built over its
 * model and then added to a card or slot. Edits and prompt loads afterwards travel through
 * signals, so the order in which things are constructed here also decides the order in which they
 * react.
 */
#include "Views/PromptEditor/PromptSettingsSections.h"

#include "Views/MarkdownEditor/MarkdownRichTextEditor.h"
#include "Views/PromptEditor/AIProfileSection.h"
#include "Views/PromptEditor/AttachmentsSection.h"
#include "Views/PromptEditor/PromptAttachmentsModel.h"
#include "Views/PromptEditor/PromptDetailView.h"
#include "Views/PromptEditor/PromptEditorController.h"
#include "Views/PromptEditor/PromptProfileSelection.h"
#include "Views/PromptEditor/PromptRunBehavior.h"
#include "Views/PromptEditor/PromptTextBlock.h"
#include "Views/PromptEditor/PromptTextEditing.h"
#include "Views/PromptEditor/PromptTriggersBlock.h"
#include "Views/PromptEditor/PromptTriggersModel.h"
#include "Views/PromptEditor/RunBehaviorSection.h"
#include "Views/PromptEditor/SectionCard.h"

#include <QVBoxLayout>

namespace PromptSettingsSections {

// Meant to run once per editor: each call appends a new set of models and widgets and replaces
// none.
void install(PromptDetailView &editor, const Sources &sources)
{
    // A reference to the controller, not a duplicate: what one section changes is what the others
    // read.
    PromptEditorController &copy = editor.controller();
    using Card = PromptDetailView::Card;

    // The models live with the editor; its widgets go before them.
    auto *selection = new PromptProfileSelection(copy, &*sources.profileAvailability, &editor);
    auto *text = new PromptTextEditing(copy, &*sources.guidedDemo, &editor);
    editor.cardContent(Card::profileAndText)->addWidget(new AIProfileSection(*selection));
    // Typing reaches the working copy through `text`, while the block refills itself from `copy`
    // when another text is loaded. On destruction it reads the copy once more if that still holds
    // editor text.
    auto *textBlock = new PromptTextBlock(copy, *text, &*sources.prompts, &*sources.snippets);
    // The editor keeps the text's height while it lives, across prompts.
    textBlock->editor()->setHeight(editor.promptEditorHeight());
    // The block already resizes itself on this signal; this connection only records the height in
    // the editor.
    QObject::connect(textBlock->editor(), &MarkdownRichTextEditor::heightDragged, &editor,
                     [&editor](qreal height) { editor.setPromptEditorHeight(height); });
    editor.cardContent(Card::profileAndText)->addWidget(textBlock);

    // Attachments load before triggers when a prompt is loaded: the order of these connections.
    auto *attachments = new PromptAttachmentsModel(copy, sources.library, *sources.fileSelection,
                                                   FileOperations::system(), &editor);
    editor.cardContent(Card::attachments)
        ->addWidget(new AttachmentsSection(*attachments, &*sources.announcer));
    auto *behavior = new PromptRunBehavior(copy, *sources.fileSelection, &editor);
    editor.cardContent(Card::runBehavior)->addWidget(new RunBehaviorSection(*behavior));
    auto *triggers = new PromptTriggersModel(copy, sources.library, *sources.appState, &editor);
    QWidget *slot = editor.slot(PromptDetailView::Slot::triggers);
    auto *block = new PromptTriggersBlock(*triggers, slot);
    slot->layout()->addWidget(block);
    // The slot shows while the block has rows.
    const auto follow = [slot, triggers] { slot->setVisible(!triggers->triggers().isEmpty()); };
    // With the slot as context the connection ends when the slot is destroyed, so the lambda never
    // uses a dangling slot pointer.
    QObject::connect(triggers, &PromptTriggersModel::triggersChanged, slot, follow);
    // Sets the first visibility, as no signal has arrived yet: with zero triggers the slot starts
    // hidden.
    follow();
}

} // namespace PromptSettingsSections
