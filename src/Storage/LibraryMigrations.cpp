/*
 * Builds the ordered list of schema steps that takes a SQLite file from empty to the current
 * tables, indexes and full-text tables. migrator() registers v1 to v34, and each step gets an open
 * connection and returns either success or the first DatabaseError it meets. The steps share no
 * state except the database itself, so a later step relies on the tables and columns that earlier
 * ones left. v1 creates the base tables, some of whose columns later steps also add when missing;
 * those steps check the table first and change nothing on a file that started from v1 as written
 * here. Steps that also rewrite rows hand that work to MigrationDataRewrites, after the columns
 * they need exist.
 */
#include "Storage/LibraryMigrations.h"

#include "Storage/MigrationDataRewrites.h"
#include "Storage/MigrationHelpers.h"
#include "Storage/Sql/TableAlteration.h"

#include <functional>

using namespace MigrationHelpers;

namespace LibraryMigrations {

namespace {

using Result = Expected<void, DatabaseError>;

// Runs statements one after another, stopping at the first failure.
Result executeAll(DatabaseConnection &db, std::initializer_list<QString> statements)
{
    // An initializer_list keeps its order, so a statement can count on those before it. Nothing is
    // rolled back here: when the third of four fails, the first two have already run, and undoing
    // them is left to whoever called.
    for (const QString &statement : statements) {
        if (auto done = db.execute(statement); !done)
            return done;
    }
    return {};
}

// Each statement runs only when its table is missing.
Result createTableIfMissing(DatabaseConnection &db, const QString &table,
                            const std::function<Result(DatabaseConnection &)> &create)
{
    // A failed read of the table names is returned as an error and never taken as "table missing",
    // which would lead to a CREATE TABLE on a table that may exist.
    auto tables = existingTableNames(db);
    if (!tables)
        return unexpected(std::move(tables.error()));
    // The whole create callback is skipped, including any index or full-text table it would make.
    // In v7 on a fresh file, v1 has already made app_metadata, so the callback never runs.
    if (tables->contains(table))
        return {};
    return create(db);
}

// Tables as the migrations create them. Columns that later migrations add are not here: a fresh
// file gets them from those migrations, so every file reaches the same column order.

const QString projectsTable = QStringLiteral("CREATE TABLE projects (\n"
                                             "    id TEXT NOT NULL PRIMARY KEY,\n"
                                             "    name TEXT NOT NULL,\n"
                                             "    description TEXT NOT NULL DEFAULT '',\n"
                                             "    iconEmoji TEXT NOT NULL DEFAULT '\U0001F4C1',\n"
                                             "    colorToken TEXT NOT NULL DEFAULT 'blue',\n"
                                             "    artifactFolderPath TEXT,\n"
                                             "    isDefault INTEGER NOT NULL DEFAULT 0,\n"
                                             "    createdAt DATETIME NOT NULL,\n"
                                             "    updatedAt DATETIME NOT NULL\n"
                                             ")");

const QString appMetadataTable = QStringLiteral("CREATE TABLE app_metadata (\n"
                                                "    key TEXT NOT NULL PRIMARY KEY,\n"
                                                "    value TEXT NOT NULL\n"
                                                ")");

// There is no isDefault here: v16 adds it and then picks a default profile, and it does both only
// when the column is missing. Listing the column here would make v16 skip both.
const QString aiProfilesTable = QStringLiteral("CREATE TABLE ai_profiles (\n"
                                               "    id TEXT NOT NULL PRIMARY KEY,\n"
                                               "    name TEXT NOT NULL,\n"
                                               "    description TEXT NOT NULL DEFAULT '',\n"
                                               "    backend TEXT NOT NULL,\n"
                                               "    model TEXT NOT NULL DEFAULT '',\n"
                                               "    systemPrompt TEXT,\n"
                                               "    config TEXT NOT NULL DEFAULT '{}',\n"
                                               "    createdAt DATETIME NOT NULL,\n"
                                               "    updatedAt DATETIME NOT NULL\n"
                                               ")");

// chainCodeKey defaults to an empty string but v1 puts a unique index on it, so at most one row
// can be left at the default; inserts need to supply a key. aiProfileMode has no default and must
// be given as well. outputFilePath is absent because v2 adds it without a check, and a column
// present in both places would make v2 fail on a fresh file.
const QString promptsTable =
    QStringLiteral("CREATE TABLE prompts (\n"
                   "    id TEXT NOT NULL PRIMARY KEY,\n"
                   "    projectID TEXT NOT NULL REFERENCES projects(id) ON DELETE CASCADE,\n"
                   "    name TEXT NOT NULL,\n"
                   "    chainCode TEXT NOT NULL DEFAULT '',\n"
                   "    chainCodeKey TEXT NOT NULL DEFAULT '',\n"
                   "    isCodeLocked INTEGER NOT NULL DEFAULT 0,\n"
                   "    description TEXT NOT NULL DEFAULT '',\n"
                   "    promptText TEXT NOT NULL DEFAULT '',\n"
                   "    artifactFolderPath TEXT,\n"
                   "    outputFileConflictPolicy TEXT NOT NULL DEFAULT 'skip',\n"
                   "    isPinned INTEGER NOT NULL DEFAULT 0,\n"
                   "    iconEmoji TEXT NOT NULL DEFAULT '\u2728',\n"
                   "    colorToken TEXT NOT NULL DEFAULT 'blue',\n"
                   "    aiProfileMode TEXT NOT NULL,\n"
                   "    defaultAIProfileID TEXT REFERENCES ai_profiles(id) ON DELETE SET NULL,\n"
                   "    requiresInput INTEGER NOT NULL DEFAULT 0,\n"
                   "    runOncePerFile INTEGER NOT NULL DEFAULT 0,\n"
                   "    createdAt DATETIME NOT NULL,\n"
                   "    updatedAt DATETIME NOT NULL\n"
                   ")");

// A trigger row belongs to the one prompt in promptID and is deleted with it where foreign keys
// are enforced. The promptIDs list that v13 adds is plain text, so no foreign key covers the ids
// inside it.
const QString triggersTable =
    QStringLiteral("CREATE TABLE triggers (\n"
                   "    id TEXT NOT NULL PRIMARY KEY,\n"
                   "    name TEXT NOT NULL DEFAULT '',\n"
                   "    description TEXT NOT NULL DEFAULT '',\n"
                   "    promptID TEXT NOT NULL REFERENCES prompts(id) ON DELETE CASCADE,\n"
                   "    type TEXT NOT NULL,\n"
                   "    enabled INTEGER NOT NULL DEFAULT 1,\n"
                   "    config TEXT NOT NULL DEFAULT '{}',\n"
                   "    createdAt DATETIME NOT NULL\n"
                   ")");

// promptID has no REFERENCES clause, so deleting a prompt neither deletes its runs nor clears the
// id; the row keeps the prompt's text and name in its snapshot columns. Columns added by later
// steps land after output in the row, which is why v30, v31 and v34 go to such lengths to answer
// queries from indexes alone.
const QString runsTable = QStringLiteral("CREATE TABLE runs (\n"
                                         "    id TEXT NOT NULL PRIMARY KEY,\n"
                                         "    promptID TEXT,\n"
                                         "    promptSnapshot TEXT NOT NULL DEFAULT '',\n"
                                         "    promptNameSnapshot TEXT NOT NULL DEFAULT '',\n"
                                         "    model TEXT NOT NULL DEFAULT '',\n"
                                         "    aiProfileSnapshot BLOB,\n"
                                         "    inputSummary TEXT NOT NULL DEFAULT '',\n"
                                         "    status TEXT NOT NULL,\n"
                                         "    startedAt DATETIME NOT NULL,\n"
                                         "    completedAt DATETIME,\n"
                                         "    durationMs INTEGER,\n"
                                         "    output TEXT NOT NULL DEFAULT '',\n"
                                         "    outputFilePath TEXT,\n"
                                         "    errorMessage TEXT,\n"
                                         "    triggerType TEXT NOT NULL\n"
                                         ")");

// The cascade from prompts removes rows only; whatever storedPath points to has to be deleted
// separately.
const QString promptAttachmentsTable =
    QStringLiteral("CREATE TABLE prompt_attachments (\n"
                   "    id TEXT NOT NULL PRIMARY KEY,\n"
                   "    promptID TEXT NOT NULL REFERENCES prompts(id) ON DELETE CASCADE,\n"
                   "    displayName TEXT NOT NULL,\n"
                   "    originalPath TEXT,\n"
                   "    storedPath TEXT NOT NULL,\n"
                   "    contentType TEXT,\n"
                   "    sizeBytes INTEGER NOT NULL DEFAULT 0,\n"
                   "    checksum TEXT,\n"
                   "    createdAt DATETIME NOT NULL\n"
                   ")");

// The primary key on dedupeKey lets only one row per key exist, so a second plain insert with the
// same key fails while the first row is there. expiresAt has no effect by itself: an expired row
// keeps blocking its key until something deletes or replaces it.
const QString triggerFireLocksTable = QStringLiteral("CREATE TABLE trigger_fire_locks (\n"
                                                     "    dedupeKey TEXT NOT NULL PRIMARY KEY,\n"
                                                     "    triggerID TEXT NOT NULL,\n"
                                                     "    inputPath TEXT NOT NULL,\n"
                                                     "    createdAt DATETIME NOT NULL,\n"
                                                     "    expiresAt DATETIME NOT NULL\n"
                                                     ")");

// UNIQUE on identifierKey already makes SQLite keep an index for it, so v15 creates no separate
// one. The identifier itself may repeat as far as the table is concerned; only its key may not.
const QString snippetsTable = QStringLiteral("CREATE TABLE snippets (\n"
                                             "    id TEXT NOT NULL PRIMARY KEY,\n"
                                             "    title TEXT NOT NULL DEFAULT '',\n"
                                             "    identifier TEXT NOT NULL,\n"
                                             "    identifierKey TEXT NOT NULL UNIQUE,\n"
                                             "    isCodeLocked INTEGER NOT NULL DEFAULT 0,\n"
                                             "    description TEXT NOT NULL DEFAULT '',\n"
                                             "    content TEXT NOT NULL DEFAULT '',\n"
                                             "    createdAt DATETIME NOT NULL,\n"
                                             "    updatedAt DATETIME NOT NULL,\n"
                                             "    isBuiltIn INTEGER NOT NULL DEFAULT 0\n"
                                             ")");

// storedPath may be NULL here, unlike in prompt_attachments, so a reader must cope with an
// artifact that has no stored path.
const QString runArtifactsTable =
    QStringLiteral("CREATE TABLE run_artifacts (\n"
                   "    id TEXT NOT NULL PRIMARY KEY,\n"
                   "    runID TEXT NOT NULL REFERENCES runs(id) ON DELETE CASCADE,\n"
                   "    kind TEXT NOT NULL,\n"
                   "    displayName TEXT NOT NULL,\n"
                   "    storedPath TEXT,\n"
                   "    contentType TEXT,\n"
                   "    sizeBytes INTEGER NOT NULL DEFAULT 0,\n"
                   "    sourceProvider TEXT NOT NULL DEFAULT '',\n"
                   "    sourceType TEXT NOT NULL DEFAULT '',\n"
                   "    metadataJson TEXT,\n"
                   "    createdAt DATETIME NOT NULL\n"
                   ")");

// The index names of the three localized indexes, and the collation, are stored in files.
QString localizedIndex(const char *name, const char *table, const char *column)
{
    // The four-argument arg() fills all the places in one pass, so text put in for one place is
    // not searched for further % markers. Names go in unquoted and must be plain identifiers. For
    // projects and name the second line reads "ON projects(name COLLATE ...)". SQLite refuses to
    // create the index if the connection has not registered that collation.
    return QStringLiteral("CREATE INDEX IF NOT EXISTS %1\nON %2(%3 COLLATE %4)")
        .arg(QLatin1String(name), QLatin1String(table), QLatin1String(column),
             QLatin1String(DatabaseConnection::localizedCollationName));
}

// Latin-1 turns each byte into one character, so this suits ASCII literals only. An emoji such as
// U+2728 takes three bytes in UTF-8 and would come out as three wrong characters, which is why the
// emoji defaults in v6 and v14 use QStringLiteral instead.
QString s(const char *latin1)
{
    return QString::fromLatin1(latin1);
}

// Creates the base tables with their indexes, each index after its table because SQLite cannot
// index a table that does not exist. The tables are created without any check, so this step
// expects a file that has none of them.
Result v1(DatabaseConnection &db)
{
    if (auto done = executeAll(db, {projectsTable, appMetadataTable, aiProfilesTable, promptsTable}); !done)
        return done;
    if (auto done = createIndex(db, s("prompts_projectID_idx"), s("prompts"), {s("projectID")}); !done)
        return done;
    // The trailing true makes this index unique. v22 asks for an index of the same name, so the
    // definitions in both places need to stay alike.
    if (auto done = createIndex(db, s("prompts_chainCodeKey_idx"), s("prompts"), {s("chainCodeKey")}, true);
        !done)
        return done;
    if (auto done = db.execute(triggersTable); !done)
        return done;
    if (auto done = createIndex(db, s("triggers_promptID_idx"), s("triggers"), {s("promptID")}); !done)
        return done;
    if (auto done = db.execute(runsTable); !done)
        return done;
    if (auto done = createIndex(db, s("runs_startedAt_idx"), s("runs"), {s("startedAt")}); !done)
        return done;
    // The full-text table comes last since it is built over prompts. v33 names the same three
    // columns in the same order when it changes how the table is kept up to date.
    return createSynchronizedFullTextTable(db, s("prompts_fts"), s("prompts"),
                                           {s("name"), s("description"), s("promptText")});
}

// One alteration adding `column` with `definition` when the table lacks it.
Result addColumnIfMissing(DatabaseConnection &db, const QString &table, const QString &column,
                          const QString &definition)
{
    // An error while reading the columns is passed on rather than read as an absent column;
    // otherwise the step could try to add a column that is already there, which SQLite rejects.
    auto columns = existingColumnNames(db, table);
    if (!columns)
        return unexpected(std::move(columns.error()));
    if (columns->contains(column))
        return {};
    // The alteration only collects columns until execute() sends it to the database. The
    // definition carries the type and any constraints, as with "TEXT NOT NULL DEFAULT ''" in v20.
    TableAlteration alteration(table);
    alteration.addColumn(column, definition);
    return alteration.execute(db);
}

// Whether the table lacks the column (so that a data step that follows its addition must run).
Expected<bool, DatabaseError> lacksColumn(DatabaseConnection &db, const QString &table, const QString &column)
{
    // The result has three outcomes: an error, true or false. Callers must ask before they add the
    // column, since afterwards the answer would be false and the data step would be skipped.
    auto columns = existingColumnNames(db, table);
    if (!columns)
        return unexpected(std::move(columns.error()));
    return !columns->contains(column);
}

// Adds the column without looking first, which works because promptsTable leaves outputFilePath
// out. SQLite has no "add column if missing", so a second add of the same name would be an error.
Result v2(DatabaseConnection &db)
{
    TableAlteration alteration(s("prompts"));
    addTextColumn(alteration, s("outputFilePath"));
    return alteration.execute(db);
}

// Like v2, this adds its column without a check and so relies on runsTable not listing
// requestSnapshot.
Result v3(DatabaseConnection &db)
{
    TableAlteration alteration(s("runs"));
    addTextColumn(alteration, s("requestSnapshot"));
    return alteration.execute(db);
}

// The columns are read once and each is tested separately, so a table with only one of the two
// gets just the other. Where name is missing, existing triggers take the value "New Trigger"; on a
// fresh file v1 has already made both columns and nothing is added.
Result v4(DatabaseConnection &db)
{
    // QSet compares names with case, while SQLite ignores case in column names. A check spelled
    // differently from the real column would miss it, and the add that follows would then fail as
    // a duplicate.
    return alterTableKnowingColumns(db, s("triggers"), [](TableAlteration &t, const QSet<QString> &columns) {
        if (!columns.contains(s("name")))
            addTextColumnWithDefault(t, s("name"), s("New Trigger"));
        if (!columns.contains(s("description")))
            addTextColumnWithDefault(t, s("description"), QString());
    });
}

// The add is skipped on a fresh file, because promptsTable already has isPinned.
Result v5(DatabaseConnection &db)
{
    return alterPromptsIfColumnMissing(db, s("isPinned"),
                                       [](TableAlteration &t) { addFlagColumn(t, s("isPinned")); });
}

// The defaults repeat those in promptsTable, so a prompt inserted without an icon or colour looks
// the same whichever way the table got its columns. A change to one place needs the other to
// follow.
Result v6(DatabaseConnection &db)
{
    return alterTableKnowingColumns(db, s("prompts"), [](TableAlteration &t, const QSet<QString> &columns) {
        if (!columns.contains(s("iconEmoji")))
            addTextColumnWithDefault(t, s("iconEmoji"), QStringLiteral("\u2728"));
        if (!columns.contains(s("colorToken")))
            addTextColumnWithDefault(t, s("colorToken"), s("blue"));
    });
}

Result v7(DatabaseConnection &db)
{
    return createTableIfMissing(db, s("app_metadata"),
                                [](DatabaseConnection &db) { return db.execute(appMetadataTable); });
}

// triggerNameSnapshot is plain TEXT with no default, so runs recorded before this step hold NULL
// there, not an empty string.
Result v8(DatabaseConnection &db)
{
    return addColumnIfMissing(db, s("runs"), s("triggerNameSnapshot"), s("TEXT"));
}

Result v9(DatabaseConnection &db)
{
    return alterPromptsIfColumnMissing(db, s("outputFileConflictPolicy"), [](TableAlteration &t) {
        addTextColumnWithDefault(t, s("outputFileConflictPolicy"), s("skip"));
    });
}

// Neither column is in runsTable, so a fresh file gains both here. Rows that exist already hold
// NULL in them, and code that reads the snapshots has to handle that.
Result v10(DatabaseConnection &db)
{
    return alterTableKnowingColumns(db, s("runs"), [](TableAlteration &t, const QSet<QString> &columns) {
        if (!columns.contains(s("promptDataSnapshot")))
            t.addColumn(s("promptDataSnapshot"), s("BLOB"));
        if (!columns.contains(s("inputSnapshot")))
            t.addColumn(s("inputSnapshot"), s("BLOB"));
    });
}

// The index is made inside the callback, so it is tied to the creation of the table: a file that
// already has prompt_attachments gets neither from this step.
Result v11(DatabaseConnection &db)
{
    return createTableIfMissing(db, s("prompt_attachments"), [](DatabaseConnection &db) -> Result {
        if (auto done = db.execute(promptAttachmentsTable); !done)
            return done;
        return createIndex(db, s("prompt_attachments_promptID_idx"), s("prompt_attachments"),
                           {s("promptID")});
    });
}

// The index on expiresAt lets rows past their expiry be found by range, without a scan of the
// table.
Result v12(DatabaseConnection &db)
{
    return createTableIfMissing(db, s("trigger_fire_locks"), [](DatabaseConnection &db) -> Result {
        if (auto done = db.execute(triggerFireLocksTable); !done)
            return done;
        return createIndex(db, s("trigger_fire_locks_expiresAt_idx"), s("trigger_fire_locks"),
                           {s("expiresAt")});
    });
}

// Adds promptIDs and fills it from the existing rows as one unit. If the column is already there
// the fill is skipped too, so lists stored earlier are left alone.
Result v13(DatabaseConnection &db)
{
    auto missing = lacksColumn(db, s("triggers"), s("promptIDs"));
    if (!missing)
        return unexpected(std::move(missing.error()));
    // Two tests that look alike: !missing above means that reading the columns failed, while
    // !*missing means that the read worked and the column exists.
    if (!*missing)
        return {};
    TableAlteration alteration(s("triggers"));
    // The default is an empty JSON array, so between the add and the fill each existing trigger
    // has a valid but empty list. The fill has to come second because it writes to this column.
    addTextColumnWithDefault(alteration, s("promptIDs"), s("[]"));
    if (auto done = alteration.execute(db); !done)
        return done;
    return MigrationDataRewrites::fillTriggerPromptIDs(db);
}

Result v14(DatabaseConnection &db)
{
    return alterTableKnowingColumns(db, s("projects"), [](TableAlteration &t, const QSet<QString> &columns) {
        if (!columns.contains(s("description")))
            addTextColumnWithDefault(t, s("description"), QString());
        if (!columns.contains(s("iconEmoji")))
            addTextColumnWithDefault(t, s("iconEmoji"), QStringLiteral("\U0001F4C1"));
        if (!columns.contains(s("colorToken")))
            addTextColumnWithDefault(t, s("colorToken"), s("blue"));
    });
}

// The table and its full-text table are created together or not at all. The four columns given
// here are repeated in v33, which must name the same ones.
Result v15(DatabaseConnection &db)
{
    return createTableIfMissing(db, s("snippets"), [](DatabaseConnection &db) -> Result {
        if (auto done = db.execute(snippetsTable); !done)
            return done;
        return createSynchronizedFullTextTable(db, s("snippets_fts"), s("snippets"),
                                               {s("title"), s("identifier"), s("description"), s("content")});
    });
}

// The choice of a default profile depends on the column being new. A file that already has
// isDefault returns early, so its present choice is not made again.
Result v16(DatabaseConnection &db)
{
    auto missing = lacksColumn(db, s("ai_profiles"), s("isDefault"));
    if (!missing)
        return unexpected(std::move(missing.error()));
    if (!*missing)
        return {};
    TableAlteration alteration(s("ai_profiles"));
    addFlagColumn(alteration, s("isDefault"));
    if (auto done = alteration.execute(db); !done)
        return done;
    return MigrationDataRewrites::chooseDefaultAIProfile(db);
}

// Adds whichever of the listed columns runs lacks, in the order of the array, which thus sets
// their order in the table. None has a default or NOT NULL, so older runs hold NULL: an unknown
// token count or cost stays distinct from a real zero.
Result v17(DatabaseConnection &db)
{
    return alterTableKnowingColumns(db, s("runs"), [](TableAlteration &t, const QSet<QString> &columns) {
        const std::pair<const char *, const char *> added[] = {
            {"rawJsonResult", "TEXT"},
            {"sessionId", "TEXT"},
            {"sessionIdSource", "TEXT"},
            {"inputTokens", "INTEGER"},
            {"outputTokens", "INTEGER"},
            {"reasoningTokens", "INTEGER"},
            {"cacheReadTokens", "INTEGER"},
            {"cacheWriteTokens", "INTEGER"},
            {"totalTokens", "INTEGER"},
            {"tokenMetadataJson", "TEXT"},
            {"cliReportedDurationMs", "INTEGER"},
            {"cliReportedApiDurationMs", "INTEGER"},
            {"cliTimingMetadataJson", "TEXT"},
            {"costUsd", "DOUBLE"},
            {"costMetadataJson", "TEXT"},
            {"parsedTextOutput", "TEXT"},
            {"cliJsonParseStatus", "TEXT"},
            {"cliJsonParseError", "TEXT"},
        };
        for (const auto &[name, type] : added) {
            if (!columns.contains(s(name)))
                t.addColumn(s(name), s(type));
        }
    });
}

// Adds the links between runs first and indexes them afterwards, since an index cannot name a
// column that does not exist yet.
Result v18(DatabaseConnection &db)
{
    auto altered =
        alterTableKnowingColumns(db, s("runs"), [](TableAlteration &t, const QSet<QString> &columns) {
            if (!columns.contains(s("parentRunId")))
                addTextColumn(t, s("parentRunId"));
            if (!columns.contains(s("rootRunId")))
                addTextColumn(t, s("rootRunId"));
            // SQLite accepts a new NOT NULL column only with a non-NULL default. The 0 also gives
            // existing runs a depth, while their parentRunId and rootRunId stay NULL.
            if (!columns.contains(s("chainDepth")))
                t.addColumn(s("chainDepth"), s("INTEGER NOT NULL DEFAULT 0"));
        });
    if (!altered)
        return altered;
    if (auto done = createIndex(db, s("runs_parentRunId_idx"), s("runs"), {s("parentRunId")}, false, true);
        !done)
        return done;
    return createIndex(db, s("runs_rootRunId_idx"), s("runs"), {s("rootRunId")}, false, true);
}

// Unlike v18, the index is created only when the column was added here; a file that already has
// triggerID leaves before reaching it.
Result v19(DatabaseConnection &db)
{
    auto missing = lacksColumn(db, s("runs"), s("triggerID"));
    if (!missing)
        return unexpected(std::move(missing.error()));
    if (!*missing)
        return {}; // no index either: migration 25 covers the column with its own index
    TableAlteration alteration(s("runs"));
    addTextColumn(alteration, s("triggerID"));
    if (auto done = alteration.execute(db); !done)
        return done;
    return createIndex(db, s("runs_triggerID_idx"), s("runs"), {s("triggerID")}, false, true);
}

Result v20(DatabaseConnection &db)
{
    return addColumnIfMissing(db, s("ai_profiles"), s("description"), s("TEXT NOT NULL DEFAULT ''"));
}

Result v21(DatabaseConnection &db)
{
    return addColumnIfMissing(db, s("runs"), s("model"), s("TEXT NOT NULL DEFAULT ''"));
}

// Unlike v13, the rewrite runs whether or not the columns were missing. Its place is fixed: just
// after the add, each existing prompt has the same empty chainCodeKey, so with two or more prompts
// the unique index would fail if it were built before the codes are assigned.
Result v22(DatabaseConnection &db)
{
    auto altered =
        alterTableKnowingColumns(db, s("prompts"), [](TableAlteration &t, const QSet<QString> &columns) {
            if (!columns.contains(s("chainCode")))
                addTextColumnWithDefault(t, s("chainCode"), QString());
            if (!columns.contains(s("chainCodeKey")))
                addTextColumnWithDefault(t, s("chainCodeKey"), QString());
        });
    if (!altered)
        return altered;
    if (auto done = MigrationDataRewrites::assignPromptChainCodes(db); !done)
        return done;
    // On a fresh file v1 has already made this index, so the last argument asks for it to be
    // created only if absent.
    return createIndex(db, s("prompts_chainCodeKey_idx"), s("prompts"), {s("chainCodeKey")}, true, true);
}

Result v23(DatabaseConnection &db)
{
    return createTableIfMissing(db, s("run_artifacts"), [](DatabaseConnection &db) -> Result {
        if (auto done = db.execute(runArtifactsTable); !done)
            return done;
        return createIndex(db, s("run_artifacts_runID_idx"), s("run_artifacts"), {s("runID")});
    });
}

// Both column lists are read before either table is touched, so a failed read leaves the file
// unchanged. On a fresh file both columns exist and the two alterations execute with nothing
// added, so execute() has to accept an empty alteration.
Result v24(DatabaseConnection &db)
{
    auto projectColumns = existingColumnNames(db, s("projects"));
    if (!projectColumns)
        return unexpected(std::move(projectColumns.error()));
    auto promptColumns = existingColumnNames(db, s("prompts"));
    if (!promptColumns)
        return unexpected(std::move(promptColumns.error()));
    TableAlteration projects(s("projects"));
    if (!projectColumns->contains(s("artifactFolderPath")))
        addTextColumn(projects, s("artifactFolderPath"));
    if (auto done = projects.execute(db); !done)
        return done;
    TableAlteration prompts(s("prompts"));
    if (!promptColumns->contains(s("artifactFolderPath")))
        addTextColumn(prompts, s("artifactFolderPath"));
    return prompts.execute(db);
}

// Creates the indexes from a table of entries, stopping at the first error. It depends on columns
// from earlier steps, among them isDefault on ai_profiles from v16, rootRunId and chainDepth from
// v18 and triggerID from v19.
Result v25(DatabaseConnection &db)
{
    // An entry takes one of two forms: a table with plain column names, or a complete statement in
    // rawSql for what a list of names cannot express, such as a collation or DESC. In the second
    // form table is nullptr and columns is empty, and neither is read.
    struct Index {
        const char *name;
        const char *table;
        QStringList columns;
        QString rawSql;
    };
    const Index indexes[] = {
        {"projects_isDefault_idx", "projects", {s("isDefault")}, {}},
        {"projects_name_localized_idx",
         nullptr,
         {},
         localizedIndex("projects_name_localized_idx", "projects", "name")},
        {"ai_profiles_isDefault_idx", "ai_profiles", {s("isDefault")}, {}},
        {"ai_profiles_name_localized_idx",
         nullptr,
         {},
         localizedIndex("ai_profiles_name_localized_idx", "ai_profiles", "name")},
        {"prompts_project_pinned_created_idx",
         "prompts",
         {s("projectID"), s("isPinned"), s("createdAt")},
         {}},
        {"prompts_updatedAt_idx", "prompts", {s("updatedAt")}, {}},
        {"prompts_pinned_updated_idx", "prompts", {s("isPinned"), s("updatedAt")}, {}},
        {"prompts_defaultAIProfileID_idx", "prompts", {s("defaultAIProfileID")}, {}},
        {"prompts_name_nocase_updated_idx",
         nullptr,
         {},
         s("CREATE INDEX IF NOT EXISTS prompts_name_nocase_updated_idx ON prompts(name COLLATE NOCASE, "
           "updatedAt DESC)")},
        {"snippets_identifier_localized_idx",
         nullptr,
         {},
         localizedIndex("snippets_identifier_localized_idx", "snippets", "identifier")},
        {"triggers_createdAt_idx", "triggers", {s("createdAt")}, {}},
        {"prompt_attachments_prompt_created_idx", "prompt_attachments", {s("promptID"), s("createdAt")}, {}},
        {"run_artifacts_run_created_idx", "run_artifacts", {s("runID"), s("createdAt")}, {}},
        {"runs_prompt_started_idx", "runs", {s("promptID"), s("startedAt")}, {}},
        {"runs_status_started_idx", "runs", {s("status"), s("startedAt")}, {}},
        {"runs_root_depth_started_idx", "runs", {s("rootRunId"), s("chainDepth"), s("startedAt")}, {}},
        {"runs_trigger_started_idx", "runs", {s("triggerID"), s("startedAt")}, {}},
    };
    for (const Index &index : indexes) {
        // An empty rawSql selects the first form. For raw entries the name field is not used, so
        // the index gets the name written inside the statement. Both routes leave an index that
        // already exists in place.
        auto done = index.rawSql.isEmpty()
                        ? createIndex(db, s(index.name), s(index.table), index.columns, false, true)
                        : db.execute(index.rawSql);
        if (!done)
            return done;
    }
    return {};
}

// The title codes are assigned on each path, even when isCodeLocked was already present. The
// column is added first so that it exists for the rewrite.
Result v26(DatabaseConnection &db)
{
    auto altered =
        alterTableKnowingColumns(db, s("prompts"), [](TableAlteration &t, const QSet<QString> &columns) {
            if (!columns.contains(s("isCodeLocked")))
                addFlagColumn(t, s("isCodeLocked"));
        });
    if (!altered)
        return altered;
    return MigrationDataRewrites::assignPromptTitleCodes(db);
}

// snippetsTable already has both columns, so a file whose snippets table came from v15 as written
// here goes straight to the rewrite of identifiers.
Result v27(DatabaseConnection &db)
{
    auto altered =
        alterTableKnowingColumns(db, s("snippets"), [](TableAlteration &t, const QSet<QString> &columns) {
            if (!columns.contains(s("title")))
                addTextColumnWithDefault(t, s("title"), QString());
            if (!columns.contains(s("isCodeLocked")))
                addFlagColumn(t, s("isCodeLocked"));
        });
    if (!altered)
        return altered;
    return MigrationDataRewrites::lowerSnippetIdentifiers(db);
}

Result v28(DatabaseConnection &db)
{
    return alterPromptsIfColumnMissing(db, s("runOncePerFile"),
                                       [](TableAlteration &t) { addFlagColumn(t, s("runOncePerFile")); });
}

// There is no check before the add, so variableValuesSnapshot must stay out of runsTable;
// otherwise this step would fail on a fresh file with a duplicate column.
Result v29(DatabaseConnection &db)
{
    TableAlteration alteration(s("runs"));
    alteration.addColumn(s("variableValuesSnapshot"), s("BLOB"));
    return alteration.execute(db);
}

// The dashboard's totals read only these columns of runs in a range of start times: with all of
// them in one index, the totals never visit the rows, whose long outputs hold the later columns
// on overflow pages.
Result v30(DatabaseConnection &db)
{
    // startedAt leads because the range is on it; the other three are there only to be read. A
    // totals query that uses one more column of runs would have to visit the rows again.
    // totalTokens comes from v17.
    return createIndex(db, s("runs_started_totals_idx"), s("runs"),
                       {s("startedAt"), s("status"), s("durationMs"), s("totalTokens")}, false, true);
}

// The run history's list and the dashboard's recent runs read only these columns, newest first: with
// all of them in one index, ordered by start, neither reads a row. The rows hold the long texts
// (output, parsed text, raw response, snapshots) before most of these columns, so reading a row
// walks every overflow page of its output to reach them.
Result v31(DatabaseConnection &db)
{
    // id is listed because it is a TEXT primary key and not SQLite's rowid, so an index does not
    // hold it by itself. A list query that selects a column outside this set goes back to reading
    // rows. The columns come from v1, v8, v17, v18 and v19, so this step must follow all of them.
    return createIndex(db, s("runs_started_summary_idx"), s("runs"), {s("startedAt"),
                                                                      s("id"),
                                                                      s("promptID"),
                                                                      s("promptNameSnapshot"),
                                                                      s("model"),
                                                                      s("inputSummary"),
                                                                      s("status"),
                                                                      s("completedAt"),
                                                                      s("durationMs"),
                                                                      s("outputFilePath"),
                                                                      s("errorMessage"),
                                                                      s("triggerType"),
                                                                      s("triggerID"),
                                                                      s("triggerNameSnapshot"),
                                                                      s("sessionId"),
                                                                      s("sessionIdSource"),
                                                                      s("inputTokens"),
                                                                      s("outputTokens"),
                                                                      s("reasoningTokens"),
                                                                      s("cacheReadTokens"),
                                                                      s("cacheWriteTokens"),
                                                                      s("totalTokens"),
                                                                      s("costUsd"),
                                                                      s("parentRunId"),
                                                                      s("rootRunId"),
                                                                      s("chainDepth")},
                       false, true);
}

// An error message holds the error, bounded: the summary index above held whole error texts (a
// tool's stderr of megabytes) and every list read them. The whole text stays, beside it.
Result v32(DatabaseConnection &db)
{
    // The new column has to exist before the messages are shortened, since it is where the whole
    // text is kept. The add is unchecked, so fullErrorMessage must not be listed in runsTable.
    TableAlteration alteration(s("runs"));
    alteration.addColumn(s("fullErrorMessage"), s("TEXT"));
    if (auto added = alteration.execute(db); !added)
        return added;
    return MigrationDataRewrites::boundRunErrorMessages(db);
}

// A save writes every column of its row: the index of a long prompt was rebuilt by every save,
// its text changed or not.
Result v33(DatabaseConnection &db)
{
    // The column lists match those with which v1 and v15 created the two full-text tables. If the
    // first call fails, the snippets table is not touched.
    if (auto prompts = reindexOnlyChangedText(db, s("prompts_fts"), s("prompts"),
                                              {s("name"), s("description"), s("promptText")});
        !prompts)
        return prompts;
    return reindexOnlyChangedText(db, s("snippets_fts"), s("snippets"),
                                  {s("title"), s("identifier"), s("description"), s("content")});
}

// A resumed session's run is counted against the session's latest earlier run, as each run ends:
// found and read through this index, the figures never scan the table nor read a row, whose long
// texts lie before most of these columns.
Result v34(DatabaseConnection &db)
{
    // sessionId comes first to pick out one session, then completedAt, startedAt and id put its
    // runs in order, with id settling equal times. The remaining columns are only read, so adding
    // a figure to the query means adding its column here too, in a new step.
    return createIndex(db, s("runs_session_completed_idx"), s("runs"),
                       {s("sessionId"), s("completedAt"), s("startedAt"), s("id"), s("inputTokens"),
                        s("outputTokens"), s("reasoningTokens"), s("cacheReadTokens"), s("cacheWriteTokens"),
                        s("totalTokens"), s("costUsd"), s("tokenMetadataJson")},
                       false, true);
}

} // namespace

// Only builds the list; no database is opened or changed here.
DatabaseMigrator migrator()
{
    DatabaseMigrator migrator;
    // Registration follows the order in which the steps depend on each other: v34, for example,
    // indexes sessionId from v17, and v32 shortens messages in a table made by v1. A new step
    // belongs at the end, where it can count on the results of all the others.
    migrator.registerMigration(s("v1"), v1);
    migrator.registerMigration(s("v2_prompt_output_file_path"), v2);
    migrator.registerMigration(s("v3_run_request_snapshot"), v3);
    migrator.registerMigration(s("v4_trigger_metadata"), v4);
    migrator.registerMigration(s("v5_prompt_pinning"), v5);
    migrator.registerMigration(s("v6_prompt_styling"), v6);
    migrator.registerMigration(s("v7_app_metadata"), v7);
    migrator.registerMigration(s("v8_run_trigger_name_snapshot"), v8);
    migrator.registerMigration(s("v9_prompt_output_file_conflict_policy"), v9);
    migrator.registerMigration(s("v10_run_replay_snapshots"), v10);
    migrator.registerMigration(s("v11_prompt_attachments"), v11);
    migrator.registerMigration(s("v12_trigger_fire_locks"), v12);
    migrator.registerMigration(s("v13_trigger_multiple_prompts"), v13);
    migrator.registerMigration(s("v14_project_identity"), v14);
    migrator.registerMigration(s("v15_snippets"), v15);
    migrator.registerMigration(s("v16_ai_profile_default"), v16);
    migrator.registerMigration(s("v17_run_cli_json_metadata"), v17);
    migrator.registerMigration(s("v18_run_chaining"), v18);
    migrator.registerMigration(s("v19_run_trigger_id"), v19);
    migrator.registerMigration(s("v20_ai_profile_description"), v20);
    migrator.registerMigration(s("v21_run_model_snapshot"), v21);
    migrator.registerMigration(s("v22_prompt_chain_code"), v22);
    migrator.registerMigration(s("v23_run_artifacts"), v23);
    migrator.registerMigration(s("v24_artifact_folders"), v24);
    migrator.registerMigration(s("v25_query_indexes"), v25);
    migrator.registerMigration(s("v26_prompt_title_codes"), v26);
    migrator.registerMigration(s("v27_snippet_title_codes"), v27);
    migrator.registerMigration(s("v28_prompt_run_once_per_file"), v28);
    migrator.registerMigration(s("v29_run_variable_values_snapshot"), v29);
    migrator.registerMigration(s("v30_run_totals_index"), v30);
    migrator.registerMigration(s("v31_run_summary_index"), v31);
    migrator.registerMigration(s("v32_run_full_error_message"), v32);
    migrator.registerMigration(s("v33_full_text_changed_rows"), v33);
    migrator.registerMigration(s("v34_run_session_index"), v34);
    return migrator;
}

} // namespace LibraryMigrations
