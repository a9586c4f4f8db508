#include "Views/MarkdownEditor/MarkdownRichTextEditor.h"

#include "Views/Controls/ReturnKeyButton.h"
#include "Views/Controls/SeparatorLine.h"
#include "Views/Controls/ThemedLabel.h"
#include "Views/MarkdownEditor/MarkdownCompletionListModel.h"
#include "Views/MarkdownEditor/MarkdownCompletionPopup.h"
#include "Views/MarkdownEditor/MarkdownEditorResizeHandle.h"
#include "Views/MarkdownEditor/MarkdownTextView.h"
#include "Views/MarkdownEditor/MarkdownTokenCandidates.h"
#include "Views/MarkdownEditor/MarkdownTokenHighlighting.h"
#include "Views/MarkdownEditor/MarkdownTokenPicker.h"
#include "Views/MarkdownEditor/StyledTextSnapshotKeeper.h"
#include "Views/Style/Accessibility.h"
#include "Views/Style/FocusVisibility.h"
#include "Views/Style/SchemeFollower.h"
#include "Views/Style/Symbols.h"
#include "Views/Style/Theme.h"

#include <QAbstractButton>
#include <QAbstractTextDocumentLayout>
#include <QBoxLayout>
#include <QEvent>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QKeyEvent>
#include <QMutex>
#include <QPainter>
#include <QPointer>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>
#include <cmath>

namespace {

constexpr int toolbarButtonSide = 26;
constexpr qreal toolbarSymbolSide = 16;
// Where the popup waits, hidden, until a caret places it: from the text area's top-left corner.
constexpr QRect initialCompletionFrame(12, 12, 280, 34);

// An image-only toolbar button. It takes the focus from Tab but not from a click, so that clicking
// it leaves the caret and the selection in the text where the command applies.
class ToolbarButton final : public ReturnKeyButton<QAbstractButton> {
public:
    ToolbarButton(const QString &symbol, QWidget *parent) : ReturnKeyButton(parent), m_symbol(symbol)
    {
        setFocusPolicy(Qt::TabFocus);
        setFixedSize(toolbarButtonSide, toolbarButtonSide);
        Symbols::tag(this, symbol);
    }

    QSize sizeHint() const override { return {toolbarButtonSide, toolbarButtonSide}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF frame = QRectF(rect()).adjusted(1, 1, -1, -1);
        if (isDown()) {
            QColor pressed = Theme::colorFor(this, ThemeColor::label);
            pressed.setAlphaF(0.12f);
            painter.setPen(Qt::NoPen);
            painter.setBrush(pressed);
            painter.drawRoundedRect(frame, 5, 5);
        }
        FocusVisibility::paintRing(painter, this, frame, 5);
        const QRectF box((width() - toolbarSymbolSide) / 2, (height() - toolbarSymbolSide) / 2,
                         toolbarSymbolSide, toolbarSymbolSide);
        Symbols::paint(painter, box, m_symbol,
                       Theme::colorFor(this, isEnabled() ? ThemeColor::label : ThemeColor::tertiaryLabel));
    }

private:
    QString m_symbol;
};

// The popup's rounded border, drawn over the list that fills the frame.
class CompletionBorder final : public QWidget {
public:
    explicit CompletionBorder(QWidget *parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        Accessibility::setHidden(this);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Theme::colorFor(this, ThemeColor::separator), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    }
};

// The frame of the completion popup, drawn over the text; the popup's list goes inside it. It is a
// child of the editor, never a window of its own, and never takes the keyboard from the text.
class CompletionContainer final : public QFrame {
public:
    explicit CompletionContainer(QWidget *parent) : QFrame(parent), m_border(new CompletionBorder(this))
    {
        setFocusPolicy(Qt::NoFocus);
        setAttribute(Qt::WA_TranslucentBackground);
        auto *shadow = new QGraphicsDropShadowEffect(this);
        shadow->setColor(QColor(0, 0, 0, 26));
        shadow->setBlurRadius(12);
        shadow->setOffset(0, 2);
        setGraphicsEffect(shadow);
        auto *content = new QVBoxLayout(this);
        content->setContentsMargins(0, 0, 0, 0);
        content->setSpacing(0);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Theme::colorFor(this, ThemeColor::controlBackground));
        painter.drawRoundedRect(QRectF(rect()), 8, 8);
    }

