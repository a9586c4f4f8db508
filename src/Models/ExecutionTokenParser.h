#pragma once

#include "Models/PromptWorkflowCommand.h"
#include "Models/PromptWorkflowParseResult.h"

#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

// Reads the workflow tokens of a prompt text: "{{PROMPT:code}}" runs one more prompt after a
// successful run, "{{CHAIN:a|b|c}}" runs several one after another. "{{", optional white space,
// the word in any letter case, ":" right after it, a payload without "}" or line feed, "}}".
//
// Stateless; every function may run on any thread.
class ExecutionTokenParser {
public:
    ExecutionTokenParser() = delete;

    // The accepted tokens in text order. A token whose code (or any piece of a chain, an empty
    // piece included) is not a valid prompt code yields nothing and stays in the sent text.
    static QList<PromptWorkflowCommand> commands(const QString &text);
    // The text without its accepted tokens, trimmed at both ends, and those tokens as commands.
    static PromptWorkflowParseResult parse(const QString &text);
    // parse(text).promptText.
    static QString removeTokens(const QString &text);
    // Every code that any token names, valid or not, trimmed and lower-cased, in text order with
    // repeats; a chain contributes each of its pieces, empty ones included.
    static QStringList referencedCodes(const QString &text);
    // How many times the texts name the code (compared trimmed and lower-cased); 0 for a blank code.
    static qint64 referenceCount(const QString &code, const QStringList &texts);

    // The compiled token expression (group 1 the word, group 2 the payload). One copy per thread,
    // because a QRegularExpression may not be shared between threads.
    static const QRegularExpression &tokenExpression();
};
