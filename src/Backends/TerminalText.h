#pragma once

#include <QString>

namespace TerminalText {

// The text without terminal control sequences: CSI (colours, cursor moves; ESC "[" or U+009B)
// and OSC (titles, links; ESC "]" or U+009D, ended by BEL, ESC "\" or U+009C). Tools colour their
// error messages, and the user reads those messages as plain text.
QString withoutEscapeSequences(const QString &text);

// The line of a tool's error output that says what failed, as a time-out's message quotes it: the
// last line that names an error, a failure or a status code, escape sequences removed and trimmed
// (at most 1,000 characters). Lines of punctuation alone (the end of an error's JSON) and stack
// frames are passed over. Empty when no line says what failed: a progress note or a hint of what
// to press next explains nothing about the stop.
QString lastFailureLine(const QString &text);

} // namespace TerminalText
