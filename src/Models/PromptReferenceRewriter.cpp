#include "Models/PromptReferenceRewriter.h"

#include "Models/ExecutionTokenParser.h"
#include "Models/PromptChainCode.h"

#include <QList>
#include <QStringList>

namespace {

QString codeKey(QStringView code)
{
    return PromptChainCode::normalized(code);
}

QString rewrittenCode(const QString &written, const QMap<QString, QString> &newCodes)
{
    const auto found = newCodes.constFind(codeKey(written));
    return found == newCodes.cend() ? written : found.value();
}

} // namespace

QString PromptReferenceRewriter::rewrite(const QString &text, const QMap<QString, QString> &newCodes)
{
    if (newCodes.isEmpty())
        return text;
    const QRegularExpression &expression = ExecutionTokenParser::tokenExpression();
    if (!expression.isValid())
        return text;

    QList<QRegularExpressionMatch> matches;
    QRegularExpressionMatchIterator iterator = expression.globalMatch(text);
    while (iterator.hasNext())
        matches.append(iterator.next());

    QString result = text;
    // Last match first, so a replacement never moves the ranges of the matches before it.
    for (auto it = matches.crbegin(); it != matches.crend(); ++it) {
        const QRegularExpressionMatch &match = *it;
        if (match.capturedStart(0) < 0 || match.capturedStart(1) < 0 || match.capturedStart(2) < 0)
            continue;
        const QString kind = match.captured(1).toUpper();
        const QString payload = match.captured(2);
        QString newPayload;
        if (kind == u"PROMPT") {
            newPayload = rewrittenCode(payload, newCodes);
        } else {
            QStringList pieces = payload.split(u'|', Qt::KeepEmptyParts);
            for (QString &piece : pieces)
                piece = rewrittenCode(piece, newCodes);
            newPayload = pieces.join(u'|');
        }
        result.replace(match.capturedStart(0), match.capturedLength(0),
                       QStringLiteral("{{") + kind + u':' + newPayload + QStringLiteral("}}"));
    }
    return result;
}

QString PromptReferenceRewriter::rewrite(const QString &text, const QString &oldCode, const QString &newCode)
{
    return rewrite(text, QMap<QString, QString>{{codeKey(oldCode), codeKey(newCode)}});
}
