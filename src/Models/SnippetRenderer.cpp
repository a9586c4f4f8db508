/*
 * Finds snippet references with one shared expression and replaces, collects or renames them
 * through TextMatches. Rendering looks each name up by a trimmed, lower-cased key and checks that
 * the snippet found refers to no other before inserting its content. renderPrompt applies render
 * to the prompt's text and output path, and renaming uses the same key, so it matches the names
 * that rendering would.
 */
#include "Models/SnippetRenderer.h"

#include "Models/Prompt.h"
#include "Models/Snippet.h"
#include "Models/TextMatches.h"
#include "Utilities/TextViewMap.h"
#include "Utilities/UnicodeText.h"

#include <QHash>

namespace {

// Both sides of a lookup must pass through here: the stored identifier "Foo" and the reference
// name " foo " both become "foo".
QString lookupKey(QStringView name)
{
    return UnicodeText::lowercased(name.trimmed());
}

// capturedStart gives -1 for a group that took no part in the match.
bool hasName(const QRegularExpressionMatch &match)
{
    return match.capturedStart(1) >= 0;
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
    // Group 1 needs at least one character, so "{{SNIPPET:}}" is plain text, while "{{snippet: Foo
    // }}" matches with " Foo " as its name. The returned reference belongs to the calling thread
    // and should not be handed to another.
    thread_local const QRegularExpression expression(QStringLiteral("\\{\\{SNIPPET:([^}]+)\\}\\}"),
                                                     QRegularExpression::CaseInsensitiveOption |
                                                         QRegularExpression::UseUnicodePropertiesOption);
    return expression;
}

Expected<QString, SnippetRenderer::RenderError> SnippetRenderer::render(const QString &text,
                                                                        const QList<Snippet> &snippets)
{
    // Made on the first reference. Later snippets overwrite earlier ones with the same key.
    std::optional<QHash<QString, const Snippet *>> byKey;
    // What each distinct name, as written, comes to: a long text repeats the same few references,
    // and looking a name up goes through ICU. Null for a name no snippet has.
    TextViewMap<const Snippet *> byName;
    // Whether a snippet's content refers to snippets, read once per snippet however often it is used.
    QHash<const Snippet *, bool> nesting;
    // Inserted content is never read again: a snippet may carry variables and workflow tokens for
    // the later steps. Of several bad references the last one is reported.
    std::optional<RenderError> error;
    // Called for the matches in text order. Returning nullopt leaves the reference as written.
    const auto content = [&](const QRegularExpressionMatch &match) -> std::optional<QString> {
        if (!hasName(match))
            return std::nullopt;
        const QStringView name = match.capturedView(1);
        // Keyed by the name as written, so "Foo" and "foo" take two entries that lead to the same
        // snippet.
        auto named = byName.find(name);
        if (named == byName.end()) {
            if (!byKey) {
                byKey.emplace();
                // The maps keep pointers into the caller's list, so that list must stay unchanged
                // until render returns.
                for (const Snippet &snippet : snippets)
                    byKey->insert(lookupKey(snippet.identifier), &snippet);
            }
            named = byName.emplace(name.toString(), byKey->value(lookupKey(name), nullptr)).first;
        }
        const Snippet *snippet = named->second;
        if (!snippet) {
            // Overwrites any earlier error, which is how the last bad reference comes to be the
            // one reported.
            error = RenderError::missingSnippet(UnicodeText::trimmed(name));
            return std::nullopt;
        }
        auto nests = nesting.constFind(snippet);
        if (nests == nesting.cend())
            nests = nesting.insert(snippet, !referencedNames(QStringList{snippet->content}).isEmpty());
        // A reference with a blank name, such as "{{SNIPPET: }}", does not count as nesting,
        // because referencedNames leaves it out.
        if (*nests) {
            error = RenderError::nestedSnippet(snippet->identifier);
            return std::nullopt;
        }
        // After an error the scan goes on only to find later errors. The text will be discarded,
        // so no more content is copied into it.
        return error ? std::nullopt : std::optional<QString>(snippet->content);
    };
    const QString result = TextMatches::replace(referenceExpression(), text, content);
    if (error)
        return unexpected(*error);
    return result;
}

bool SnippetRenderer::hasReferences(const Prompt &prompt)
{
    return referenceExpression().match(prompt.promptText).hasMatch() ||
           (prompt.outputFilePath && referenceExpression().match(*prompt.outputFilePath).hasMatch());
}

// The path is rendered only once the text has succeeded, so when both hold bad references the
// error comes from the text. The given prompt is left unchanged either way.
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
        TextMatches::forEach(referenceExpression(), text, [&](const QRegularExpressionMatch &match) {
            if (!hasName(match))
                return;
            QString name = UnicodeText::trimmed(match.capturedView(1));
            if (!name.isEmpty())
                names.append(std::move(name));
        });
    }
    return names;
}

QStringList SnippetRenderer::referencedNames(const Prompt &prompt)
{
    // An absent path is passed as an empty text, which cannot hold a match and so adds no names.
    return referencedNames(QStringList{prompt.promptText, prompt.outputFilePath.value_or(QString())});
}

// Renaming "Sig" to "signature" turns "{{snippet: SIG }}" into "{{SNIPPET:signature}}": both names
// have the key "sig", and the whole token is rewritten, including its letter case and inner
// spaces. The new identifier is inserted exactly as given.
QString SnippetRenderer::renameReferences(const QString &text, const QString &oldIdentifier,
                                          const QString &newIdentifier)
{
    const QString oldKey = lookupKey(oldIdentifier);
    const QString replacement = QStringLiteral("{{SNIPPET:") + newIdentifier + QStringLiteral("}}");
    const auto renamed = [&](const QRegularExpressionMatch &match) -> std::optional<QString> {
        if (!hasName(match) || lookupKey(match.capturedView(1)) != oldKey)
            return std::nullopt;
        return replacement;
    };
    return TextMatches::replace(referenceExpression(), text, renamed);
}
