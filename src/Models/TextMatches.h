#pragma once

#include <QList>
#include <QRegularExpression>
#include <QString>

#include <functional>
#include <optional>

// How the prompt text renderers find and replace their tokens: all matches first, then one pass
// that copies the text between them and their replacements into a new string. Inserted text is
// never scanned again, and the cost stays linear in the text however many tokens it holds.
namespace TextMatches {

// Every match in `text`, left to right and without overlap; none when the expression is invalid.
// An unpaired surrogate does not stop the search (the regular-expression engine would refuse the
// whole text): it is matched as U+FFFD, which takes the same place, so every range fits `text`.
QList<QRegularExpressionMatch> find(const QRegularExpression &expression, const QString &text);

// What goes in place of one match; nothing leaves the match as written.
using Replacement = std::function<std::optional<QString>(const QRegularExpressionMatch &match)>;

// `text` with each of `matches` (found in `text`, in text order) replaced. `replacement` is asked
// once per match, in text order.
QString replace(const QString &text, const QList<QRegularExpressionMatch> &matches,
                const Replacement &replacement);

// One range of a text and what takes its place.
struct Edit {
    qsizetype start = 0;
    qsizetype length = 0;
    QString inserted;
};

// `text` with `edits` applied; they are in text order and do not overlap.
QString applyEdits(const QString &text, const QList<Edit> &edits);

} // namespace TextMatches
