#include "Views/Controls/EditableNameField.h"

#include "Utilities/ShownText.h"
#include "Views/Controls/ReturnKeyButton.h"
#include "Views/Style/Accessibility.h"
#include "Views/Style/FocusVisibility.h"
#include "Views/Style/Symbols.h"
#include "Views/Style/Theme.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

QFont nameFont()
{
    return Theme::font(EditableNameField::fontPixelSize, QFont::Bold);
}

// The first line of `text` from `from` wrapped at `width`, as its length. A layout reshapes all the
// text after each line it breaks, so each line is laid out over a window of the text a few lines
// long, widened until the line ends well inside it: the line breaks where it would in the whole.
qsizetype firstLineLength(const QString &text, qsizetype from, const QFont &font, qreal width,
                          qsizetype &window)
{
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // The characters after a line's end that may still decide where it breaks.
    constexpr qsizetype lookahead = 16;
    for (;;) {
        const qsizetype available = text.size() - from;
        const bool whole = window >= available;
        QTextLayout layout(whole ? text.mid(from) : text.mid(from, window), font);
        layout.setTextOption(option);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        if (line.isValid())
            line.setLineWidth(width);
        layout.endLayout();
        const qsizetype length = line.isValid() ? line.textLength() : 0;
        if (whole || (length > 0 && length + lookahead <= window))
            return whole ? std::min(length, available) : length;
        window *= 2;
    }
}

// The lines of `text` wrapped at `width`, at most `maxLines` (none: all), the last one elided
// when text is cut off. Each line costs what its own window of the text costs.
QStringList wrappedLines(const QString &text, const QFont &font, qreal width, std::optional<int> maxLines)
{
    QStringList lines;
    if (text.isEmpty() || width <= 0)
        return text.isEmpty() ? QStringList{QString()} : QStringList{text};
    const int limit = maxLines.value_or(std::numeric_limits<int>::max());
    // A usual name is laid out whole; a long one a window a little longer than a line at a time.
    constexpr qsizetype usualLength = 256;
    qsizetype window =
        text.size() <= usualLength
            ? text.size()
            : std::max<qsizetype>(
                  64, qsizetype(2 * width / std::max<qreal>(1, QFontMetricsF(font).averageCharWidth())));
    qsizetype from = 0;
    while (from < text.size()) {
        const qsizetype length = std::max<qsizetype>(1, firstLineLength(text, from, font, width, window));
        if (lines.size() + 1 == limit && from + length < text.size()) {
            lines.append(QFontMetricsF(font).elidedText(text.mid(from), Qt::ElideRight, width));
            return lines;
        }
        lines.append(text.mid(from, length));
        from += length;
        // The next line is about as long as this one.
        window = length + length / 2 + 16;
    }
    return lines;
}

} // namespace

// The name in display mode: bold text that wraps up to the line limit; a click edits it.
class NameDisplay final : public ReturnKeyButton<QAbstractButton> {
public:
    explicit NameDisplay(EditableNameField *field) : ReturnKeyButton(field), m_field(field)
    {
        setFont(nameFont());
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::IBeamCursor);
        // As tall as its lines at the given width, never stretched.
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        setMinimumWidth(0);
        Accessibility::setHint(this, QStringLiteral("Edits the name"));
    }

    bool showsPlaceholder() const { return m_field->text().isEmpty(); }
    // A name from a package may hold direction controls: shown escaped, never obeyed ("Invoice
    // \u202egpj.exe" must not read "Invoice exe.jpg"). The editor edits the name as it is.
    QString shownText() const
    {
        return showsPlaceholder() ? m_field->placeholder() : ShownText::escaped(m_field->text());
    }
    QStringList lines(qreal width) const
    {
        return wrappedLines(shownText(), font(), width, m_field->maxLines());
    }

    void refresh()
    {
        setText(shownText());
        // What the field is, then what it holds.
        if (!m_field->accessibleLabel().isEmpty())
            Accessibility::setLabel(this, m_field->accessibleLabel() + QStringLiteral(": ") + shownText());
        // The name is the title of the editor's screen: a reader lists it with the headings.
        Accessibility::setHeading(m_field, shownText());
        updateGeometry();
        update();
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        return int(std::ceil(lines(width).size() * QFontMetricsF(font()).lineSpacing()));
    }
    QSize sizeHint() const override
    {
        const QFontMetricsF metrics(font());
        return {int(std::ceil(metrics.horizontalAdvance(shownText().left(80)))) + 1,
                int(std::ceil(metrics.lineSpacing()))};
    }
    QSize minimumSizeHint() const override
    {
        return {0, int(std::ceil(QFontMetricsF(font()).lineSpacing()))};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setFont(font());
        painter.setPen(
            Theme::colorFor(this, showsPlaceholder() ? ThemeColor::secondaryLabel : ThemeColor::label));
        const QFontMetricsF metrics(font());
        qreal y = 0;
        for (const QString &line : lines(width())) {
            painter.drawText(QRectF(0, y, width(), metrics.lineSpacing()), Qt::AlignLeft | Qt::AlignVCenter,
                             line);
            y += metrics.lineSpacing();
        }
        FocusVisibility::paintRing(painter, this, QRectF(rect()), 4);
    }

