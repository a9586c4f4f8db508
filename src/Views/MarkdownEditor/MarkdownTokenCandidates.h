#pragma once

#include "Models/Prompt.h"
#include "Models/Snippet.h"
#include "Views/MarkdownEditor/MarkdownCompletion.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

class QTextDocument;

// What may follow a "{{" under the caret, and the entries of the three token pickers. Positions are
// UTF-16 units of the editor's text: its block texts joined with "\n", so that they are document
// positions.

// The document's text with one "\n" between blocks.
QString editorText(const QTextDocument &document);

// Case-insensitive under the user's locale, as the completion lists and the pickers filter.
bool containsIgnoringCase(const QString &text, const QString &query);

// The popup's rows for a caret at `location` with a selection of `length`, or none when there is
// nothing to offer (the popup hides).
std::optional<MarkdownCompletionContext> computeCompletionContext(const QString &text, qsizetype location,
                                                                  qsizetype length,
                                                                  const QList<Prompt> &prompts,
                                                                  const QList<Snippet> &snippets,
                                                                  bool allowsSnippetCompletions);

// The pickers' entries, in their offered order: the title is what gets inserted, the replacement is
// empty.
QList<MarkdownCompletionItem> variablePickerEntries();
QList<MarkdownCompletionItem> snippetPickerEntries(QList<Snippet> snippets);
QList<MarkdownCompletionItem> promptPickerEntries(QList<Prompt> prompts);
// The entries whose title, else detail, contains the search text trimmed of white space; all of
// them for a blank search.
QList<MarkdownCompletionItem> filterPickerEntries(const QList<MarkdownCompletionItem> &entries,
                                                  const QString &searchText);
