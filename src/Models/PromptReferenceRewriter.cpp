#include "Models/PromptReferenceRewriter.h"

#include "Models/ExecutionTokenParser.h"
#include "Models/PromptChainCode.h"
#include "Models/TextMatches.h"

#include <QStringList>

#include <optional>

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
    const auto canonicalToken = [&](const QRegularExpressionMatch &match) -> std::optional<QString> {
        if (match.capturedStart(1) < 0 || match.capturedStart(2) < 0)
            return std::nullopt;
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
        return QStringLiteral("{{") + kind + u':' + newPayload + QStringLiteral("}}");
    };
    return TextMatches::replace(text, TextMatches::find(ExecutionTokenParser::tokenExpression(), text),
                                canonicalToken);
}

QString PromptReferenceRewriter::rewrite(const QString &text, const QString &oldCode, const QString &newCode)
{
    return rewrite(text, QMap<QString, QString>{{codeKey(oldCode), codeKey(newCode)}});
}
