/*
 * Builds the snippet list's creation row by handing its fixed texts to NewPromptGhostRow.
 */
#include "Views/Snippets/NewSnippetGhostRow.h"

NewSnippetGhostRow::NewSnippetGhostRow(QWidget *parent)
    : NewPromptGhostRow(Texts{title(), caption(), accessibilityLabel(), accessibilityHint()}, parent)
{
    setObjectName(QStringLiteral("newSnippetRow"));
}
