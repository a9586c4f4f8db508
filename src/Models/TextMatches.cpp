#include "Models/TextMatches.h"

namespace TextMatches {

namespace {

QString withUnpairedSurrogatesReplaced(const QString &text)
{
    QString repaired = text;
    for (qsizetype i = 0; i < repaired.size(); ++i) {
        const QChar c = repaired.at(i);
        if (c.isHighSurrogate() && i + 1 < repaired.size() && repaired.at(i + 1).isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            repaired[i] = QChar::ReplacementCharacter;
    }
    return repaired;
}

} // namespace

QList<QRegularExpressionMatch> find(const QRegularExpression &expression, const QString &text)
{
    QList<QRegularExpressionMatch> matches;
    if (!expression.isValid())
        return matches;
    const QString subject = QStringView(text).isValidUtf16() ? text : withUnpairedSurrogatesReplaced(text);
    QRegularExpressionMatchIterator iterator = expression.globalMatch(subject);
    while (iterator.hasNext())
        matches.append(iterator.next());
    return matches;
}

QString replace(const QString &text, const QList<QRegularExpressionMatch> &matches,
                const Replacement &replacement)
{
    QList<Edit> edits;
    edits.reserve(matches.size());
    for (const QRegularExpressionMatch &match : matches) {
        if (match.capturedStart(0) < 0)
            continue;
        if (std::optional<QString> inserted = replacement(match))
            edits.append({match.capturedStart(0), match.capturedLength(0), std::move(*inserted)});
    }
    return applyEdits(text, edits);
}

QString applyEdits(const QString &text, const QList<Edit> &edits)
{
    if (edits.isEmpty())
        return text;
    // One copy into a string of the final size: replacing in place would move the rest of the
    // text once per edit, which is quadratic in the number of tokens.
    qsizetype size = text.size();
    for (const Edit &edit : edits)
        size += edit.inserted.size() - edit.length;
    QString result;
    result.reserve(size);
    const QStringView source(text);
    qsizetype copied = 0;
    for (const Edit &edit : edits) {
        Q_ASSERT(edit.start >= copied && edit.start + edit.length <= text.size());
        result.append(source.sliced(copied, edit.start - copied));
        result.append(edit.inserted);
        copied = edit.start + edit.length;
    }
    result.append(source.sliced(copied));
    return result;
}

} // namespace TextMatches
