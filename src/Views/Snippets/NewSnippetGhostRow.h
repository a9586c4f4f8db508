#pragma once

#include "Views/Controls/NewPromptGhostRow.h"

// The first row of the snippet list: "New Snippet" with its caption; the list creates a snippet
// when it is activated. Never selected.
class NewSnippetGhostRow : public NewPromptGhostRow {
    Q_OBJECT

public:
    explicit NewSnippetGhostRow(QWidget *parent = nullptr);

    static QString title() { return QStringLiteral("New Snippet"); }
    static QString caption() { return QStringLiteral("Create reusable prompt text"); }
    static QString accessibilityLabel() { return QStringLiteral("New snippet"); }
    static QString accessibilityHint() { return QStringLiteral("Creates reusable prompt text"); }
};
