#include "Views/RunHistory/SymbolButtons.h"

#include "Views/Accessibility.h"
#include "Views/ButtonKeys.h"

#include <QEvent>
#include <QKeyEvent>
#include <QPainter>

SymbolPushButton::SymbolPushButton(const QString &text, const QString &symbolName, QWidget *parent)
    : QPushButton(text, parent), m_symbolName(symbolName)
{
    Symbols::tag(this, symbolName);
    Accessibility::setLabel(this, text);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    refreshLook();
}

void SymbolPushButton::setProminentTint(ThemeColor tint)
{
    m_prominentTint = tint;
    refreshLook();
}

void SymbolPushButton::changeEvent(QEvent *event)
{
    QPushButton::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::EnabledChange)
        refreshLook();
}

void SymbolPushButton::keyPressEvent(QKeyEvent *event)
{
    if (!ButtonKeys::clickOnReturn(*this, *event))
        QPushButton::keyPressEvent(event);
}

void SymbolPushButton::refreshLook()
{
    QColor foreground = m_prominentTint ? QColor(Qt::white) : Theme::colorFor(this, ThemeColor::label);
    if (!isEnabled())
        foreground.setAlphaF(0.35);
    const qreal box = Symbols::boxSize(13);
    setIcon(QIcon(Symbols::pixmap(m_symbolName, box, foreground, SymbolWeight::medium, devicePixelRatioF())));
    setIconSize(QSize(int(box), int(box)));
    if (m_prominentTint) {
        const QColor tint = Theme::colorFor(this, *m_prominentTint);
        // The style sheet is set only when it changes: setting it sends a palette change again.
        const QString sheet = QStringLiteral("QPushButton { background: %1; color: white; border: none; "
                                             "border-radius: 6px; padding: 5px 12px; }"
                                             "QPushButton:focus { border: 2px solid %2; }")
                                  .arg(tint.name(), Theme::colorFor(this, ThemeColor::accent).name());
        if (styleSheet() != sheet)
            setStyleSheet(sheet);
    }
}

SymbolLinkButton::SymbolLinkButton(const QString &text, const QString &symbolName, const QFont &font,
                                   QWidget *parent)
    : QAbstractButton(parent), m_symbolName(symbolName)
{
    setText(text);
    setFont(font);
    Symbols::tag(this, symbolName);
    Accessibility::setLabel(this, text);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize SymbolLinkButton::sizeHint() const
{
    const QFontMetrics metrics = fontMetrics();
    const qreal box = Symbols::boxSize(font().pixelSize() > 0 ? font().pixelSize() : 11);
    return {int(box) + 4 + metrics.horizontalAdvance(text()) + 4, std::max(int(box), metrics.height()) + 2};
}

void SymbolLinkButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor color = Theme::colorFor(this, ThemeColor::accent);
    if (isDown())
        color = color.darker(130);
    const qreal box = Symbols::boxSize(font().pixelSize() > 0 ? font().pixelSize() : 11);
    const QRectF symbolRect(2, (height() - box) / 2, box, box);
    Symbols::paint(painter, symbolRect, m_symbolName, color, SymbolWeight::medium);
    painter.setPen(color);
    painter.drawText(QRectF(symbolRect.right() + 4, 0, width() - symbolRect.right() - 4, height()),
                     Qt::AlignLeft | Qt::AlignVCenter, text());
    if (hasFocus()) {
        QColor ring = color;
        ring.setAlphaF(0.5);
        painter.setPen(QPen(ring, 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 4, 4);
    }
}

void SymbolLinkButton::keyPressEvent(QKeyEvent *event)
{
    if (!ButtonKeys::clickOnReturn(*this, *event))
        QAbstractButton::keyPressEvent(event);
}
