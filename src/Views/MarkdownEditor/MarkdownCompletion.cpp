/*
 * Puts completion candidates in the order they are offered: the two library lists are sorted in
 * place through a shared collator setup, the variable names into a new list.
 */
#include "Views/MarkdownEditor/MarkdownCompletion.h"

#include <QCollator>

#include <algorithm>

namespace {

QCollator caseInsensitiveCollator()
{
    QCollator collator(QLocale::system());
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator;
}

} // namespace

void sortPromptsByCode(QList<Prompt> &prompts)
{
    const QCollator collator = caseInsensitiveCollator();
    // Codes that differ only in case compare equal, so they keep their incoming order.
    std::stable_sort(prompts.begin(), prompts.end(), [&](const Prompt &a, const Prompt &b) {
        return collator.compare(a.chainCode, b.chainCode) < 0;
    });
}

void sortSnippetsByIdentifier(QList<Snippet> &snippets)
{
    const QCollator collator = caseInsensitiveCollator();
    std::stable_sort(snippets.begin(), snippets.end(), [&](const Snippet &a, const Snippet &b) {
        return collator.compare(a.identifier, b.identifier) < 0;
    });
}

QStringList sortedVariableNames(const QSet<QString> &names)
{
    // A QSet has no defined order, so without the sort the names could change places between runs.
    QStringList sorted(names.begin(), names.end());
    // QString's operator< compares UTF-16 code units.
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}
