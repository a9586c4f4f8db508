#pragma once

#include <QString>

class QMessageBox;

// The texts of a message box, shown as plain text. A message may hold a name, a path or a tool's
// words, and QMessageBox's labels otherwise guess from the text whether it is markup; the label of
// the informative text is made on its first use with that guess and with links that open. Every
// message box in the application sets its texts here (tests/Views/tst_ShownTextPlaces checks it).
namespace MessageBoxText {

// Sets the main text and the informative text (none when empty), both as plain text.
void set(QMessageBox &box, const QString &text, const QString &informativeText = {});

} // namespace MessageBoxText
