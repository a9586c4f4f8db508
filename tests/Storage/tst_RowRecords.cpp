// Row records through real inserts and reads: values in, columns stored, values out, with the
// fallbacks and the log lines of rows that do not convert.
#include "SchemaTestSupport.h"
#include "Storage/AIProfileRecord.h"
#include "Storage/ProjectRecord.h"
#include "Storage/PromptAttachmentRecord.h"
#include "Storage/PromptRecord.h"
#include "Storage/RunArtifactRecord.h"
#include "Storage/RunRecord.h"
#include "Storage/SnippetRecord.h"
#include "Storage/Sql/RecordOperations.h"
#include "Storage/TriggerRecord.h"
#include "Utilities/AppLog.h"
#include "Utilities/UuidText.h"
#include "support/LogRecorder.h"
#include "support/TestDataFolder.h"

using namespace SchemaTestSupport;

namespace {

// Builds sample values, turns them into records, and checks the stored columns as well as the
// values made back from them. Slots either convert a record in memory or save and fetch it through
// m_pool, a database that initTestCase opens and migrates once. QtTest runs the slots in order of
// declaration and rows stay between them, so several slots first add the parent rows they need or
// clear a row in their way. In conversion an unusable required id is an error, while other
// unreadable text falls back to a default, sometimes with a log line. Times lie within one fixed
// minute, so stored date texts can be written out in full.
QDateTime utc(int second, int millisecond = 0)
{
    return QDateTime(QDate(2026, 4, 25), QTime(13, 5, second, millisecond), Qt::UTC);
}

// Writes n as twelve decimal digits padded with zeros: uuid(12) ends in 000000000012. The same n
// gives the same id, which is how one slot refers to a row of another.
QUuid uuid(int n)
{
    return QUuid(QStringLiteral("00000000-0000-0000-0000-%1").arg(n, 12, 10, QLatin1Char('0')));
}

// The milliseconds 7 and 999 test the zero padding and the upper end of the stored fraction.
Project sampleProject()
{
    return Project{
        .id = uuid(1),
        .name = QStringLiteral("Work"),
        .description = QStringLiteral("Everything for work"),
        .iconEmoji = QStringLiteral("\U0001F4BC"),
        .colorToken = PromptColorToken::teal,
        .artifactFolderPath = QStringLiteral("/tmp/artifacts"),
        .isDefault = true,
        .createdAt = utc(1, 7),
        .updatedAt = utc(2, 999),
    };
}

// Policy, colour and profile mode differ from the values that unknown text falls back to (skip,
// blue, fixed), so a failed conversion cannot pass as a round trip. The code has spaces and
// capitals for the record to remove. Project 1, which it names, has to be stored first.
Prompt samplePrompt()
{
    return Prompt{
        .id = uuid(2),
        .projectID = uuid(1),
        .name = QStringLiteral("Summary Notes"),
        .chainCode = QStringLiteral(" Summary-Notes "),
        .isCodeLocked = true,
        .description = QStringLiteral("d"),
        .promptText = QStringLiteral("Summarise {{PROMPT:x}}"),
        .outputFilePath = QStringLiteral("/tmp/out.md"),
        .outputFileConflictPolicy = OutputFileConflictPolicy::append,
        .artifactFolderPath = std::nullopt,
        .iconEmoji = QStringLiteral("\u2728"),
        .colorToken = PromptColorToken::slate,
        .isPinned = true,
        .aiProfileMode = AIProfileMode::chooseAtRuntime,
        .defaultAIProfileID = std::nullopt,
        .requiresInput = true,
        .runOncePerFile = true,
        .createdAt = utc(3, 42),
        .updatedAt = utc(4),
    };
}

// The identifier has capitals so that the text kept as typed and its lower-case key can be told
// apart.
Snippet sampleSnippet()
{
    return Snippet{
        .id = uuid(3),
        .title = QStringLiteral("Meeting notes"),
        .identifier = QStringLiteral("Meeting-Notes"),
        .isCodeLocked = true,
        .description = QStringLiteral("d"),
        .content = QStringLiteral("c"),
        .createdAt = utc(5),
        .updatedAt = utc(6),
        .isBuiltIn = false,
    };
}

// The config entries are listed out of key order and the path contains slashes; both matter for
// the exact JSON text checked later.
AIProfile sampleProfile()
{
    return AIProfile{
        .id = uuid(4),
        .name = QStringLiteral("Claude"),
        .description = QStringLiteral("d"),
        .backend = AIBackend::claudeCLI,
        .model = QStringLiteral("sonnet"),
        .systemPrompt = QStringLiteral("Be brief."),
        .config = {{QStringLiteral("workingDirectory"), QStringLiteral("/tmp/work")},
                   {QStringLiteral("apiKeyRef"), QStringLiteral("keychain:api-key:x")}},
        .isDefault = true,
        .createdAt = utc(7),
        .updatedAt = utc(8),
    };
}

// uuid(2) is the prompt that stands when the list is empty; otherwise the first entry of the list
// takes its place in the record.
Trigger sampleTrigger(const QList<QUuid> &prompts, const std::optional<WatchedFolderConfig> &config)
{
    return Trigger(uuid(5), QStringLiteral("Inbox"), QStringLiteral("d"), uuid(2), prompts, true, config,
                   utc(9));
}

// Sets the ten fields a run needs and leaves the 33 optional ones unset, which the NULL count
// further down relies on. Status and origin avoid the fallbacks queued and manual, so a fallback
// would be noticed.
Run emptyRun()
{
    Run run;
    run.id = uuid(6);
    run.promptSnapshot = QStringLiteral("text");
    run.promptNameSnapshot = QStringLiteral("name");
    run.model = QStringLiteral("m");
    run.inputSummary = QStringLiteral("none");
    run.status = RunStatus::succeeded;
    run.startedAt = utc(10, 1);
    run.output = QStringLiteral("out");
    run.triggerType = RunOrigin::chained;
    run.chainDepth = 2;
    return run;
}

} // namespace

