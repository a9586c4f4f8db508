/*
 * Lays out the top of the prompt editor and keeps it in step with the controller. Typing and
 * clicks go straight to the controller's slots; its change signals come back to showEdited,
 * showCodeMessage and showSaveError, which read the current values afresh. Signals report only
 * later changes, so the constructor also runs these three once itself. Each resize runs
 * placeTitle, which moves the title between the button row and a row of its own; m_titleAbove
 * records which layout holds it and must stay true to that.
 */
#include "Views/PromptEditor/PromptEditorHeader.h"

#include "Views/Controls/CodeFrame.h"
#include "Views/Controls/CopyFeedbackButton.h"
#include "Views/Controls/EditableNameField.h"
#include "Views/Controls/PathLineEdit.h"
#include "Views/Controls/ThemedLabel.h"
#include "Views/Editing/HeaderButtons.h"
#include "Views/GuidedDemo/GuidedDemoModel.h"
#include "Views/Presenters/Pasteboard.h"
#include "Views/PromptEditor/PromptEditorController.h"
#include "Views/Style/Accessibility.h"
#include "Views/Style/Theme.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Takes only the pixel size from the caption style, so that the code and the braces around it
// match the other captions in height.
QFont monospacedCaption()
{
    return Theme::monospacedFont(Theme::font(TextStyle::caption).pixelSize());
}

// The label belongs to `parent`, so callers may drop the pointer once it is in a layout.
ThemedLabel *captionLabel(const QString &text, ThemeColor role, const QFont &font, QWidget *parent)
{
    auto *label = new ThemedLabel(text, role, parent);
    label->setFont(font);
    return label;
}

} // namespace

