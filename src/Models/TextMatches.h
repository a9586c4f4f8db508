#pragma once

#include <QList>
#include <QRegularExpression>
#include <QString>

#include <functional>
#include <optional>

// How the prompt text renderers find and replace their tokens: all matches first, then each one
// replaced from the last to the first, so a replacement never moves the matches before it and
// inserted text is never scanned again.
namespace TextMatches {

// Every match in `text`, left to right and without overlap; none when the expression is invalid.
// An unpaired surrogate does not stop the search (the regular-expression engine would refuse the
// whole text): it is matched as U+FFFD, which takes the same place, so every range fits `text`.
QList<QRegularExpressionMatch> find(const QRegularExpression &expression, const QString &text);

// What goes in place of one match; nothing leaves the match as written.
using Replacement = std::function<std::optional<QString>(const QRegularExpressionMatch &match)>;

// `text` with each of `matches` (found in `text`) replaced, from the last to the first.
QString replaceFromLast(const QString &text, const QList<QRegularExpressionMatch> &matches,
                        const Replacement &replacement);

} // namespace TextMatches
