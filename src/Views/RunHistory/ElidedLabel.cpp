/*
 * Paints one line of text, cut to the width the layout grants. The full string is kept, and
 * shownText works out the visible line afresh from it, the font and the width. Both setText and
 * resizeEvent renew the tooltip, as either can change whether the text is cut.
 */
#include "Views/RunHistory/ElidedLabel.h"

#include <QFontMetrics>
#include <QPainter>

namespace {

// A long text is measured only as far as a line can show.
constexpr qsizetype keptCharacters = 2000;

} // namespace

ElidedLabel::ElidedLabel(const QString &text, const QFont &font, ThemeColor role, Qt::TextElideMode mode,
                         QWidget *parent)
    : QWidget(parent), m_role(role), m_mode(mode)
{
    // Set before the text, because setText measures with this font to decide on the tooltip.
    setFont(font);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setText(text);
}

void ElidedLabel::setText(const QString &text)
{
    m_text = text;
    setAccessibleName(text.left(keptCharacters));
    updateGeometry();
    update();
    setToolTip(shownText() == m_text ? QString() : text.left(keptCharacters));
}

void ElidedLabel::setRole(ThemeColor role)
{
    m_role = role;
    update();
}

QString ElidedLabel::shownText() const
{
    QString line = m_text.size() > keptCharacters ? m_text.left(keptCharacters) : m_text;
    // A text with a line feed thus never equals its shown form and has a tooltip even when it
    // fits.
    line.replace(u'\n', u' ');
    return fontMetrics().elidedText(line, m_mode, width());
}

QSize ElidedLabel::sizeHint() const
{
    const QFontMetrics metrics = fontMetrics();
    return {std::min(metrics.horizontalAdvance(m_text.left(200)), 600), metrics.height()};
}

QSize ElidedLabel::minimumSizeHint() const
{
    return {fontMetrics().horizontalAdvance(QStringLiteral("M\u2026M")), fontMetrics().height()};
}

void ElidedLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(Theme::colorFor(this, m_role));
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, shownText());
}

void ElidedLabel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    setToolTip(shownText() == m_text ? QString() : m_text.left(keptCharacters));
}
