/*
 * Paints a line edit's text elided in the middle while it lacks focus and does not fit, and leaves
 * the other cases to QLineEdit. `isCut` decides both the painting and the tooltip. Its answer
 * depends on text, width and focus, so `refreshToolTip` runs again after a change to one of these.
 */
#include "Views/Controls/PathLineEdit.h"

#include "Utilities/ShownText.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>

namespace {

// QLineEdit keeps this much beside its text.
constexpr int textInset = 2;

} // namespace

PathLineEdit::PathLineEdit(QWidget *parent) : QLineEdit(parent)
{
    connect(this, &QLineEdit::textChanged, this, [this] {
        refreshToolTip();
        if (m_widthFollowsText)
            updateGeometry();
    });
}

void PathLineEdit::setWidthFollowsText(bool follows)
{
    m_widthFollowsText = follows;
    updateGeometry();
}

QSize PathLineEdit::sizeHint() const
{
    QSize size = QLineEdit::sizeHint();
    if (!m_widthFollowsText)
        return size;
    const QString shown = text().isEmpty() ? placeholderText() : text();
    // The text, the space the line edit keeps beside it, and a caret's room after its end.
    QStyleOptionFrame option;
    initStyleOption(&option);
    constexpr int wide = 1000;
    // Measures what the style takes from a frame of known width. If 994 of the 1000 are left and
    // there are no text margins, `around` is 6 + 4 = 10, and a text 200 wide asks for 200 + 10 + 4
    // = 214.
    option.rect = QRect(0, 0, wide, size.height());
    const QRect contents = style()->subElementRect(QStyle::SE_LineEditContents, &option, this);
    const QMargins margins = textMargins();
    const int around = wide - contents.width() + margins.left() + margins.right() + 2 * textInset;
    size.setWidth(fontMetrics().horizontalAdvance(shown) + around + 2 * textInset);
    return size;
}

QRect PathLineEdit::textArea() const
{
    QStyleOptionFrame option;
    initStyleOption(&option);
    const QRect contents = style()->subElementRect(QStyle::SE_LineEditContents, &option, this);
    return contents.marginsRemoved(textMargins()).adjusted(textInset, 0, -textInset, 0);
}

bool PathLineEdit::isCut() const
{
    // An empty field is not cut, however long its placeholder. A text exactly as wide as the area
    // still counts as whole.
    return !hasFocus() && !text().isEmpty() && fontMetrics().horizontalAdvance(text()) > textArea().width();
}

void PathLineEdit::paintEvent(QPaintEvent *event)
{
    if (!isCut()) {
        QLineEdit::paintEvent(event);
        return;
    }
    QPainter painter(this);
    QStyleOptionFrame option;
    initStyleOption(&option);
    // The base class is bypassed here, so the panel has to be drawn before the text.
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &option, &painter, this);
    const QRect area = textArea();
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Text));
    painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     fontMetrics().elidedText(text(), Qt::ElideMiddle, area.width()));
}

void PathLineEdit::resizeEvent(QResizeEvent *event)
{
    QLineEdit::resizeEvent(event);
    refreshToolTip();
}

void PathLineEdit::focusInEvent(QFocusEvent *event)
{
    // The base class goes first, then the tooltip and the repaint follow the new focus state,
    // since gaining focus ends the cut display.
    QLineEdit::focusInEvent(event);
    refreshToolTip();
    update();
}

void PathLineEdit::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    refreshToolTip();
    update();
}

void PathLineEdit::setRestingToolTip(const QString &toolTip)
{
    m_restingToolTip = toolTip;
    refreshToolTip();
}

void PathLineEdit::refreshToolTip()
{
    QString wanted = m_restingToolTip;
    if (isCut())
        wanted = ShownText::toolTip(
            m_restingToolTip.isEmpty() ? text() : text() + QLatin1Char('\n') + m_restingToolTip);
    // Setting a tooltip sends a change event, so an unchanged one is left alone.
    if (toolTip() != wanted)
        setToolTip(wanted);
}
