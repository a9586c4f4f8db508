#include "Storage/MigrationDataRewrites.h"

#include "Models/PromptChainCode.h"
#include "Models/PromptReferenceRewriter.h"
#include "Models/RunErrorMessage.h"
#include "Storage/UniqueCode.h"

#include <QMap>
#include <QSet>

#include <sqlite3.h>

namespace MigrationDataRewrites {

namespace {

using Result = Expected<void, DatabaseError>;

// A key that no code can equal: codes never hold control characters, and ids are unique.
QString placeholderKey(const QString &id)
{
    return QChar(u'\u0001') + id;
}

struct PromptCode {
    QString id;
    QString code;
    std::optional<bool> locked;
};

// Writes the chosen codes in two passes: first every row's key becomes a placeholder, then the
// final values. Rows written one after another while the unique index on chainCodeKey exists would
// otherwise clash with a code that a later row still holds, though the final codes are all distinct.
Result writePromptCodes(DatabaseConnection &db, const QList<PromptCode> &codes)
{
    for (const PromptCode &row : codes) {
        if (auto done = db.execute(QStringLiteral("UPDATE prompts SET chainCodeKey = ? WHERE id = ?"),
                                   {placeholderKey(row.id), row.id});
            !done)
            return done;
    }
    for (const PromptCode &row : codes) {
        auto done = row.locked
                        ? db.execute(QStringLiteral(
                                         "UPDATE prompts SET chainCode = ?, chainCodeKey = ?, isCodeLocked "
                                         "= ? WHERE id = ?"),
                                     {row.code, row.code, qint64(*row.locked ? 1 : 0), row.id})
                        : db.execute(QStringLiteral(
                                         "UPDATE prompts SET chainCode = ?, chainCodeKey = ? WHERE id = ?"),
                                     {row.code, row.code, row.id});
        if (!done)
            return done;
    }
    return {};
}

} // namespace

Result fillTriggerPromptIDs(DatabaseConnection &db)
{
    return db.execute(QStringLiteral("UPDATE triggers\n"
                                     "SET promptIDs = '[\"' || promptID || '\"]'\n"
                                     "WHERE promptIDs = '[]'"));
}

Result chooseDefaultAIProfile(DatabaseConnection &db)
{
    auto defaults = db.fetchInteger(QStringLiteral("SELECT COUNT(*) FROM ai_profiles WHERE isDefault = 1"));
    if (!defaults)
        return unexpected(std::move(defaults.error()));
    if (defaults->value_or(0) != 0)
        return {};
    auto first =
        db.fetchText(QStringLiteral("SELECT id FROM ai_profiles ORDER BY name COLLATE NOCASE ASC LIMIT 1"));
    if (!first)
        return unexpected(std::move(first.error()));
    if (!*first)
        return {};
    return db.execute(QStringLiteral("UPDATE ai_profiles SET isDefault = 1 WHERE id = ?"), {**first});
}

Result assignPromptChainCodes(DatabaseConnection &db)
{
    auto rows = db.fetchRows(QStringLiteral("SELECT id, chainCode\n"
                                            "FROM prompts\n"
                                            "ORDER BY createdAt ASC, name COLLATE NOCASE ASC"));
    if (!rows)
        return unexpected(std::move(rows.error()));

    QSet<QString> used;
    qint64 fallbackCounter = 1;
    QList<PromptCode> codes;
    for (const Row &row : *rows) {
        RowReader reader(row);
        const QString id = reader.text(QStringLiteral("id"));
        const QString stored = reader.optionalText(QStringLiteral("chainCode")).value_or(QString());
        if (reader.error())
            return unexpected(*reader.error());
        QString code = PromptChainCode::normalized(stored);
        if (PromptChainCode::validationMessage(code) || used.contains(code)) {
            qint64 n = fallbackCounter;
            while (used.contains(QStringLiteral("prompt-%1").arg(n)))
                ++n;
            code = QStringLiteral("prompt-%1").arg(n);
            fallbackCounter = n + 1;
        }
        used.insert(code);
        codes.append({id, code, std::nullopt});
    }
    return writePromptCodes(db, codes);
}

Result assignPromptTitleCodes(DatabaseConnection &db)
{
    auto rows = db.fetchRows(QStringLiteral("SELECT id, name, chainCode\n"
                                            "FROM prompts\n"
                                            "ORDER BY createdAt ASC, name COLLATE NOCASE ASC"));
    if (!rows)
        return unexpected(std::move(rows.error()));

    QSet<QString> used;
    QMap<QString, QString> renamed;
    QList<PromptCode> codes;
    for (const Row &row : *rows) {
        RowReader reader(row);
        const QString id = reader.text(QStringLiteral("id"));
        const QString name = reader.text(QStringLiteral("name"));
        const QString stored = reader.optionalText(QStringLiteral("chainCode")).value_or(QString());
        if (reader.error())
            return unexpected(*reader.error());
        const QString oldCode = PromptChainCode::normalized(stored);
        const bool keep = !oldCode.isEmpty() && !PromptChainCode::validationMessage(oldCode) &&
                          !PromptChainCode::isGeneratedCode(oldCode);
        const QString base = keep ? oldCode : PromptChainCode::slug(name);
        const QString code = uniqueUntitledCode(base, used);
        if (!oldCode.isEmpty() && oldCode != code)
            renamed.insert(oldCode, code);
        codes.append({id, code, keep});
    }
    if (auto written = writePromptCodes(db, codes); !written)
        return written;
    if (renamed.isEmpty())
        return {};

    auto texts = db.fetchRows(QStringLiteral("SELECT id, promptText FROM prompts"));
    if (!texts)
        return unexpected(std::move(texts.error()));
    for (const Row &row : *texts) {
        RowReader reader(row);
        const QString id = reader.text(QStringLiteral("id"));
        const QString text = reader.text(QStringLiteral("promptText"));
        if (reader.error())
            return unexpected(*reader.error());
        const QString rewritten = PromptReferenceRewriter::rewrite(text, renamed);
        if (rewritten == text)
            continue;
        if (auto done =
                db.execute(QStringLiteral("UPDATE prompts SET promptText = ? WHERE id = ?"), {rewritten, id});
            !done)
            return done;
    }
    return {};
}

Result lowerSnippetIdentifiers(DatabaseConnection &db)
{
    if (auto titled = db.execute(QStringLiteral("UPDATE snippets\n"
                                                "SET title = identifier\n"
                                                "WHERE title = ''"));
        !titled)
        return titled;

    // SQLite lowers the texts itself, so the values are exactly those of the statement below.
    auto rows =
        db.fetchRows(QStringLiteral("SELECT id, lower(identifier) AS identifier, lower(identifierKey) AS "
                                    "identifierKey FROM snippets ORDER BY rowid"));
    if (!rows)
        return unexpected(std::move(rows.error()));
    struct Snippet {
        QString id;
        QString identifier;
        QString key;
    };
    QList<Snippet> snippets;
    QSet<QString> allKeys;
    QSet<QString> seen;
    bool clash = false;
    for (const Row &row : *rows) {
        RowReader reader(row);
        Snippet snippet{reader.text(QStringLiteral("id")), reader.text(QStringLiteral("identifier")),
                        reader.text(QStringLiteral("identifierKey"))};
        if (reader.error())
            return unexpected(*reader.error());
        clash = clash || seen.contains(snippet.key);
        seen.insert(snippet.key);
        allKeys.insert(snippet.key);
        snippets.append(snippet);
    }

    if (!clash) {
        // Lowering cannot make a row's key equal to another row's current key unless their final
        // keys are equal too, so the one statement cannot fail on the unique key here.
        return db.execute(QStringLiteral("UPDATE snippets\n"
                                         "SET identifier = lower(identifier),\n"
                                         "    identifierKey = lower(identifierKey)"));
    }

    // The first row (by rowid) keeps each lowered key; a later one takes the first "-<n>" variant
    // that no row holds or will hold.
    QSet<QString> taken;
    for (Snippet &snippet : snippets) {
        if (taken.contains(snippet.key)) {
            for (int n = 2;; ++n) {
                const QString key = numberedCode(snippet.key, n);
                if (!allKeys.contains(key) && !taken.contains(key)) {
                    snippet.key = key;
                    snippet.identifier = numberedCode(snippet.identifier, n);
                    break;
                }
            }
        }
        taken.insert(snippet.key);
    }
    for (const Snippet &snippet : snippets) {
        if (auto done = db.execute(QStringLiteral("UPDATE snippets SET identifierKey = ? WHERE id = ?"),
                                   {placeholderKey(snippet.id), snippet.id});
            !done)
            return done;
    }
    for (const Snippet &snippet : snippets) {
        if (auto done = db.execute(
                QStringLiteral("UPDATE snippets SET identifier = ?, identifierKey = ? WHERE id = ?"),
                {snippet.identifier, snippet.key, snippet.id});
            !done)
            return done;
    }
    return {};
}

namespace {

// boundedRunErrorMessage(text): the message RunErrorMessage cuts the text to, from its UTF-8
// beginning only; NULL when the text fits (or is NULL).
void boundedRunErrorMessage(sqlite3_context *context, int, sqlite3_value **arguments)
{
    const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(arguments[0]));
    const std::optional<QString> cut =
        text ? RunErrorMessage::cutMessage(QByteArrayView(text, sqlite3_value_bytes(arguments[0])))
             : std::nullopt;
    if (!cut) {
        sqlite3_result_null(context);
        return;
    }
    const QByteArray bytes = cut->toUtf8();
    sqlite3_result_text(context, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
}

} // namespace

Result boundRunErrorMessages(DatabaseConnection &db)
{
    // One statement, as the same rewrite in plain SQL would be: the summary index holds every
    // error message, so the long ones are found there without walking the rows' outputs (SQLite
    // counts code points, never fewer than user-perceived characters); each is cut from its UTF-8
    // beginning, and the whole text moves beside it inside SQLite, neither converted nor bound.
    const char *name = "boundedRunErrorMessage";
    if (sqlite3_create_function_v2(db.handle(), name, 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                   boundedRunErrorMessage, nullptr, nullptr, nullptr) != SQLITE_OK)
        return unexpected(DatabaseError::fromCode(sqlite3_errcode(db.handle()),
                                                  QString::fromUtf8(sqlite3_errmsg(db.handle()))));
    auto done = db.execute(
        QStringLiteral("UPDATE runs\n"
                       "SET fullErrorMessage = errorMessage,\n"
                       "    errorMessage = boundedRunErrorMessage(errorMessage)\n"
                       "WHERE rowid IN (SELECT rowid FROM runs INDEXED BY runs_started_summary_idx\n"
                       "                WHERE length(errorMessage) > ?\n"
                       "                  AND boundedRunErrorMessage(errorMessage) IS NOT NULL)"),
        {qint64(RunErrorMessage::maximumLength)});
    sqlite3_create_function_v2(db.handle(), name, 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, nullptr,
                               nullptr, nullptr, nullptr);
    return done;
}

} // namespace MigrationDataRewrites
