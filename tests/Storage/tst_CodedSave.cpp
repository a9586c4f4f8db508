// The unique-code routines on their own, inside a write as their callers run them.
#include "RepositoryTestSupport.h"
#include "Storage/CodedSave.h"
#include "Storage/SnippetRecord.h"

using namespace RepositoryTestSupport;

class tst_CodedSave : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void uniqueCode_data();
    void uniqueCode();
};

void tst_CodedSave::uniqueCode_data()
{
    QTest::addColumn<bool>("snippets");
    QTest::addColumn<QString>("desired");
    QTest::addColumn<QStringList>("otherCodes");
    QTest::addColumn<QString>("ownCode");
    QTest::addColumn<QString>("expected");

    // Runs the same six cases for both tables, which gives twelve rows; the prefix from the lambda
    // below keeps their names apart.
    for (const bool snippets : {false, true}) {
        const char *table = snippets ? "snippet: " : "prompt: ";
        const auto row = [&](const char *name) -> QTestData & {
            return QTest::newRow(qPrintable(table + QString::fromLatin1(name)));
        };
        row("free") << snippets << "notes" << QStringList{} << QString() << "notes";
        // Numbering starts at 2 and goes on to the first free number: "notes" and "notes-2" are
        // taken, so the result is "notes-3".
        row("taken twice") << snippets << "notes" << QStringList{"notes", "notes-2"} << QString()
                           << "notes-3";
        // A record saved again under its own code must keep it and not be moved on to "notes-2".
        row("held only by the record itself") << snippets << "notes" << QStringList{} << "notes"
                                              << "notes";
        // The comparison and the result use the trimmed, lower-case form, not the text as typed.
        row("normal form") << snippets << " Notes\n" << QStringList{} << QString() << "notes";
        // "A" gives no valid code, so a fixed text takes its place, a different one for each
        // table.
        row("invalid: fallback") << snippets << "A" << QStringList{} << QString()
                                 << (snippets ? "untitled-snippet" : "untitled-prompt");
        // The fallback has to be unique as well and is numbered in the same way as a desired code.
        row("fallback taken") << snippets << "A"
                              << QStringList{snippets ? "untitled-snippet" : "untitled-prompt"} << QString()
                              << (snippets ? "untitled-snippet-2" : "untitled-prompt-2");
    }
}

void tst_CodedSave::uniqueCode()
{
    QFETCH(bool, snippets);
    QFETCH(QString, desired);
    QFETCH(QStringList, otherCodes);
    QFETCH(QString, ownCode);
    QFETCH(QString, expected);

    Library lib;
    QVERIFY(lib.insert(ProjectRecord(project(1, QStringLiteral("Work"), true))));
    QStringList codes = otherCodes;
    // The own code goes in front so that its row is stored first. n is raised before use, so that
    // row gets uuid(11), the id which own relies on below.
    if (!ownCode.isEmpty())
        codes.prepend(ownCode);
    int n = 10;
    for (const QString &code : codes) {
        ++n;
        if (snippets) {
            Snippet snippet;
            snippet.id = uuid(n);
            snippet.title = code;
            snippet.identifier = code;
            snippet.createdAt = snippet.updatedAt = at(0);
            QVERIFY(lib.insert(SnippetRecord(snippet)));
        } else {
            // The prompts are given the id of project 1, which is why the project was inserted
            // first.
            QVERIFY(lib.insert(PromptRecord(prompt(n, uuid(1), code, code))));
        }
    }
    // The record's own id: the first stored row when it holds a code, else a new one.
    const QUuid own = ownCode.isEmpty() ? uuid(99) : uuid(11);
    // A read is enough, since the routines only work out a free code and leave storing it to the
    // caller. The id passed as own marks the row whose code does not count as taken.
    const auto unique = lib.pool->read([&](DatabaseConnection &db) {
        return snippets ? CodedSave::uniqueSnippetIdentifier(db, desired, own)
                        : CodedSave::uniquePromptCode(db, desired, own);
    });
    QVERIFY2(unique, why(unique));
    QCOMPARE(*unique, expected);
}

QTEST_GUILESS_MAIN(tst_CodedSave)
#include "tst_CodedSave.moc"
