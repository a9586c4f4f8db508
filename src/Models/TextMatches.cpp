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

QString replaceFromLast(const QString &text, const QList<QRegularExpressionMatch> &matches,
                        const Replacement &replacement)
{
    QString result = text;
    for (auto it = matches.crbegin(); it != matches.crend(); ++it) {
        if (const std::optional<QString> inserted = replacement(*it))
            result.replace(it->capturedStart(0), it->capturedLength(0), *inserted);
    }
    return result;
}

} // namespace TextMatches