private:
    EditableNameField *m_field;
};

// The name in edit mode: a plain-text editor that wraps and grows up to the line limit, with no
// line breaks of its own (Enter does nothing, pasted breaks become spaces).
class NameEditor final : public QPlainTextEdit {
public:
    explicit NameEditor(EditableNameField *field) : QPlainTextEdit(field), m_field(field)
    {
        setFont(nameFont());
        setFrameShape(QFrame::NoFrame);
        setLineWrapMode(QPlainTextEdit::WidgetWidth);
        setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setTabChangesFocus(true);
        setPlaceholderText(field->placeholder());
        document()->setDocumentMargin(0);
        viewport()->setAutoFillBackground(false);
        setAutoFillBackground(false);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setMinimumWidth(0);
        connect(this, &QPlainTextEdit::textChanged, this, [this] {
            fitHeight();
            if (m_updating)
                return;
            m_field->m_text = toPlainText();
            Q_EMIT m_field->textEdited(m_field->m_text);
        });
        fitHeight();
    }

    void setTextQuietly(const QString &text)
    {
        if (toPlainText() == text)
            return;
        m_updating = true;
        setPlainText(text);
        moveCursor(QTextCursor::End);
        m_updating = false;
    }

    void fitHeight()
    {
        const QFontMetricsF metrics(font());
        int lines = 0;
        for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
            lines += qMax(1, block.layout() ? block.layout()->lineCount() : 1);
        lines = qMax(1, lines);
        if (m_field->maxLines())
            lines = qMin(lines, *m_field->maxLines());
        const int height = int(std::ceil(lines * metrics.lineSpacing())) + 2;
        if (height != this->height() || minimumHeight() != height) {
            setFixedHeight(height);
            m_field->fitHeight();
        }
    }

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_Escape) {
            m_field->cancelEditing();
            return;
        }
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            event->accept();
            return;
        }
        QPlainTextEdit::keyPressEvent(event);
    }

    void insertFromMimeData(const QMimeData *source) override
    {
        if (!source->hasText())
            return;
        QString text = source->text();
        for (QChar &c : text) {
            if (c == u'\n' || c == u'\r' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
                c = u' ';
        }
        insertPlainText(text);
    }

    void focusOutEvent(QFocusEvent *event) override
    {
        QPlainTextEdit::focusOutEvent(event);
        // The editor's own context menu takes the focus only for a moment.
        if (event->reason() != Qt::PopupFocusReason)
            m_field->setEditing(false);
    }

    void resizeEvent(QResizeEvent *event) override
    {
        QPlainTextEdit::resizeEvent(event);
        fitHeight();
    }

private:
    EditableNameField *m_field;
    bool m_updating = false;
};

