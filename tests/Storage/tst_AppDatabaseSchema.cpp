// The library schema that the migrations build on a new file, read back from the file itself, and
// how the file behaves: foreign-key actions, full-text synchronisation, unique codes.
#include "SchemaTestSupport.h"
#include "Storage/Sql/DatabaseDate.h"
#include "support/TestDataFolder.h"

#include <QSet>

using namespace SchemaTestSupport;

namespace {

// The migration identifiers in registration order. migrationsAreRecordedByIdentifier compares the
// list position by position, so a new migration belongs at the end here. The counts written as
// literals have to move with it: 34 in that test, and both 34 and 35 in
// migratingAgainChangesNothing.
const QStringList allIdentifiers = {
    QStringLiteral("v1"),
    QStringLiteral("v2_prompt_output_file_path"),
    QStringLiteral("v3_run_request_snapshot"),
    QStringLiteral("v4_trigger_metadata"),
    QStringLiteral("v5_prompt_pinning"),
    QStringLiteral("v6_prompt_styling"),
    QStringLiteral("v7_app_metadata"),
    QStringLiteral("v8_run_trigger_name_snapshot"),
    QStringLiteral("v9_prompt_output_file_conflict_policy"),
    QStringLiteral("v10_run_replay_snapshots"),
    QStringLiteral("v11_prompt_attachments"),
    QStringLiteral("v12_trigger_fire_locks"),
    QStringLiteral("v13_trigger_multiple_prompts"),
    QStringLiteral("v14_project_identity"),
    QStringLiteral("v15_snippets"),
    QStringLiteral("v16_ai_profile_default"),
    QStringLiteral("v17_run_cli_json_metadata"),
    QStringLiteral("v18_run_chaining"),
    QStringLiteral("v19_run_trigger_id"),
    QStringLiteral("v20_ai_profile_description"),
    QStringLiteral("v21_run_model_snapshot"),
    QStringLiteral("v22_prompt_chain_code"),
    QStringLiteral("v23_run_artifacts"),
    QStringLiteral("v24_artifact_folders"),
    QStringLiteral("v25_query_indexes"),
    QStringLiteral("v26_prompt_title_codes"),
    QStringLiteral("v27_snippet_title_codes"),
    QStringLiteral("v28_prompt_run_once_per_file"),
    QStringLiteral("v29_run_variable_values_snapshot"),
    QStringLiteral("v30_run_totals_index"),
    QStringLiteral("v31_run_summary_index"),
    QStringLiteral("v32_run_full_error_message"),
    QStringLiteral("v33_full_text_changed_rows"),
    QStringLiteral("v34_run_session_index"),
};

// Project id shared by the tests that write rows. insertPrompt always uses it as projectID, so a
// test has to insert a project with this id into its own file first, or the foreign key refuses
// the prompt.
const QString project = QStringLiteral("11111111-1111-1111-1111-111111111111");
// One fixed timestamp for the date columns that the tests fill. SQLite has no date type: a
// DATETIME column has numeric affinity, but this text does not read as a number, so it is stored
// as text unchanged.
const QString now = QStringLiteral("2026-04-25 13:05:09.042");

} // namespace

// Qt Test runs initTestCase first and then the other private slots, calling a slot once for each
// row when a slot of the same name ending in _data exists. Tests that only read the schema share
// m_pool, while tests that write take a new file from migratedPool(). Keeping to that split lets a
// test be added, removed or run alone without changing what the others see.
class tst_AppDatabaseSchema : public QObject {
    Q_OBJECT

    TestDataFolder m_folder;
    // Declared after m_folder on purpose to keep: members are destroyed in reverse order, so this
    // reference to the pool is dropped before the folder object that holds its file goes away.
    std::shared_ptr<DatabasePool> m_pool; // one migrated file, shared by the read-only checks
    // Number of the last file handed out. It is raised before use, so the names run
    // fresh-1.sqlite, fresh-2.sqlite and so on, and no two pools of one test run open the same
    // file.
    int m_fileCounter = 0;

    // Opens a new numbered file and runs the migrations on it. The caller shares ownership of the
    // pool, so a local pool lives until its test returns.
    std::shared_ptr<DatabasePool> migratedPool()
    {
        // The increment is part of the file name expression: the counter starts at 0, so the first
        // call, made by initTestCase, yields fresh-1.sqlite.
        auto pool = openPool(m_folder.filePath(QStringLiteral("fresh-%1.sqlite").arg(++m_fileCounter)));
        if (!migrate(*pool))
            qFatal("migration failed");
        // A failed migration never gets this far. QVERIFY expands to a plain return and so cannot
        // be used in a function that returns a value; qFatal ends the whole test program instead,
        // which also fits because no later check could mean anything without a schema.
        return pool;
    }

