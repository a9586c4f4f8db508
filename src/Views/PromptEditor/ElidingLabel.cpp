/*
 * Paints one line of text cut to the widget's current width, while the accessibility label keeps
 * the full text. The cut is worked out at each paint, so a resize needs no stored state.
 */
#include "Views/PromptEditor/ElidingLabel.h"

#include "Views/Style/Accessibility.h"

#include <QPainter>

ElidingLabel::ElidingLabel(const QString &text, const QFont &font, ThemeColor role, Qt::TextElideMode mode,
                           QWidget *parent)
    : QWidget(parent), m_text(text), m_role(role), m_mode(mode)
{
    setFont(font);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    Accessibility::setLabel(this, text);
}

void ElidingLabel::setText(const QString &text)
{
    if (m_text == text)
        return;
    m_text = text;
    Accessibility::setLabel(this, text);
    // A new text changes the preferred width, so the parent layout must ask again; the colour
    // setters only repaint.
    updateGeometry();
    update();
}

void ElidingLabel::setRole(ThemeColor role)
{
    m_role = role;
    update();
}

void ElidingLabel::setColor(const std::optional<QColor> &color)
{
    m_color = color;
    update();
}

QColor ElidingLabel::currentColor() const
{
    return m_color.value_or(Theme::colorFor(this, m_role));
}

QString ElidingLabel::shownText() const
{
    // Only one line is ever drawn; a line break would otherwise be drawn as a box.
    QString line = m_text;
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return fontMetrics().elidedText(line, m_mode, width());
}

QSize ElidingLabel::sizeHint() const
{
    const QFontMetrics metrics = fontMetrics();
    // Only the first 500 characters are measured, which bounds the work for a very long text. The
    // extra pixel gives slack, so a text at its preferred width is not elided.
    return {metrics.horizontalAdvance(m_text.left(500)) + 1, metrics.height()};
}

QSize ElidingLabel::minimumSizeHint() const
{
    return {0, fontMetrics().height()};
}

void ElidingLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(currentColor());
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, shownText());
}