// Widgets are made before the connections and the show calls at the end, because those write into
// them. The controller is held by reference and read whenever one of its signals arrives, so it
// must stay alive as long as the header can receive them.
PromptEditorHeader::PromptEditorHeader(PromptEditorController &controller, AccessibilityAnnouncer &announcer,
                                       const Motion *motion, QWidget *parent)
    : QWidget(parent), m_controller(controller)
{
    setObjectName(QStringLiteral("promptEditorHeader"));
    auto *column = new QVBoxLayout(this);
    m_column = column;
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(spacing);

    // Title row.
    auto *titleRow = new QHBoxLayout;
    m_titleRow = titleRow;
    // placeTitle reads this spacing back as the gap between the buttons, so a change here carries
    // over to its sum.
    titleRow->setSpacing(14);
    titleRow->setAlignment(Qt::AlignTop);
    m_title = new EditableNameField(QStringLiteral("Untitled prompt"), 2, this);
    m_title->setObjectName(QStringLiteral("promptNameField"));
    m_title->setAccessibleLabel(QStringLiteral("Prompt title"));
    markGuidedDemoTarget(m_title, GuidedDemoTarget::promptNameField);
    m_title->setContentsMargins(0, 3, 0, 0);
    // The title alone has a stretch factor in this row: it takes the spare width and the buttons
    // stay at the trailing edge. placeTitle puts it back with the same factor and alignment.
    titleRow->addWidget(m_title, 1, Qt::AlignTop);

    m_pin = new PinButton(this);
    titleRow->addWidget(m_pin, 0, Qt::AlignTop);

    auto *runColumn = new QVBoxLayout;
    runColumn->setSpacing(2);
    m_run = new RunButton(this);
    markGuidedDemoTarget(m_run, GuidedDemoTarget::runPromptButton);
    runColumn->addWidget(m_run, 0, Qt::AlignRight);
    m_badge = new SavedBadge(this);
    runColumn->addWidget(m_badge, 0, Qt::AlignRight);
    titleRow->addLayout(runColumn);

    m_delete = new DeleteButton(this);
    titleRow->addWidget(m_delete, 0, Qt::AlignTop);
    column->addLayout(titleRow);

    // Prompt-code row.
    auto *codeRow = new QVBoxLayout;
    codeRow->setSpacing(5);
    codeRow->addWidget(captionLabel(QStringLiteral("Prompt code"), ThemeColor::secondaryLabel,
                                    Theme::font(TextStyle::caption), this));
    const QFont mono = monospacedCaption();
    auto *codeLine = new QHBoxLayout;
    codeLine->setSpacing(6);
    auto *frame = new CodeFrame(this);
    frame->setObjectName(QStringLiteral("promptCodeFrame"));
    auto *frameRow = new QHBoxLayout(frame);
    frameRow->setContentsMargins(7, 4, 7, 4);
    frameRow->setSpacing(6);
    frameRow->addWidget(captionLabel(QStringLiteral("{{PROMPT:"), ThemeColor::secondaryLabel, mono, frame));
    // A code wider than the field shows both its ends around "…" rather than its tail alone.
    auto *code = new PathLineEdit(frame);
    // The member is a plain QLineEdit; the local `code` keeps the PathLineEdit type for the calls
    // that only that class has.
    m_code = code;
    m_code->setObjectName(QStringLiteral("promptCodeField"));
    m_code->setFrame(false);
    m_code->setFont(mono);
    m_code->setPlaceholderText(QStringLiteral("prompt-code"));
    m_code->setMinimumWidth(80);
    // As wide as the code, as far as the header has room.
    code->setWidthFollowsText(true);
    m_code->setAttribute(Qt::WA_MacShowFocusRect, false);
    // Only the base is ours; the text colours keep following the scheme.
    QPalette fieldPalette;
    fieldPalette.setColor(QPalette::Base, Qt::transparent);
    m_code->setPalette(fieldPalette);
    m_code->setTextMargins(0, 0, 0, 0);
    code->setRestingToolTip(
        QStringLiteral("Use this code in {{PROMPT:...}} or {{CHAIN:...}} references from other prompts."));
    Accessibility::setLabel(m_code, QStringLiteral("Prompt code"));
    // A QLineEdit is Expanding by default. Preferred keeps the field at its hinted width, so the
    // copy button follows right after the closing braces, and still lets it shrink down to the
    // minimum set above.
    m_code->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    frameRow->addWidget(m_code);
    // The braces' thin strokes, smoothed, read fainter than their colour: the closing pair takes
    // the text's colour to keep 4.5:1 on the frame.
    frameRow->addWidget(captionLabel(QStringLiteral("}}"), ThemeColor::label, mono, frame));
    // The copy action holds a guarded pointer instead of the header's reference: once the
    // controller is gone it reports failure and does not touch it.
    const QPointer<PromptEditorController> guarded(&controller);
    m_copy = new CopyFeedbackButton(
        QStringLiteral("Copy chained run token"), QStringLiteral("Copied chained run token"),
        [guarded] { return guarded && copyStringToPasteboard(guarded->chainedRunToken()); }, announcer,
        motion, frame);
    m_copy->setObjectName(QStringLiteral("copyChainedRunTokenButton"));
    m_copy->setSymbolFont(Theme::font(TextStyle::caption).pixelSize(), SymbolWeight::regular);
    m_copy->setFixedSize(24, 24);
    frameRow->addWidget(m_copy);
    // The frame spans the row; its contents keep to the leading edge.
    frameRow->addStretch(1);
    codeLine->addWidget(frame, 1);
    codeRow->addLayout(codeLine);
    m_codeMessage = captionLabel(QString(), ThemeColor::red, Theme::font(TextStyle::caption), this);
    m_codeMessage->setObjectName(QStringLiteral("promptCodeMessage"));
    m_codeMessage->setWordWrap(true);
    codeRow->addWidget(m_codeMessage);
    column->addLayout(codeRow);

    m_saveError = captionLabel(QString(), ThemeColor::red, Theme::font(TextStyle::caption), this);
    m_saveError->setObjectName(QStringLiteral("saveFailureMessage"));
    m_saveError->setWordWrap(true);
    column->addWidget(m_saveError);

    // User edits only: the values the controller writes back send no textEdited.
    connect(m_title, &EditableNameField::textEdited, &controller, &PromptEditorController::setTitle);
    connect(m_code, &QLineEdit::textEdited, &controller, &PromptEditorController::setCode);
    connect(m_pin, &QAbstractButton::clicked, &controller, &PromptEditorController::togglePin);
    connect(m_delete, &QAbstractButton::clicked, &controller, &PromptEditorController::requestDelete);
    connect(m_run, &QAbstractButton::clicked, &controller, &PromptEditorController::requestRun);

    // editedChanged is declared by PromptWorkingCopy, which the controller derives from.
    connect(&controller, &PromptWorkingCopy::editedChanged, this, &PromptEditorHeader::showEdited);
    connect(&controller, &PromptEditorController::chainCodeErrorChanged, this,
            &PromptEditorHeader::showCodeMessage);
    connect(&controller, &PromptEditorController::saveErrorChanged, this, &PromptEditorHeader::showSaveError);
    connect(&controller, &PromptEditorController::canRunChanged, m_run, &QWidget::setEnabled);
    connect(&controller, &PromptEditorController::savedNoticeChanged, m_badge, &SavedBadge::setShown);

    showEdited();
    showCodeMessage();
    showSaveError();
    m_run->setEnabled(controller.canRun());
    m_badge->setShown(controller.showNotice(), false);
}

