/*
 * Finds the PROMPT and CHAIN tokens in a text and rebuilds them with new prompt codes. Codes are
 * looked up by their normal form, so the keys of the map must be in that form too. The overload
 * for a single rename builds a map of one entry and goes through the same code.
 */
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

// A mapped code as its new code, surrounding spaces dropped; any other exactly as written.
void appendRewrittenCode(QString &out, QStringView written, const QMap<QString, QString> &newCodes)
{
    // One lookup per code: with a -> b and b -> a in the map, the two codes swap.
    const auto found = newCodes.constFind(codeKey(written));
    if (found == newCodes.cend())
        out.append(written);
    else
        out.append(found.value());
}

} // namespace

QString PromptReferenceRewriter::rewrite(const QString &text, const QMap<QString, QString> &newCodes)
{
    // Without this return, tokens would still be put into canonical form, and the text could
    // change although no code did.
    if (newCodes.isEmpty())
        return text;
    const auto canonicalToken = [&](const QRegularExpressionMatch &match) -> std::optional<QString> {
        if (match.capturedStart(1) < 0 || match.capturedStart(2) < 0)
            return std::nullopt;
        // The expression matches only these two words, in ASCII letters of any case: upper-casing the
        // word gives one of them.
        const bool isPrompt = match.capturedView(1).compare(u"PROMPT", Qt::CaseInsensitive) == 0;
        const QStringView payload = match.capturedView(2);
        QString token;
        token.reserve(match.capturedLength(0) + 16);
        token.append(isPrompt ? QStringView(u"{{PROMPT:") : QStringView(u"{{CHAIN:"));
        if (isPrompt) {
            appendRewrittenCode(token, payload, newCodes);
        } else {
            bool first = true;
            // Empty pieces are kept, so with a -> x the payload "a||b" becomes "x||b".
            for (const QStringView piece : payload.split(u'|', Qt::KeepEmptyParts)) {
                if (!first)
                    token.append(u'|');
                first = false;
                appendRewrittenCode(token, piece, newCodes);
            }
        }
        token.append(QStringLiteral("}}"));
        return token;
    };
    return TextMatches::replace(ExecutionTokenParser::tokenExpression(), text, canonicalToken);
}

QString PromptReferenceRewriter::rewrite(const QString &text, const QString &oldCode, const QString &newCode)
{
    // The new code is normalized as well, whereas the map overload inserts its values as given.
    return rewrite(text, QMap<QString, QString>{{codeKey(oldCode), codeKey(newCode)}});
}
