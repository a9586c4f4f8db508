#include "Models/SnippetRenderer.h"

#include "Models/Prompt.h"
#include "Models/Snippet.h"
#include "Models/TextMatches.h"
#include "Utilities/UnicodeText.h"

#include <QHash>

namespace {

QString lookupKey(QStringView name)
{
    return UnicodeText::lowercased(UnicodeText::trimmed(name));
}

QList<QRegularExpressionMatch> referenceMatches(const QString &text)
{
    QList<QRegularExpressionMatch> matches = TextMatches::find(SnippetRenderer::referenceExpression(), text);
    matches.removeIf([](const QRegularExpressionMatch &match) { return match.capturedStart(1) < 0; });
    return matches;
}

} // namespace

QString SnippetRenderer::RenderError::description() const
{
    switch (m_kind) {
    case Kind::missingSnippet:
        return QStringLiteral("Missing snippet: ") + m_payload;
    case Kind::nestedSnippet:
        return QStringLiteral("Snippet ") + m_payload +
               QStringLiteral(" contains another snippet reference. Snippets cannot contain other snippets.");
    }
    return QString();
}

const QRegularExpression &SnippetRenderer::referenceExpression()
{
    thread_local const QRegularExpression expression(QStringLiteral("\\{\\{SNIPPET:([^}]+)\\}\\}"),
                                                     QRegularExpression::CaseInsensitiveOption |
                                                         QRegularExpression::UseUnicodePropertiesOption);
    return expression;
}

Expected<QString, SnippetRenderer::RenderError> SnippetRenderer::render(const QString &text,
                                                                        const QList<Snippet> &snippets)
{
    const QList<QRegularExpressionMatch> matches = referenceMatches(text);
    if (matches.isEmpty())
        return text;

    // Later snippets overwrite earlier ones with the same key.
    QHash<QString, const Snippet *> byKey;
    for (const Snippet &snippet : snippets)
        byKey.insert(lookupKey(snippet.identifier), &snippet);

    // Whether a snippet's content refers to snippets, read once per snippet however often it is used.
    QHash<const Snippet *, bool> nesting;
    // Inserted content is never read again: a snippet may carry variables and workflow tokens for
    // the later steps. Of several bad references the last one is reported.
    std::optional<RenderError> error;
    const auto content = [&](const QRegularExpressionMatch &match) -> std::optional<QString> {
        const QString writtenName = UnicodeText::trimmed(match.captured(1));
        const Snippet *snippet = byKey.value(UnicodeText::lowercased(writtenName), nullptr);
        if (!snippet) {
            error = RenderError::missingSnippet(writtenName);
            return std::nullopt;
        }
        auto nests = nesting.constFind(snippet);
        if (nests == nesting.cend())
            nests = nesting.insert(snippet, !referencedNames(QStringList{snippet->content}).isEmpty());
        if (*nests) {
            error = RenderError::nestedSnippet(snippet->identifier);
            return std::nullopt;
        }
        return error ? std::nullopt : std::optional<QString>(snippet->content);
    };
    const QString result = TextMatches::replace(text, matches, content);
    if (error)
        return unexpected(*error);
    return result;
}

Expected<Prompt, SnippetRenderer::RenderError> SnippetRenderer::renderPrompt(const Prompt &prompt,
                                                                             const QList<Snippet> &snippets)
{
    Prompt rendered = prompt;
    Expected<QString, RenderError> text = render(prompt.promptText, snippets);
    if (!text)
        return unexpected(text.error());
    rendered.promptText = *text;
    if (prompt.outputFilePath) {
        Expected<QString, RenderError> path = render(*prompt.outputFilePath, snippets);
        if (!path)
            return unexpected(path.error());
        rendered.outputFilePath = *path;
    }
    return rendered;
}

QStringList SnippetRenderer::referencedNames(const QStringList &texts)
{
    QStringList names;
    for (const QString &text : texts) {
        for (const QRegularExpressionMatch &match : referenceMatches(text)) {
            const QString name = UnicodeText::trimmed(match.captured(1));
            if (!name.isEmpty())
                names.append(name);
        }
    }
    return names;
}

QStringList SnippetRenderer::referencedNames(const Prompt &prompt)
{
    return referencedNames(QStringList{prompt.promptText, prompt.outputFilePath.value_or(QString())});
}

QString SnippetRenderer::renameReferences(const QString &text, const QString &oldIdentifier,
                                          const QString &newIdentifier)
{
    const QString oldKey = lookupKey(oldIdentifier);
    const QString replacement = QStringLiteral("{{SNIPPET:") + newIdentifier + QStringLiteral("}}");
    const auto renamed = [&](const QRegularExpressionMatch &match) -> std::optional<QString> {
        if (lookupKey(match.captured(1)) != oldKey)
            return std::nullopt;
        return replacement;
    };
    return TextMatches::replace(text, referenceMatches(text), renamed);
}
