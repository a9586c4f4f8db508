#pragma once

#include <QSet>
#include <QString>

// The longest code, in user-perceived characters.
inline constexpr qsizetype maximumCodeLength = 64;

// `code` followed by "-<n>", shortened so that it fits maximumCodeLength: when needed the code is
// cut (in grapheme clusters) to leave room for the suffix and trailing "-" are stripped from the
// cut, so the result stays a valid code whenever `code` is one.
QString numberedCode(const QString &code, qint64 n);

// The first free code for `base`: the base trimmed and lower-cased (`fallback` when that is not a
// valid prompt code), else its numbered variants "-2", "-3", … (see numberedCode). The chosen code
// is added to `usedCodes`.
QString uniqueUntitledCode(const QString &base, QSet<QString> &usedCodes,
                           const QString &fallback = QStringLiteral("untitled-prompt"));