namespace {

// The round pencil button.
class PencilButton final : public ReturnKeyButton<QAbstractButton> {
public:
    explicit PencilButton(QWidget *parent) : ReturnKeyButton(parent)
    {
        setFocusPolicy(Qt::StrongFocus);
        setFixedSize(28, 28);
        Accessibility::setLabelAndToolTip(this, QStringLiteral("Edit name"));
        Symbols::tag(this, QStringLiteral("pencil"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor secondary = Theme::colorFor(this, ThemeColor::secondaryLabel);
        QColor fill = secondary;
        fill.setAlphaF(secondary.alphaF() * 0.08f);
        QColor ring = secondary;
        ring.setAlphaF(secondary.alphaF() * 0.18f);
        const QRectF circle = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setBrush(isDown() ? fill.darker(130) : fill);
        painter.setPen(QPen(ring, 1));
        painter.drawEllipse(circle);
        FocusVisibility::paintRing(painter, this, QRectF(rect()), std::min(width(), height()) / 2.0);
        const qreal box = Symbols::boxSize(13);
        Symbols::paint(painter, QRectF((width() - box) / 2, (height() - box) / 2, box, box),
                       QStringLiteral("pencil"), secondary, SymbolWeight::semibold);
    }
};

} // namespace

EditableNameField::EditableNameField(const QString &placeholder, std::optional<int> maxLines, QWidget *parent)
    : QWidget(parent), m_placeholder(placeholder), m_maxLines(maxLines)
{
    if (m_maxLines && *m_maxLines < 1)
        m_maxLines = 1;
    m_display = new NameDisplay(this);
    m_editor = new NameEditor(this);
    m_editor->hide();
    // While edited the name keeps the ring it has when focused in display mode.
    FocusVisibility::showRing(m_editor, m_editor, 4);
    m_pencil = new PencilButton(this);

    auto *nameArea = new QVBoxLayout;
    nameArea->setContentsMargins(0, 0, 0, 0);
    nameArea->addWidget(m_display, 0, Qt::AlignTop);
    nameArea->addWidget(m_editor, 0, Qt::AlignTop);

    auto *pencilArea = new QVBoxLayout;
    pencilArea->setContentsMargins(0, 1, 0, 0);
    pencilArea->addWidget(m_pencil);
    pencilArea->addStretch();

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addLayout(nameArea, 1);
    layout->addLayout(pencilArea, 0);

    connect(m_display, &QAbstractButton::clicked, this, [this] { startEditing(); });
    connect(m_pencil, &QAbstractButton::clicked, this, [this] { startEditing(); });
    m_display->refresh();
}

void EditableNameField::setAccessibleLabel(const QString &label)
{
    m_accessibleLabel = label;
    Accessibility::setLabel(m_editor, label);
    m_display->refresh();
}

void EditableNameField::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    m_editor->setTextQuietly(text);
    m_display->refresh();
    fitHeight();
}

void EditableNameField::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fitHeight();
}

void EditableNameField::fitHeight()
{
    // The editor asks while the field is still being built.
    if (width() <= 0 || !m_display || !m_editor || !m_pencil)
        return;
    // Worked out from the parts rather than asked of the layout, whose height-for-width answers
    // are cached until the next activation.
    // The field's own margins (a header's nudge) come on top of the name's lines.
    const QMargins margins = contentsMargins();
    const int nameWidth = qMax(1, width() - margins.left() - margins.right() - 8 - m_pencil->width());
    const int nameHeight = m_editing ? m_editor->height() : m_display->heightForWidth(nameWidth);
    const int height = qMax(nameHeight, 1 + m_pencil->height()) + margins.top() + margins.bottom();
    if (minimumHeight() != height || maximumHeight() != height)
        setFixedHeight(height);
}

void EditableNameField::startEditing(SelectAll select)
{
    setEditing(true);
    QTimer::singleShot(0, m_editor, [editor = m_editor, select] {
        editor->setFocus(Qt::OtherFocusReason);
        if (select == SelectAll::yes)
            editor->selectAll();
    });
}

void EditableNameField::cancelEditing()
{
    if (!m_editing)
        return;
    if (m_text != m_textBeforeEditing) {
        m_text = m_textBeforeEditing;
        m_editor->setTextQuietly(m_text);
        Q_EMIT textEdited(m_text);
    }
    // The keyboard stays on the field: its name, shown again, takes the focus (the editor's focus
    // loss then ends the edit).
    m_display->refresh();
    m_display->show();
    m_display->setFocus(Qt::OtherFocusReason);
    setEditing(false);
}

void EditableNameField::setEditing(bool editing)
{
    if (editing == m_editing)
        return;
    m_editing = editing;
    if (editing) {
        m_textBeforeEditing = m_text;
        m_editor->setTextQuietly(m_text);
        m_editor->show();
        m_editor->fitHeight();
        // Straight to the editor: with the name hidden first, Qt would pass the keyboard on to the
        // pencil, and a reader would speak "Edit name" on the way.
        if (m_display->hasFocus())
            m_editor->setFocus(Qt::OtherFocusReason);
        m_display->hide();
    } else {
        m_display->refresh();
        m_editor->hide();
        m_display->show();
    }
    fitHeight();
}

QAbstractButton *EditableNameField::pencilButton() const
{
    return m_pencil;
}

QAbstractButton *EditableNameField::nameButton() const
{
    return m_display;
}

QWidget *EditableNameField::editor() const
{
    return m_editor;
}

QStringList EditableNameField::displayedLines() const
{
    return m_display->lines(m_display->width());
}