    void resizeEvent(QResizeEvent *event) override
    {
        QFrame::resizeEvent(event);
        m_border->setGeometry(rect());
        m_border->raise();
    }

private:
    CompletionBorder *m_border;
};

// A cursor that stays on the caret's line: at its start, and not pushed on by text inserted there
// (a Return at the line's end moves the caret to a new line, not this).
QTextCursor lineStart(const QTextCursor &caret)
{
    QTextCursor line(caret.block());
    line.setKeepPositionOnInsert(true);
    return line;
}

} // namespace

MarkdownRichTextEditor::MarkdownRichTextEditor(QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Built first, so that Tab reaches the buttons before the text.
    m_toolbar = buildToolbar();
    column->addWidget(m_toolbar);

    m_textView = new MarkdownTextView(this);
    m_textView->setFixedHeight(qRound(m_currentHeight));
    column->addWidget(m_textView);
    setFocusProxy(m_textView);

    m_resizeHandle = new MarkdownEditorResizeHandle(this);
    column->addWidget(m_resizeHandle);

    // Tab types a tab here; the way out is shown where the eyes are, not only read aloud (the
    // text view's description says the same to a screen reader).
    m_keyboardHint =
        new ThemedLabel(QStringLiteral("Tab inserts a tab \u00B7 Ctrl+Tab moves to the next control"),
                        ThemeColor::secondaryLabel, this);
    m_keyboardHint->setObjectName(QStringLiteral("markdownKeyboardHint"));
    m_keyboardHint->setFont(Theme::font(TextStyle::caption));
    m_keyboardHint->setContentsMargins(10, 0, 10, 6);
    m_keyboardHint->setWordWrap(true);
    Accessibility::setHidden(m_keyboardHint);
    column->addWidget(m_keyboardHint);

    m_completionContainer = new CompletionContainer(this);
    m_completionViewController = new MarkdownCompletionPopup(m_completionContainer);
    m_completionContainer->layout()->addWidget(m_completionViewController);
    m_completionViewController->setOnSelect(
        [this](const MarkdownCompletionItem &item) { acceptCompletionItem(item); });
    m_completionFrame = initialCompletionFrame;
    m_completionContainer->hide();

    // Attached while the document is empty, so that it draws only when asked to.
    m_highlighter = new MarkdownTokenHighlighter(m_textView->document());
    m_snapshots = new StyledTextSnapshotKeeper(this);
    m_highlighter->setAccent(Theme::colorFor(m_textView, ThemeColor::accent),
                             Theme::textColorFor(m_textView, ThemeColor::accent));
    SchemeFollower::follow(this, [this] {
        // Recolouring the tokens is no edit.
        QScopedValueRollback loading(m_isLoading, true);
        m_highlighter->setAccent(Theme::colorFor(m_textView, ThemeColor::accent),
                                 Theme::textColorFor(m_textView, ThemeColor::accent));
    });

    const auto makePicker = [this](const QString &prefix) {
        auto picker = std::make_unique<MarkdownTokenPicker>();
        const QPointer<MarkdownRichTextEditor> editor(this);
        picker->setOnSelect([editor, picker = picker.get(), prefix](const MarkdownCompletionItem &item) {
            if (editor)
                editor->insertPickedToken(prefix, picker, item);
        });
        return picker;
    };
    m_variablePicker = makePicker(QStringLiteral("{{VAR:"));
    m_snippetPicker = makePicker(QStringLiteral("{{SNIPPET:"));
    m_chainPicker = makePicker(QStringLiteral("{{PROMPT:"));

    m_textView->setOnShortcutEdit([this] { onShortcutEdit(); });
    m_textView->setBeforePaint([this](const QRect &area) { keepShownTokensWhole(area); });
    m_textView->setOnCompletionCommand(
        [this](MarkdownCompletionCommand command) { return handleCompletionCommand(command); });
    m_resizeHandle->setOnDrag([this](qreal delta) { applyResizeDrag(delta); });
    connect(m_textView, &QTextEdit::textChanged, this, &MarkdownRichTextEditor::onTextChanged);
    connect(m_textView, &QTextEdit::cursorPositionChanged, this, &MarkdownRichTextEditor::onSelectionChanged);
    connect(m_textView, &QTextEdit::selectionChanged, this, &MarkdownRichTextEditor::onSelectionChanged);
    m_textView->installEventFilter(this);
}

