// Older library files converge: tables made by earlier releases, old-style rows, and the data
// steps that rewrite them while the remaining migrations run.
#include "SchemaTestSupport.h"
#include "support/FullDisk.h"
#include "support/TestDataFolder.h"

#include "Models/RunErrorMessage.h"
#include "Storage/RunRepository.h"
#include "Utilities/UuidText.h"

using namespace SchemaTestSupport;

namespace {

// The one project that addPrompt files its prompts under, so a test calls addProject before it
// adds any prompt.
const QString project = QStringLiteral("11111111-1111-1111-1111-111111111111");

// The run ids of these tests are letters; the repository reads them as identifiers.
QUuid uuidOf(const QString &letter)
{
    // The fixed part holds 31 of the 32 hex digits, so the argument must be a single hex digit
    // such as A or 4. Anything else gives a null QUuid, and rows would then share an id.
    return QUuid(QStringLiteral("00000000-0000-0000-0000-00000000000") + letter);
}

// A timestamp in the form the tables store: at(3) is 2026-01-01 00:00:03.000. The zero padding
// keeps text order equal to time order, which holds for seconds from 0 to 59.
QString at(int second)
{
    return QStringLiteral("2026-01-01 00:00:%1.000").arg(second, 2, 10, QLatin1Char('0'));
}

} // namespace

// A test builds a file at an older migration, plants rows through raw SQL, runs the remaining
// migrations and reads the tables back. One object serves every test and data row, so the folder
// and the counter are shared while each olderFile call gets a database of its own.
class tst_MigrationDataRewrites : public QObject {
    Q_OBJECT

    TestDataFolder m_folder;
    // Number of the newest file. It goes up with each olderFile call, so no test meets another's
    // rows; anInterruptedRewriteIsMadeWholeNextTime reads it unchanged to open the same file a
    // second time.
    int m_fileCounter = 0;

    // A file migrated up to and including `upTo`, as an earlier release left it.
    std::shared_ptr<DatabasePool> olderFile(const QString &upTo)
    {
        auto pool = openPool(m_folder.filePath(QStringLiteral("old-%1.sqlite").arg(++m_fileCounter)));
        // QVERIFY returns from a void function and cannot be used here, where a pool has to be
        // returned, so a failed setup ends the whole run.
        if (!migrate(*pool, upTo))
            qFatal("prefix migration failed");
        return pool;
    }

    static bool addProject(DatabasePool &pool)
    {
        return exec(
            pool,
            QStringLiteral("INSERT INTO projects (id, name, createdAt, updatedAt) VALUES (?, 'P', ?, ?)"),
            {project, at(0), at(0)});
    }

    // Code and key are separate arguments so that a test can store a pair that disagrees, as older
    // rows may. Where the unique index on chainCodeKey exists, keys must differ between prompts.
    // createdSecond sets both timestamps, and it decides which prompt comes first when codes
    // clash.
    static bool addPrompt(DatabasePool &pool, const QString &id, const QString &name, const SqlValue &code,
                          const QString &key, int createdSecond, const QString &text = QString())
    {
        return exec(
            pool,
            QStringLiteral("INSERT INTO prompts (id, projectID, name, chainCode, chainCodeKey, promptText, "
                           "aiProfileMode, createdAt, updatedAt) VALUES (?, ?, ?, ?, ?, ?, 'fixed', ?, ?)"),
            {id, project, name, code, key, text, at(createdSecond), at(createdSecond)});
    }

