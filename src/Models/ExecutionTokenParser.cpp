#include "Models/ExecutionTokenParser.h"

#include "Models/PromptChainCode.h"
#include "Models/TextMatches.h"
#include "Utilities/TextViewMap.h"

#include <QHash>

#include <algorithm>
#include <functional>
#include <optional>

namespace {

QString codeKey(QStringView code)
{
    return PromptChainCode::normalized(code);
}

// Whether codes are valid, each distinct code of a text checked once.
class CodeValidity {
public:
    bool isValid(const QString &code)
    {
        auto known = m_known.constFind(code);
        if (known == m_known.cend())
            known = m_known.insert(code, !PromptChainCode::validationMessage(code).has_value());
        return *known;
    }

private:
    QHash<QString, bool> m_known;
};

// The expression admits only these two words, in any letter case.
bool isPromptWord(QStringView word)
{
    return word.compare(u"PROMPT", Qt::CaseInsensitive) == 0;
}

bool isChainWord(QStringView word)
{
    return word.compare(u"CHAIN", Qt::CaseInsensitive) == 0;
}

// The command one match asks for, or nothing when any of its codes is invalid.
std::optional<PromptWorkflowCommand::Kind> commandKind(QStringView word, QStringView payload,
                                                       CodeValidity &validity)
{
    if (isPromptWord(word)) {
        const QString code = codeKey(payload);
        if (!validity.isValid(code))
            return std::nullopt;
        return PromptWorkflowCommand::Kind::prompt(code);
    }
    if (isChainWord(word)) {
        QStringList codes;
        // Empty pieces are kept so that "a||b" and "a|" fail as a whole.
        for (const QStringView piece : payload.split(u'|', Qt::KeepEmptyParts)) {
            const QString code = codeKey(piece);
            if (!validity.isValid(code))
                return std::nullopt;
            codes.append(code);
        }
        if (codes.isEmpty())
            return std::nullopt;
        return PromptWorkflowCommand::Kind::chain(codes);
    }
    return std::nullopt;
}

// The command and the token text of each distinct token, worked out once per text: a long text
// names the same few tokens again and again, normalising a code goes through ICU, and every
// command of the same token shares one copy of its text.
class TokenCommands {
public:
    struct Known {
        std::optional<PromptWorkflowCommand::Kind> kind;
        QString token;
    };

    // `token` is the whole match; `word` and `payload` its two groups.
    const Known &known(QStringView token, QStringView word, QStringView payload)
    {
        auto found = m_known.find(token);
        if (found == m_known.end()) {
            QString text = token.toString();
            Known known{commandKind(word, payload, m_validity), text};
            found = m_known.emplace(std::move(text), std::move(known)).first;
        }
        return found->second;
    }

private:
    CodeValidity m_validity;
    TextViewMap<Known> m_known;
};

// Calls `accept(command, match)` for each token of the text that becomes a command, in text order.
void forEachAcceptedToken(
    const QString &text,
    const std::function<void(PromptWorkflowCommand &&command, const QRegularExpressionMatch &match)> &accept)
{
    TokenCommands commands;
    // Every match uses up its ordinal, whether or not it becomes a command.
    qint64 index = 0;
    TextMatches::forEach(
        ExecutionTokenParser::tokenExpression(), text, [&](const QRegularExpressionMatch &match) {
            const qint64 ordinal = index++;
            // A group that captured nothing has a null view.
            const QStringView word = match.capturedView(1);
            const QStringView payload = match.capturedView(2);
            if (word.isNull() || payload.isNull())
                return;
            const TokenCommands::Known &known = commands.known(match.capturedView(0), word, payload);
            if (known.kind)
                accept(PromptWorkflowCommand{*known.kind, known.token, ordinal}, match);
        });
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
    forEachAcceptedToken(text, [&](PromptWorkflowCommand &&command, const QRegularExpressionMatch &) {
        result.append(std::move(command));
    });
    return result;
}

PromptWorkflowParseResult ExecutionTokenParser::parse(const QString &text)
{
    // Each token goes by its own range. Searching for the token's text instead could cut into an
    // earlier rejected token that ends in the same characters and leave the accepted one in the
    // text that is sent. The rest is copied in one pass as the tokens are read: removing in place
    // would move the rest of the text once per token.
    PromptWorkflowParseResult result;
    const QStringView source(text);
    QString remaining;
    qsizetype copied = 0;
    forEachAcceptedToken(text, [&](PromptWorkflowCommand &&command, const QRegularExpressionMatch &match) {
        if (result.commands.isEmpty())
            remaining.reserve(text.size());
        result.commands.append(std::move(command));
        remaining.append(source.sliced(copied, match.capturedStart(0) - copied));
        copied = match.capturedEnd(0);
    });
    // Trimmed in place (the same white space as UnicodeText::trimmed), not copied once more.
    if (result.commands.isEmpty()) {
        result.promptText = text.trimmed();
    } else {
        remaining.append(source.sliced(copied));
        result.promptText = std::move(remaining).trimmed();
    }
    return result;
}

QString ExecutionTokenParser::removeTokens(const QString &text)
{
    return parse(text).promptText;
}

QStringList ExecutionTokenParser::referencedCodes(const QString &text)
{
    QStringList codes;
    TextMatches::forEach(tokenExpression(), text, [&](const QRegularExpressionMatch &match) {
        if (match.capturedStart(1) < 0 || match.capturedStart(2) < 0)
            return;
        const QStringView payload = match.capturedView(2);
        if (isPromptWord(match.capturedView(1))) {
            codes.append(codeKey(payload));
            return;
        }
        for (const QStringView piece : payload.split(u'|', Qt::KeepEmptyParts))
            codes.append(codeKey(piece));
    });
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
