#pragma once

#include "Models/Prompt.h"

#include <QList>
#include <QWidget>

class CapsuleBadge;
class QVBoxLayout;
class SnippetPromptUsageRow;

// "Prompts using this snippet" with its count and one row per prompt, in the order given. The
// editor shows it only while some prompt uses the snippet; a row's press reports its prompt.
class SnippetUsageSection : public QWidget {
    Q_OBJECT

public:
    explicit SnippetUsageSection(QWidget *parent = nullptr);

    static QString title() { return QStringLiteral("Prompts using this snippet"); }

    // Replaces every row; hides the section for an empty list.
    void setPrompts(const QList<Prompt> &prompts);
    QList<SnippetPromptUsageRow *> rows() const { return m_rows; }
    CapsuleBadge *countBadge() const { return m_badge; }

Q_SIGNALS:
    void promptActivated(const QUuid &promptID);

private:
    QVBoxLayout *m_rowsLayout = nullptr;
    QWidget *m_titleLine = nullptr;
    CapsuleBadge *m_badge = nullptr;
    QList<SnippetPromptUsageRow *> m_rows;
};
