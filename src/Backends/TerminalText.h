#pragma once

#include <QString>

namespace TerminalText {

// The text without terminal control sequences: CSI (colours, cursor moves; ESC "[" or U+009B)
// and OSC (titles, links; ESC "]" or U+009D, ended by BEL, ESC "\" or U+009C). Tools colour their
// error messages, and the user reads those messages as plain text.
QString withoutEscapeSequences(const QString &text);

} // namespace TerminalText
