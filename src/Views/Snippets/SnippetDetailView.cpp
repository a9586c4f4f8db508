/*
 * Builds the snippet editor's widgets and keeps them in step with a SnippetEditorModel. A user
 * edit goes from a field to the model, which may change the value; its signals then bring the
 * result back through the show functions, each of which redraws one part from the model's current
 * state. The content differs: the model is only told that it changed and pulls the markdown
 * through a callback when it needs it. The view owns the model and must destroy it before the
 * content editor, since a pending edit is still read from there.
 */
#include "Views/Snippets/SnippetDetailView.h"

#include "Services/Shell/AccessibilityAnnouncer.h"
#include "Views/Contracts/PromptsViewModelInterface.h"
#include "Views/Controls/CodeFrame.h"
#include "Views/Controls/CopyFeedbackButton.h"
#include "Views/Controls/EditableNameField.h"
#include "Views/Controls/EditorScrollColumn.h"
#include "Views/Controls/ElidedLabel.h"
#include "Views/Controls/SeparatorLine.h"
#include "Views/Controls/ThemedLabel.h"
#include "Views/Editing/HeaderButtons.h"
#include "Views/MarkdownEditor/MarkdownRichTextEditor.h"
#include "Views/MarkdownEditor/MarkdownTextView.h"
#include "Views/Presenters/Pasteboard.h"
#include "Views/Snippets/SnippetEditorModel.h"
#include "Views/Snippets/SnippetUsageSection.h"
#include "Views/Style/Accessibility.h"
#include "Views/Style/FocusVisibility.h"
#include "Views/Style/Theme.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QShortcut>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

// Shared by the fixed captions and the message labels. The colour is given as a theme role rather
// than a set colour, and `parent` owns the label.
ThemedLabel *textLabel(const QString &text, ThemeColor role, const QFont &font, QWidget *parent)
{
    auto *label = new ThemedLabel(text, role, parent);
    label->setFont(font);
    return label;
}

// Takes its size from the caption font so that the code row matches the captions around it.
// QFont::pixelSize() gives -1 for a font sized in points, so this relies on the theme sizing the
// caption in pixels.
QFont monospacedCaption()
{
    return Theme::monospacedFont(Theme::font(TextStyle::caption).pixelSize());
}

} // namespace

