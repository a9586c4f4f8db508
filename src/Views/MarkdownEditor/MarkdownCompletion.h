#pragma once

#include "Models/Prompt.h"
#include "Models/Snippet.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

// What the editor's parts pass between them when the user completes or picks a token.
struct MarkdownCompletionItem {
    QString title;            // a command word, variable name, snippet identifier or prompt code
    QString detail;           // the row's second line
    QString replacement;      // replaces the context's range when accepted
    bool isInsertable = true; // false for the one hint row shown when nothing matches

    bool operator==(const MarkdownCompletionItem &) const = default;
};

struct MarkdownCompletionContext {
    // UTF-16 units of the text view's string; the range always ends at the caret.
    qsizetype location = 0;
    qsizetype length = 0;
    QList<MarkdownCompletionItem> items; // never empty

    bool operator==(const MarkdownCompletionContext &) const = default;
};

enum class MarkdownCompletionCommand { next, previous, accept, dismiss };

// The orders in which candidates are offered. The two library sorts compare case-insensitively
// under the user's locale and are stable; variable names sort by UTF-16 code units ("Z" before "a").
void sortPromptsByCode(QList<Prompt> &prompts);
void sortSnippetsByIdentifier(QList<Snippet> &snippets);
QStringList sortedVariableNames(const QSet<QString> &names);
