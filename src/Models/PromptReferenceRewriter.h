#pragma once

#include <QMap>
#include <QString>

// Rewrites the prompt codes inside workflow tokens when prompt codes change (a renamed prompt,
// a migration that regenerates codes, an imported package).
//
// Stateless; every function may run on any thread.
class PromptReferenceRewriter {
public:
    PromptReferenceRewriter() = delete;

    // `newCodes` maps code keys (trimmed, lower-cased) to new codes. With an empty map the text is
    // returned unchanged. Otherwise every token is written back in canonical form ("{{" + PROMPT or
    // CHAIN + ":" + payload + "}}", no space after "{{"): a mapped code is replaced by its new code,
    // surrounding spaces dropped; an unmapped code stays exactly as written. Codes are not validated.
    static QString rewrite(const QString &text, const QMap<QString, QString> &newCodes);
    // rewrite() with the single entry old code -> new code, both trimmed and lower-cased.
    static QString rewrite(const QString &text, const QString &oldCode, const QString &newCode);
};
