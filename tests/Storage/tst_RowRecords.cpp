// Row records through real inserts and reads: values in, columns stored, values out, with the
// fallbacks and the log lines of rows that do not convert.
#include "SchemaTestSupport.h"
#include "Storage/ProjectRecord.h"
#include "Storage/PromptRecord.h"
#include "Storage/SnippetRecord.h"
#include "Storage/Sql/RecordOperations.h"
#include "Utilities/AppLog.h"
#include "Utilities/UuidText.h"
#include "support/LogRecorder.h"
#include "support/TestDataFolder.h"

using namespace SchemaTestSupport;

namespace {

QDateTime utc(int second, int millisecond = 0)
{
    return QDateTime(QDate(2026, 4, 25), QTime(13, 5, second, millisecond), Qt::UTC);
}

QUuid uuid(int n)
{
    return QUuid(QStringLiteral("00000000-0000-0000-0000-%1").arg(n, 12, 10, QLatin1Char('0')));
}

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

} // namespace

class tst_RowRecords : public QObject {
    Q_OBJECT

    TestDataFolder m_folder;
    std::shared_ptr<DatabasePool> m_pool;

    template <class R>
    Expected<void, DatabaseError> save(const R &record)
    {
        return m_pool->write([&](DatabaseConnection &db) { return RecordOperations::save(db, record); });
    }

    template <class R>
    QList<R> fetch(const QString &id)
    {
        auto records = m_pool->read([&](DatabaseConnection &db) {
            return RecordOperations::fetchAll<R>(db, RecordQuery().filter(QStringLiteral("id"), id));
        });
        if (!records)
            qWarning("%s", why(records));
        return records ? *records : QList<R>();
    }

    // Stores the sample project (the parent of prompts) once.
    void ensureProject()
    {
        QVERIFY(save(ProjectRecord(sampleProject())));
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_pool = openPool(m_folder.filePath(QStringLiteral("records.sqlite")));
        QVERIFY(migrate(*m_pool));
    }

    void projectsRoundTrip()
    {
        const Project project = sampleProject();
        QVERIFY(save(ProjectRecord(project)));
        QCOMPARE(texts(*m_pool, QStringLiteral("SELECT id || ' ' || colorToken || ' ' || createdAt || ' ' || updatedAt "
                                               "FROM projects WHERE name = 'Work'")),
                 QStringList{"00000000-0000-0000-0000-000000000001 teal 2026-04-25 13:05:01.007 2026-04-25 13:05:02.999"});
        const QList<ProjectRecord> records = fetch<ProjectRecord>(UuidText::format(project.id));
        QCOMPARE(records.size(), 1);
        auto back = records.first().makeProject();
        QVERIFY(back);
        QCOMPARE(*back, project);
    }

    void promptsStoreTheirCodeNormalized()
    {
        ensureProject();
        const Prompt prompt = samplePrompt();
        QVERIFY(save(PromptRecord(prompt)));
        QCOMPARE(texts(*m_pool, QStringLiteral("SELECT chainCode || '|' || chainCodeKey || '|' || aiProfileMode || '|' || "
                                               "outputFileConflictPolicy || '|' || ifnull(defaultAIProfileID, 'NULL') "
                                               "FROM prompts WHERE id = ?"),
                         {UuidText::format(prompt.id)}),
                 QStringList{"summary-notes|summary-notes|chooseAtRuntime|append|NULL"});
        const QList<PromptRecord> records = fetch<PromptRecord>(UuidText::format(prompt.id));
        QCOMPARE(records.size(), 1);
        auto back = records.first().makePrompt();
        QVERIFY(back);
        Prompt expected = prompt;
        expected.chainCode = QStringLiteral("summary-notes");
        QCOMPARE(*back, expected);

        // Another prompt whose code has the same normal form is refused by the unique index.
        Prompt other = prompt;
        other.id = uuid(20);
        other.chainCode = QStringLiteral("SUMMARY-NOTES");
        auto clash = save(PromptRecord(other));
        QVERIFY(!clash);
        QVERIFY(clash.error().isConstraint());
    }

    void snippetsKeepTheirIdentifier()
    {
        const Snippet snippet = sampleSnippet();
        QVERIFY(save(SnippetRecord(snippet)));
        QCOMPARE(texts(*m_pool, QStringLiteral("SELECT identifier || '|' || identifierKey FROM snippets WHERE id = ?"),
                       {UuidText::format(snippet.id)}),
                 QStringList{"Meeting-Notes|meeting-notes"});
        auto back = fetch<SnippetRecord>(UuidText::format(snippet.id)).value(0).makeSnippet();
        QVERIFY(back);
        QCOMPARE(*back, snippet);
    }

    void snippetTitlesFallBackToTheIdentifier_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty") << "" << "Meeting-Notes";
        QTest::newRow("spaces stay") << "   " << "   ";
        QTest::newRow("title") << "Notes" << "Notes";
    }
    void snippetTitlesFallBackToTheIdentifier()
    {
        QFETCH(QString, title);
        QFETCH(QString, expected);
        Snippet snippet = sampleSnippet();
        snippet.id = uuid(30);
        snippet.identifier = QStringLiteral("Meeting-Notes");
        snippet.title = title;
        QVERIFY(exec(*m_pool, QStringLiteral("DELETE FROM snippets WHERE identifierKey = 'meeting-notes'")));
        QVERIFY(save(SnippetRecord(snippet)));
        auto back = fetch<SnippetRecord>(UuidText::format(snippet.id)).value(0).makeSnippet();
        QVERIFY(back);
        QCOMPARE(back->title, expected);
    }

    void unknownRawStringsReadAsTheirFallbacks()
    {
        ensureProject();
        const QString promptID = UuidText::format(uuid(40));
        QVERIFY(exec(*m_pool, QStringLiteral("INSERT INTO prompts (id, projectID, name, chainCode, chainCodeKey, "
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
        QVERIFY(exec(*m_pool, QStringLiteral("UPDATE prompts SET aiProfileMode = 'auto' WHERE id = ?"), {promptID}));
        QCOMPARE(fetch<PromptRecord>(promptID).value(0).makePrompt()->aiProfileMode, AIProfileMode::fixed);
    }

    void rowsWithoutAUsableRequiredIdAreReported_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("column");
        QTest::newRow("project id") << "projects" << "id";
        QTest::newRow("prompt id") << "prompts" << "id";
        QTest::newRow("prompt's project id") << "prompts" << "projectID";
        QTest::newRow("snippet id") << "snippets" << "id";
    }
    void rowsWithoutAUsableRequiredIdAreReported()
    {
        QFETCH(QString, table);
        QFETCH(QString, column);
        std::optional<InvalidRecordIdentifier> failure;
        if (table == QLatin1String("projects")) {
            ProjectRecord record(sampleProject());
            record.id = QStringLiteral("{not an id}");
            failure = record.makeProject().error();
        } else if (table == QLatin1String("prompts")) {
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
        QCOMPARE(failure->table, table);
        QCOMPARE(failure->column, column);
        QCOMPARE(failure->storedText, QStringLiteral("{not an id}"));

        LogRecorder log;
        failure->log();
        QCOMPARE(log.messages(AppLog::storage(), AppLog::Level::Error),
                 QStringList{QStringLiteral("Failed to decode %1.%2 for record {not an id}: Not a valid identifier.")
                                 .arg(table, column)});
    }
};

QTEST_GUILESS_MAIN(tst_RowRecords)
#include "tst_RowRecords.moc"
