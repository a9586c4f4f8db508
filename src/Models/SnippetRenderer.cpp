#include "Models/SnippetRenderer.h"

#include "Models/Prompt.h"
#include "Models/Snippet.h"
#include "Utilities/UnicodeText.h"

#include <QHash>

namespace {

QString lookupKey(QStringView name)
{
    return UnicodeText::lowercased(UnicodeText::trimmed(name));
}

QList<QRegularExpressionMatch> referenceMatches(const QString &text)
{
    QList<QRegularExpressionMatch> matches;
    const QRegularExpression &expression = SnippetRenderer::referenceExpression();
    if (!expression.isValid())
        return matches;
    QRegularExpressionMatchIterator iterator = expression.globalMatch(text);
    while (iterator.hasNext()) {
        const QRegularExpressionMatch match = iterator.next();
        if (match.capturedStart(0) >= 0 && match.capturedStart(1) >= 0)
            matches.append(match);
    }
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

    QString result = text;
    // Last match first, so a replacement never moves the matches before it and inserted content is
    // never read again: a snippet may carry variables and workflow tokens for the later steps.
    for (auto it = matches.crbegin(); it != matches.crend(); ++it) {
        const QString writtenName = UnicodeText::trimmed(it->captured(1));
        const Snippet *snippet = byKey.value(UnicodeText::lowercased(writtenName), nullptr);
        if (!snippet)
            return unexpected(RenderError::missingSnippet(writtenName));
        if (!referencedNames(QStringList{snippet->content}).isEmpty())
            return unexpected(RenderError::nestedSnippet(snippet->identifier));
        result.replace(it->capturedStart(0), it->capturedLength(0), snippet->content);
    }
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
    const QList<QRegularExpressionMatch> matches = referenceMatches(text);
    QString result = text;
    for (auto it = matches.crbegin(); it != matches.crend(); ++it) {
        if (lookupKey(it->captured(1)) == oldKey)
            result.replace(it->capturedStart(0), it->capturedLength(0), replacement);
    }
    return result;
}