// One database file serves the whole run, so what a slot saves is seen by the slots after it.
// Reordering slots or reusing an id can change what a later one finds.
class tst_RowRecords : public QObject {
    Q_OBJECT

    TestDataFolder m_folder;
    // Declared after m_folder and therefore destroyed before it, so this hold on the database ends
    // before the folder object goes.
    std::shared_ptr<DatabasePool> m_pool;

    // Runs the save as one write on the pool. Saving an id again replaces the row instead of
    // failing, which is why several slots can store the same sample project.
    template <class R> Expected<void, DatabaseError> save(const R &record)
    {
        return m_pool->write([&](DatabaseConnection &db) { return RecordOperations::save(db, record); });
    }

    // A failed read gives a warning and an empty list. A caller's value(0) then yields a
    // default-constructed record, and the warning is where the cause can be read.
    template <class R> QList<R> fetch(const QString &id)
    {
        auto records = m_pool->read([&](DatabaseConnection &db) {
            // The filter compares the stored text, so the id has to be in the form that
            // UuidText::format writes.
            return RecordOperations::fetchAll<R>(db, RecordQuery().filter(QStringLiteral("id"), id));
        });
        if (!records)
            qWarning("%s", why(records));
        return records ? *records : QList<R>();
    }

    // Stores the sample project (the parent of prompts) once.
    void ensureProject() { QVERIFY(save(ProjectRecord(sampleProject()))); }

private Q_SLOTS:
    // QtTest calls this once before the other slots. The tables come from the migrations, so the
    // records are tested against their columns, indexes and foreign keys.
    void initTestCase()
    {
        m_pool = openPool(m_folder.filePath(QStringLiteral("records.sqlite")));
        QVERIFY(migrate(*m_pool));
    }

    // Looks at the stored text as well as the value read back, since a mistake made the same way
    // in both directions would cancel out in the round trip alone.
    void projectsRoundTrip()
    {
        const Project project = sampleProject();
        QVERIFY(save(ProjectRecord(project)));
        // Dates are stored in UTC with a space between date and time and three digits of
        // milliseconds, so utc(1, 7) becomes 13:05:01.007. Texts of this fixed width sort in order
        // of time.
        QCOMPARE(
            texts(*m_pool,
                  QStringLiteral("SELECT id || ' ' || colorToken || ' ' || createdAt || ' ' || updatedAt "
                                 "FROM projects WHERE name = 'Work'")),
            QStringList{
                "00000000-0000-0000-0000-000000000001 teal 2026-04-25 13:05:01.007 2026-04-25 13:05:02.999"});
        const QList<ProjectRecord> records = fetch<ProjectRecord>(UuidText::format(project.id));
        QCOMPARE(records.size(), 1);
        auto back = records.first().makeProject();
        QVERIFY(back);
        QCOMPARE(*back, project);
    }

    // The record normalises the code, so chainCode and chainCodeKey hold the same text and the
    // value read back is not quite the one saved.
    void promptsStoreTheirCodeNormalized()
    {
        ensureProject();
        const Prompt prompt = samplePrompt();
        QVERIFY(save(PromptRecord(prompt)));
        // In SQL a concatenation with NULL is NULL, so without ifnull the missing profile id would
        // wipe out the whole line.
        QCOMPARE(
            texts(*m_pool,
                  QStringLiteral("SELECT chainCode || '|' || chainCodeKey || '|' || aiProfileMode || '|' || "
                                 "outputFileConflictPolicy || '|' || ifnull(defaultAIProfileID, 'NULL') "
                                 "FROM prompts WHERE id = ?"),
                  {UuidText::format(prompt.id)}),
            QStringList{"summary-notes|summary-notes|chooseAtRuntime|append|NULL"});
        const QList<PromptRecord> records = fetch<PromptRecord>(UuidText::format(prompt.id));
        QCOMPARE(records.size(), 1);
        auto back = records.first().makePrompt();
        QVERIFY(back);
        // The code is the one permitted difference: spaces trimmed and capitals lowered.
        Prompt expected = prompt;
        expected.chainCode = QStringLiteral("summary-notes");
        QCOMPARE(*back, expected);

        // Another prompt whose code has the same normal form is refused by the unique index.
        Prompt other = prompt;
        // A new id makes this a second row. Under the old one the save would replace the prompt
        // and meet no clash.
        other.id = uuid(20);
        other.chainCode = QStringLiteral("SUMMARY-NOTES");
        auto clash = save(PromptRecord(other));
        QVERIFY(!clash);
        QVERIFY(clash.error().isConstraint());
    }

