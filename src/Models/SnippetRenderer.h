#pragma once

#include "Utilities/Expected.h"

#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

struct Prompt;
struct Snippet;

// Expands, lists and renames snippet references: "{{SNIPPET:identifier}}", the word in any letter
// case, a name of any characters but "}" (line breaks included). A name is looked up trimmed and
// lower-cased. Snippets are one level deep: a snippet's content may not refer to snippets.
//
// Stateless; every function may run on any thread.
class SnippetRenderer {
public:
    SnippetRenderer() = delete;

    class RenderError {
    public:
        enum class Kind {
            missingSnippet, // payload: the name as written in the reference, trimmed
            nestedSnippet,  // payload: the offending snippet's identifier as stored
        };

        static RenderError missingSnippet(const QString &name) { return {Kind::missingSnippet, name}; }
        static RenderError nestedSnippet(const QString &identifier)
        {
            return {Kind::nestedSnippet, identifier};
        }

        Kind kind() const { return m_kind; }
        const QString &payload() const { return m_payload; }
        QString description() const;

        bool operator==(const RenderError &) const = default;

    private:
        RenderError(Kind kind, const QString &payload) : m_kind(kind), m_payload(payload) {}

        Kind m_kind;
        QString m_payload;
    };

    // The text with every reference replaced by its snippet's content; inserted content is not
    // scanned again. Of several bad references the last is reported. Of two snippets with the same
    // key, the later one in the list is used.
    static Expected<QString, RenderError> render(const QString &text, const QList<Snippet> &snippets);
    // Whether the prompt's text or output path holds a reference: without one, rendering needs no
    // snippets.
    static bool hasReferences(const Prompt &prompt);
    // A copy of the prompt with its text and then, when it has one, its output path rendered.
    static Expected<Prompt, RenderError> renderPrompt(const Prompt &prompt, const QList<Snippet> &snippets);
    // The names of all references, trimmed, blank ones left out, letter case kept, in order, with repeats.
    static QStringList referencedNames(const QStringList &texts);
    // The same for a prompt's text and then its output path.
    static QStringList referencedNames(const Prompt &prompt);
    // Every reference whose name, trimmed and lower-cased, is the old identifier trimmed and
    // lower-cased becomes "{{SNIPPET:" + newIdentifier + "}}"; the rest of the text stays as it is.
    static QString renameReferences(const QString &text, const QString &oldIdentifier,
                                    const QString &newIdentifier);

    // The compiled reference expression (group 1 the name). One copy per thread.
    static const QRegularExpression &referenceExpression();
};