// Works in three stages whose order matters: the widgets are made, then connected, then filled
// from the model. The fill comes last because the show functions use nearly every widget without
// checking for null.
SnippetDetailView::SnippetDetailView(SnippetEditorModel *model, PromptsViewModelInterface &prompts,
                                     AccessibilityAnnouncer &announcer, const Motion &motion, QWidget *parent)
    : SnippetDetailScreen(parent), m_model(model), m_announcer(announcer)
{
    setObjectName(QStringLiteral("SnippetDetailView"));
    // Taken as a child for ownership, but the destructor deletes it explicitly, because the order
    // in which QObject deletes children would not put it ahead of the content editor.
    m_model->setParent(this);
    setMinimumWidth(0);

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    // Header.
    auto *header = new QWidget(this);
    header->setObjectName(QStringLiteral("snippetEditorHeader"));
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(16, 16, 16, 16);
    headerRow->setSpacing(10);
    auto *names = new QVBoxLayout;
    names->setSpacing(4);
    m_title = new EditableNameField(QStringLiteral("Untitled snippet"), 2, header);
    m_title->setObjectName(QStringLiteral("snippetNameField"));
    m_title->setAccessibleLabel(QStringLiteral("Snippet title"));
    m_references = new ElidedLabel(QString(), Theme::font(TextStyle::caption), ThemeColor::secondaryLabel,
                                   ElidedLabel::rowText(), header);
    m_references->setObjectName(QStringLiteral("snippetReferenceCount"));
    names->addWidget(m_title);
    names->addWidget(m_references);
    headerRow->addLayout(names, 1);
    m_saved = new SavedBadge(header);
    headerRow->addWidget(m_saved, 0, Qt::AlignTop | Qt::AlignRight);
    m_delete = new DeleteButton(QStringLiteral("Delete snippet"), deleteButtonSide, header);
    Accessibility::setHint(m_delete, QStringLiteral("Asks before deleting this snippet (Ctrl+Delete)"));
    headerRow->addWidget(m_delete, 0, Qt::AlignTop);
    root->addWidget(header);
    root->addWidget(new SeparatorLine(Qt::Horizontal, this));

    // The scrolling column.
    const EditorScrollColumn scrollColumn =
        EditorScrollColumn::make(QStringLiteral("snippetEditor"), QStringLiteral("Snippet editor"), this);
    m_scroll = scrollColumn.area;
    QWidget *sections = scrollColumn.sections;
    auto *column = new QVBoxLayout(sections);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(18);

    auto *codeSection = new QVBoxLayout;
    codeSection->setSpacing(5);
    codeSection->addWidget(textLabel(QStringLiteral("Snippet code"), ThemeColor::secondaryLabel,
                                     Theme::font(TextStyle::caption), sections));
    const QFont mono = monospacedCaption();
    auto *codeLine = new QHBoxLayout;
    // The frame holds the opening braces, the field, the closing braces and the copy button in one
    // row, so the user sees the whole reference, such as {{SNIPPET:my-code}}, while only the
    // middle part can be edited.
    auto *frame = new CodeFrame(sections);
    frame->setObjectName(QStringLiteral("snippetCodeFrame"));
    auto *frameRow = new QHBoxLayout(frame);
    frameRow->setContentsMargins(7, 4, 7, 4);
    frameRow->setSpacing(6);
    frameRow->addWidget(textLabel(QStringLiteral("{{SNIPPET:"), ThemeColor::secondaryLabel, mono, frame));
    m_code = new QLineEdit(frame);
    m_code->setObjectName(QStringLiteral("snippetCodeField"));
    m_code->setFrame(false);
    m_code->setFont(mono);
    m_code->setPlaceholderText(QStringLiteral("snippet-code"));
    m_code->setMinimumWidth(codeMinimumWidth);
    // This is also the upper bound that fitCodeWidth() reads back, so changing it here changes how
    // far the field can grow.
    m_code->setMaximumWidth(260);
    // Only the base is ours; the text colours keep following the scheme.
    QPalette fieldPalette;
    fieldPalette.setColor(QPalette::Base, Qt::transparent);
    m_code->setPalette(fieldPalette);
    m_code->setTextMargins(0, 0, 0, 0);
    m_code->setToolTip(QStringLiteral("Use this code in {{SNIPPET:...}} references from prompts."));
    Accessibility::setLabel(m_code, QStringLiteral("Snippet code"));
    m_code->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    frameRow->addWidget(m_code);
    // The braces' thin strokes, smoothed, read fainter than their colour: the closing pair takes
    // the text's colour to keep 4.5:1 on the frame.
    frameRow->addWidget(textLabel(QStringLiteral("}}"), ThemeColor::label, mono, frame));
    // The line edit has its own frame switched off, so the focus of the field is shown around the
    // whole code frame.
    FocusVisibility::showRing(frame, m_code, 6);
    // As wide as the code, so that none of it scrolls out of sight until the widest the row allows.
    connect(m_code, &QLineEdit::textChanged, this, [this] { fitCodeWidth(); });
    // The button lives until the view's child widgets are destroyed, which is after the destructor
    // has deleted the model. With the guarded pointer the callback then returns false and copies
    // nothing.
    const QPointer<SnippetEditorModel> guarded(m_model);
    m_copy = new CopyFeedbackButton(
        QStringLiteral("Copy snippet usage"), QStringLiteral("Copied snippet usage"),
        [guarded] { return guarded && copyStringToPasteboard(guarded->snippetUsageText()); }, announcer,
        &motion, frame);
    m_copy->setObjectName(QStringLiteral("copySnippetUsageButton"));
    m_copy->setSymbolFont(Theme::font(TextStyle::caption).pixelSize(), SymbolWeight::regular);
    m_copy->setFixedSize(24, 24);
    Accessibility::setHint(m_copy, QStringLiteral("Copies the snippet's reference (Ctrl+Shift+C)"));
    frameRow->addWidget(m_copy);
    codeLine->addWidget(frame, 0);
    // The stretch takes the spare width of the row, so the frame stays at the left and is only as
    // wide as its contents ask.
    codeLine->addStretch(1);
    codeSection->addLayout(codeLine);
    // Starts empty; showLoaded() at the end of the constructor decides whether it is visible. A
    // hidden widget takes no room in the layout, so the column closes up when there is no message.
    m_codeMessage = textLabel(QString(), ThemeColor::red, Theme::font(9, QFont::Normal), sections);
    m_codeMessage->setObjectName(QStringLiteral("snippetCodeMessage"));
    m_codeMessage->setWordWrap(true);
    codeSection->addWidget(m_codeMessage);
    column->addLayout(codeSection);

    auto *contentSection = new QVBoxLayout;
    contentSection->setSpacing(6);
    contentSection->addWidget(textLabel(QStringLiteral("Snippet Content"), ThemeColor::secondaryLabel,
                                        Theme::font(TextStyle::caption), sections));
    m_content = new MarkdownRichTextEditor(sections);
    m_content->setObjectName(QStringLiteral("snippetContentEditor"));
    Accessibility::setLabel(m_content->textView(), QStringLiteral("Snippet content"));
    m_content->setSnippets({});
    m_content->setAllowsSnippetCompletions(false);
    m_content->setMinHeight(SnippetEditorModel::editorMinimumHeight);
    // Only the starting height. Later changes come from the user's drag, through heightDragged.
    m_content->setHeight(m_model->editorHeight());
    contentSection->addWidget(m_content);
    m_contentMessage = textLabel(QString(), ThemeColor::red, Theme::font(9, QFont::Normal), sections);
    m_contentMessage->setObjectName(QStringLiteral("snippetContentMessage"));
    m_contentMessage->setWordWrap(true);
    contentSection->addWidget(m_contentMessage);
    column->addLayout(contentSection);

    m_usage = new SnippetUsageSection(sections);
    column->addWidget(m_usage);

    m_validation = textLabel(QString(), ThemeColor::red, Theme::font(TextStyle::caption), sections);
    m_validation->setObjectName(QStringLiteral("snippetValidationMessage"));
    m_validation->setWordWrap(true);
    column->addWidget(m_validation);
    // Takes up the height left over when the sections are shorter than the view, keeping them at
    // the top instead of spread apart.
    column->addStretch(1);
    // Done once the column's layout is in place: QScrollArea needs the layout set on its widget
    // before setWidget(). The scroll area owns `sections` from here on.
    m_scroll->setWidget(sections);
    m_scroll->viewport()->setAutoFillBackground(false);
    root->addWidget(m_scroll, 1);

    // On the editor and its children, so they work from the text fields too.
    m_deleteShortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Delete), this);
    m_deleteShortcut->setContext(Qt::WidgetWithChildrenShortcut);
    // Going through the button's click() gives the shortcut the same path as the mouse, and it
    // does nothing while the button is disabled.
    connect(m_deleteShortcut, &QShortcut::activated, m_delete, &QAbstractButton::click);
    m_copyShortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C), this);
    m_copyShortcut->setContext(Qt::WidgetWithChildrenShortcut);
    connect(m_copyShortcut, &QShortcut::activated, m_copy, &QAbstractButton::click);

    // User edits only: the values the model writes back arrive under blockers.
    connect(m_title, &EditableNameField::textEdited, m_model, &SnippetEditorModel::setTitle);
    connect(m_code, &QLineEdit::textEdited, m_model, &SnippetEditorModel::setCode);
    // The markdown is read from the editor when the model stores it, never per keystroke.
    connect(m_content, &MarkdownRichTextEditor::markdownEdited, m_model, &SnippetEditorModel::contentEdited);
    const QPointer<MarkdownRichTextEditor> content(m_content);
    // The editor is held by a guarded pointer, so a call after it is gone yields an empty string.
    // The model would take that for the content, which is why the destructor deletes the model
    // first.
    m_model->setContentSource([content] { return content ? content->markdown() : QString(); });
    // The height goes two ways: to the model, which the constructor reads it from, and straight
    // back to the editor, which is resized here and not by a model signal.
    connect(m_content, &MarkdownRichTextEditor::heightDragged, this, [this](qreal height) {
        m_model->setEditorHeight(height);
        m_content->setHeight(height);
    });
    connect(m_delete, &QAbstractButton::clicked, m_model, &SnippetEditorModel::requestDelete);
    connect(m_usage, &SnippetUsageSection::promptActivated, m_model, &SnippetEditorModel::openPrompt);

    connect(m_model, &SnippetEditorModel::snippetLoaded, this, &SnippetDetailView::showLoaded);
    connect(m_model, &SnippetEditorModel::editedChanged, this, &SnippetDetailView::showEdited);
    connect(m_model, &SnippetEditorModel::snippetCodeErrorChanged, this, &SnippetDetailView::showCodeMessage);
    connect(m_model, &SnippetEditorModel::contentErrorChanged, this, [this] {
        showContentMessage();
        // Said as it comes from an edit; a loaded snippet shows it only.
        if (m_model->contentError() && !m_model->isHydrating())
            m_announcer.announce(*m_model->contentError());
    });
    // Two signals carry the settled error: this one is spoken when it arrives, the next keeps the
    // field's hint current. The label under the field follows snippetCodeErrorChanged instead, so
    // it also shows errors that pass while typing.
    connect(m_model, &SnippetEditorModel::settledCodeError, this,
            [this](const QString &message) { m_announcer.announce(message); });
    connect(m_model, &SnippetEditorModel::settledCodeErrorChanged, this,
            &SnippetDetailView::showSettledCodeError);
    connect(m_model, &SnippetEditorModel::validationMessageChanged, this,
            &SnippetDetailView::showValidationMessage);
    connect(m_model, &SnippetEditorModel::referenceCountChanged, this,
            &SnippetDetailView::showReferenceCount);
    connect(m_model, &SnippetEditorModel::usagePromptsChanged, this, &SnippetDetailView::showUsage);
    connect(m_model, &SnippetEditorModel::savedNoticeChanged, m_saved, &SavedBadge::setShown);

    // Prompt references are offered; snippets are not (a snippet may not name one).
    const auto loadPrompts = [this, &prompts] { m_content->setPrompts(prompts.allPrompts()); };
    connect(&prompts, &PromptsViewModelInterface::promptsChanged, this, loadPrompts);
    // The signal covers later changes only, so the prompts already there are loaded once by hand.
    loadPrompts();

    // The model may have had a snippet before the connections above existed, so its state is drawn
    // once here. showLoaded() leaves out the validation message and the saved badge, hence the two
    // calls after it.
    showLoaded();
    showValidationMessage();
    m_saved->setShown(m_model->showNotice(), false);
}