MarkdownRichTextEditor::~MarkdownRichTextEditor()
{
    // The children outlive this part of the object; nothing they do while going may reach it.
    m_textView->disconnect(this);
    m_textView->removeEventFilter(this);
    m_textView->setOnShortcutEdit({});
    m_textView->setBeforePaint({});
    m_textView->setOnCompletionCommand({});
    m_resizeHandle->setOnDrag({});
}

QWidget *MarkdownRichTextEditor::buildToolbar()
{
    auto *toolbar = new QWidget(this);
    auto *row = new QHBoxLayout(toolbar);
    row->setContentsMargins(6, 6, 6, 4);
    row->setSpacing(3);
    const auto separator = [toolbar, row] {
        auto *line = new SeparatorLine(Qt::Vertical, toolbar);
        line->setFixedHeight(18);
        Accessibility::setHidden(line);
        row->addWidget(line, 0, Qt::AlignVCenter);
    };

    addToolbarButton(toolbar, QStringLiteral("arrow.uturn.backward"), QStringLiteral("Undo"),
                     QStringLiteral("markdownUndo"), &MarkdownRichTextEditor::undoEditorChange);
    addToolbarButton(toolbar, QStringLiteral("arrow.uturn.forward"), QStringLiteral("Redo"),
                     QStringLiteral("markdownRedo"), &MarkdownRichTextEditor::redoEditorChange);
    separator();
    addToolbarButton(toolbar, QStringLiteral("bold"), QStringLiteral("Bold"), QStringLiteral("markdownBold"),
                     &MarkdownRichTextEditor::toggleBold);
    addToolbarButton(toolbar, QStringLiteral("italic"), QStringLiteral("Italic"),
                     QStringLiteral("markdownItalic"), &MarkdownRichTextEditor::toggleItalic);
    addToolbarButton(toolbar, QStringLiteral("curlybraces"), QStringLiteral("Inline code"),
                     QStringLiteral("markdownInlineCode"), &MarkdownRichTextEditor::toggleInlineCode);
    separator();
    addToolbarButton(toolbar, QStringLiteral("textformat.size"), QStringLiteral("Heading"),
                     QStringLiteral("markdownHeading"), &MarkdownRichTextEditor::toggleHeading);
    addToolbarButton(toolbar, QStringLiteral("list.bullet"), QStringLiteral("Bulleted list"),
                     QStringLiteral("markdownBulletedList"), &MarkdownRichTextEditor::toggleBulletedList);
    addToolbarButton(toolbar, QStringLiteral("list.number"), QStringLiteral("Numbered list"),
                     QStringLiteral("markdownNumberedList"), &MarkdownRichTextEditor::toggleNumberedList);
    row->addStretch(1);
    m_variableButton = addToolbarButton(
        toolbar, QStringLiteral("curlybraces"), QStringLiteral("Insert variable"),
        QStringLiteral("markdownInsertVariable"), &MarkdownRichTextEditor::showVariablePicker);
    m_snippetButton =
        addToolbarButton(toolbar, QStringLiteral("text.quote"), QStringLiteral("Insert snippet"),
                         QStringLiteral("markdownInsertSnippet"), &MarkdownRichTextEditor::showSnippetPicker);
    m_chainButton = addToolbarButton(toolbar, QStringLiteral("link"), QStringLiteral("Insert chained run"),
                                     QStringLiteral("markdownInsertChainedRun"),
                                     &MarkdownRichTextEditor::showChainPicker);
    return toolbar;
}