    // Unlike prompts, snippets keep their code as typed and put the normal form in identifierKey
    // alone, so the value comes back equal without an adjusted copy.
    void snippetsKeepTheirIdentifier()
    {
        const Snippet snippet = sampleSnippet();
        QVERIFY(save(SnippetRecord(snippet)));
        QCOMPARE(texts(*m_pool,
                       QStringLiteral("SELECT identifier || '|' || identifierKey FROM snippets WHERE id = ?"),
                       {UuidText::format(snippet.id)}),
                 QStringList{"Meeting-Notes|meeting-notes"});
        auto back = fetch<SnippetRecord>(UuidText::format(snippet.id)).value(0).makeSnippet();
        QVERIFY(back);
        QCOMPARE(*back, snippet);
    }

    // An empty title is replaced by the identifier. Three spaces are not an empty title and are
    // kept, as the text is not trimmed first.
    void snippetTitlesFallBackToTheIdentifier_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty") << ""
                               << "Meeting-Notes";
        QTest::newRow("spaces stay") << "   "
                                     << "   ";
        QTest::newRow("title") << "Notes"
                               << "Notes";
    }
    void snippetTitlesFallBackToTheIdentifier()
    {
        QFETCH(QString, title);
        QFETCH(QString, expected);
        Snippet snippet = sampleSnippet();
        snippet.id = uuid(30);
        snippet.identifier = QStringLiteral("Meeting-Notes");
        snippet.title = title;
        // The slot before left a row with this key under another id, and the data rows here save
        // the same identifier again, so the key is freed first.
        QVERIFY(exec(*m_pool, QStringLiteral("DELETE FROM snippets WHERE identifierKey = 'meeting-notes'")));
        QVERIFY(save(SnippetRecord(snippet)));
        auto back = fetch<SnippetRecord>(UuidText::format(snippet.id)).value(0).makeSnippet();
        QVERIFY(back);
        QCOMPARE(back->title, expected);
    }

    // The row is inserted by SQL because the enums of a Prompt have no value for merge or purple.
    // ChooseAtRuntime differs from the stored form by one capital and is still unknown, so the
    // comparison respects case.
    void unknownRawStringsReadAsTheirFallbacks()
    {
        ensureProject();
        const QString promptID = UuidText::format(uuid(40));
        QVERIFY(
            exec(*m_pool,
                 QStringLiteral("INSERT INTO prompts (id, projectID, name, chainCode, chainCodeKey, "
                                "outputFileConflictPolicy, colorToken, aiProfileMode, defaultAIProfileID, "
                                "createdAt, updatedAt) VALUES (?, ?, 'P', 'odd', 'odd', 'merge', 'purple', "
                                "'ChooseAtRuntime', NULL, ?, ?)"),
                 {promptID, UuidText::format(uuid(1)), utc(0), utc(0)}));
        PromptRecord record = fetch<PromptRecord>(promptID).value(0);
        // The column's foreign key keeps such a text out of a file; an older row may hold one.
        record.defaultAIProfileID = QStringLiteral("not-a-uuid");
        auto prompt = record.makePrompt();
        QVERIFY(prompt);
        QCOMPARE(prompt->outputFileConflictPolicy, OutputFileConflictPolicy::skip);
        QCOMPARE(prompt->colorToken, PromptColorToken::blue);
        QCOMPARE(prompt->aiProfileMode, AIProfileMode::fixed);
        QCOMPARE(prompt->defaultAIProfileID, std::optional<QUuid>());
        // A word that resembles none of the modes reads as fixed too, so the fallback does not
        // hang on the near match above.
        QVERIFY(exec(*m_pool, QStringLiteral("UPDATE prompts SET aiProfileMode = 'auto' WHERE id = ?"),
                     {promptID}));
        QCOMPARE(fetch<PromptRecord>(promptID).value(0).makePrompt()->aiProfileMode, AIProfileMode::fixed);
    }

    // Lists ids that a value cannot do without, among them the project id of a prompt. An optional
    // id that cannot be read is dropped instead, as the test above shows for defaultAIProfileID.
    void rowsWithoutAUsableRequiredIdAreReported_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("column");
        QTest::newRow("project id") << "projects"
                                    << "id";
        QTest::newRow("prompt id") << "prompts"
                                   << "id";
        QTest::newRow("prompt's project id") << "prompts"
                                             << "projectID";
        QTest::newRow("snippet id") << "snippets"
                                    << "id";
    }
    void rowsWithoutAUsableRequiredIdAreReported()
    {
        QFETCH(QString, table);
        QFETCH(QString, column);
        // Declared outside the branches because each takes the error from a different result type,
        // and the error has to outlive that result.
        std::optional<InvalidRecordIdentifier> failure;
        if (table == QLatin1String("projects")) {
            ProjectRecord record(sampleProject());
            record.id = QStringLiteral("{not an id}");
            failure = record.makeProject().error();
        } else if (table == QLatin1String("prompts")) {
            // One assignment serves both prompt rows: the conditional picks the field to damage,
            // and the other keeps its valid id.
            PromptRecord record(samplePrompt());
            (column == QLatin1String("id") ? record.id : record.projectID) = QStringLiteral("{not an id}");
            auto made = record.makePrompt();
            QVERIFY(!made);
            failure = made.error();
        } else {
            SnippetRecord record(sampleSnippet());
            record.id = QStringLiteral("{not an id}");
            failure = record.makeSnippet().error();
        }
        // The error carries the table, the column and the offending text, so it can be reported
        // without the record at hand.
        QCOMPARE(failure->table, table);
        QCOMPARE(failure->column, column);
        QCOMPARE(failure->storedText, QStringLiteral("{not an id}"));

        LogRecorder log;
        // The line is written when log() is called. What follows the word record is the text that
        // failed, not the row's id: in the projectID case the prompt's own id is valid and does
        // not appear.
        failure->log();
        QCOMPARE(log.messages(AppLog::storage(), AppLog::Level::Error),
                 QStringList{
                     QStringLiteral("Failed to decode %1.%2 for record {not an id}: Not a valid identifier.")
                         .arg(table, column)});
    }
    // --- AI profiles --------------------------------------------------------------------------

    void profileConfigIsCompactSortedJson()
    {
        const AIProfile profile = sampleProfile();
        const AIProfileRecord record(profile);
        // Keys are sorted, there is no white space and slashes are escaped, so equal configs give
        // equal text whatever order their entries were added in.
        QCOMPARE(
            record.config,
            QStringLiteral("{\"apiKeyRef\":\"keychain:api-key:x\",\"workingDirectory\":\"\\/tmp\\/work\"}"));
        AIProfile empty = profile;
        empty.config.clear();
        // No entries give {} and not empty text, which would be logged as unreadable when the row
        // is read.
        QCOMPARE(AIProfileRecord(empty).config, QStringLiteral("{}"));
        LogRecorder log;
        QVERIFY(save(record));
        auto back = fetch<AIProfileRecord>(UuidText::format(profile.id)).value(0).makeProfile();
        QVERIFY(back);
        QCOMPARE(*back, profile);
        // A config that decodes leaves no line in the log.
        QVERIFY(log.messages(AppLog::storage(), AppLog::Level::Error).isEmpty());
    }

    // The config is taken whole or not at all: broken JSON, a top level other than an object, or
    // one value that is no string empties it.
    void profileConfigThatDoesNotDecodeReadsEmpty_data()
    {
        QTest::addColumn<QString>("config");
        QTest::addColumn<QString>("logged"); // empty: no log line; "*": any description
        QTest::newRow("empty object") << "{}"
                                      << "";
        QTest::newRow("empty text") << ""
                                    << "*";
        QTest::newRow("invalid json") << "{\"a\":"
                                      << "*";
        QTest::newRow("array") << "[\"a\"]"
                               << "Expected a JSON object with string keys and string values.";
        // The entry a is well formed, yet it is lost along with b, whose value is a number.
        QTest::newRow("number value") << "{\"a\":\"x\",\"b\":1}"
                                      << "Expected a JSON object with string keys and string values.";
        QTest::newRow("nested object") << "{\"a\":{}}"
                                       << "Expected a JSON object with string keys and string values.";
    }
    // Works on the record in memory, since makeProfile does the decoding. The profile is still
    // returned, so a broken config costs the settings and not the row.
    void profileConfigThatDoesNotDecodeReadsEmpty()
    {
        QFETCH(QString, config);
        QFETCH(QString, logged);
        AIProfileRecord record(sampleProfile());
        record.config = config;
        // An unknown backend is changed to openAICompatibleAPI without a log line, so the line
        // counts below concern the config alone.
        record.backend = QStringLiteral("ollamaCLI");
        LogRecorder log;
        auto profile = record.makeProfile();
        QVERIFY(profile);
        QVERIFY(profile->config.isEmpty());
        QCOMPARE(profile->backend, AIBackend::openAICompatibleAPI);
        const QStringList lines = log.messages(AppLog::storage(), AppLog::Level::Error);
        // {} is a valid config without entries, so an empty result is right for it and nothing may
        // be logged.
        if (logged.isEmpty()) {
            QVERIFY(lines.isEmpty());
            return;
        }
        QCOMPARE(lines.size(), 1);
        const QString prefix =
            QStringLiteral("Failed to decode ai_profiles.config for record %1: ").arg(record.id);
        QVERIFY2(lines.first().startsWith(prefix), qPrintable(lines.first()));
        // For text that is no JSON the wording after the prefix is left open; the prefix itself
        // has to name table, column and record.
        if (logged != QLatin1String("*"))
            QCOMPARE(lines.first(), prefix + logged);
    }

    // --- triggers ---------------------------------------------------------------------------

    void triggersStoreTheirPromptListWithoutRepeats()
    {
        // The third id repeats the first and is dropped while the order stays, giving 11 and 12.
        // promptID is the head of the list, not the uuid(2) that the sample passes.
        const TriggerRecord record(sampleTrigger({uuid(11), uuid(12), uuid(11)}, std::nullopt));
        QCOMPARE(
            record.promptIDs,
            QStringLiteral("[\"%1\",\"%2\"]").arg(UuidText::format(uuid(11)), UuidText::format(uuid(12))));
        QCOMPARE(record.promptID, UuidText::format(uuid(11)));
        QCOMPARE(record.type, QStringLiteral("watchedFolder"));
        QCOMPARE(record.config, QStringLiteral("{}"));

        // With an empty list the prompt passed on its own stands. Reading back leaves the list
        // empty and does not fill it from promptID.
        const TriggerRecord none(sampleTrigger({}, std::nullopt));
        QCOMPARE(none.promptIDs, QStringLiteral("[]"));
        QCOMPARE(none.promptID, UuidText::format(uuid(2)));
        auto back = none.makeTrigger();
        QVERIFY(back);
        QVERIFY(back->promptIDs.isEmpty());
        QCOMPARE(back->promptID, uuid(2));
        // "{}" is the default configuration, not the absence of one.
        QCOMPARE(back->watchedFolder, std::optional<WatchedFolderConfig>(WatchedFolderConfig()));
    }

    // Two kinds of damage are told apart. Text that is no list of strings is logged and replaced
    // by a list holding the promptID column. A list of strings with a bad entry loses that entry
    // silently.
    void triggerPromptListsAreReadLeniently_data()
    {
        QTest::addColumn<QString>("promptIDs");
        QTest::addColumn<QString>("promptIDColumn");
        QTest::addColumn<QList<QUuid>>("expectedList");
        QTest::addColumn<QUuid>("expectedPrompt");
        QTest::addColumn<bool>("logged");
        const QString b = UuidText::format(uuid(12));
        // An empty list is valid, so it stays empty without a log line, and the column alone gives
        // the prompt.
        QTest::newRow("empty list") << "[]" << UuidText::format(uuid(2)) << QList<QUuid>() << uuid(2)
                                    << false;
        QTest::newRow("not a list") << "{\"a\":1}" << UuidText::format(uuid(2)) << QList<QUuid>{uuid(2)}
                                    << uuid(2) << true;
        QTest::newRow("numbers") << "[1]" << UuidText::format(uuid(2)) << QList<QUuid>{uuid(2)} << uuid(2)
                                 << true;
        QTest::newRow("garbage") << "nope" << UuidText::format(uuid(2)) << QList<QUuid>{uuid(2)} << uuid(2)
                                 << true;
        // Of x, 12 and 12, the first is no id and the last a repeat, which leaves 12. That entry
        // also becomes the prompt, so the unreadable column does no harm.
        QTest::newRow("bad entry dropped, column ignored")
            << QStringLiteral("[\"x\",\"%1\",\"%1\"]").arg(b) << "not-a-uuid" << QList<QUuid>{uuid(12)}
            << uuid(12) << false;
        QTest::newRow("lower-case ids")
            << QStringLiteral("[\"%1\"]").arg(b.toLower()) << UuidText::format(uuid(2))
            << QList<QUuid>{uuid(12)} << uuid(12) << false;
    }
    void triggerPromptListsAreReadLeniently()
    {
        QFETCH(QString, promptIDs);
        QFETCH(QString, promptIDColumn);
        QFETCH(QList<QUuid>, expectedList);
        QFETCH(QUuid, expectedPrompt);
        QFETCH(bool, logged);
        TriggerRecord record(sampleTrigger({uuid(2)}, std::nullopt));
        record.promptIDs = promptIDs;
        record.promptID = promptIDColumn;
        // An unknown type reads as watchedFolder without a log line, which leaves the count below
        // to the prompt list.
        record.type = QStringLiteral("schedule");
        LogRecorder log;
        auto trigger = record.makeTrigger();
        QVERIFY(trigger);
        QCOMPARE(trigger->promptIDs, expectedList);
        QCOMPARE(trigger->promptID, expectedPrompt);
        QCOMPARE(trigger->type, TriggerType::watchedFolder);
        const QStringList lines = log.messages(AppLog::storage(), AppLog::Level::Error);
        QCOMPARE(lines.size(), logged ? 1 : 0);
        if (logged)
            QVERIFY(lines.first().startsWith(
                QStringLiteral("Failed to decode triggers.promptIDs for record %1: ").arg(record.id)));
    }

    // A config that decodes comes back equal. One that does not leaves the trigger without rules
    // but still readable, with one log line.
    void triggerConfigsRoundTripAndFallBack()
    {
        // The trigger refers to prompt 2. OR IGNORE keeps the row that
        // promptsStoreTheirCodeNormalized has stored and adds one where it is absent.
        QVERIFY(exec(
            *m_pool,
            QStringLiteral("INSERT OR IGNORE INTO prompts (id, projectID, name, chainCode, chainCodeKey, "
                           "aiProfileMode, createdAt, updatedAt) VALUES (?, ?, 'T', 't-code', "
                           "'t-code', 'fixed', ?, ?)"),
            {UuidText::format(uuid(2)), UuidText::format(uuid(1)), utc(0), utc(0)}));
        WatchedFolderConfig config;
        config.folderPath = QStringLiteral("~/Inbox/new");
        config.fileExtensions = {QStringLiteral("md")};
        config.debounceMs = 900;
        const Trigger trigger = sampleTrigger({uuid(2)}, config);
        const TriggerRecord record(trigger);
        // Slashes are escaped in this JSON as well, and the tilde is stored as typed, not expanded
        // to a home folder.
        QVERIFY(record.config.contains(QLatin1String("~\\/Inbox\\/new")));
        QVERIFY(save(record));
        auto back = fetch<TriggerRecord>(UuidText::format(trigger.id)).value(0).makeTrigger();
        QVERIFY(back);
        QCOMPARE(*back, trigger);

        TriggerRecord broken = record;
        broken.config = QStringLiteral("{not json");
        LogRecorder log;
        auto withoutRules = broken.makeTrigger();
        QVERIFY(withoutRules);
        // No configuration at all, as opposed to the default one that {} gives, so lost rules can
        // be told from rules left at their defaults.
        QCOMPARE(withoutRules->watchedFolder, std::optional<WatchedFolderConfig>());
        const QStringList lines = log.messages(AppLog::storage(), AppLog::Level::Error);
        QCOMPARE(lines.size(), 1);
        QVERIFY(lines.first().startsWith(
            QStringLiteral("Failed to decode triggers.config for record %1: ").arg(record.id)));
    }

    // JSON has no form for infinity or NaN. Both bounds come back as the defaults 1 and 10, while
    // folder and comparison survive and nothing is logged.
    void nonFiniteSizeBoundsAreStoredAsDefaults()
    {
        WatchedFolderConfig config;
        config.folderPath = QStringLiteral("/in");
        config.sizeFilter.comparison = WatchedFolderSizeComparison::between;
        config.sizeFilter.minimumMB = std::numeric_limits<double>::infinity();
        config.sizeFilter.maximumMB = std::numeric_limits<double>::quiet_NaN();
        LogRecorder log;
        auto back = TriggerRecord(sampleTrigger({uuid(2)}, config)).makeTrigger();
        QVERIFY(back && back->watchedFolder);
        QCOMPARE(back->watchedFolder->folderPath, QStringLiteral("/in"));
        QCOMPARE(back->watchedFolder->sizeFilter.comparison, WatchedFolderSizeComparison::between);
        QCOMPARE(back->watchedFolder->sizeFilter.minimumMB, 1.0);
        QCOMPARE(back->watchedFolder->sizeFilter.maximumMB, 10.0);
        QVERIFY(log.entries().isEmpty());
    }

    // With an empty list the promptID column is the last source of a prompt, so an unreadable one
    // makes the conversion fail instead of giving a trigger that has nothing to run.
    void triggersWithoutAUsablePromptAreReported()
    {
        TriggerRecord record(sampleTrigger({}, std::nullopt));
        record.promptID = QStringLiteral("nope");
        auto made = record.makeTrigger();
        QVERIFY(!made);
        QCOMPARE(made.error().column, QStringLiteral("promptID"));
        // Made valid again so that the id is the one fault left for the second check.
        record.promptID = UuidText::format(uuid(2));
        record.id = QStringLiteral("nope");
        QCOMPARE(record.makeTrigger().error().column, QStringLiteral("id"));
    }

    // --- attachments and artifacts ----------------------------------------------------------

    void attachmentsAndArtifactsRoundTrip()
    {
        // The parents are stored first: the attachment refers to prompt 2, which belongs to
        // project 1, and the artifact refers to the run saved further down.
        ensureProject();
        QVERIFY(exec(
            *m_pool,
            QStringLiteral("INSERT OR IGNORE INTO prompts (id, projectID, name, chainCode, chainCodeKey, "
                           "aiProfileMode, createdAt, updatedAt) VALUES (?, ?, 'T', 't-code', "
                           "'t-code', 'fixed', ?, ?)"),
            {UuidText::format(uuid(2)), UuidText::format(uuid(1)), utc(0), utc(0)}));
        // 5000000000 does not fit in 32 bits, so a narrower integer on the way would show.
        // contentType is unset to see a NULL come back as none.
        const PromptAttachment attachment{.id = uuid(50),
                                          .promptID = uuid(2),
                                          .displayName = QStringLiteral("a.pdf"),
                                          .originalPath = QStringLiteral("/home/a.pdf"),
                                          .storedPath = QStringLiteral("/store/a.pdf"),
                                          .contentType = std::nullopt,
                                          .sizeBytes = 5000000000LL,
                                          .checksum = QStringLiteral("ab"),
                                          .createdAt = utc(11, 5)};
        QVERIFY(save(PromptAttachmentRecord(attachment)));
        auto attachmentBack =
            fetch<PromptAttachmentRecord>(UuidText::format(attachment.id)).value(0).makeAttachment();
        QVERIFY(attachmentBack);
        QCOMPARE(*attachmentBack, attachment);

        Run run = emptyRun();
        QVERIFY(save(RunRecord(run)));
        // A size of zero has to come back as zero. The metadata is broken JSON because the text is
        // handed through as it is, without being parsed.
        const RunArtifact artifact{.id = uuid(51),
                                   .runID = run.id,
                                   .kind = RunArtifactKind::citation,
                                   .displayName = QStringLiteral("Source"),
                                   .storedPath = std::nullopt,
                                   .contentType = QStringLiteral("text/plain"),
                                   .sizeBytes = 0,
                                   .sourceProvider = QStringLiteral("claude"),
                                   .sourceType = QStringLiteral("url"),
                                   .metadataJson = QStringLiteral("{not even json"),
                                   .createdAt = utc(12)};
        QVERIFY(save(RunArtifactRecord(artifact)));
        RunArtifactRecord stored = fetch<RunArtifactRecord>(UuidText::format(artifact.id)).value(0);
        QCOMPARE(*stored.makeArtifact(), artifact);
        // An unknown kind reads as a plain file, so the artifact stays usable.
        stored.kind = QStringLiteral("video");
        QCOMPARE(stored.makeArtifact()->kind, RunArtifactKind::file);
        // The owner's id is required in artifacts and attachments alike, so both conversions fail
        // and name the column.
        stored.runID = QStringLiteral("run?");
        QCOMPARE(stored.makeArtifact().error().column, QStringLiteral("runID"));
        PromptAttachmentRecord orphan(attachment);
        orphan.promptID = QStringLiteral("p?");
        QCOMPARE(orphan.makeAttachment().error().column, QStringLiteral("promptID"));
    }

    // --- runs -------------------------------------------------------------------------------

    void aRunWithoutOptionalsIsStoredWithNulls()
    {
        const Run run = emptyRun();
        QVERIFY(save(RunRecord(run)));
        // IS NULL yields 1 or 0 in SQLite, so the sum of these terms is the number of NULL
        // columns. Taking the names from columnNames() brings in a column added there without a
        // change here.
        QStringList nullTests;
        for (const QString &column : RunRecord::columnNames())
            nullTests.append(QStringLiteral("(%1 IS NULL)").arg(column));
        // 33 is the number of optional fields, the same ones that aFullRunRoundTrips sets. One
        // more optional column changes this number and needs a value in that test as well.
        QCOMPARE(
            integer(
                *m_pool,
                QStringLiteral("SELECT %1 FROM runs WHERE id = ?").arg(nullTests.join(QLatin1String(" + "))),
                {UuidText::format(run.id)}),
            qint64(33));
        auto back = fetch<RunRecord>(UuidText::format(run.id)).value(0).makeRun();
        QVERIFY(back);
        QCOMPARE(*back, run);
    }

    void aFullRunRoundTrips()
    {
        // Gives each of the 33 optional fields a value on top of the required ones, so a field
        // that the record fails to carry in either direction breaks the comparison at the end.
        Run run = emptyRun();
        run.id = uuid(60);
        run.promptID = uuid(2);
        // The length is passed because the first byte is zero and would otherwise end the array.
        // The 11 bytes are that zero, the eight characters of the text, 0xff and the literal's
        // closing zero. The value is neither valid text nor JSON, so it has to travel as raw
        // bytes.
        run.promptDataSnapshot = QByteArray("\x00not json\xff", 11);
        run.requestSnapshot = QStringLiteral("claude -p");
        run.aiProfileSnapshot = QByteArray("{}");
        // Empty but present: it must be stored as an empty blob and not as NULL, which the typeof
        // check below confirms.
        run.inputSnapshot = QByteArray("");
        run.variableValuesSnapshot = QByteArray("{\"a\":\"b\"}");
        run.completedAt = utc(20, 999);
        run.durationMs = 1234;
        run.outputFilePath = QStringLiteral("/out");
        run.errorMessage = QStringLiteral("oops");
        run.fullErrorMessage = QStringLiteral("oops, and the whole trace");
        run.triggerID = uuid(5);
        run.triggerNameSnapshot = QStringLiteral("Inbox");
        run.rawJsonResult = QStringLiteral("{}");
        run.sessionId = QStringLiteral("s");
        run.sessionIdSource = QStringLiteral("cli");
        run.inputTokens = 1;
        run.outputTokens = 2;
        run.reasoningTokens = 3;
        run.cacheReadTokens = 4;
        run.cacheWriteTokens = 5;
        // This is 2 to the power of 53 plus 1, the first positive whole number a double cannot
        // hold. Passing through one would give 9007199254740992.
        run.totalTokens = 9007199254740993LL;
        run.tokenMetadataJson = QStringLiteral("t");
        run.cliReportedDurationMs = 6;
        run.cliReportedApiDurationMs = 7;
        run.cliTimingMetadataJson = QStringLiteral("c");
        // As a double the sum is 0.30000000000000004, not 0.3, so storing it with fewer digits
        // would be noticed.
        run.costUsd = 0.1 + 0.2;
        run.costMetadataJson = QStringLiteral("m");
        run.parsedTextOutput = QStringLiteral("p");
        run.cliJsonParseStatus = CLIJsonParseStatus::partial;
        run.cliJsonParseError = QStringLiteral("e");
        // No slot stores runs 61 and 62, so a run can name a parent and a root that are not in the
        // table.
        run.parentRunId = uuid(61);
        run.rootRunId = uuid(62);
        QVERIFY(save(RunRecord(run)));
        // SQLite keeps a type with each value. The byte arrays have to be blobs and the cost a
        // real, not texts that happen to convert back.
        QCOMPARE(texts(*m_pool,
                       QStringLiteral("SELECT typeof(promptDataSnapshot) || typeof(inputSnapshot) || "
                                      "typeof(costUsd) FROM runs WHERE id = ?"),
                       {UuidText::format(run.id)}),
                 QStringList{"blobblobreal"});
        auto back = fetch<RunRecord>(UuidText::format(run.id)).value(0).makeRun();
        QVERIFY(back);
        QCOMPARE(*back, run);
    }

    // An unknown status or origin gets a default, queued or manual, and an unreadable optional
    // field becomes none, without a log line. The run's own id is the exception and fails the
    // conversion.
    void runRowsFallBackSilently()
    {
        RunRecord record(emptyRun());
        record.status = QStringLiteral("Succeeded");
        record.triggerType = QStringLiteral("cron");
        record.cliJsonParseStatus = QStringLiteral("maybe");
        record.parentRunId = QStringLiteral("parent?");
        // Empty text is not NULL, but it is no id either, so it reads as none like the malformed
        // parent id.
        record.triggerID = QStringLiteral("");
        LogRecorder log;
        auto run = record.makeRun();
        QVERIFY(run);
        QCOMPARE(run->status, RunStatus::queued);
        QCOMPARE(run->triggerType, RunOrigin::manual);
        QCOMPARE(run->cliJsonParseStatus, std::optional<CLIJsonParseStatus>());
        QCOMPARE(run->parentRunId, std::optional<QUuid>());
        QCOMPARE(run->triggerID, std::optional<QUuid>());
        QVERIFY(log.entries().isEmpty());
        record.id = QStringLiteral("run?");
        QCOMPARE(record.makeRun().error().table, QStringLiteral("runs"));
    }

    // --- dates --------------------------------------------------------------------------------

    void storedDatesOfOtherFormsAreRead()
    {
        // Two forms that differ from the stored texts seen above are accepted: the number 0, read
        // as the start of 1970 in UTC, and a text without seconds, read as UTC with the seconds at
        // zero.
        const QString id = UuidText::format(uuid(70));
        QVERIFY(exec(
            *m_pool,
            QStringLiteral("INSERT INTO projects (id, name, createdAt, updatedAt) VALUES (?, 'Dates', 0, "
                           "'2026-04-25 13:05')"),
            {id}));
        auto project = fetch<ProjectRecord>(id).value(0).makeProject();
        QVERIFY(project);
        QCOMPARE(project->createdAt, QDateTime::fromSecsSinceEpoch(0, Qt::UTC));
        QCOMPARE(project->updatedAt, QDateTime(QDate(2026, 4, 25), QTime(13, 5), Qt::UTC));
        // A date that cannot be read fails the fetch instead of inventing a value.
        QVERIFY(exec(*m_pool, QStringLiteral("UPDATE projects SET updatedAt = 'soon' WHERE id = ?"), {id}));
        // Reads from the pool directly because fetch() would turn the failure into an empty list,
        // and the error itself is what is checked.
        auto records = m_pool->read([&](DatabaseConnection &db) {
            return RecordOperations::fetchAll<ProjectRecord>(db,
                                                             RecordQuery().filter(QStringLiteral("id"), id));
        });
        QVERIFY(!records);
        // The failure is a value mismatch from the fetch, before makeProject comes into play, and
        // its message names the column to look at.
        QCOMPARE(records.error().kind, DatabaseError::Kind::valueMismatch);
        QVERIFY(records.error().message.contains(QLatin1String("updatedAt")));
    }
};

// Supplies main with a QCoreApplication, so the test runs without a display.
QTEST_GUILESS_MAIN(tst_RowRecords)
#include "tst_RowRecords.moc"