// The title starts beside its buttons whatever the width; the first resize event, which Qt
// delivers before the widget is shown, puts it where it belongs.
void PromptEditorHeader::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeTitle();
}

// Compares the width left beside the buttons with the least a title needs. With button widths and
// gaps adding up to 170, a header 500 wide leaves 500 - 32 - 170 = 298 and the title stays beside
// them; at 430 only 228 is left and it moves above.
void PromptEditorHeader::placeTitle()
{
    // A title's longer words ("Internationalisation") need about this much at the title's size.
    constexpr int leastBeside = 240;
    const int gap = m_titleRow->spacing();
    // Run and its badge share one column, so only the wider of the two counts. Each of the three
    // columns brings one gap: two between the columns and one between the title and the pin.
    const int buttons = m_pin->sizeHint().width() + gap +
                        std::max(m_run->sizeHint().width(), m_badge->sizeHint().width()) + gap +
                        m_delete->sizeHint().width() + gap;
    const bool above = width() - 2 * padding - buttons < leastBeside;
    // Besides sparing a new layout on each resize, this return keeps the branches below valid:
    // each assumes the title is still in the other place.
    if (above == m_titleAbove)
        return;
    m_titleAbove = above;
    if (above) {
        m_titleRow->removeWidget(m_title);
        // The stretch takes over the title's factor, so the buttons stay at the trailing edge
        // without it.
        m_titleRow->insertStretch(0, 1);
        m_column->insertWidget(0, m_title);
    } else {
        m_column->removeWidget(m_title);
        // Index 0 is the stretch because the other branch put it there. takeAt hands the item to
        // the caller, who must delete it; run twice in a row, this would take the title's own item
        // instead.
        delete m_titleRow->takeAt(0); // the stretch
        m_titleRow->insertWidget(0, m_title, 1, Qt::AlignTop);
    }
}

// Writes only the values that differ. When the change came from typing in a field, its text
// usually matches already and the caret there is left alone.
void PromptEditorHeader::showEdited()
{
    const Prompt &edited = m_controller.editedFields();
    if (m_title->text() != edited.name)
        m_title->setText(edited.name);
    if (m_code->text() != edited.chainCode) {
        // Not under a signal blocker: the field's width follows its text through textChanged
        // (setText sends no textEdited, which alone reaches the controller).
        // Lower-casing in place keeps the caret where the user typed.
        const int caret = m_code->cursorPosition();
        // setText moves the caret to the end, so its place is read beforehand. If "aBc" with the
        // caret at 2 comes back as "abc", both are 3 long and the caret returns to 2. With
        // different lengths the old place no longer fits the text and the caret stays at the end.
        const bool sameLength = m_code->text().size() == edited.chainCode.size();
        m_code->setText(edited.chainCode);
        if (sameLength)
            m_code->setCursorPosition(caret);
    }
    m_pin->setPinned(edited.isPinned);
}

// Visibility follows whether there is a message, not whether its text is empty. A hidden label
// takes no room in the column, so the rows below close up.
void PromptEditorHeader::showCodeMessage()
{
    const std::optional<QString> &message = m_controller.chainCodeError();
    m_codeMessage->setText(message.value_or(QString()));
    m_codeMessage->setVisible(message.has_value());
}

void PromptEditorHeader::showSaveError()
{
    const std::optional<QString> &message = m_controller.saveError();
    m_saveError->setText(message.value_or(QString()));
    m_saveError->setVisible(message.has_value());
}
