/*
 * Fills a library with its starting rows over one connection and passes the first database error
 * back to the caller. seedDatabase settles the default project before the catalogue, because each
 * prompt inserted from the catalogue stores that project's id; the snippets come last and depend
 * on neither. A repeated run recognises earlier work in three ways: the project by its isDefault
 * flag, the catalogue by a version row in app_metadata, and the snippets by their identifierKey.
 */
#include "Storage/DatabaseSeeds.h"

#include "Models/Project.h"
#include "Models/Prompt.h"
#include "Models/PromptChainCode.h"
#include "Storage/BootstrapPromptSeed.h"
#include "Storage/ProjectRecord.h"
#include "Storage/PromptRecord.h"
#include "Storage/SnippetRecord.h"
#include "Storage/Sql/RecordOperations.h"
#include "Storage/UniqueCode.h"
#include "Utilities/UuidText.h"

#include <QFile>
#include <QSet>
#include <QStringList>

namespace {

using Result = Expected<void, DatabaseError>;

QDateTime now()
{
    return QDateTime::currentDateTimeUtc();
}

// The default project's id, inserting the default project when no project is marked default with a
// usable id.
Expected<QUuid, DatabaseError> defaultProjectID(DatabaseConnection &db)
{
    auto stored = db.fetchText(QStringLiteral("SELECT id FROM projects WHERE isDefault = 1 LIMIT 1"));
    if (!stored)
        return unexpected(std::move(stored.error()));
    // The outer value tells whether the query ran, the inner one whether it gave an id. A failed
    // read has already returned above, so reaching the insert means the library answered and had
    // no id to use.
    if (*stored) {
        if (auto id = UuidText::parse(**stored))
            return *id;
    }
    const Project project{
        .id = UuidText::generate(),
        .name = QStringLiteral("Default"),
        .description = QString(),
        .iconEmoji = QStringLiteral("\U0001F4C1"),
        .colorToken = PromptColorToken::blue,
        .artifactFolderPath = std::nullopt,
        .isDefault = true,
        .createdAt = now(),
        .updatedAt = now(),
    };
    if (auto inserted = RecordOperations::insert(db, ProjectRecord(project)); !inserted)
        return unexpected(std::move(inserted.error()));
    return project.id;
}

QList<BootstrapPromptSeed> loadCatalogue(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // The decoding error is dropped here, so seedCatalogue sees a plain list and its loop simply
    // has nothing to insert.
    return BootstrapPromptSeed::decodeCatalogue(file.readAll()).value_or(QList<BootstrapPromptSeed>());
}

// Prompts are matched by name alone, and only when the stored version differs. A seeded prompt
// that was since renamed or deleted is therefore inserted again at the next version change, while
// one that kept its name is left as it is, even if the catalogue now holds other text for it.
Result seedCatalogue(DatabaseConnection &db, const QUuid &projectID, const QString &cataloguePath)
{
    const QString versionKey = QString::fromLatin1(DatabaseSeeds::promptSeedCatalogVersionKey);
    const QString version = QString::fromLatin1(DatabaseSeeds::promptSeedCatalogVersion);
    auto applied = db.fetchText(QStringLiteral("SELECT value FROM app_metadata WHERE key = ?"), {versionKey});
    if (!applied)
        return unexpected(std::move(applied.error()));
    // Only equality counts, so an older and a newer stored version both seed again. With no row
    // yet the optional is empty and equals no string, which sends a new library on to the seeding.
    if (*applied == version)
        return {};

    auto names = db.fetchTexts(QStringLiteral("SELECT name FROM prompts"));
    if (!names)
        return unexpected(std::move(names.error()));
    // Names present before seeding; the seeds inserted now are not added.
    const QSet<QString> existingNames(names->cbegin(), names->cend());
    auto keys = db.fetchTexts(QStringLiteral("SELECT chainCodeKey FROM prompts"));
    if (!keys)
        return unexpected(std::move(keys.error()));
    // Read from the table once for the whole loop, so codes given to earlier seeds must be in this
    // set too for later seeds to avoid them.
    QSet<QString> usedCodes(keys->cbegin(), keys->cend());

    for (const BootstrapPromptSeed &seed : loadCatalogue(cataloguePath)) {
        // The comparison is exact, including case. Two catalogue entries that share a name absent
        // from the library are both inserted.
        if (existingNames.contains(seed.name))
            continue;
        // A colour the catalogue names but PromptColorToken does not know becomes blue, so that
        // one odd entry does not stop the opening. The other fields taken from the seed are stored
        // as decoded.
        const Prompt prompt{
            .id = UuidText::generate(),
            .projectID = projectID,
            .name = seed.name,
            .chainCode = uniqueUntitledCode(PromptChainCode::slug(seed.name), usedCodes),
            .isCodeLocked = false,
            .description = seed.description,
            .promptText = seed.promptText,
            .outputFilePath = seed.outputFilePath,
            .outputFileConflictPolicy = OutputFileConflictPolicy::skip,
            .artifactFolderPath = std::nullopt,
            .iconEmoji = seed.iconEmoji,
            .colorToken = fromRawValue<PromptColorToken>(seed.colorToken).value_or(PromptColorToken::blue),
            .isPinned = seed.isPinned,
            .aiProfileMode = AIProfileMode::fixed,
            .defaultAIProfileID = std::nullopt,
            .requiresInput = seed.requiresInput,
            .runOncePerFile = false,
            .createdAt = now(),
            .updatedAt = now(),
        };
        if (auto inserted = RecordOperations::insert(db, PromptRecord(prompt)); !inserted)
            return inserted;
    }
    // Written after the loop, so the version is recorded only once each insert has succeeded; an
    // earlier return leaves the old version and the next run tries again. The upsert is needed
    // because a library seeded under another version already has a row with this key.
    return db.execute(QStringLiteral("INSERT INTO app_metadata (key, value) VALUES (?, ?)\n"
                                     "ON CONFLICT(key) DO UPDATE SET value = excluded.value"),
                      {versionKey, version});
}

// Joins the lines of a block with one newline and the blocks with an empty line between them. Two
// blocks, the first holding A and the second holding B and C, give A, an empty line, B, C, with no
// newline at the end.
QString lines(std::initializer_list<std::initializer_list<const char *>> blocks)
{
    QStringList joinedBlocks;
    for (const auto &block : blocks) {
        QStringList blockLines;
        for (const char *line : block)
            blockLines.append(QString::fromUtf8(line));
        joinedBlocks.append(blockLines.join(QLatin1Char('\n')));
    }
    return joinedBlocks.join(QLatin1String("\n\n"));
}

// The ids are generated at run time and differ from one process to the next, so a stored built-in
// snippet can be recognised by its identifier but not by its id.
QList<Snippet> makeBuiltInSnippets()
{
    struct Definition {
        const char *identifier;
        const char *description;
        QString content;
    };
    const Definition definitions[] = {
        {"professional-writing-tone", "Professional, concise, polished business communication guidance",
         lines({{"Write in a professional, concise, confident tone."},
                {"Avoid filler, repetition, and unnecessary buzzwords."},
                {"Be direct and clear while remaining warm and respectful."},
                {"Use short paragraphs and prioritize readability."},
                {"Do not sound overly corporate or robotic."}})},
        {"personal-writing-tone", "personal, friendly, concise, not polished",
         lines({{"Write in a personal and friendly tone."},
                {"Avoid filler, repetition, and unnecessary buzzwords."},
                {"Be direct but warm and respectful."},
                {"prioritize readability and simplicity."},
                {"Do not sound corporate, business like or robotic."}})},
        {"startup-feedback-tollbridge-style",
         "Direct startup/product feedback inspired by Tollbridge style writing",
         lines({{"Give candid startup-style feedback."},
                {"Focus on:", "- whether the idea solves a real problem", "- whether users would truly care",
                 "- whether the product is differentiated", "- what feels artificial, forced, or unnecessary",
                 "- what could make the product more useful or more focused",
                 "- what would Tollbridge think about this?"},
                {"Be honest and direct."},
                {"Prefer clarity over politeness."}})},
        {"think-deeply-research-and-clarify",
         "Encourages deeper analysis, clarification, and edge case thinking",
         lines(
             {{"Think deeply before answering."},
              {"Consider edge cases, tradeoffs, scalability concerns, maintainability, UX implications, and "
               "failure modes."},
              {"Do not jump to the first obvious answer."},
              {"Prefer thoughtful, well-reasoned responses over shallow completeness."}})},
    };
    QList<Snippet> snippets;
    for (const Definition &definition : definitions) {
        const QString identifier = QString::fromUtf8(definition.identifier);
        snippets.append(Snippet::withIdentifier(UuidText::generate(), identifier,
                                                QString::fromUtf8(definition.description), definition.content,
                                                now(), now(), true));
    }
    return snippets;
}

} // namespace