SnippetDetailView::~SnippetDetailView()
{
    // First, while the content editor still exists: a pending edit is read from it and stored.
    delete m_model;
}

// Touches no widget itself. When the model loads the snippet, snippetLoaded runs showLoaded(),
// which redraws the fields.
void SnippetDetailView::setSnippet(const Snippet &snippet)
{
    m_model->showSnippet(snippet);
}

// Redraws everything that belongs to the snippet, messages included, so nothing of the one shown
// before stays behind. This is the one place that writes the content editor's markdown;
// showEdited() leaves it alone, so typing never replaces the text under the caret.
void SnippetDetailView::showLoaded()
{
    showEdited();
    // A load reports nothing: the text shown is not an edit.
    m_content->setMarkdown(m_model->edited().content);
    showCodeMessage();
    showContentMessage();
    showSettledCodeError();
    showReferenceCount();
    showUsage();
}

// Runs after each change of the edited snippet, including those the user is typing. A field is
// written only when its text differs from the model's, because setText() moves the caret to the
// end.
void SnippetDetailView::showEdited()
{
    const Snippet &edited = m_model->edited();
    if (m_title->text() != edited.title)
        m_title->setText(edited.title);
    if (m_code->text() != edited.identifier) {
        const QSignalBlocker blocker(m_code);
        // Lower-casing in place keeps the caret where the user typed.
        const int caret = m_code->cursorPosition();
        // With "Foo" typed and the caret after the F, the model's "foo" has the same 3 characters,
        // so the caret returns to position 1. When the length differs the old position may mean
        // another place, and the caret stays at the end.
        const bool sameLength = m_code->text().size() == edited.identifier.size();
        m_code->setText(edited.identifier);
        if (sameLength)
            m_code->setCursorPosition(caret);
    }
    // The blocker above also holds back textChanged, which normally calls this, so a code written
    // by the model has to be measured here.
    fitCodeWidth();
}