QAbstractButton *MarkdownRichTextEditor::addToolbarButton(QWidget *toolbar, const QString &symbol,
                                                          const QString &label, const QString &identifier,
                                                          void (MarkdownRichTextEditor::*action)())
{
    auto *button = new ToolbarButton(symbol, toolbar);
    Accessibility::setLabelAndToolTip(button, label);
    Accessibility::setHint(button, label);
    Accessibility::setIdentifier(button, identifier);
    connect(button, &QAbstractButton::clicked, this, action);
    static_cast<QBoxLayout *>(toolbar->layout())->addWidget(button, 0, Qt::AlignVCenter);
    return button;
}

// Properties

void MarkdownRichTextEditor::setMarkdown(const QString &markdown)
{
    if (m_isApplyingExternalUpdate) {
        // A write while a report is delivered waits until it is done, as a host's next render would:
        // replacing the text now would pull it from under the edit being reported.
        if (markdown == this->markdown())
            m_pendingHostMarkdown.reset();
        else
            m_pendingHostMarkdown = markdown;
        return;
    }
    m_pendingHostMarkdown.reset();
    if (markdown == this->markdown())
        return;
    setEditorMarkdown(markdown);
}

void MarkdownRichTextEditor::setWaitingForText(bool waiting)
{
    if (waiting) {
        hideCompletionPopup();
        setMarkdown(QString());
    }
    m_toolbar->setEnabled(!waiting);
    m_textView->setReadOnly(waiting);
    m_textView->setPlaceholderText(waiting ? tr("Loading the text\u2026") : QString());
}

bool MarkdownRichTextEditor::isWaitingForText() const
{
    return m_textView->isReadOnly();
}

// The markdown a snapshot wrote out, on whichever thread ran it.
struct MarkdownRichTextEditor::WrittenSnapshot {
    explicit WrittenSnapshot(quint64 edits) : edits(edits) {}
    const quint64 edits;
    QMutex mutex;
    std::optional<QString> markdown;
};

QString MarkdownRichTextEditor::markdown() const
{
    if (m_markdownIsStale && m_lastSnapshot && m_lastSnapshot->edits == m_markdownEdits) {
        const QMutexLocker lock(&m_lastSnapshot->mutex);
        if (m_lastSnapshot->markdown) {
            m_markdownValue = *m_lastSnapshot->markdown;
            m_markdownIsStale = false;
        }
    }
    if (m_markdownIsStale) {
        m_markdownValue = serializeAttributedToMarkdown(*m_textView->document(), tokenRanges());
        m_markdownIsStale = false;
    }
    return m_markdownValue;
}

std::function<QString()> MarkdownRichTextEditor::markdownSnapshot() const
{
    if (!m_markdownIsStale)
        return [markdown = m_markdownValue] { return markdown; };
    if (!m_lastSnapshot || m_lastSnapshot->edits != m_markdownEdits)
        m_lastSnapshot = std::make_shared<WrittenSnapshot>(m_markdownEdits);
    // Only the lines changed since the last snapshot are taken again: a save of a long text costs
    // this thread what the edits since the last one touched.
    auto snapshot =
        std::make_shared<const StyledTextSnapshot>(m_snapshots->take(*m_textView->document(), tokenRanges()));
    return [snapshot, written = m_lastSnapshot] {
        QString markdown = serializeStyledTextSnapshot(*snapshot);
        const QMutexLocker lock(&written->mutex);
        written->markdown = markdown;
        return markdown;
    };
}

void MarkdownRichTextEditor::setHeight(qreal height)
{
    if (std::isnan(height))
        return;
    m_currentHeight = std::min(std::max(height, m_minimumHeight), heightCeiling);
    m_textView->setFixedHeight(qRound(m_currentHeight));
}

