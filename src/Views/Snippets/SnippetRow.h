#pragma once

#include "Models/Snippet.h"

#include <QWidget>

class CapsuleBadge;
class ElidedLabel;
class SymbolView;

// One snippet of the list: the braces tile (filled for a built-in snippet), the title and the
// "{{SNIPPET:code}}" reference in monospace, and the number of prompts using it while there are
// any. Presents only: the list reads the count when it builds its rows and handles selection.
class SnippetRow : public QWidget {
    Q_OBJECT

public:
    static constexpr int iconFrame = 30;

    SnippetRow(const Snippet &snippet, qint64 usageCount, QWidget *parent = nullptr);

    static QString untitled() { return QStringLiteral("Untitled snippet"); }
    static QString hint() { return QStringLiteral("Opens the snippet editor"); }
    // What a screen reader says for the row: title, "code <code>", "built in", the references
    // and the trimmed content, joined by ", ".
    static QString accessibilityText(const Snippet &snippet, qint64 usageCount);
    static QString symbolName(const Snippet &snippet);

    // The selected row's texts take the selection's text colour.
    void setHighlighted(bool highlighted);
    bool isHighlighted() const { return m_highlighted; }

    ElidedLabel *titleText() const { return m_title; }
    ElidedLabel *referenceText() const { return m_reference; }
    // The count badge, or null for a snippet no prompt uses.
    CapsuleBadge *badge() const { return m_badge; }
    SymbolView *icon() const { return m_icon; }

private:
    ElidedLabel *m_title = nullptr;
    ElidedLabel *m_reference = nullptr;
    CapsuleBadge *m_badge = nullptr;
    SymbolView *m_icon = nullptr;
    bool m_highlighted = false;
};
