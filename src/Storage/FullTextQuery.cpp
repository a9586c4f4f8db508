#include "Storage/FullTextQuery.h"

#include "Storage/Sql/DatabaseConnection.h"

#include <memory>

namespace FullTextQuery {

namespace {

bool isTokenByte(unsigned char byte)
{
    return byte >= 0x80 || (byte >= '0' && byte <= '9') || (byte >= 'a' && byte <= 'z') ||
           (byte >= 'A' && byte <= 'Z');
}

// A private in-memory database holding one empty FTS5 table, opened once per thread and kept:
// opening one and creating the table costs more than many searches.
DatabaseConnection *checkingConnection()
{
    thread_local std::unique_ptr<DatabaseConnection> connection;
    thread_local bool failed = false;
    if (connection || failed)
        return connection.get();
    auto opened = DatabaseConnection::open(QStringLiteral(":memory:"));
    if (!opened ||
        !(*opened)->execute(QStringLiteral("CREATE VIRTUAL TABLE pattern_check USING fts5(text)"))) {
        // Nothing to check with: every pattern counts as rejected, so searches use the substring
        // query rather than fail.
        failed = true;
        return nullptr;
    }
    connection = std::move(*opened);
    return connection.get();
}

} // namespace

QStringList asciiTokens(const QString &query)
{
    const QByteArray bytes = query.toUtf8();
    QStringList tokens;
    QByteArray token;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (isTokenByte(byte)) {
            token.append(byte >= 'A' && byte <= 'Z' ? char(byte + ('a' - 'A')) : c);
        } else if (!token.isEmpty()) {
            tokens.append(QString::fromUtf8(token));
            token.clear();
        }
    }
    if (!token.isEmpty())
        tokens.append(QString::fromUtf8(token));
    return tokens;
}

bool isAcceptedPattern(const QString &pattern)
{
    DatabaseConnection *connection = checkingConnection();
    if (!connection)
        return false;
    return connection
        ->fetchRows(QStringLiteral("SELECT rowid FROM pattern_check WHERE pattern_check MATCH ?"), {pattern})
        .hasValue();
}

std::optional<QString> prefixPattern(const QString &query)
{
    const QStringList tokens = asciiTokens(query);
    if (tokens.isEmpty())
        return std::nullopt;
    QStringList terms;
    terms.reserve(tokens.size());
    for (const QString &token : tokens)
        terms.append(token + QLatin1Char('*'));
    QString pattern = terms.join(QLatin1Char(' '));
    if (!isAcceptedPattern(pattern))
        return std::nullopt;
    return pattern;
}

} // namespace FullTextQuery
