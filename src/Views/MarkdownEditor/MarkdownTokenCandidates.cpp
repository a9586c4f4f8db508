/*
 * Works out what can complete a "{{" token at the caret and builds the rows offered for it.
 * computeCompletionContext looks back from the caret for open braces, reads the command word after
 * them and hands the rest, as a query, to the builder for that command, which returns rows with
 * ready replacement text. The picker functions list the same variables, snippets and prompts
 * unfiltered and without replacements, and filterPickerEntries narrows such a list. Nothing is
 * kept between calls except constant tables, and lists that get sorted are taken by value, so the
 * caller's order stays as it was.
 */
#include "Views/MarkdownEditor/MarkdownTokenCandidates.h"

#include "Models/PromptVariableResolver.h"

#include <QLocale>
#include <QTextDocument>

namespace {

// The word includes its colon, because it serves as the row's title, as the inserted text and as
// the prefix that is recognised later.
struct Command {
    QString word;
    QString detail;
};

const QList<Command> &commands()
{
    static const QList<Command> all{
        {QStringLiteral("VAR:"), QStringLiteral("Insert a variable reference")},
        {QStringLiteral("SNIPPET:"), QStringLiteral("Insert a reusable snippet reference")},
        {QStringLiteral("PROMPT:"), QStringLiteral("Insert a chained prompt reference")},
        {QStringLiteral("CHAIN:"), QStringLiteral("Insert a sequential prompt chain")},
    };
    return all;
}

// Tied to the order of the table: the snippet entry must stay at index 1, or commandItems would
// hide the wrong command.
const QString &snippetCommand()
{
    return commands().at(1).word;
}

// Spaces and tabs only: a line feed has already ended the search.
QString trimmedOfBlanks(const QString &text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (start < end && blank(text.at(start)))
        ++start;
    while (end > start && blank(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

// A row that only informs: it has no replacement, and its last field is false where the other rows
// here set true.
MarkdownCompletionItem hint(const QString &title, const QString &detail)
{
    return {title, detail, QString(), false};
}

QString snippetDetail(const Snippet &snippet)
{
    return snippet.title.isEmpty() ? QStringLiteral("Snippet") : snippet.title;
}

QString promptDetail(const Prompt &prompt)
{
    return prompt.name.isEmpty() ? QStringLiteral("Prompt") : prompt.name;
}

const QString &automaticVariableDetail()
{
    static const QString detail = QStringLiteral("Automatic variable");
    return detail;
}

// Matches anywhere in the word, so "p" keeps both SNIPPET: and PROMPT:. The replacement gets no
// closing braces, since a name or code must still follow the colon. An empty result stays empty
// here, and the caller then offers nothing.
QList<MarkdownCompletionItem> commandItems(const QString &fragment, bool allowsSnippetCompletions)
{
    QList<MarkdownCompletionItem> items;
    for (const Command &command : commands()) {
        if (command.word == snippetCommand() && !allowsSnippetCompletions)
            continue;
        // The fragment as typed: a leading blank keeps nothing.
        if (fragment.isEmpty() || containsIgnoringCase(command.word, fragment))
            items.append({command.word, command.detail, command.word, true});
    }
    return items;
}

// The replacement repeats the command word because the replaced range starts right after the
// braces; a typed "var:" thus becomes "VAR:".
QList<MarkdownCompletionItem> variableItems(const QString &query, const QString &closing)
{
    QList<MarkdownCompletionItem> items;
    for (const QString &name : sortedVariableNames(PromptVariableResolver::automaticVariableNames())) {
        if (query.isEmpty() || containsIgnoringCase(name, query))
            items.append({name, automaticVariableDetail(), QStringLiteral("VAR:") + name + closing, true});
    }
    if (items.isEmpty())
        items.append(hint(QStringLiteral("No variables found"),
                          QStringLiteral("Keep typing to use a custom variable name")));
    return items;
}

QList<MarkdownCompletionItem> snippetItems(QList<Snippet> snippets, const QString &query,
                                           const QString &closing)
{
    sortSnippetsByIdentifier(snippets);
    QList<MarkdownCompletionItem> items;
    for (const Snippet &snippet : std::as_const(snippets)) {
        if (query.isEmpty() || containsIgnoringCase(snippet.identifier, query) ||
            containsIgnoringCase(snippet.title, query))
            items.append({snippet.identifier, snippetDetail(snippet),
                          snippetCommand() + snippet.identifier + closing, true});
    }
    if (items.isEmpty())
        items.append(
            hint(QStringLiteral("No snippets found"), QStringLiteral("Keep typing to reference it anyway")));
    return items;
}

// `prefix` is the command word when the whole fragment is replaced, and empty when only the last
// code of a chain is.
QList<MarkdownCompletionItem> promptItems(QList<Prompt> prompts, const QString &query, const QString &prefix,
                                          const QString &closing)
{
    sortPromptsByCode(prompts);
    QList<MarkdownCompletionItem> items;
    for (const Prompt &prompt : std::as_const(prompts)) {
        if (query.isEmpty() || containsIgnoringCase(prompt.chainCode, query) ||
            containsIgnoringCase(prompt.name, query))
            items.append({prompt.chainCode, promptDetail(prompt), prefix + prompt.chainCode + closing, true});
    }
    if (items.isEmpty())
        items.append(hint(QStringLiteral("No prompts found"),
                          QStringLiteral("Keep typing to reference a prompt code")));
    return items;
}

} // namespace

QString editorText(const QTextDocument &document)
{
    // The raw text is the blocks' own characters with U+2029 between them, copied in one piece;
    // joining block by block costs four times as much. (toPlainText would also turn no-break
    // spaces into spaces.)
    QString text = document.toRawText();
    // One character for one character, so indexes into the result remain document positions.
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return text;
}

bool containsIgnoringCase(const QString &text, const QString &query)
{
    if (query.isEmpty())
        return true;
    // Lowering both sides by the user's locale applies language rules that the case-insensitive
    // comparison alone does not know, such as the Turkish dotless i.
    const QLocale locale = QLocale::system();
    return locale.toLower(text).contains(locale.toLower(query), Qt::CaseInsensitive);
}

// The returned range runs from just after the braces, or after a chain's last bar, up to the
// caret; text behind the caret is not part of it. For "Hi {{var:da" with the caret at 11, the
// braces are at 3, so the range starts at 5 with length 6 and the query is "da".
std::optional<MarkdownCompletionContext> computeCompletionContext(const QString &text, qsizetype location,
                                                                  qsizetype length,
                                                                  const QList<Prompt> &prompts,
                                                                  const QList<Snippet> &snippets,
                                                                  bool allowsSnippetCompletions)
{
    const qsizetype caret = location;
    // A selection has no single caret to complete at, and the bounds check must come before
    // first(), which requires a caret within the text.
    if (length != 0 || caret < 0 || text.size() < caret)
        return std::nullopt;
    // Braces before the last line feed would leave one in the fragment, so the search need not go
    // further back than the caret's line: typing in a long text stays cheap.
    const QStringView beforeCaret = QStringView(text).first(caret);
    // Without a line feed lastIndexOf gives -1, so the line starts at 0.
    const qsizetype lineStart = beforeCaret.lastIndexOf(u'\n') + 1;
    const qsizetype braces = beforeCaret.sliced(lineStart).lastIndexOf(u"{{");
    if (braces < 0)
        return std::nullopt;
    const qsizetype start = lineStart + braces + 2;
    const QString fragment = text.mid(start, caret - start);
    // Closing braces before the caret mean that the token is already finished.
    if (fragment.contains(QLatin1String("}}")) || fragment.contains(QLatin1Char('\n')))
        return std::nullopt;
    // Braces directly after the caret are reused, so that accepting a row does not double them.
    const QString closing =
        QStringView(text).sliced(caret).startsWith(u"}}") ? QString() : QStringLiteral("}}");
    // Used only to recognise the command; queries are cut from the fragment as typed.
    const QString upper = fragment.toUpper();

    MarkdownCompletionContext context{start, caret - start, {}};
    // Until a colon is typed the command word itself is being completed.
    if (!fragment.contains(QLatin1Char(':'))) {
        context.items = commandItems(fragment, allowsSnippetCompletions);
        if (context.items.isEmpty())
            return std::nullopt;
        return context;
    }
    if (upper.startsWith(QLatin1String("VAR:"))) {
        context.items = variableItems(trimmedOfBlanks(fragment.mid(4)), closing);
        return context;
    }
    // With snippets not allowed, "SNIPPET:" falls through to the prompt check below, which returns
    // none.
    if (allowsSnippetCompletions && upper.startsWith(snippetCommand())) {
        context.items =
            snippetItems(snippets, trimmedOfBlanks(fragment.mid(snippetCommand().size())), closing);
        return context;
    }
    const bool isPrompt = upper.startsWith(QLatin1String("PROMPT:"));
    if (!isPrompt && !upper.startsWith(QLatin1String("CHAIN:")))
        return std::nullopt;
    const QString command = isPrompt ? QStringLiteral("PROMPT:") : QStringLiteral("CHAIN:");
    const QString body = fragment.mid(command.size());
    // Only a chain separates codes with bars; in a prompt reference a bar is simply part of the
    // query.
    const qsizetype bar = isPrompt ? -1 : body.lastIndexOf(QLatin1Char('|'));
    if (bar >= 0) {
        // Only the code after the last bar is replaced; earlier codes and the command word stay.
        context.location = start + command.size() + bar + 1;
        // For "{{CHAIN:a1|b" with the caret at 12, the body starts at 8 and the bar is at 2 in it,
        // so the location is 11 and the length 1. Blanks typed after the bar lie in the range and
        // are replaced too.
        context.length = caret - context.location;
        context.items = promptItems(prompts, trimmedOfBlanks(body.mid(bar + 1)), QString(), closing);
    } else {
        context.items = promptItems(prompts, trimmedOfBlanks(body), command, closing);
    }
    return context;
}

QList<MarkdownCompletionItem> variablePickerEntries()
{
    QList<MarkdownCompletionItem> entries;
    for (const QString &name : sortedVariableNames(PromptVariableResolver::automaticVariableNames()))
        entries.append({name, automaticVariableDetail(), QString(), true});
    return entries;
}

QList<MarkdownCompletionItem> snippetPickerEntries(QList<Snippet> snippets)
{
    sortSnippetsByIdentifier(snippets);
    QList<MarkdownCompletionItem> entries;
    for (const Snippet &snippet : std::as_const(snippets))
        entries.append({snippet.identifier, snippetDetail(snippet), QString(), true});
    return entries;
}

// Sorted by the same function as the popup's prompt rows, so both show prompts in the same order.
QList<MarkdownCompletionItem> promptPickerEntries(QList<Prompt> prompts)
{
    sortPromptsByCode(prompts);
    QList<MarkdownCompletionItem> entries;
    for (const Prompt &prompt : std::as_const(prompts))
        entries.append({prompt.chainCode, promptDetail(prompt), QString(), true});
    return entries;
}

// Keeps the order of the entries. When nothing matches the result is empty, with no hint row as in
// the popup.
QList<MarkdownCompletionItem> filterPickerEntries(const QList<MarkdownCompletionItem> &entries,
                                                  const QString &searchText)
{
    const QString query = searchText.trimmed();
    if (query.isEmpty())
        return entries;
    QList<MarkdownCompletionItem> kept;
    for (const MarkdownCompletionItem &entry : entries) {
        if (containsIgnoringCase(entry.title, query) || containsIgnoringCase(entry.detail, query))
            kept.append(entry);
    }
    return kept;
}
