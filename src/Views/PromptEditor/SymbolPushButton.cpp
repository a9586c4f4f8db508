/*
 * A push button that renders its symbol to a pixmap in the label colour and renders it again when
 * the palette changes.
 */
#include "Views/PromptEditor/SymbolPushButton.h"

#include "Views/ButtonKeys.h"
#include "Views/Theme.h"

#include <QEvent>

SymbolPushButton::SymbolPushButton(const QString &symbol, const QString &title, QWidget *parent)
    : QPushButton(title, parent), m_symbol(symbol)
{
    Symbols::tag(this, symbol);
    setIconSize(QSize(14, 14));
    // Inside a dialog, focus must not turn this into the default button; keyPressEvent answers
    // Return itself.
    setAutoDefault(false);
    updateIcon();
}

void SymbolPushButton::changeEvent(QEvent *event)
{
    QPushButton::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        updateIcon();
}

void SymbolPushButton::keyPressEvent(QKeyEvent *event)
{
    if (!ButtonKeys::clickOnReturn(*this, *event))
        QPushButton::keyPressEvent(event);
}

void SymbolPushButton::updateIcon()
{
    setIcon(QIcon(Symbols::pixmap(m_symbol, 14, Theme::colorFor(this, ThemeColor::label),
                                  SymbolWeight::medium, devicePixelRatioF())));
}