    // Inserts a prompt and returns false when the database refuses it, so callers can test success
    // and refusal alike. The lower-cased key is computed here, not by the schema: "Review" is
    // stored as chainCode with "review" as chainCodeKey, and the unique index sees only the
    // latter.
    static bool insertPrompt(DatabasePool &pool, const QString &id, const QString &name, const QString &code,
                             const QString &text = QString())
    {
        // Nine columns are named. aiProfileMode is a literal in the statement because the column
        // is NOT NULL and has no default; columns left out, such as isPinned and
        // outputFileConflictPolicy, take their defaults. As promptText is named, its default does
        // not apply, and the bound value itself has to satisfy NOT NULL.
        return exec(
            pool,
            QStringLiteral("INSERT INTO prompts (id, projectID, name, chainCode, chainCodeKey, promptText, "
                           "aiProfileMode, createdAt, updatedAt) VALUES (?, ?, ?, ?, ?, ?, 'fixed', ?, ?)"),
            {id, project, name, code, code.toLower(), text, now, now});
    }

private Q_SLOTS:
    // Prepares the shared file. If a check fails here, Qt Test skips the remaining test functions,
    // so they need not test m_pool for null.
    void initTestCase()
    {
        // Has to come before migratedPool(), which builds its path inside this folder.
        QVERIFY(m_folder.isValid());
        m_pool = migratedPool();
    }

    // Checks both sides of the bookkeeping: what the migrator has registered, and what a migrated
    // file says has been applied.
    void migrationsAreRecordedByIdentifier()
    {
        // A list comparison, so the order counts as well as the names. Swapping two migrations
        // fails here even though the recorded rows below would still agree.
        QCOMPARE(AppDatabase::migrator().identifiers(), allIdentifiers);
        // The table has a single identifier column and the query has no ORDER BY, so the row order
        // carries no meaning. That is why the next comparison goes through sets.
        QStringList recorded = texts(*m_pool, QStringLiteral("SELECT identifier FROM schema_migrations"));
        QCOMPARE(QSet<QString>(recorded.cbegin(), recorded.cend()),
                 QSet<QString>(allIdentifiers.cbegin(), allIdentifiers.cend()));
        // A set folds duplicates together, so equal sets alone would not prove one row for each
        // migration. Together with the row count they do.
        QCOMPARE(recorded.size(), 34);
    }

