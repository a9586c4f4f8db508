#include "Views/Controls/SymbolPushButton.h"

#include "Views/Style/Accessibility.h"
#include "Views/Style/ReadableColors.h"
#include "Views/Style/SchemeFollower.h"
#include "Views/Style/Symbols.h"

#include <QEvent>
#include <QKeyEvent>

SymbolPushButton::SymbolPushButton(const QString &text, const QString &symbolName, QWidget *parent)
    : ReturnKeyButton(text, parent), m_symbolName(symbolName)
{
    Symbols::tag(this, symbolName);
    Accessibility::setLabel(this, text);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    // Inside dialogs Return belongs to the default button, never to this one.
    setAutoDefault(false);
    refreshLook();
    m_follower = SchemeFollower::follow(this, [this] { refreshLook(); });
}

void SymbolPushButton::setProminentTint(ThemeColor tint)
{
    m_prominentTint = tint;
    m_follower->restyle();
}

void SymbolPushButton::changeEvent(QEvent *event)
{
    QPushButton::changeEvent(event);
    // The scheme is the follower's; a palette change here is often the style sheet's own echo.
    if (event->type() == QEvent::EnabledChange && m_follower)
        m_follower->restyle();
}

void SymbolPushButton::refreshLook()
{
    QColor foreground = m_prominentTint ? QColor(Qt::white) : Theme::colorFor(this, ThemeColor::label);
    if (!isEnabled())
        foreground.setAlphaF(0.35);
    const qreal box = Symbols::boxSize(13);
    if (foreground != m_iconColor || devicePixelRatioF() != m_iconRatio) {
        m_iconColor = foreground;
        m_iconRatio = devicePixelRatioF();
        setIcon(QIcon(Symbols::pixmap(m_symbolName, box, foreground, SymbolWeight::medium, m_iconRatio)));
        setIconSize(QSize(int(box), int(box)));
    }
    if (m_prominentTint) {
        const QColor tint = ReadableColors::fill(Theme::colorFor(this, *m_prominentTint));
        // The style sheet is set only when it changes: setting it sends a palette change again.
        const QString sheet = QStringLiteral("QPushButton { background: %1; color: white; border: none; "
                                             "border-radius: 6px; padding: 5px 12px; }"
                                             "QPushButton:focus { border: 2px solid %2; }")
                                  .arg(tint.name(), Theme::colorFor(this, ThemeColor::accent).name());
        if (styleSheet() != sheet)
            setStyleSheet(sheet);
    }
}