    // id: chainCode/chainCodeKey/isCodeLocked, in id order.
    static QStringList promptCodes(DatabasePool &pool)
    {
        // A row reads like "A: review/review/0". Joining with || gives NULL as soon as one part is
        // NULL, so a code left unset would not pass for an empty one.
        return texts(pool, QStringLiteral(
                               "SELECT id || ': ' || chainCode || '/' || chainCodeKey || '/' || isCodeLocked "
                               "FROM prompts ORDER BY id"));
    }

private Q_SLOTS:
    void olderTablesGainTheirColumnsAtTheEnd()
    {
        // A triggers table from before names and descriptions existed.
        auto pool = olderFile(QStringLiteral("v3_run_request_snapshot"));
        QVERIFY(exec(
            *pool, QStringLiteral("DROP TABLE triggers; CREATE TABLE triggers (id TEXT NOT NULL PRIMARY KEY, "
                                  "promptID TEXT NOT NULL REFERENCES prompts(id) ON DELETE CASCADE, "
                                  "type TEXT NOT NULL, enabled INTEGER NOT NULL DEFAULT 1, config TEXT "
                                  "NOT NULL DEFAULT '{}', createdAt DATETIME NOT NULL)")));
        QVERIFY(migrate(*pool));
        // The order of the list is part of the check: SQLite appends added columns, so name,
        // description and promptIDs must follow createdAt, each with the default that fills
        // existing rows.
        QCOMPARE(
            columns(*pool, QStringLiteral("triggers")),
            (QStringList{"id TEXT NOT NULL PK", "promptID TEXT NOT NULL", "type TEXT NOT NULL",
                         "enabled INTEGER NOT NULL DEFAULT 1", "config TEXT NOT NULL DEFAULT '{}'",
                         "createdAt DATETIME NOT NULL", "name TEXT NOT NULL DEFAULT 'New Trigger'",
                         "description TEXT NOT NULL DEFAULT ''", "promptIDs TEXT NOT NULL DEFAULT '[]'"}));
    }

