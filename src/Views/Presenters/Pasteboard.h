#pragma once

#include <QString>

// Puts `text` on the clipboard as plain text, replacing what was there; true when the clipboard
// holds it afterwards. On X11 the content goes when the application quits unless a clipboard
// manager keeps it; that does not count as a failure.
bool copyStringToPasteboard(const QString &text);
