#pragma once

#include <QString>

// A text from outside the application (a package's names, keys and values) as a message shows it:
// the one escape every such text passes before an alert, a notice or the log shows it.
namespace ShownText {

// The characters written as an escape: controls (C0, DEL, C1), the line and paragraph separators,
// format characters (the bidirectional controls, zero-width spaces, the byte order mark; not the
// joiner inside an emoji sequence) and non-characters. Each would break a message's lines, reorder
// what is shown around it or hide itself.
bool isEscaped(char32_t scalar);
// The text whole, with each character above, and each half of a broken surrogate pair, as an
// escape (\n, \xHH, \uHHHH, \UHHHHHHHH): for the log.
QString escaped(QStringView text);
// The text escaped as above and, when that is longer than `length`, cut in the middle with "…"
// so that the message fits on the screen (the whole, escaped, goes to the log then). Never splits
// a surrogate pair or an escape.
QString shortened(QStringView text, qsizetype length);

// The length of one name, key or value in a message.
inline constexpr qsizetype nameLength = 120;
// The length of a whole message that may hold such texts: its own wording and two names fit.
inline constexpr qsizetype messageLength = 480;

inline QString shortened(QStringView text)
{
    return shortened(text, nameLength);
}

} // namespace ShownText