void MarkdownRichTextEditor::setMinHeight(qreal minimum)
{
    if (std::isnan(minimum))
        return;
    m_minimumHeight = minimum;
    setHeight(std::max(m_currentHeight, m_minimumHeight));
}

void MarkdownRichTextEditor::setPrompts(const QList<Prompt> &prompts)
{
    m_prompts = prompts;
    updateCompletionPopup();
}

void MarkdownRichTextEditor::setSnippets(const QList<Snippet> &snippets)
{
    m_snippets = snippets;
    updateCompletionPopup();
}

void MarkdownRichTextEditor::setAllowsSnippetCompletions(bool allows)
{
    m_allowsSnippetCompletions = allows;
    m_snippetButton->setHidden(!allows);
    updateCompletionPopup();
}

// Loading and reporting

void MarkdownRichTextEditor::setEditorMarkdown(const QString &markdown)
{
    hideCompletionPopup();
    QScopedValueRollback loading(m_isLoading, true);
    m_markdownValue = markdown;
    m_markdownIsStale = false;
    ++m_markdownEdits;
    // A load starts a new history: an undo must never replay an edit of the text it replaced.
    QTextDocument *document = m_textView->document();
    document->setUndoRedoEnabled(false);
    // The whole text changes: one pass over it after the load rather than one per loaded line.
    m_highlighter->setFollowsEdits(false);
    // Nothing is laid out while the text goes in and its tokens are drawn: the layout would follow
    // every drawn line to its place. Given its width back, it lays the text out from the top, as
    // far as is shown at once and the rest a step at a time.
    const QSizeF pageSize = document->pageSize();
    document->setPageSize(QSizeF(0, 0));
    // No caret while the text goes in: the text would go in before it and carry its anchor to the
    // end, and the view would lay the whole text out to repaint that selection.
    m_textView->setTextCursor(QTextCursor());
    parseMarkdownToAttributed(markdown, *document);
    m_highlighter->setFollowsEdits(true);
    highlightAllTokens();
    document->setPageSize(pageSize);
    document->setUndoRedoEnabled(true);
    m_textView->setTextCursor(QTextCursor(document));
    m_caretLine = lineStart(m_textView->textCursor());
    m_leftLine.reset();
    m_snapshots->takeInTurns(*document);
}

void MarkdownRichTextEditor::renderLeftLine()
{
    const std::optional<QTextCursor> left = std::exchange(m_leftLine, std::nullopt);
    if (!left || left->document() != m_textView->document())
        return;
    const QTextBlock block = left->block();
    if (block == m_textView->textCursor().block() || !blockNeedsRendering(block))
        return;
    {
        QScopedValueRollback loading(m_isLoading, true);
        QTextCursor edit(m_textView->document());
        // Part of the edit that typed the markdown: one undo takes both back.
        edit.joinPreviousEditBlock();
        renderMarkdownBlock(edit, block);
        edit.endEditBlock();
    }
    // The markdown is the same by design, so nothing is reported; it is still written afresh from
    // what the document now holds when next read.
    markMarkdownStale();
}

bool MarkdownRichTextEditor::publishMarkdownChange()
{
    markMarkdownStale();
    const QPointer<MarkdownRichTextEditor> self(this);
    m_isApplyingExternalUpdate = true;
    Q_EMIT markdownEdited();
    if (!self)
        return false;
    m_isApplyingExternalUpdate = false;
    if (m_pendingHostMarkdown) {
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (auto pending = std::exchange(m_pendingHostMarkdown, std::nullopt))
                    setMarkdown(*pending);
            },
            Qt::QueuedConnection);
    }
    return true;
}

void MarkdownRichTextEditor::onTextChanged()
{
    if (m_isLoading)
        return;
    if (m_textView->takeEditingBegan())
        Q_EMIT onFocus();
    if (m_isMakingOwnEdit || m_textView->isMakingShortcutEdit())
        return;
    if (publishMarkdownChange())
        updateCompletionPopup();
}

void MarkdownRichTextEditor::onShortcutEdit()
{
    if (publishMarkdownChange())
        updateCompletionPopup();
}

