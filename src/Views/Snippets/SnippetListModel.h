#pragma once

#include "Models/Snippet.h"
#include "Views/Controls/LibraryListModel.h"

#include <QHash>

#include <functional>

class SnippetsViewModel;

// The snippet list's rows: the new-snippet row, the snippets the search keeps with the number of
// prompts using each (read once per reload, never while painting), and the no-match line.
class SnippetListModel final : public LibraryListModel {
    Q_OBJECT

public:
    static QString noMatchLine() { return QStringLiteral("No snippets match your search."); }

    // What a reader says for a snippet used by that many prompts.
    using SpokenText = std::function<QString(const Snippet &, qint64)>;

    // `snippets` must outlive the model.
    SnippetListModel(SnippetsViewModel &snippets, SpokenText spokenText, QString rowHint,
                     QObject *parent = nullptr);

    const Snippet &snippet(int item) const { return m_shown.at(item); }
    qint64 usageCount(int item) const;

protected:
    int readItems() override;
    NewRow newRow() const override;
    QUuid itemID(int item) const override { return m_shown.at(item).id; }
    QVariant itemData(int item, int role) const override;
    bool searchNarrows() const override;

private:
    SnippetsViewModel &m_snippets;
    SpokenText m_spokenText;
    QString m_rowHint;
    QList<Snippet> m_shown;
    QHash<QString, qint64> m_counts;
};
