#include "Models/ExecutionTokenParser.h"

#include "Models/PromptChainCode.h"
#include "Models/TextMatches.h"
#include "Utilities/UnicodeText.h"

#include <algorithm>
#include <optional>

namespace {

QString codeKey(QStringView code)
{
    return PromptChainCode::normalized(code);
}

bool isValidCode(const QString &code)
{
    return !PromptChainCode::validationMessage(code).has_value();
}

// The command one match asks for, or nothing when any of its codes is invalid.
std::optional<PromptWorkflowCommand::Kind> commandKind(const QString &word, const QString &payload)
{
    if (word == u"PROMPT") {
        const QString code = codeKey(payload);
        if (!isValidCode(code))
            return std::nullopt;
        return PromptWorkflowCommand::Kind::prompt(code);
    }
    if (word == u"CHAIN") {
        QStringList codes;
        // Empty pieces are kept so that "a||b" and "a|" fail as a whole.
        for (const QString &piece : payload.split(u'|', Qt::KeepEmptyParts)) {
            const QString code = codeKey(piece);
            if (!isValidCode(code))
                return std::nullopt;
            codes.append(code);
        }
        if (codes.isEmpty())
            return std::nullopt;
        return PromptWorkflowCommand::Kind::chain(codes);
    }
    return std::nullopt;
}

struct AcceptedToken {
    PromptWorkflowCommand command;
    qsizetype start = 0;
    qsizetype length = 0;
};

QList<AcceptedToken> acceptedTokens(const QString &text)
{
    QList<AcceptedToken> accepted;
    const QList<QRegularExpressionMatch> matches =
        TextMatches::find(ExecutionTokenParser::tokenExpression(), text);
    // Every match uses up its ordinal, whether or not it becomes a command.
    for (qint64 index = 0; index < matches.size(); ++index) {
        const QRegularExpressionMatch &match = matches.at(index);
        if (match.capturedStart(0) < 0 || match.capturedStart(1) < 0 || match.capturedStart(2) < 0)
            continue;
        const std::optional<PromptWorkflowCommand::Kind> kind =
            commandKind(match.captured(1).toUpper(), match.captured(2));
        if (!kind)
            continue;
        accepted.append({PromptWorkflowCommand{*kind, match.captured(0), index}, match.capturedStart(0),
                         match.capturedLength(0)});
    }
    return accepted;
}

} // namespace

const QRegularExpression &ExecutionTokenParser::tokenExpression()
{
    thread_local const QRegularExpression expression(
        QStringLiteral("\\{\\{\\s*(PROMPT|CHAIN):([^}\\n]+)\\}\\}"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    return expression;
}

QList<PromptWorkflowCommand> ExecutionTokenParser::commands(const QString &text)
{
    QList<PromptWorkflowCommand> result;
    for (const AcceptedToken &token : acceptedTokens(text))
        result.append(token.command);
    return result;
}

PromptWorkflowParseResult ExecutionTokenParser::parse(const QString &text)
{
    const QList<AcceptedToken> accepted = acceptedTokens(text);
    // Each token goes by its own range. Searching for the token's text instead could cut into an
    // earlier rejected token that ends in the same characters and leave the accepted one in the
    // text that is sent.
    QList<TextMatches::Edit> removals;
    removals.reserve(accepted.size());
    for (const AcceptedToken &token : accepted)
        removals.append({token.start, token.length, QString()});
    const QString remaining = TextMatches::applyEdits(text, removals);
    PromptWorkflowParseResult result;
    result.promptText = UnicodeText::trimmed(remaining);
    result.commands.reserve(accepted.size());
    for (const AcceptedToken &token : accepted)
        result.commands.append(token.command);
    return result;
}

QString ExecutionTokenParser::removeTokens(const QString &text)
{
    return parse(text).promptText;
}

QStringList ExecutionTokenParser::referencedCodes(const QString &text)
{
    QStringList codes;
    for (const QRegularExpressionMatch &match : TextMatches::find(tokenExpression(), text)) {
        if (match.capturedStart(1) < 0 || match.capturedStart(2) < 0)
            continue;
        const QString payload = match.captured(2);
        if (match.captured(1).toUpper() == u"PROMPT") {
            codes.append(codeKey(payload));
            continue;
        }
        for (const QString &piece : payload.split(u'|', Qt::KeepEmptyParts))
            codes.append(codeKey(piece));
    }
    return codes;
}

qint64 ExecutionTokenParser::referenceCount(const QString &code, const QStringList &texts)
{
    const QString key = codeKey(code);
    if (key.isEmpty())
        return 0;
    qint64 count = 0;
    for (const QString &text : texts) {
        const QStringList codes = referencedCodes(text);
        count += std::count(codes.cbegin(), codes.cend(), key);
    }
    return count;
}