// Sets the minimum width, which makes the row's layout give the field that much room. An empty
// field is measured by its placeholder, so the placeholder is not cut off.
void SnippetDetailView::fitCodeWidth()
{
    const QFontMetrics metrics(m_code->font());
    const QString shown = m_code->text().isEmpty() ? m_code->placeholderText() : m_code->text();
    // The line edit's own margins and the caret after the last letter.
    const int needed = metrics.horizontalAdvance(shown) + 4 + metrics.averageCharWidth();
    // With an average character width of 6, a text 120 wide needs 120 + 4 + 6 = 130 and gets it;
    // one 30 wide needs 40 and is raised to 80; one 300 wide needs 310 and is held at 260, where
    // the line edit scrolls.
    m_code->setMinimumWidth(qBound(codeMinimumWidth, needed, m_code->maximumWidth()));
}

void SnippetDetailView::showCodeMessage()
{
    const std::optional<QString> &message = m_model->snippetCodeError();
    m_codeMessage->setText(message.value_or(QString()));
    m_codeMessage->setVisible(message.has_value());
}

// An absent error clears the label and the hint alike, so a reader does not go on hearing a
// message that is no longer shown.
void SnippetDetailView::showContentMessage()
{
    const std::optional<QString> &message = m_model->contentError();
    m_contentMessage->setText(message.value_or(QString()));
    m_contentMessage->setVisible(message.has_value());
    // Read with the content field, as the code's message is with its field.
    Accessibility::setHint(m_content->textView(), message.value_or(QString()));
}

void SnippetDetailView::showSettledCodeError()
{
    // The message belongs to the field and is read with it, but only the error the code settled
    // on: each change of a field's description reaches a reader, and the errors passed through
    // while typing are not news. The settled one is also said once (settledCodeError).
    Accessibility::setHint(m_code, m_model->settledSnippetCodeError().value_or(QString()));
}

void SnippetDetailView::showValidationMessage()
{
    const std::optional<QString> message = m_model->validationMessage();
    m_validation->setText(message.value_or(QString()));
    m_validation->setVisible(message.has_value());
}

void SnippetDetailView::showReferenceCount()
{
    m_references->setText(QString::number(m_model->referenceCount()) + QStringLiteral(" prompt references"));
}

void SnippetDetailView::showUsage()
{
    m_usage->setPrompts(m_model->usagePrompts());
}