    // Each row gives a table and its columns as columns() spells them: name, declared type, then
    // NOT NULL, DEFAULT with the SQL literal, and PK where they apply. Position matters too.
    // SQLite's ADD COLUMN appends, so a column that a migration adds that way belongs at the end
    // of its list, not beside related columns.
    void tablesHoldTheirColumnsInOrder_data()
    {
        // The type declared here must match the one QFETCH asks for. A plain string literal
        // streamed into a row is stored as a QString, so the table names need no wrapping.
        QTest::addColumn<QString>("table");
        QTest::addColumn<QStringList>("expected");
        // The quotes around a default are part of the expected text, since a default is reported
        // as an SQL literal: an empty string appears as '' and not as nothing. The emoji is an
        // escape in a narrow literal that QString decodes as UTF-8, so the compiler has to encode
        // such literals as UTF-8.
        QTest::newRow("projects") << "projects"
                                  << QStringList{"id TEXT NOT NULL PK",
                                                 "name TEXT NOT NULL",
                                                 "description TEXT NOT NULL DEFAULT ''",
                                                 "iconEmoji TEXT NOT NULL DEFAULT '\U0001F4C1'",
                                                 "colorToken TEXT NOT NULL DEFAULT 'blue'",
                                                 "artifactFolderPath TEXT",
                                                 "isDefault INTEGER NOT NULL DEFAULT 0",
                                                 "createdAt DATETIME NOT NULL",
                                                 "updatedAt DATETIME NOT NULL"};
        QTest::newRow("app_metadata")
            << "app_metadata" << QStringList{"key TEXT NOT NULL PK", "value TEXT NOT NULL"};
        QTest::newRow("ai_profiles") << "ai_profiles"
                                     << QStringList{"id TEXT NOT NULL PK",
                                                    "name TEXT NOT NULL",
                                                    "description TEXT NOT NULL DEFAULT ''",
                                                    "backend TEXT NOT NULL",
                                                    "model TEXT NOT NULL DEFAULT ''",
                                                    "systemPrompt TEXT",
                                                    "config TEXT NOT NULL DEFAULT '{}'",
                                                    "createdAt DATETIME NOT NULL",
                                                    "updatedAt DATETIME NOT NULL",
                                                    "isDefault INTEGER NOT NULL DEFAULT 0"};
        // chainCodeKey defaults to '' but carries a unique index, so at most one prompt can rely
        // on that default; a second insert without a key is refused. defaultAIProfileID has to
        // stay nullable, because deleting the profile sets it to NULL.
        QTest::newRow("prompts") << "prompts"
                                 << QStringList{"id TEXT NOT NULL PK",
                                                "projectID TEXT NOT NULL",
                                                "name TEXT NOT NULL",
                                                "chainCode TEXT NOT NULL DEFAULT ''",
                                                "chainCodeKey TEXT NOT NULL DEFAULT ''",
                                                "isCodeLocked INTEGER NOT NULL DEFAULT 0",
                                                "description TEXT NOT NULL DEFAULT ''",
                                                "promptText TEXT NOT NULL DEFAULT ''",
                                                "artifactFolderPath TEXT",
                                                "outputFileConflictPolicy TEXT NOT NULL DEFAULT 'skip'",
                                                "isPinned INTEGER NOT NULL DEFAULT 0",
                                                "iconEmoji TEXT NOT NULL DEFAULT '\u2728'",
                                                "colorToken TEXT NOT NULL DEFAULT 'blue'",
                                                "aiProfileMode TEXT NOT NULL",
                                                "defaultAIProfileID TEXT",
                                                "requiresInput INTEGER NOT NULL DEFAULT 0",
                                                "runOncePerFile INTEGER NOT NULL DEFAULT 0",
                                                "createdAt DATETIME NOT NULL",
                                                "updatedAt DATETIME NOT NULL",
                                                "outputFilePath TEXT"};
        // promptID is the column with the foreign key. promptIDs is plain text starting as '[]',
        // which the database does not check against prompts, so the cascade that removes a trigger
        // follows promptID alone.
        QTest::newRow("triggers") << "triggers"
                                  << QStringList{"id TEXT NOT NULL PK",
                                                 "name TEXT NOT NULL DEFAULT ''",
                                                 "description TEXT NOT NULL DEFAULT ''",
                                                 "promptID TEXT NOT NULL",
                                                 "type TEXT NOT NULL",
                                                 "enabled INTEGER NOT NULL DEFAULT 1",
                                                 "config TEXT NOT NULL DEFAULT '{}'",
                                                 "createdAt DATETIME NOT NULL",
                                                 "promptIDs TEXT NOT NULL DEFAULT '[]'"};
        // Only id, status, startedAt and triggerType are NOT NULL without a default, so these are
        // what an insert must supply. promptID, triggerID, parentRunId and rootRunId are nullable
        // and have no foreign key, which lets a run stay when the row it names is deleted.
        QTest::newRow("runs") << "runs"
                              << QStringList{"id TEXT NOT NULL PK",
                                             "promptID TEXT",
                                             "promptSnapshot TEXT NOT NULL DEFAULT ''",
                                             "promptNameSnapshot TEXT NOT NULL DEFAULT ''",
                                             "model TEXT NOT NULL DEFAULT ''",
                                             "aiProfileSnapshot BLOB",
                                             "inputSummary TEXT NOT NULL DEFAULT ''",
                                             "status TEXT NOT NULL",
                                             "startedAt DATETIME NOT NULL",
                                             "completedAt DATETIME",
                                             "durationMs INTEGER",
                                             "output TEXT NOT NULL DEFAULT ''",
                                             "outputFilePath TEXT",
                                             "errorMessage TEXT",
                                             "triggerType TEXT NOT NULL",
                                             "requestSnapshot TEXT",
                                             "triggerNameSnapshot TEXT",
                                             "promptDataSnapshot BLOB",
                                             "inputSnapshot BLOB",
                                             "rawJsonResult TEXT",
                                             "sessionId TEXT",
                                             "sessionIdSource TEXT",
                                             "inputTokens INTEGER",
                                             "outputTokens INTEGER",
                                             "reasoningTokens INTEGER",
                                             "cacheReadTokens INTEGER",
                                             "cacheWriteTokens INTEGER",
                                             "totalTokens INTEGER",
                                             "tokenMetadataJson TEXT",
                                             "cliReportedDurationMs INTEGER",
                                             "cliReportedApiDurationMs INTEGER",
                                             "cliTimingMetadataJson TEXT",
                                             "costUsd DOUBLE",
                                             "costMetadataJson TEXT",
                                             "parsedTextOutput TEXT",
                                             "cliJsonParseStatus TEXT",
                                             "cliJsonParseError TEXT",
                                             "parentRunId TEXT",
                                             "rootRunId TEXT",
                                             "chainDepth INTEGER NOT NULL DEFAULT 0",
                                             "triggerID TEXT",
                                             "variableValuesSnapshot BLOB",
                                             "fullErrorMessage TEXT"};
        // storedPath is required while originalPath may be NULL. In run_artifacts the storedPath
        // column is nullable, so the two tables cannot be read with the same assumption.
        QTest::newRow("prompt_attachments") << "prompt_attachments"
                                            << QStringList{"id TEXT NOT NULL PK",
                                                           "promptID TEXT NOT NULL",
                                                           "displayName TEXT NOT NULL",
                                                           "originalPath TEXT",
                                                           "storedPath TEXT NOT NULL",
                                                           "contentType TEXT",
                                                           "sizeBytes INTEGER NOT NULL DEFAULT 0",
                                                           "checksum TEXT",
                                                           "createdAt DATETIME NOT NULL"};
        // dedupeKey is the primary key, so a second insert of the same key is refused for as long
        // as the first row exists. Passing expiresAt changes nothing by itself: the row blocks its
        // key until a statement deletes it. triggerID has no foreign key, so deleting a trigger
        // leaves its rows here.
        QTest::newRow("trigger_fire_locks")
            << "trigger_fire_locks"
            << QStringList{"dedupeKey TEXT NOT NULL PK", "triggerID TEXT NOT NULL", "inputPath TEXT NOT NULL",
                           "createdAt DATETIME NOT NULL", "expiresAt DATETIME NOT NULL"};
        // identifier and identifierKey are both required and have no default, so an insert has to
        // supply the key itself. Its uniqueness is not visible in these strings;
        // theNamedIndexesAreThere checks it.
        QTest::newRow("snippets") << "snippets"
                                  << QStringList{"id TEXT NOT NULL PK",
                                                 "title TEXT NOT NULL DEFAULT ''",
                                                 "identifier TEXT NOT NULL",
                                                 "identifierKey TEXT NOT NULL",
                                                 "isCodeLocked INTEGER NOT NULL DEFAULT 0",
                                                 "description TEXT NOT NULL DEFAULT ''",
                                                 "content TEXT NOT NULL DEFAULT ''",
                                                 "createdAt DATETIME NOT NULL",
                                                 "updatedAt DATETIME NOT NULL",
                                                 "isBuiltIn INTEGER NOT NULL DEFAULT 0"};
        QTest::newRow("run_artifacts") << "run_artifacts"
                                       << QStringList{"id TEXT NOT NULL PK",
                                                      "runID TEXT NOT NULL",
                                                      "kind TEXT NOT NULL",
                                                      "displayName TEXT NOT NULL",
                                                      "storedPath TEXT",
                                                      "contentType TEXT",
                                                      "sizeBytes INTEGER NOT NULL DEFAULT 0",
                                                      "sourceProvider TEXT NOT NULL DEFAULT ''",
                                                      "sourceType TEXT NOT NULL DEFAULT ''",
                                                      "metadataJson TEXT",
                                                      "createdAt DATETIME NOT NULL"};
        // The identifier is all that is stored: no sequence number and no time. The order of the
        // migrations therefore lives in the migrator's list, not in the file.
        QTest::newRow("schema_migrations")
            << "schema_migrations" << QStringList{"identifier TEXT NOT NULL PK"};
    }
    // Runs once for each row above against the shared file and only reads from it. Both sides are
    // ordered lists, so a missing, extra, renamed or moved column fails the row.
    void tablesHoldTheirColumnsInOrder()
    {
        QFETCH(QString, table);
        QFETCH(QStringList, expected);
        QCOMPARE(columns(*m_pool, table), expected);
    }

