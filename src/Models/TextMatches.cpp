#include "Models/TextMatches.h"

#include <algorithm>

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

void forEach(const QRegularExpression &expression, const QString &text,
             const std::function<void(const QRegularExpressionMatch &match)> &visit)
{
    if (!expression.isValid())
        return;
    const QString subject = QStringView(text).isValidUtf16() ? text : withUnpairedSurrogatesReplaced(text);
    QRegularExpressionMatchIterator iterator = expression.globalMatch(subject);
    while (iterator.hasNext())
        visit(iterator.next());
}

QString replace(const QRegularExpression &expression, const QString &text, const Replacement &replacement)
{
    // One copy into a new string: replacing in place would move the rest of the text once per
    // match, which is quadratic in the number of tokens. The string starts at one and a half times
    // the size of the text and, where replacements are longer still, grows by doubling.
    const QStringView source(text);
    QString result;
    bool replacedAny = false;
    qsizetype copied = 0;
    forEach(expression, text, [&](const QRegularExpressionMatch &match) {
        const qsizetype start = match.capturedStart(0);
        if (start < 0)
            return;
        const std::optional<QString> inserted = replacement(match);
        if (!inserted)
            return;
        if (!replacedAny) {
            // Room for replacements half again as long as the text: space never written costs no
            // memory, while growing copies everything written so far.
            result.reserve(text.size() + text.size() / 2);
            replacedAny = true;
        }
        const QStringView before = source.sliced(copied, start - copied);
        // A string given its size with reserve() grows only by what each append needs, which
        // copies the whole result again and again once replacements are longer than their
        // tokens: grow by doubling instead.
        const qsizetype needed = result.size() + before.size() + inserted->size();
        if (needed > result.capacity())
            result.reserve(std::max(needed, 2 * result.capacity()));
        result.append(before);
        result.append(*inserted);
        copied = start + match.capturedLength(0);
    });
    if (!replacedAny)
        return text;
    result.append(source.sliced(copied));
    return result;
}

} // namespace TextMatches