const QList<Snippet> &builtInSnippets()
{
    // Made once per process, under the thread-safe initialisation of a local static.
    static const QList<Snippet> snippets = makeBuiltInSnippets();
    return snippets;
}

// There is no version row for snippets: each call looks for each key. A built-in snippet whose row
// was deleted comes back at the next call, while a row that still holds the key is left alone,
// whatever its content now is.
Expected<void, DatabaseError> seedBuiltInSnippets(DatabaseConnection &db)
{
    for (const Snippet &snippet : builtInSnippets()) {
        const QString key = PromptChainCode::normalized(snippet.identifier);
        auto count =
            db.fetchInteger(QStringLiteral("SELECT COUNT(*) FROM snippets WHERE identifierKey = ?"), {key});
        if (!count)
            return unexpected(std::move(count.error()));
        if (count->value_or(0) != 0)
            continue;
        // The stored key has to be the same normalised text the query above looked for; with
        // another form the next call would not find this row and would try to insert the snippet
        // again.
        SnippetRecord record(snippet);
        record.identifierKey = key;
        if (auto inserted = RecordOperations::insert(db, record); !inserted)
            return inserted;
    }
    return {};
}

Expected<void, DatabaseError> seedDatabase(DatabaseConnection &db, const QString &cataloguePath)
{
    auto projectID = defaultProjectID(db);
    if (!projectID)
        return unexpected(std::move(projectID.error()));
    if (auto seeded = seedCatalogue(db, *projectID, cataloguePath); !seeded)
        return seeded;
    return seedBuiltInSnippets(db);
}
