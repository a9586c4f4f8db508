/*
 * Shortens a text in two stages: setText cuts it once to its first line, and paintEvent cuts that
 * line again to the current width. A resize therefore needs only a repaint, never another look at
 * the whole text.
 */
#include "Views/Prompts/OneLineText.h"

#include <QPainter>

#include <cmath>

OneLineText::OneLineText(const QFont &font, ThemeColor role, QWidget *parent) : QWidget(parent), m_role(role)
{
    setFont(font);
    // Ignored lets a layout make the widget narrower than its text; painting elides the rest.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    // Mouse events pass through to the widget beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QString OneLineText::displayedLine(const QString &text)
{
    const QStringView kept = QStringView(text).left(keptCharacters);
    qsizetype end = 0;
    while (end < kept.size()) {
        const char16_t c = kept.at(end).unicode();
        if (c == u'\n' || c == u'\r' || c == u'\u2028' || c == u'\u2029' || c == u'\u0085' || c == u'\v' ||
            c == u'\f')
            break;
        ++end;
    }
    QString line = kept.left(end).toString();
    // Measured against the whole text, so both a line break and the length limit earn the mark:
    // "a\nb" gives "a…", and so does "a\n".
    if (end < text.size())
        line += QChar(0x2026);
    return line;
}

void OneLineText::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    m_line = displayedLine(text);
    updateGeometry();
    update();
}

void OneLineText::setRole(ThemeColor role)
{
    m_role = role;
    update();
}

void OneLineText::setColor(const std::optional<QColor> &color)
{
    m_color = color;
    update();
}

QColor OneLineText::currentColor() const
{
    // A fixed colour hides the role, but setRole still records it for later.
    return m_color.value_or(Theme::colorFor(this, m_role));
}

QSize OneLineText::sizeHint() const
{
    // Rounded up: a width one pixel short of the text's real advance would cut it.
    const QFontMetricsF metrics(font());
    return {int(std::ceil(metrics.horizontalAdvance(m_line))) + 1, int(std::ceil(metrics.height()))};
}

QSize OneLineText::minimumSizeHint() const
{
    return {0, QFontMetrics(font()).height()};
}

void OneLineText::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(currentColor());
    const QString shown = fontMetrics().elidedText(m_line, Qt::ElideRight, width());
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
}