void MarkdownRichTextEditor::onSelectionChanged()
{
    if (m_isLoading)
        return;
    const QTextCursor caret = m_textView->textCursor();
    if (!m_caretLine.isNull() && m_caretLine.block() != caret.block()) {
        // Not now: the caret also moves in the middle of edits (Return, a paste), which the
        // rendering must not reach into.
        const bool queued = m_leftLine.has_value();
        m_leftLine = m_caretLine;
        if (!queued)
            QMetaObject::invokeMethod(this, &MarkdownRichTextEditor::renderLeftLine, Qt::QueuedConnection);
    }
    m_caretLine = lineStart(caret);
    if (m_completionContainer->isHidden())
        return;
    const auto context = completionContextForSelection();
    if (context && m_textView->textCursor().selectionStart() == context->location + context->length)
        updateCompletionPopup();
    else
        hideCompletionPopup();
}

// Completion and insertion

void MarkdownRichTextEditor::hideCompletionPopup()
{
    // While the list was open a reader heard its rows; the keyboard never left the text, so Qt
    // tells no focus when the list goes. However it goes (Escape, a choice, a `}}` that closes the
    // token, the caret moved away), the reader is told once that the text has it again.
    const bool wasShown = !m_completionContainer->isHidden();
    m_completionContainer->hide();
    m_textView->setCurrentCompletionContext(std::nullopt);
    if (wasShown)
        Accessibility::tellFocusBack(m_textView);
}

bool MarkdownRichTextEditor::handleCompletionCommand(MarkdownCompletionCommand command)
{
    if (m_completionContainer->isHidden())
        return false;
    switch (command) {
    case MarkdownCompletionCommand::next:
        moveCompletionSelection(1);
        return true;
    case MarkdownCompletionCommand::previous:
        moveCompletionSelection(-1);
        return true;
    case MarkdownCompletionCommand::accept:
        if (const auto item = selectedCompletionItem(); item && item->isInsertable) {
            acceptCompletionItem(*item);
            return true;
        }
        return false;
    case MarkdownCompletionCommand::dismiss:
        hideCompletionPopup();
        return true;
    }
    return false;
}

void MarkdownRichTextEditor::acceptCompletionItem(const MarkdownCompletionItem &item)
{
    const auto context = m_textView->currentCompletionContext();
    if (!item.isInsertable || !context)
        return;
    {
        QScopedValueRollback ownEdit(m_isMakingOwnEdit, true);
        QTextCursor cursor = m_textView->textCursor();
        cursor.setPosition(int(context->location));
        cursor.setPosition(int(context->location + context->length), QTextCursor::KeepAnchor);
        cursor.insertText(item.replacement);
        m_textView->setTextCursor(cursor);
    }
    hideCompletionPopup();
    if (publishMarkdownChange())
        m_textView->setFocus(Qt::OtherFocusReason);
}

void MarkdownRichTextEditor::insertTokenText(const QString &text)
{
    {
        QScopedValueRollback ownEdit(m_isMakingOwnEdit, true);
        QTextCursor cursor = m_textView->textCursor();
        cursor.insertText(text);
        m_textView->setTextCursor(cursor);
    }
    if (!publishMarkdownChange())
        return;
    updateCompletionPopup();
    m_textView->setFocus(Qt::OtherFocusReason);
}

void MarkdownRichTextEditor::applyResizeDrag(qreal delta)
{
    setHeight(m_currentHeight + delta);
    Q_EMIT heightDragged(m_currentHeight);
}

// Toolbar actions

void MarkdownRichTextEditor::undoEditorChange()
{
    {
        QScopedValueRollback ownEdit(m_isMakingOwnEdit, true);
        m_textView->undo();
    }
    onShortcutEdit();
}

void MarkdownRichTextEditor::redoEditorChange()
{
    {
        QScopedValueRollback ownEdit(m_isMakingOwnEdit, true);
        m_textView->redo();
    }
    onShortcutEdit();
}