    // Compares complete lists, so an unexpected table or trigger fails just as a missing one does.
    void theFileHoldsExactlyTheseTablesAndTriggers()
    {
        // sqlite_master also lists tables that SQLite or FTS5 creates by itself. Each full-text
        // table brings its _config, _data, _docsize and _idx tables; there is no _content table,
        // because the text stays in prompts and snippets. An AUTOINCREMENT column or an ANALYZE
        // run would add sqlite_ tables and fail this check.
        QStringList tables =
            texts(*m_pool, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' "
                                          "ORDER BY name"));
        // Written in the binary order that ORDER BY name gives, where '_' sorts before 's':
        // prompt_attachments therefore comes before prompts.
        QCOMPARE(tables, (QStringList{"ai_profiles",
                                      "app_metadata",
                                      "projects",
                                      "prompt_attachments",
                                      "prompts",
                                      "prompts_fts",
                                      "prompts_fts_config",
                                      "prompts_fts_data",
                                      "prompts_fts_docsize",
                                      "prompts_fts_idx",
                                      "run_artifacts",
                                      "runs",
                                      "schema_migrations",
                                      "snippets",
                                      "snippets_fts",
                                      "snippets_fts_config",
                                      "snippets_fts_data",
                                      "snippets_fts_docsize",
                                      "snippets_fts_idx",
                                      "trigger_fire_locks",
                                      "triggers"}));
        // These are SQLite triggers, not rows of the table called triggers. Joining the trigger's
        // name to its table's name also catches one attached to the wrong table. An
        // external-content index does not follow its table by itself, so these triggers are what
        // keeps the search results right.
        QCOMPARE(texts(*m_pool, QStringLiteral("SELECT name || ' ' || tbl_name FROM sqlite_master "
                                               "WHERE type = 'trigger' ORDER BY name")),
                 (QStringList{"__prompts_fts_ad prompts", "__prompts_fts_ai prompts",
                              "__prompts_fts_au prompts", "__snippets_fts_ad snippets",
                              "__snippets_fts_ai snippets", "__snippets_fts_au snippets"}));
    }

    // The expected arguments in declaration order, columns first and options after. The list is
    // complete, so it also shows that no content_rowid option is given; FTS5 then links an entry
    // to its source row through the rowid.
    void fullTextTablesAreExternalContentOverTheRowid_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("prompts") << "prompts_fts"
                                 << QStringList{"name", "description", "promptText",
                                                "tokenize='porter unicode61'", "content='prompts'"};
        QTest::newRow("snippets") << "snippets_fts" << QStringList{"title",
                                                                   "identifier",
                                                                   "description",
                                                                   "content",
                                                                   "tokenize='porter unicode61'",
                                                                   "content='snippets'"};
    }
    // Reads the stored CREATE statement and takes it apart as text, since the tokenizer and
    // content options are not among the columns of the table.
    void fullTextTablesAreExternalContentOverTheRowid()
    {
        QFETCH(QString, table);
        QFETCH(QStringList, arguments);
        const QStringList sql =
            texts(*m_pool, QStringLiteral("SELECT sql FROM sqlite_master WHERE name = ?"), {table});
        // Guards first(), which must not be called on an empty list.
        QCOMPARE(sql.size(), 1);
        const QString definition = sql.first();
        // indexOf gives -1 when the text is absent, and a match can never be at 0 because the
        // CREATE words come first, so a result above 0 means it was found.
        const qsizetype open = definition.indexOf(QLatin1String("USING fts5("));
        QVERIFY2(open > 0, qPrintable(definition));
        // The closing parenthesis has to be the last character, because chopped(1) below removes
        // one character whatever it is.
        QVERIFY(definition.endsWith(QLatin1Char(')')));
        QStringList actual;
        // "USING fts5(" is 11 characters long, so mid(open + 11) starts at the first argument and
        // chopped(1) drops the final parenthesis. Splitting on every comma works only while no
        // argument contains one; 'porter unicode61' is separated by a space and stays whole.
        for (QString argument : definition.mid(open + 11).chopped(1).split(QLatin1Char(','))) {
            argument = argument.trimmed();
            // A column may be stored as "name" in double quotes, which becomes name here. Options
            // start with a bare word, so tokenize='porter unicode61' keeps its single quotes and
            // has to be expected with them.
            if (argument.startsWith(QLatin1Char('"')))
                argument = argument.mid(1).chopped(1);
            actual.append(argument);
        }
        QCOMPARE(actual, arguments);
    }

    // Checks the set of indexes, then the exact stored text of two of them, then the one
    // uniqueness rule that comes from a column constraint.
    void theNamedIndexesAreThere()
    {
        // The collation is not built into SQLite. A connection must have one registered under
        // exactly this name before it can write to a column indexed with it, so changing the name
        // would affect files that already exist.
        const QString localized = QStringLiteral(" COLLATE localizedCaseInsensitive");
        // Each entry reads "index: table(columns)", with UNIQUE, COLLATE and DESC only where they
        // apply. Column order is part of the rule: runs(promptID, startedAt) can find one prompt's
        // runs already sorted by time, which the reverse order could not. The longer runs indexes
        // carry extra columns so that a query needing only those can be answered from the index
        // without reading the table rows.
        QStringList expected = {
            "prompts_projectID_idx: prompts(projectID)",
            "prompts_chainCodeKey_idx: UNIQUE prompts(chainCodeKey)",
            "triggers_promptID_idx: triggers(promptID)",
            "runs_startedAt_idx: runs(startedAt)",
            "prompt_attachments_promptID_idx: prompt_attachments(promptID)",
            "trigger_fire_locks_expiresAt_idx: trigger_fire_locks(expiresAt)",
            "runs_parentRunId_idx: runs(parentRunId)",
            "runs_rootRunId_idx: runs(rootRunId)",
            "runs_triggerID_idx: runs(triggerID)",
            "run_artifacts_runID_idx: run_artifacts(runID)",
            "projects_isDefault_idx: projects(isDefault)",
            "projects_name_localized_idx: projects(name" + localized + ")",
            "ai_profiles_isDefault_idx: ai_profiles(isDefault)",
            "ai_profiles_name_localized_idx: ai_profiles(name" + localized + ")",
            "prompts_project_pinned_created_idx: prompts(projectID, isPinned, createdAt)",
            "prompts_updatedAt_idx: prompts(updatedAt)",
            "prompts_pinned_updated_idx: prompts(isPinned, updatedAt)",
            "prompts_defaultAIProfileID_idx: prompts(defaultAIProfileID)",
            "prompts_name_nocase_updated_idx: prompts(name COLLATE NOCASE, updatedAt DESC)",
            "snippets_identifier_localized_idx: snippets(identifier" + localized + ")",
            "triggers_createdAt_idx: triggers(createdAt)",
            "prompt_attachments_prompt_created_idx: prompt_attachments(promptID, createdAt)",
            "run_artifacts_run_created_idx: run_artifacts(runID, createdAt)",
            "runs_prompt_started_idx: runs(promptID, startedAt)",
            "runs_status_started_idx: runs(status, startedAt)",
            "runs_root_depth_started_idx: runs(rootRunId, chainDepth, startedAt)",
            "runs_trigger_started_idx: runs(triggerID, startedAt)",
            "runs_started_totals_idx: runs(startedAt, status, durationMs, totalTokens)",
            "runs_started_summary_idx: runs(startedAt, id, promptID, promptNameSnapshot, model, "
            "inputSummary, "
            "status, completedAt, durationMs, outputFilePath, errorMessage, triggerType, triggerID, "
            "triggerNameSnapshot, sessionId, sessionIdSource, inputTokens, outputTokens, reasoningTokens, "
            "cacheReadTokens, cacheWriteTokens, totalTokens, costUsd, parentRunId, rootRunId, chainDepth)",
            "runs_session_completed_idx: runs(sessionId, completedAt, startedAt, id, inputTokens, "
            "outputTokens, reasoningTokens, cacheReadTokens, cacheWriteTokens, totalTokens, costUsd, "
            "tokenMetadataJson)",
        };
        // Neighbouring string literals merge when the comma between them is missing, as the two
        // long runs entries use deliberately. A comma lost by accident would turn two entries into
        // one and leave 29, which this catches before the harder to read comparison.
        QCOMPARE(expected.size(), 30);
        // The list above is grouped for reading. Sorting gives it one fixed order, and the
        // comparison holds only if indexes() returns its entries in that same order.
        expected.sort();
        QCOMPARE(indexes(*m_pool), expected);
        // The stored definitions that other releases read: the collation's name and the raw SQL.
        QCOMPARE(
            texts(*m_pool,
                  QStringLiteral("SELECT sql FROM sqlite_master WHERE name = 'projects_name_localized_idx'")),
            QStringList{"CREATE INDEX projects_name_localized_idx\nON projects(name COLLATE "
                        "localizedCaseInsensitive)"});
        // Unlike the previous definition, this one is a single line. A rewrite with the same
        // meaning but other spacing would pass the index list above and fail here.
        QCOMPARE(texts(*m_pool,
                       QStringLiteral(
                           "SELECT sql FROM sqlite_master WHERE name = 'prompts_name_nocase_updated_idx'")),
                 QStringList{"CREATE INDEX prompts_name_nocase_updated_idx ON prompts(name COLLATE NOCASE, "
                             "updatedAt DESC)"});
        // snippets.identifierKey is unique through its column constraint.
        QCOMPARE(
            integer(*m_pool, QStringLiteral("SELECT COUNT(*) FROM pragma_index_list('snippets') AS l "
                                            "JOIN pragma_index_info(l.name) AS i WHERE l.\"unique\" = 1 AND "
                                            "l.origin = 'u' AND i.name = 'identifierKey'")),
            qint64(1));
    }

    // Turns each foreign key into one line, such as "prompts.projectID -> projects.id CASCADE NO
    // ACTION", where the first action applies on delete and the second on update.
    void foreignKeysAreDeclaredWithTheirActions()
    {
        QStringList keys;
        // The order of this list decides the order of the result, since each table's keys are
        // appended in turn and sorted by column only within the table. Tables such as runs and
        // snippets add nothing; they are queried so that a key declared on them later would fail
        // the comparison.
        for (const char *table :
             {"prompts", "triggers", "prompt_attachments", "run_artifacts", "runs", "projects", "ai_profiles",
              "snippets", "trigger_fire_locks", "app_metadata"}) {
            keys +=
                texts(*m_pool,
                      QStringLiteral(
                          "SELECT ? || '.' || \"from\" || ' -> ' || \"table\" || '.' || \"to\" || ' ' || "
                          "on_delete || ' ' || on_update FROM pragma_foreign_key_list(?) ORDER BY \"from\""),
                      {QString::fromLatin1(table), QString::fromLatin1(table)});
        }
        QCOMPARE(keys, (QStringList{"prompts.defaultAIProfileID -> ai_profiles.id SET NULL NO ACTION",
                                    "prompts.projectID -> projects.id CASCADE NO ACTION",
                                    "triggers.promptID -> prompts.id CASCADE NO ACTION",
                                    "prompt_attachments.promptID -> prompts.id CASCADE NO ACTION",
                                    "run_artifacts.runID -> runs.id CASCADE NO ACTION"}));
    }

    // Uses a file of its own, because the last step records an extra migration that would upset
    // the count of 34 on the shared one.
    void migratingAgainChangesNothing()
    {
        auto pool = migratedPool();
        const QStringList before = schemaDump(*pool);
        // SQLite raises this number whenever the schema changes. It catches what the dump cannot:
        // dropping an index and creating it again would give equal text but a higher version.
        const qint64 version = integer(*pool, QStringLiteral("PRAGMA schema_version"));
        // Declared before spy because the migration's lambda holds a reference to it, so it has to
        // outlive the migrator.
        bool ran = false;
        DatabaseMigrator spy = AppDatabase::migrator();
        // The spy has the complete list plus one identifier that the file does not know. It does
        // no schema work and returns success; it is registered here but takes no part until
        // spy.migrate() is called.
        spy.registerMigration(QStringLiteral("spy"),
                              [&ran](DatabaseConnection &) -> Expected<void, DatabaseError> {
                                  ran = true;
                                  return {};
                              });
        // The plain second run. The three checks after it show that text, schema version and
        // recorded rows are all as they were.
        QVERIFY(migrate(*pool));
        QCOMPARE(schemaDump(*pool), before);
        QCOMPARE(integer(*pool, QStringLiteral("PRAGMA schema_version")), version);
        QCOMPARE(integer(*pool, QStringLiteral("SELECT COUNT(*) FROM schema_migrations")), qint64(34));
        // Only the one unknown migration runs on a migrated file.
        QVERIFY(spy.migrate(*pool));
        // The flag proves that the body ran. The count that follows proves that it was recorded
        // too: 34 rows from the first migration and one for the spy.
        QVERIFY(ran);
        QCOMPARE(integer(*pool, QStringLiteral("SELECT COUNT(*) FROM schema_migrations")), qint64(35));
    }

    // Takes one prompt through insert, update of an indexed column, update of another column, and
    // delete, searching after each step. The words looked for come from different columns, so a
    // trigger that handled only some of them would show up.
    void promptsFullTextFollowsEveryChange()
    {
        auto pool = migratedPool();
        // Matches of one word, after FTS5 confirmed that its index agrees with the table (-100 if not).
        auto check = [&](const char *word) -> qint64 {
            // FTS5 treats an insert into the column named like the table as a command, so no row
            // is added. The rank of 1 matters: for an external-content table it makes the check
            // compare the index with the source table, while without it only the index's own
            // structure is examined.
            if (!exec(*pool, QStringLiteral(
                                 "INSERT INTO prompts_fts(prompts_fts, rank) VALUES('integrity-check', 1)")))
                return -100;
            return integer(*pool,
                           QStringLiteral("SELECT COUNT(*) FROM prompts_fts WHERE prompts_fts MATCH ?"),
                           {QString::fromLatin1(word)});
        };
        // The prompt's projectID refers to this row, so it has to exist first.
        QVERIFY(exec(
            *pool,
            QStringLiteral("INSERT INTO projects (id, name, createdAt, updatedAt) VALUES (?, 'P', ?, ?)"),
            {project, now, now}));
        const QString id = QStringLiteral("22222222-2222-2222-2222-222222222222");
        QVERIFY(insertPrompt(*pool, id, QStringLiteral("Summarise meetings"), QStringLiteral("summary"),
                             QStringLiteral("Condense the notes")));
        // The stored word "meetings" and the searched word "meeting" both reduce to the stem
        // "meet", which is why the shorter form finds the row.
        QCOMPARE(check("meeting"), qint64(1)); // porter stemming
        // The join has no condition tying f to p, so it returns a single row only because the
        // table holds a single prompt. The comparison then yields 1 when both sides have the same
        // rowid. The text id plays no part in linking them.
        QCOMPARE(integer(*pool, QStringLiteral("SELECT f.rowid = p.rowid FROM prompts_fts f JOIN prompts p "
                                               "WHERE prompts_fts MATCH 'condense'")),
                 qint64(1));
        // The index stores no copy of the text, so the old words can be removed only by handing
        // FTS5 the old column values. The two searches after this show both halves: "meeting" is
        // gone and "translate" is found.
        QVERIFY(
            exec(*pool, QStringLiteral("UPDATE prompts SET name = 'Translate letters' WHERE id = ?"), {id}));
        QCOMPARE(check("meeting"), qint64(0));
        QCOMPARE(check("translate"), qint64(1));
        // isPinned is not indexed. The row must still be found exactly once afterwards, neither
        // dropped from the index nor entered twice.
        QVERIFY(exec(*pool, QStringLiteral("UPDATE prompts SET isPinned = 1 WHERE id = ?"), {id}));
        QCOMPARE(check("translate"), qint64(1));
        QVERIFY(exec(*pool, QStringLiteral("DELETE FROM prompts WHERE id = ?"), {id}));
        QCOMPARE(check("translate"), qint64(0));
        // "condense" came from promptText, which was never updated, so this shows that the delete
        // also removes the words of a column other than name.
        QCOMPARE(check("condense"), qint64(0));

        // Snippets are kept in step the same way.
        QVERIFY(exec(*pool,
                     QStringLiteral("INSERT INTO snippets (id, title, identifier, identifierKey, content, "
                                    "createdAt, updatedAt) VALUES ('S', 'Café', 'cafe-notes', 'cafe-notes', "
                                    "'espresso', ?, ?)"),
                     {now, now}));
        // No WHERE is needed, as the table holds just the one snippet inserted above.
        QVERIFY(exec(*pool, QStringLiteral("UPDATE snippets SET content = 'latte'")));
        // Written out again because the check lambda is tied to prompts_fts. It fails if the index
        // still held "espresso" after the update, so that word needs no search of its own.
        QVERIFY(exec(
            *pool,
            QStringLiteral("INSERT INTO snippets_fts(snippets_fts, rank) VALUES('integrity-check', 1)")));
        QCOMPARE(integer(*pool, QStringLiteral(
                                    "SELECT COUNT(*) FROM snippets_fts WHERE snippets_fts MATCH 'latte'")),
                 qint64(1));
        QCOMPARE(integer(*pool,
                         QStringLiteral("SELECT COUNT(*) FROM snippets_fts WHERE snippets_fts MATCH 'cafe'")),
                 qint64(1)); // diacritics removed
    }

    // Builds one small tree of rows and then deletes it from the parents down: the project owns
    // prompt P1, which owns a trigger and an attachment, and the run owns an artifact. Inserts go
    // parent first because the foreign keys are enforced on this connection.
    void constraintsAndDeletionsBehave()
    {
        auto pool = migratedPool();
        QVERIFY(exec(
            *pool,
            QStringLiteral("INSERT INTO projects (id, name, createdAt, updatedAt) VALUES (?, 'P', ?, ?)"),
            {project, now, now}));
        QVERIFY(exec(*pool,
                     QStringLiteral("INSERT INTO ai_profiles (id, name, backend, createdAt, updatedAt) "
                                    "VALUES ('AI', 'Profile', 'claudeCLI', ?, ?)"),
                     {now, now}));
        // Leaving out the text here also shows that an omitted text is accepted. The next insert
        // omits it too and uses a new id, so its refusal comes from the key: "Review" is
        // lower-cased to "review", which P1 already has.
        QVERIFY(insertPrompt(*pool, QStringLiteral("P1"), QStringLiteral("One"), QStringLiteral("review")));
        // Codes that differ only in case share their key.
        QVERIFY(!insertPrompt(*pool, QStringLiteral("P2"), QStringLiteral("Two"), QStringLiteral("Review")));
        // insertPrompt takes no profile, so the link is set afterwards. It needs the 'AI' row to
        // exist already.
        QVERIFY(exec(*pool, QStringLiteral("UPDATE prompts SET defaultAIProfileID = 'AI' WHERE id = 'P1'")));
        QVERIFY(exec(*pool,
                     QStringLiteral("INSERT INTO triggers (id, promptID, type, createdAt) VALUES ('T', 'P1', "
                                    "'watchedFolder', ?)"),
                     {now}));
        QVERIFY(exec(*pool,
                     QStringLiteral("INSERT INTO prompt_attachments (id, promptID, displayName, storedPath, "
                                    "createdAt) VALUES ('A', 'P1', 'a.txt', 'x', ?)"),
                     {now}));
        // promptID is given as P1, but no foreign key backs it, which the check after the project
        // is deleted depends on.
        QVERIFY(exec(*pool,
                     QStringLiteral("INSERT INTO runs (id, promptID, status, startedAt, triggerType) "
                                    "VALUES ('R', 'P1', 'succeeded', ?, 'manual')"),
                     {now}));
        // This insert and the one after it differ only in id and runID, so the refusal of the
        // second comes from the run that does not exist. SQLite enforces foreign keys only on
        // connections where they are switched on, and the cascades below rely on the same setting.
        QVERIFY(exec(*pool,
                     QStringLiteral("INSERT INTO run_artifacts (id, runID, kind, displayName, createdAt) "
                                    "VALUES ('RA', 'R', 'file', 'out', ?)"),
                     {now}));
        // A child row must name an existing parent.
        QVERIFY(!exec(*pool,
                      QStringLiteral("INSERT INTO run_artifacts (id, runID, kind, displayName, createdAt) "
                                     "VALUES ('RB', 'missing', 'file', 'out', ?)"),
                      {now}));

        // Has to happen before the project is deleted, while P1 still exists to show the effect.
        QVERIFY(exec(*pool, QStringLiteral("DELETE FROM ai_profiles")));
        // ifnull turns NULL into a visible word, so it cannot be confused with an empty string.
        // One row in the result also shows that the prompt itself survived the loss of its
        // profile.
        QCOMPARE(texts(*pool, QStringLiteral("SELECT ifnull(defaultAIProfileID, 'NULL') FROM prompts")),
                 QStringList{"NULL"});
        // A two-step cascade: the project takes its prompts with it, and each prompt takes its
        // triggers and attachments.
        QVERIFY(exec(*pool, QStringLiteral("DELETE FROM projects")));
        // A table name cannot be a bound parameter, so the fixed names from this list are placed
        // into the statement text.
        for (const char *table : {"prompts", "triggers", "prompt_attachments"})
            QCOMPARE(integer(*pool, QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table))),
                     qint64(0));
        // The run keeps the id of a prompt that is gone, so code that reads runs.promptID has to
        // expect that no such prompt exists.
        QCOMPARE(texts(*pool, QStringLiteral("SELECT promptID FROM runs")),
                 QStringList{"P1"}); // runs outlive prompts
        // The last parent to go. The artifact RA hangs on the run and not on the prompt, so it is
        // this delete that removes it.
        QVERIFY(exec(*pool, QStringLiteral("DELETE FROM runs")));
        QCOMPARE(integer(*pool, QStringLiteral("SELECT COUNT(*) FROM run_artifacts")), qint64(0));
    }
};

// Supplies main() with a core application and no GUI, which is enough for database tests. The
// generated moc file is included after it because Q_OBJECT is used in a class defined in a source
// file, and the moc code needs to see that class.
QTEST_GUILESS_MAIN(tst_AppDatabaseSchema)
#include "tst_AppDatabaseSchema.moc"
