#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Turns what the user typed into an FTS5 prefix query over prompts_fts.
namespace FullTextQuery {

// The tokens FTS5's "ascii" tokenizer (default options) makes of `query`, worked on its UTF-8
// bytes: ASCII letters and digits and every byte from 0x80 up are token characters, every other
// ASCII byte separates ("_" too), and only A-Z are lower-cased.
QStringList asciiTokens(const QString &query);

// Every token followed by "*", joined by single spaces: each word of the query must match the
// start of a word. Nothing when the query has no token, or when FTS5 would reject the pattern
// (checked on a private in-memory database, never the library).
std::optional<QString> prefixPattern(const QString &query);

// Whether FTS5 accepts `pattern` as a MATCH expression. FTS5 reports syntax errors when the
// statement is stepped, not when it is prepared, so the check runs a query on an empty table.
bool isAcceptedPattern(const QString &pattern);

} // namespace FullTextQuery
