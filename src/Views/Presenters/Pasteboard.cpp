#include "Views/Presenters/Pasteboard.h"

#include <QClipboard>
#include <QGuiApplication>

bool copyStringToPasteboard(const QString &text)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return false;
    clipboard->setText(text, QClipboard::Clipboard);
    // While we own the clipboard this reads our own copy back, without a round trip.
    return clipboard->text(QClipboard::Clipboard) == text;
}