    void anExistingTriggerIdColumnGetsOnlyTheLaterIndex()
    {
        auto pool = olderFile(QStringLiteral("v18_run_chaining"));
        // The column is there before the migration that would add it runs, so that step has to
        // cope with it, and a single index with this name prefix may come out at the end.
        QVERIFY(exec(*pool, QStringLiteral("ALTER TABLE runs ADD COLUMN triggerID TEXT")));
        QVERIFY(migrate(*pool));
        const QStringList names =
            texts(*pool, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' AND "
                                        "name LIKE 'runs_trigger%' ORDER BY name"));
        QCOMPARE(names, QStringList{"runs_trigger_started_idx"});
    }

    void aColumnAddedWithoutATestFailsWhenItExists()
    {
        auto pool = olderFile(QStringLiteral("v28_prompt_run_once_per_file"));
        QVERIFY(exec(*pool, QStringLiteral("ALTER TABLE runs ADD COLUMN variableValuesSnapshot BLOB")));
        // The migrator is called directly because the test needs the text of the error as well as
        // the fact of the failure.
        const DatabaseMigrator migrator = AppDatabase::migrator();
        auto result = migrator.migrate(*pool);
        QVERIFY(!result);
        QVERIFY(result.error().message.contains(QLatin1String("duplicate column")));
        // The count equals the number of the migration the file started from, so the step that
        // failed was the very next one and it left no record of itself.
        QCOMPARE(integer(*pool, QStringLiteral("SELECT COUNT(*) FROM schema_migrations")), qint64(28));
    }

    void aFailureInsideAMigrationKeepsOnlyTheEarlierOnes()
    {
        auto pool = olderFile(QStringLiteral("v21_run_model_snapshot"));
        QVERIFY(addProject(*pool));
        // Both codes fold to review. A is older and keeps it, so B has to fall back to prompt-1,
        // the value the trigger below refuses.
        QVERIFY(addPrompt(*pool, QStringLiteral("A"), QStringLiteral("First"), QStringLiteral("Review"),
                          QStringLiteral("review"), 1));
        QVERIFY(addPrompt(*pool, QStringLiteral("B"), QStringLiteral("Second"), QStringLiteral("review"),
                          QStringLiteral("key-b"), 2));
        // Something in the file refuses the step's last write.
        QVERIFY(exec(
            *pool,
            QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE OF chainCode ON prompts "
                           "WHEN NEW.chainCode = 'prompt-1' BEGIN SELECT RAISE(ABORT, 'refused'); END")));
        QVERIFY(!migrate(*pool));
        QStringList recorded = texts(*pool, QStringLiteral("SELECT identifier FROM schema_migrations"));
        QCOMPARE(recorded.size(), 21);
        QVERIFY(!recorded.contains(QStringLiteral("v22_prompt_chain_code")));
        // A still has its capital R and B its old key, so nothing the failed step wrote has
        // survived, including changes made before the refused one.
        QCOMPARE(promptCodes(*pool), (QStringList{"A: Review/review/0", "B: review/key-b/0"}));

        QVERIFY(exec(*pool, QStringLiteral("DROP TRIGGER refuse")));
        QVERIFY(migrate(*pool));
        // The same file continues from migration 22 once the trigger is gone; a failed attempt
        // must not block a later one.
        QCOMPARE(integer(*pool, QStringLiteral("SELECT COUNT(*) FROM schema_migrations")), qint64(34));
    }

    void triggersGetTheirPromptList()
    {
        auto pool = olderFile(QStringLiteral("v12_trigger_fire_locks"));
        QVERIFY(addProject(*pool));
        QVERIFY(addPrompt(*pool, QStringLiteral("P"), QStringLiteral("Prompt"), QStringLiteral("p1"),
                          QStringLiteral("p1"), 1));
        // At this migration the triggers table has no promptIDs column yet, so the row names its
        // prompt in promptID alone. The migrations have to turn that P into the one-element JSON
        // list checked below.
        QVERIFY(exec(*pool,
                     QStringLiteral("INSERT INTO triggers (id, promptID, type, createdAt) VALUES ('T', 'P', "
                                    "'watchedFolder', ?)"),
                     {at(1)}));
        QVERIFY(migrate(*pool));
        QCOMPARE(texts(*pool, QStringLiteral("SELECT promptIDs FROM triggers")), QStringList{"[\"P\"]"});
    }

    void theFirstProfileByNameBecomesTheDefault_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("defaults");
        QTest::newRow("none") << QStringList() << QStringList();
        // Beta is inserted first, so the expected Alpha shows that the name decides and not the
        // order of insertion. With no profile at all, as in the row above, nothing is marked as
        // default.
        QTest::newRow("ascii case folded") << QStringList{"beta", "Alpha"} << QStringList{"Alpha"};
        QTest::newRow("one") << QStringList{"solo"} << QStringList{"solo"};
    }
    void theFirstProfileByNameBecomesTheDefault()
    {
        QFETCH(QStringList, names);
        QFETCH(QStringList, defaults);
        auto pool = olderFile(QStringLiteral("v15_snippets"));
        for (const QString &name : names) {
            // The name serves as the id too, so the names within a data row must differ.
            QVERIFY(exec(*pool,
                         QStringLiteral("INSERT INTO ai_profiles (id, name, backend, createdAt, updatedAt) "
                                        "VALUES (?, ?, 'codexCLI', ?, ?)"),
                         {name, name, at(0), at(0)}));
        }
        QVERIFY(migrate(*pool));
        QCOMPARE(texts(*pool, QStringLiteral("SELECT name FROM ai_profiles WHERE isDefault = 1")), defaults);
    }

    void promptCodesBecomeValidAndUnique_data()
    {
        // Rows: id|name|chainCode|chainCodeKey|created second, in insertion order.
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<bool>("withUniqueIndex");
        QTest::addColumn<QStringList>("expected");
        // Numbers follow the creation time and not the id: B was made at second 1 and gets
        // prompt-1, C at 2 gets prompt-2, A at 3 gets prompt-3.
        QTest::newRow("all empty, creation order")
            << QStringList{"A|x|||3", "B|y|||1", "C|z|||2"} << false
            << QStringList{"A: prompt-3/prompt-3/0", "B: prompt-1/prompt-1/0", "C: prompt-2/prompt-2/0"};
        // Both codes become review when lowered; the older prompt keeps it and the newer one takes
        // the first free fallback.
        QTest::newRow("same code in two cases")
            << QStringList{"A|a|Review||1", "B|b|review||2"} << false
            << QStringList{"A: review/review/0", "B: prompt-1/prompt-1/0"};
        // A keeps prompt-2. B's code contains a space and is replaced by prompt-1, and C's single
        // letter is not kept either; as 1 and 2 are in use by then, it gets prompt-3.
        QTest::newRow("fallbacks skip a taken number")
            << QStringList{"A|a|prompt-2||1", "B|b|Not Valid||2", "C|c|x||3"} << false
            << QStringList{"A: prompt-2/prompt-2/0", "B: prompt-1/prompt-1/0", "C: prompt-3/prompt-3/0"};
        // Equal creation times are settled by name: Alpha comes before beta, so B keeps dup
        // although A was inserted first.
        QTest::newRow("same instant, NOCASE name order")
            << QStringList{"A|beta|dup||1", "B|Alpha|dup||1"} << false
            << QStringList{"A: prompt-1/prompt-1/0", "B: dup/dup/0"};
        QTest::newRow("surrounding space") << QStringList{"A|a|x||1", "B|b| Trim-Me ||2"} << false
                                           << QStringList{"A: prompt-1/prompt-1/0", "B: trim-me/trim-me/0"};
        // Row by row, A's new code would meet B's stored key under the unique index.
        QTest::newRow("passing clash under the index")
            << QStringList{"A|a|No Good|k-a|1", "B|b|prompt-1|prompt-1|2"} << true
            << QStringList{"A: prompt-1/prompt-1/0", "B: prompt-2/prompt-2/0"};
    }
    // Prompts are settled oldest first, and a code stored in a later one is not reserved for it.
    // In the last data row A takes prompt-1 while B still holds it, and B, whose own code was
    // valid, moves on to prompt-2.
    void promptCodesBecomeValidAndUnique()
    {
        QFETCH(QStringList, rows);
        QFETCH(bool, withUniqueIndex);
        QFETCH(QStringList, expected);
        auto pool = olderFile(QStringLiteral("v21_run_model_snapshot"));
        // Most data rows leave every key empty, and the unique index would refuse the second such
        // prompt.
        if (!withUniqueIndex) // as in a file whose code columns have just been added
            QVERIFY(exec(*pool, QStringLiteral("DROP INDEX prompts_chainCodeKey_idx")));
        QVERIFY(addProject(*pool));
        for (const QString &row : rows) {
            // Empty fields are kept by split, so "A|x|||3" still yields five parts, with code and
            // key empty and 3 as the second.
            const QStringList f = row.split(QLatin1Char('|'));
            QVERIFY(addPrompt(*pool, f[0], f[1], f[2], f[3], f[4].toInt()));
        }
        // The run stops at this step because a later migration replaces generated codes such as
        // prompt-1 with ones made from the names, which would hide the result.
        QVERIFY(migrate(*pool, QStringLiteral("v22_prompt_chain_code")));
        QCOMPARE(promptCodes(*pool), expected);
        // Exactly one unique index must exist afterwards, whether the test dropped it beforehand
        // or left it in place.
        QCOMPARE(indexes(*pool).filter(QStringLiteral("chainCodeKey")),
                 QStringList{"prompts_chainCodeKey_idx: UNIQUE prompts(chainCodeKey)"});
    }

    void titleCodesReplaceGeneratedOnes_data()
    {
        // Rows: id#name#chainCode#created second#prompt text.
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QStringList>("expectedCodes");
        QTest::addColumn<QStringList>("expectedTexts");
        // A's generated prompt-7 gives way to a code made from its name, and references to it in
        // the texts follow, even inside a CHAIN list. B's own code stays and becomes locked, the 1
        // at the end. Its loosely written reference comes out in the standard form.
        QTest::newRow("keep valid, rename generated")
            << QStringList{"A#Weekly Digest#prompt-7#1#Then {{PROMPT:prompt-7}} and "
                           "{{CHAIN:prompt-7|my-code}}",
                           "B#Anything#my-code#2#{{ prompt:my-code}}"}
            << QStringList{"A: weekly-digest/weekly-digest/0", "B: my-code/my-code/1"}
            << QStringList{"A: Then {{PROMPT:weekly-digest}} and {{CHAIN:weekly-digest|my-code}}",
                           "B: {{PROMPT:my-code}}"};
        // Both names give daily-summary; the older prompt gets it plain and the newer one with the
        // suffix -2.
        QTest::newRow("same names") << QStringList{"A#Daily Summary#prompt-1#1#",
                                                   "B#Daily Summary#prompt-2#2#"}
                                    << QStringList{"A: daily-summary/daily-summary/0",
                                                   "B: daily-summary-2/daily-summary-2/0"}
                                    << QStringList{"A: ", "B: "};
        // Names without a letter or digit fall back to untitled-prompt. The reference to x matches
        // no prompt's code and stays as written.
        QTest::newRow("nothing usable in the name")
            << QStringList{"A#!!!##1#{{PROMPT:x}}", "B#???##2#"}
            << QStringList{"A: untitled-prompt/untitled-prompt/0", "B: untitled-prompt-2/untitled-prompt-2/0"}
            << QStringList{"A: {{PROMPT:x}}", "B: "};
        // Row by row, A's slug would meet B's still stored key under the unique index.
        QTest::newRow("passing clash under the index")
            << QStringList{"A#Beta#prompt-1#1#{{PROMPT:beta}} {{PROMPT:prompt-1}}", "B#Other#beta#2#"}
            << QStringList{"A: beta/beta/0", "B: beta-2/beta-2/1"}
            << QStringList{"A: {{PROMPT:beta-2}} {{PROMPT:beta}}", "B: "};
    }
    // References have to be replaced in one pass over the old text. In the last data row prompt-1
    // becomes beta while beta becomes beta-2; two replacements in turn could send both references
    // to beta-2, although they meant different prompts.
    void titleCodesReplaceGeneratedOnes()
    {
        QFETCH(QStringList, rows);
        QFETCH(QStringList, expectedCodes);
        QFETCH(QStringList, expectedTexts);
        auto pool = olderFile(QStringLiteral("v25_query_indexes"));
        QVERIFY(addProject(*pool));
        int n = 0;
        for (const QString &row : rows) {
            // Rows are split at # here because the prompt texts contain the bar themselves, as in
            // {{CHAIN:prompt-7|my-code}}.
            const QStringList f = row.split(QLatin1Char('#'));
            // Keys stay distinct (the unique index is in place); only chainCode is read.
            QVERIFY(addPrompt(*pool, f[0], f[1], f[2],
                              f[2].isEmpty() ? QStringLiteral("empty-%1").arg(++n) : f[2], f[3].toInt(),
                              f[4]));
        }
        // Taken before the migration because rewriting codes and texts must not make a prompt look
        // edited by its user.
        const QStringList updatedBefore =
            texts(*pool, QStringLiteral("SELECT updatedAt FROM prompts ORDER BY id"));
        QVERIFY(migrate(*pool));
        QCOMPARE(promptCodes(*pool), expectedCodes);
        QCOMPARE(texts(*pool, QStringLiteral("SELECT id || ': ' || promptText FROM prompts ORDER BY id")),
                 expectedTexts);
        QCOMPARE(texts(*pool, QStringLiteral("SELECT updatedAt FROM prompts ORDER BY id")), updatedBefore);
        // With rank 1, FTS5 also compares its index with the content table, and the statement
        // fails on a difference. Prompt texts rewritten without updating the index would show up
        // here.
        QVERIFY(exec(*pool, QStringLiteral(
                                "INSERT INTO prompts_fts(prompts_fts, rank) VALUES('integrity-check', 1)")));
    }

    void snippetIdentifiersAreLowered_data()
    {
        // Rows: id|title|identifier|identifierKey, in rowid order.
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QStringList>("expected");
        // An empty title is filled from the identifier while that still has its capitals, hence
        // Meeting-Notes beside meeting-notes. Lowering is limited to ASCII, so the Ä stays.
        QTest::newRow("titles and ASCII case")
            << QStringList{"A||Meeting-Notes|Meeting-Notes", "B|Kept|ÄBC-X|ÄBC-x"}
            << QStringList{"A: Meeting-Notes meeting-notes meeting-notes", "B: Kept Äbc-x Äbc-x"};
        // A keeps notes. B meets it and skips notes-2, which C's key holds, so both its identifier
        // and key become notes-3. C's identifier is lowered without being matched to its key. D's
        // key starts with a space and so differs from notes, which explains the double space in
        // the expected text.
        QTest::newRow("keys that meet after lowering")
            << QStringList{"A|a|Notes|Notes", "B|b|notes|notes", "C|c|NOTES|notes-2", "D|d|NOTES| NOTES"}
            << QStringList{"A: a notes notes", "B: b notes-3 notes-3", "C: c notes notes-2",
                           "D: d notes  notes"};
    }
    void snippetIdentifiersAreLowered()
    {
        QFETCH(QStringList, rows);
        QFETCH(QStringList, expected);
        auto pool = olderFile(QStringLiteral("v26_prompt_title_codes"));
        for (const QString &row : rows) {
            const QStringList f = row.split(QLatin1Char('|'));
            QVERIFY(
                exec(*pool,
                     QStringLiteral("INSERT INTO snippets (id, title, identifier, identifierKey, createdAt, "
                                    "updatedAt) VALUES (?, ?, ?, ?, ?, ?)"),
                     {f[0], f[1], f[2], f[3], at(0), at(0)}));
        }
        QVERIFY(migrate(*pool));
        QCOMPARE(texts(*pool, QStringLiteral(
                                  "SELECT id || ': ' || title || ' ' || identifier || ' ' || identifierKey "
                                  "FROM snippets ORDER BY rowid")),
                 expected);
        QVERIFY(exec(
            *pool,
            QStringLiteral("INSERT INTO snippets_fts(snippets_fts, rank) VALUES('integrity-check', 1)")));
    }

    // A whole stderr stored as the error message moves beside it: the message, and the summary index
    // that holds it, keep its bounded beginning; a message that fits, an absent one and the run's
    // other columns stay as they were, and the export still gives the whole error.
    void longErrorMessagesAreBounded()
    {
        auto pool = olderFile(QStringLiteral("v31_run_summary_index"));
        // Fifteen characters repeated 20,000 times make 300,000, far over the bound of 1,000. The
        // next text is exactly as long as the bound and must not be touched.
        const QString stderrText = QStringLiteral("Traceback line\n").repeated(20'000);
        const QString fits = QString(RunErrorMessage::maximumLength, u'e');
        const QList<std::pair<QString, SqlValue>> rows{
            {QStringLiteral("A"), QStringLiteral("Exit 1: ") + stderrText},
            {QStringLiteral("B"), fits},
            {QStringLiteral("C"), SqlValue()},
        };
        for (const auto &[id, message] : rows) {
            QVERIFY(exec(*pool,
                         QStringLiteral("INSERT INTO runs (id, status, startedAt, triggerType, output, "
                                        "errorMessage) VALUES (?, 'failed', ?, 'manual', 'out', ?)"),
                         {UuidText::format(uuidOf(id)), at(id == QLatin1String("A") ? 1 : 2), message}));
        }
        QVERIFY(migrate(*pool));

        const Run a = **RunRepository(pool).fetchRun(uuidOf(QStringLiteral("A")));
        QCOMPARE(a.fullErrorMessage, QStringLiteral("Exit 1: ") + stderrText);
        // The extra character is the ellipsis that marks the cut. Without it the message has to be
        // an exact beginning of the full text, which the next check makes sure of.
        QCOMPARE(a.errorMessage->size(), RunErrorMessage::maximumLength + 1);
        QVERIFY(a.fullErrorMessage->startsWith(a.errorMessage->chopped(1)));
        QVERIFY(a.errorMessage->endsWith(QChar(0x2026)));
        QCOMPARE(a.output, QStringLiteral("out"));
        // INDEXED BY makes the statement fail if this index cannot be used, so the lengths are
        // read by way of it. Position 36 of the id is its last character, the letter of the row,
        // and a dash stands for NULL: B and C have no full text.
        QCOMPARE(
            texts(*pool, QStringLiteral(
                             "SELECT substr(id, 36) || ':' || coalesce(length(errorMessage), '-') || ':' || "
                             "coalesce(length(fullErrorMessage), '-') FROM runs "
                             "INDEXED BY runs_started_summary_idx ORDER BY id")),
            (QStringList{QStringLiteral("A:1001:%1").arg(a.fullErrorMessage->size()),
                         QStringLiteral("B:1000:-"), QStringLiteral("C:-:-")}));
        const QByteArray csv = *RunRepository(pool).runHistoryCSVData();
        QVERIFY(csv.contains(QStringLiteral("Exit 1: ").toUtf8() + stderrText.toUtf8()));
    }

    // The bounded message and the whole text are exactly what the run's own split makes, whatever
    // characters the text holds and wherever the bound falls in them.
    void boundedErrorsAreTheSplitsOfTheirTexts_data()
    {
        QTest::addColumn<QString>("text");
        const qsizetype bound = RunErrorMessage::maximumLength;
        const QString flag = QStringLiteral("\U0001F1EF\U0001F1F5"); // two regional indicators
        const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467"); // joined by ZWJ
        QTest::newRow("long ASCII stderr") << QStringLiteral("Traceback line\n").repeated(20'000);
        // Four characters repeated 300,000 times, 1.2 million in all, each taking three bytes in
        // UTF-8, so positions counted in bytes and in characters drift far apart.
        QTest::newRow("long CJK") << QStringLiteral("\u9519\u8BEF\u4FE1\u606F").repeated(300'000);
        QTest::newRow("emoji sequences") << (flag + family + QStringLiteral(" ")).repeated(50'000);
        QTest::newRow("one over the bound") << QString(bound + 1, u'e');
        // Each e with its accent is one visible character made of two code points, so this text
        // has 1,000 of the former and 2,000 of the latter. Whichever way split counts, the
        // migration has to agree with it.
        QTest::newRow("at the bound in characters, over it in code points")
            << QStringLiteral("e\u0301").repeated(bound);
        QTest::newRow("one character over, in code points far over")
            << QStringLiteral("e\u0301").repeated(bound + 1);
        // After 999 plain letters comes an o carrying 9,000 combining marks, all one visible
        // character. Code that looks only a short way past the bound would not find where that
        // character ends.
        QTest::newRow("a cluster of thousands of marks across the bound")
            << QString(bound - 1, u'a') + QStringLiteral("o") + QString(9'000, QChar(0x0308)) +
                   QStringLiteral("tail");
        // The flag's two indicators are code points 1,000 and 1,001, so a cut made by code points
        // would leave half a flag.
        QTest::newRow("a flag across the bound") << QString(bound - 1, u'a') + flag + family.repeated(3);
        // Each emoji takes two UTF-16 units, so the 1,005 of them fill 2,010 units, and a cut
        // counted in units may not part a pair.
        QTest::newRow("surrogate pairs only") << QStringLiteral("\U0001F600").repeated(bound + 5);
        // A carriage return with its line feed counts as one character in Unicode's clustering, so
        // the six units of this piece are five characters.
        QTest::newRow("line ends and tabs") << QStringLiteral("a\r\n\tb\n").repeated(2'000);
    }
    void boundedErrorsAreTheSplitsOfTheirTexts()
    {
        QFETCH(QString, text);
        auto pool = olderFile(QStringLiteral("v31_run_summary_index"));
        QVERIFY(exec(*pool,
                     QStringLiteral("INSERT INTO runs (id, status, startedAt, triggerType, output, "
                                    "errorMessage) VALUES (?, 'failed', ?, 'manual', 'out', ?)"),
                     {UuidText::format(uuidOf(QStringLiteral("A"))), at(1), text}));
        QVERIFY(migrate(*pool));
        const Run run = **RunRepository(pool).fetchRun(uuidOf(QStringLiteral("A")));
        // The same function that splits a text in the application is the reference here, so a
        // change to split that the migration does not follow fails this test.
        const RunErrorMessage::Parts parts = RunErrorMessage::split(text);
        QCOMPARE(run.errorMessage, parts.message);
        QCOMPARE(run.fullErrorMessage, parts.fullText);
        QCOMPARE(
            texts(*pool, QStringLiteral("SELECT errorMessage FROM runs INDEXED BY runs_started_summary_idx")),
            QStringList{parts.message});
    }

    // A rewrite stopped part way (by a full disk here, as a quit or a kill stops it) leaves the file
    // at the last migration it committed, its texts as they were; the next opening makes the whole
    // rewrite.
    void anInterruptedRewriteIsMadeWholeNextTime()
    {
        FullDisk::install();
        auto pool = olderFile(QStringLiteral("v31_run_summary_index"));
        QStringList errors;
        for (int n = 1; n <= 4; ++n) {
            // Each text is about 2.25 million characters, some nine million over the four rows, so
            // the rewrite has a lot to write when the disk refuses.
            errors.append(QStringLiteral("Exit %1: ").arg(n) +
                          QStringLiteral("Traceback line\n").repeated(150'000));
            QVERIFY(exec(*pool,
                         QStringLiteral("INSERT INTO runs (id, status, startedAt, triggerType, output, "
                                        "errorMessage) VALUES (?, 'failed', ?, 'manual', 'out', ?)"),
                         {UuidText::format(uuidOf(QString::number(n))), at(n), errors.last()}));
        }
        // The identifier inserted last, which is the migration the file has reached.
        const auto applied = [&pool] {
            return texts(*pool, QStringLiteral(
                                    "SELECT identifier FROM schema_migrations ORDER BY rowid DESC LIMIT 1"));
        };
        const auto stored = [&pool] {
            return texts(*pool, QStringLiteral("SELECT errorMessage FROM runs ORDER BY startedAt"));
        };
        FullDisk::setFull(true);
        const bool migrated = migrate(*pool);
        // The disk is given room again before the result is checked: a failing QVERIFY leaves the
        // function at once, and the tests that follow would then run on a full disk.
        FullDisk::setFull(false);
        QVERIFY(!migrated);
        QCOMPARE(applied(), QStringList{QStringLiteral("v31_run_summary_index")});
        QCOMPARE(stored(), errors);

        // The next start.
        pool.reset();
        // The counter is read without being raised, so this opens the file made above. The old
        // pool was let go first, so the file is opened afresh, as at a real start.
        pool = openPool(m_folder.filePath(QStringLiteral("old-%1.sqlite").arg(m_fileCounter)));
        QVERIFY(migrate(*pool));
        for (int n = 1; n <= 4; ++n) {
            const auto read = RunRepository(pool).fetchRun(uuidOf(QString::number(n)));
            // The message has to tell two failures apart: the read itself went wrong, or it
            // succeeded and found no run with that id.
            QVERIFY2(read && *read, read ? "no run" : qPrintable(read.error().description()));
            const Run &run = **read;
            const RunErrorMessage::Parts parts = RunErrorMessage::split(errors.at(n - 1));
            QCOMPARE(run.errorMessage, parts.message);
            QCOMPARE(run.fullErrorMessage, parts.fullText);
        }
    }

    // The full-text index follows a prompt's indexed text and nothing else: a write of the same
    // text (a save writes every column) leaves it alone, a new text replaces the old one in it.
    void theIndexChangesOnlyWithTheText()
    {
        auto pool = olderFile(QStringLiteral("v31_run_summary_index"));
        QVERIFY(addProject(*pool));
        const QString id = QStringLiteral("P1");
        QVERIFY(addPrompt(*pool, id, QStringLiteral("Digest"), QStringLiteral("digest"),
                          QStringLiteral("digest"), 1, QStringLiteral("alpha beta ").repeated(1000)));
        QVERIFY(migrate(*pool));
        // Number and total size of the blocks in which FTS5 stores the index. Removing and adding
        // even the same words writes new blocks, so an unchanged pair of numbers means the index
        // was left alone.
        const auto indexWrites = [&pool] {
            return texts(*pool, QStringLiteral("SELECT count(*) || '/' || coalesce(sum(length(block)), 0) "
                                               "FROM prompts_fts_data"));
        };
        // The word is placed in the SQL as it is, so it must be a plain word without quotes. With
        // a single prompt in the table the result is 0 or 1.
        const auto matches = [&pool](const QString &word) {
            return texts(*pool, QStringLiteral("SELECT 'found' FROM prompts_fts WHERE prompts_fts MATCH '") +
                                    word + QStringLiteral("'"))
                .size();
        };
        const QStringList before = indexWrites();
        // Both indexed columns are assigned their own values. SQLite fires an UPDATE OF trigger
        // for a column that is merely named in the statement, so only a comparison of old and new
        // text can keep the index still.
        QVERIFY(exec(*pool,
                     QStringLiteral("UPDATE prompts SET name = name, promptText = promptText, updatedAt = ? "
                                    "WHERE id = ?"),
                     {at(5), id}));
        QCOMPARE(indexWrites(), before);
        QVERIFY(
            exec(*pool, QStringLiteral("UPDATE prompts SET promptText = 'gamma delta' WHERE id = ?"), {id}));
        QCOMPARE(matches(QStringLiteral("gamma")), 1);
        // Finding gamma alone would not be enough: the old words have to leave the index too, or a
        // search would return prompts that no longer contain them.
        QCOMPARE(matches(QStringLiteral("alpha")), 0);
        // The name is indexed along with the text, so changing it alone has to reach the index.
        // The lower-case search word finds it because the index ignores case.
        QVERIFY(exec(*pool, QStringLiteral("UPDATE prompts SET name = 'Weekly' WHERE id = ?"), {id}));
        QCOMPARE(matches(QStringLiteral("weekly")), 1);
        QVERIFY(exec(*pool, QStringLiteral(
                                "INSERT INTO prompts_fts(prompts_fts, rank) VALUES('integrity-check', 1)")));
    }
};

QTEST_GUILESS_MAIN(tst_MigrationDataRewrites)
#include "tst_MigrationDataRewrites.moc"
