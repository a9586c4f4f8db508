#pragma once

#include <QList>
#include <QRegularExpression>
#include <QString>

#include <functional>
#include <optional>

// How the prompt text renderers find and replace their tokens: the matches are visited one after
// another, and a replacement copies the text between them and the inserted texts into one new
// string as it goes. Inserted text is never scanned again, and the cost stays linear in the text
// however many tokens it holds.
namespace TextMatches {

// Calls `visit` for every match in `text`, left to right and without overlap; for none when the
// expression is invalid. An unpaired surrogate does not stop the search (the regular-expression
// engine would refuse the whole text): it is matched as U+FFFD, which takes the same place, so every
// range fits `text`. A match's captured views live as long as the match.
void forEach(const QRegularExpression &expression, const QString &text,
             const std::function<void(const QRegularExpressionMatch &match)> &visit);

// What goes in place of one match; nothing leaves the match as written.
using Replacement = std::function<std::optional<QString>(const QRegularExpressionMatch &match)>;

// `text` with every match of `expression` replaced; `replacement` is asked once per match, in text
// order.
QString replace(const QRegularExpression &expression, const QString &text, const Replacement &replacement);

} // namespace TextMatches
