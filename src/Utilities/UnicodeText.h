#pragma once

#include <QString>

#include <optional>

// Text rules shared by the library's value types: Unicode white space, user-perceived characters
// (grapheme clusters, so "é" written as e + accent and one emoji count as one), full lower-casing.
namespace UnicodeText {

// White space and line breaks removed at both ends.
QString trimmed(QStringView text);
// Full Unicode lower-casing of the whole text ("İ" becomes two scalars, a word-final "Σ" becomes
// "ς"), independent of the locale.
QString lowercased(QStringView text);
// Number of grapheme clusters.
qsizetype graphemeCount(QStringView text);
// The first `count` grapheme clusters (all of the text when it has fewer).
QString graphemePrefix(QStringView text, qsizetype count);
// The leading grapheme clusters of `text`, walked no further than `limit` of them: how many were
// counted (at most `limit`) and the UTF-16 offset where the last counted one ends. The cost grows
// with what is walked, not with the whole text, so a limit check on a long text stays cheap.
struct GraphemeSpan {
    qsizetype count = 0;
    qsizetype end = 0;
};
GraphemeSpan graphemeSpan(QStringView text, qsizetype limit);
// The last grapheme cluster as a text of its own, or nothing for an empty text. No trimming: a
// flag, an emoji with a skin tone or a joined sequence comes back whole.
std::optional<QString> lastCharacter(QStringView text);
// Diacritics removed (canonical decomposition, non-spacing marks dropped) and full-width or
// half-width forms replaced by their ordinary forms. Case is kept; ligatures, superscripts and
// other compatibility forms are left alone.
QString foldDiacriticsAndWidth(QStringView text);
// The last component of a path, a trailing "/" ignored: "/a/b/" gives "b", "/" gives "/", "" gives "".
QString lastPathComponent(QStringView path);

} // namespace UnicodeText