void MarkdownRichTextEditor::applyFontTraitCommand(FontTrait trait)
{
    {
        QScopedValueRollback loading(m_isLoading, true);
        if (const auto typing =
                applyFontTrait(m_textView->textCursor(), trait, m_textView->currentCharFormat()))
            m_textView->setCurrentCharFormat(*typing);
    }
    (void)publishMarkdownChange();
}

void MarkdownRichTextEditor::toggleBold()
{
    applyFontTraitCommand(FontTrait::bold);
}

void MarkdownRichTextEditor::toggleItalic()
{
    applyFontTraitCommand(FontTrait::italic);
}

void MarkdownRichTextEditor::toggleInlineCode()
{
    {
        QScopedValueRollback loading(m_isLoading, true);
        if (const auto typing = applyInlineCodeStyle(m_textView->textCursor()))
            m_textView->setCurrentCharFormat(*typing);
    }
    (void)publishMarkdownChange();
}

void MarkdownRichTextEditor::applyBlockStyleCommand(int level, bool isBody)
{
    {
        QScopedValueRollback loading(m_isLoading, true);
        if (const auto typing = applyBlockStyle(m_textView->textCursor(), level, isBody))
            m_textView->setCurrentCharFormat(*typing);
    }
    (void)publishMarkdownChange();
}

void MarkdownRichTextEditor::toggleHeading()
{
    applyBlockStyleCommand(2, false);
}

void MarkdownRichTextEditor::toggleBulletedList()
{
    applyBlockStyleCommand(1, true);
}

void MarkdownRichTextEditor::toggleNumberedList()
{
    applyBlockStyleCommand(2, true);
}

// Token highlighting

void MarkdownRichTextEditor::highlightAllTokens()
{
    const QTextCursor before = m_textView->textCursor();
    // Drawing the tokens reports a change of the document, which is none of the text.
    QScopedValueRollback loading(m_isLoading, true);
    m_highlighter->setTokenRanges(findTokenRanges(editorText(*m_textView->document())));
    const QTextCursor after = m_textView->textCursor();
    if (after.anchor() != before.anchor() || after.position() != before.position())
        m_textView->setTextCursor(before);
}

void MarkdownRichTextEditor::keepShownTokensWhole(const QRect &area)
{
    if (m_isLoading)
        return;
    // Only the lines about to be painted.
    const std::optional<MarkdownTextView::LineSpan> lines = m_textView->linesIn(area);
    if (!lines)
        return;
    const QTextCursor before = m_textView->textCursor();
    const QRect view = m_textView->viewport()->rect();
    const bool caretShown = view.contains(m_textView->cursorRect());
    // Drawing the tokens reports a change of the document, which is none of the text.
    QScopedValueRollback loading(m_isLoading, true);
    if (!m_highlighter->keepTokensWhole(lines->first, lines->last))
        return;
    const QTextCursor after = m_textView->textCursor();
    if (after.anchor() != before.anchor() || after.position() != before.position())
        m_textView->setTextCursor(before);
    // Tokens moved to new lines push the text below them down: a caret in view (the text's end
    // just sent there) stays in view. Scrolled after this paint, which must not scroll.
    if (caretShown && !view.contains(m_textView->cursorRect()))
        QMetaObject::invokeMethod(
            m_textView, [text = m_textView] { text->ensureCursorVisible(); }, Qt::QueuedConnection);
}

const QList<TextRange> &MarkdownRichTextEditor::tokenRanges() const
{
    return m_highlighter->tokenRanges();
}

// Completion popup

std::optional<MarkdownCompletionContext> MarkdownRichTextEditor::completionContextForSelection() const
{
    // A token never holds a line break after its opening braces, so the caret's line is all the
    // context there is.
    const QTextCursor cursor = m_textView->textCursor();
    const QTextBlock block = m_textView->document()->findBlock(cursor.selectionStart());
    auto context = computeCompletionContext(block.text(), cursor.selectionStart() - block.position(),
                                            cursor.selectionEnd() - cursor.selectionStart(), m_prompts,
                                            m_snippets, m_allowsSnippetCompletions);
    if (context)
        context->location += block.position();
    return context;
}

