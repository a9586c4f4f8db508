#pragma once

#include <QString>

// A menu item's text with the shortcut the menu shows after a tab, in place of Qt's own words for
// the key sequence ("Meta+…"). The menu reads "&" there as a mnemonic marker too, so a recorded
// "&" key is doubled to stay visible.
inline QString menuItemText(const QString &title, const QString &shortcutText)
{
    if (shortcutText.isEmpty())
        return title;
    return title + QLatin1Char('\t') + QString(shortcutText).replace(QLatin1Char('&'), QStringLiteral("&&"));
}
