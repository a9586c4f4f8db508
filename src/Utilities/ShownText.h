#pragma once

#include <QString>

// A text from outside the application (a package's names, keys and values) as a message shows it:
// the one escape every such text passes before an alert, a notice or the log shows it.
namespace ShownText {

// The characters written as an escape: controls (C0, DEL, C1), the line and paragraph separators,
// format characters (the bidirectional controls, zero-width spaces and joiners, the byte order
// mark) and non-characters. Each would break a message's lines, reorder what is shown around it or
// hide itself. The one exception, which needs the text around it, is a zero-width joiner between
// the pictures of an emoji sequence (after a picture, its variation selector or its skin tone, and
// before a picture): it shows as the one picture it joins. A joiner anywhere else is escaped, so
// that "a\u200db.txt" never reads "ab.txt".
bool isEscaped(char32_t scalar);
// The text whole, with each character above, and each half of a broken surrogate pair, as an
// escape (\n, \xHH, \uHHHH, \UHHHHHHHH): for the log. A text that shows as itself is returned as
// it is.
QString escaped(QStringView text);
// Whether every character of the text shows as itself (escaped() would leave it as it is).
bool showsAsItself(QStringView text);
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

// The text with the direction controls that reorder what follows them (the embeddings, overrides and
// isolates, U+202A to U+202E and U+2066 to U+2069) written as escapes, everything else as it is:
// for a name painted on a screen, where a joiner, a non-joiner or a mark is part of how its script
// is written, while "Invoice \u202egpj.exe" must never read "Invoice exe.jpg".
QString withoutReordering(QStringView text);
// Whether `value` is one of those controls.
bool reordersText(char32_t value);

// The text as a tooltip shows it: escaped and shortened as above, its line breaks kept as breaks.
// Qt guesses from a tooltip's text whether it is markup, so a text that holds anything markup
// could start with ("<", "&") is written as markup that shows exactly that text.
QString toolTip(QStringView text, qsizetype length = messageLength);
// The text as a menu item or a button's title shows it: shortened to a name's length, with "&"
// doubled so that it shows rather than marks a shortcut key.
QString menuText(QStringView text);

} // namespace ShownText