QRect MarkdownRichTextEditor::completionAnchorRect() const
{
    const QPoint viewport = m_textView->viewport()->mapTo(m_textView, QPoint(0, 0));
    QRect caret;
    if (m_textView->document()->isEmpty()) {
        const int margin = int(m_textView->document()->documentMargin());
        caret = QRect(QPoint(margin, margin), CompletionPopupGeometry::emptyAnchorSize);
    } else {
        caret = m_textView->cursorRect();
        if (caret.isEmpty())
            caret = QRect(caret.topLeft(), CompletionPopupGeometry::emptyAnchorSize);
    }
    return {caret.topLeft() + viewport, QSize(1, caret.height())};
}

void MarkdownRichTextEditor::updateCompletionPopup()
{
    const auto context = completionContextForSelection();
    if (!context) {
        hideCompletionPopup();
        return;
    }
    m_completionViewController->updateItems(context->items);
    m_textView->setCurrentCompletionContext(context);
    // The popup is a child of the editor, so whatever passes the editor's visible part is cut off.
    QRect visible = rect();
    if (const QRect shown = visibleRegion().boundingRect(); !shown.isEmpty())
        visible &= shown;
    m_completionFrame = CompletionPopupGeometry::frame(completionAnchorRect(), context->items.size(),
                                                       visible.translated(-m_textView->geometry().topLeft()));
    layoutCompletionContainer();
    m_completionContainer->show();
    m_completionViewController->scrollToSelection();
}

void MarkdownRichTextEditor::moveCompletionSelection(int rows)
{
    if (rows > 0)
        m_completionViewController->moveSelectionDown();
    else if (rows < 0)
        m_completionViewController->moveSelectionUp();
}

std::optional<MarkdownCompletionItem> MarkdownRichTextEditor::selectedCompletionItem() const
{
    return m_completionViewController->selectedItem();
}

// Token pickers

void MarkdownRichTextEditor::showVariablePicker()
{
    showTokenPicker(m_variablePicker.get(), m_variableButton, QStringLiteral("Variables"),
                    QStringLiteral("Search variables"), variablePickerEntries());
}

void MarkdownRichTextEditor::showSnippetPicker()
{
    showTokenPicker(m_snippetPicker.get(), m_snippetButton, QStringLiteral("Snippets"),
                    QStringLiteral("Search snippets"), snippetPickerEntries(m_snippets));
}

void MarkdownRichTextEditor::showChainPicker()
{
    showTokenPicker(m_chainPicker.get(), m_chainButton, QStringLiteral("Chained Runs"),
                    QStringLiteral("Search prompt codes"), promptPickerEntries(m_prompts));
}

void MarkdownRichTextEditor::showTokenPicker(MarkdownTokenPicker *picker, QAbstractButton *button,
                                             const QString &heading, const QString &placeholder,
                                             const QList<MarkdownCompletionItem> &entries)
{
    picker->configure(heading, placeholder, entries);
    // A hidden button (snippets while they are not offered) opens nothing.
    if (button && !button->isHidden())
        picker->showBelow(button);
}

void MarkdownRichTextEditor::insertPickedToken(const QString &prefix, MarkdownTokenPicker *picker,
                                               const MarkdownCompletionItem &item)
{
    picker->close();
    insertTokenText(prefix + item.title + QStringLiteral("}}"));
}

// Drawing and layout

void MarkdownRichTextEditor::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = Theme::colorFor(this, ThemeColor::secondaryLabel);
    fill.setAlphaF(0.07f);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(rect()), 8, 8);
}

bool MarkdownRichTextEditor::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_textView && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
        layoutCompletionContainer();
    return QWidget::eventFilter(watched, event);
}

void MarkdownRichTextEditor::layoutCompletionContainer()
{
    m_completionContainer->setGeometry(m_completionFrame.translated(m_textView->geometry().topLeft()));
    m_completionContainer->raise();
}
