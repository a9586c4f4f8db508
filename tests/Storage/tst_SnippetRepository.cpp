// The snippet repository on real library files: the coded save, the renaming of references inside
// the same write, the code-preserving update and the reads.
#include "RepositoryTestSupport.h"
#include "Storage/SnippetRecord.h"
#include "Storage/SnippetRepository.h"

using namespace RepositoryTestSupport;

namespace {

// Both times are at(0), so a test can tell from a later updatedAt that the repository set its own
// time on saving.
Snippet snippet(int n, const QString &title, const QString &code, bool locked = false)
{
    Snippet value;
    value.id = uuid(n);
    value.title = title;
    value.identifier = code;
    value.isCodeLocked = locked;
    value.content = QStringLiteral("content %1").arg(n);
    value.createdAt = at(0);
    value.updatedAt = at(0);
    return value;
}

} // namespace

// Each test function builds its own library, because nearly all of them write to it. The
// data-driven ones do so for every row.
class tst_SnippetRepository : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void saveNewSnippet_data();
    void saveNewSnippet();
    void saveRefusesCode_data();
    void saveRefusesCode();
    void renameFollowsTitle();
    void failedRenameRollsBackTheSave();
    void updateKeepsCode();
    void usesAndLookups();
    void orderAndDelete();

private:
    static std::unique_ptr<Library> library();
    static QString textAndStamp(Library &lib, int n);
};

// Holds just the default project, which the prompts in these tests refer to as uuid(1).
std::unique_ptr<Library> tst_SnippetRepository::library()
{
    auto library = std::make_unique<Library>();
    library->insert(ProjectRecord(project(1, QStringLiteral("Work"), true)));
    return library;
}

// Puts text, output path and update time into one string, so a single comparison shows whether a
// prompt was touched. The ifnull is needed because joining with NULL would make the whole result
// NULL. A missing row gives an empty string.
QString tst_SnippetRepository::textAndStamp(Library &lib, int n)
{
    return lib
        .texts("SELECT promptText || ' | ' || ifnull(outputFilePath, '-') || ' @ ' || updatedAt FROM prompts "
               "WHERE id = ?",
               {UuidText::format(uuid(n))})
        .value(0);
}

// The first three columns are the title and code handed to the save and the codes already stored;
// the last three are what must be read back.
void tst_SnippetRepository::saveNewSnippet_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QStringList>("otherCodes");
    QTest::addColumn<QString>("storedTitle");
    QTest::addColumn<QString>("storedCode");
    QTest::addColumn<bool>("storedLock");

    // The code equals the slug of the title, so it counts as derived and stays unlocked.
    QTest::newRow("slug code") << "Signature"
                               << "signature" << QStringList{} << "Signature"
                               << "signature" << false;
    // A derived code that is taken gets a number instead of being refused: "signature" becomes
    // "signature-2".
    QTest::newRow("slug taken") << "Signature"
                                << "signature" << QStringList{"signature"} << "Signature"
                                << "signature-2" << false;
    // "sig" is not the slug "signature", so it counts as the user's own code. The lock is set
    // although the snippet is passed in unlocked.
    QTest::newRow("own code locks") << "Signature"
                                    << "sig" << QStringList{} << "Signature"
                                    << "sig" << true;
    // A blank title becomes "Untitled snippet", whose slug is the code: the code stays unlocked.
    QTest::newRow("blank title") << "  "
                                 << "untitled-snippet" << QStringList{"untitled-snippet"}
                                 << "Untitled snippet"
                                 << "untitled-snippet-2" << false;
    // The slug of a title without usable characters is the prompt fallback.
    QTest::newRow("punctuation title") << "!!!"
                                       << "untitled-prompt" << QStringList{} << "!!!"
                                       << "untitled-prompt" << false;
    // The code is compared with the slug of the trimmed title, "notes", and therefore stays
    // unlocked.
    QTest::newRow("title trimmed") << "\n Notes \t"
                                   << "notes" << QStringList{} << "Notes"
                                   << "notes" << false;
}

void tst_SnippetRepository::saveNewSnippet()
{
    QFETCH(QString, title);
    QFETCH(QString, code);
    QFETCH(QStringList, otherCodes);
    QFETCH(QString, storedTitle);
    QFETCH(QString, storedCode);
    QFETCH(bool, storedLock);

    auto lib = library();
    // Snippets stored beforehand get ids from 101 on and can't clash with the saved one, which is
    // 10.
    int n = 100;
    for (const QString &other : otherCodes)
        QVERIFY(lib->insert(SnippetRecord(snippet(++n, other, other))));
    SnippetRepository repository(lib->pool);
    const auto saved = repository.saveSnippet(snippet(10, title, code));
    // The condition keeps error() from being called on a successful result.
    QVERIFY2(saved, saved ? "" : qPrintable(saved.error().description()));

    const auto read = repository.fetchSnippet(uuid(10));
    // The outer check is for a read that worked, the inner one for a row that was found.
    QVERIFY(read && *read);
    QCOMPARE((*read)->title, storedTitle);
    QCOMPARE((*read)->identifier, storedCode);
    QCOMPARE((*read)->isCodeLocked, storedLock);
    QVERIFY((*read)->updatedAt > at(0));
}

// With newSnippet true the save uses the unused id 4, otherwise the stored snippet 3.
void tst_SnippetRepository::saveRefusesCode_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("newSnippet");
    QTest::addColumn<QString>("description");

    const QString invalid =
        QStringLiteral("Snippet code must be 2-64 lowercase letters, numbers, dashes, or underscores.");
    // One character, below the minimum of two.
    QTest::newRow("too short") << "x" << true << invalid;
    // The code is checked as given: the leading space makes it invalid and is not trimmed away,
    // unlike the spaces around a title.
    QTest::newRow("padded") << " sig-new" << true << invalid;
    QTest::newRow("taken") << "sig" << true << QStringLiteral("A snippet with code sig already exists.");
    // A stored, locked snippet whose code changes only in case never reaches the renaming.
    QTest::newRow("case change of a stored code") << "Own" << false << invalid;
}

void tst_SnippetRepository::saveRefusesCode()
{
    QFETCH(QString, code);
    QFETCH(bool, newSnippet);
    QFETCH(QString, description);

    auto lib = library();
    QVERIFY(lib->insert(SnippetRecord(snippet(2, QStringLiteral("Sig"), QStringLiteral("sig")))));
    QVERIFY(lib->insert(SnippetRecord(snippet(3, QStringLiteral("Own"), QStringLiteral("own"), true))));
    QVERIFY(lib->insert(PromptRecord(
        prompt(5, uuid(1), QStringLiteral("P"), QStringLiteral("p"), QStringLiteral("{{SNIPPET:own}}")))));
    SnippetRepository repository(lib->pool);

    // None of the codes is the slug of "Title" and the snippet is passed as locked, so the code
    // counts as the user's own. That is why a taken one is refused here rather than numbered as in
    // saveNewSnippet.
    const auto saved =
        repository.saveSnippet(snippet(newSnippet ? 4 : 3, QStringLiteral("Title"), code, true));
    QVERIFY(!saved);
    // A broken rule is reported as a repository error; a failing statement gives a database error,
    // as in failedRenameRollsBackTheSave.
    QVERIFY(saved.error().repositoryError());
    QCOMPARE(saved.error().description(), description);
    // A refused save must leave codes, titles and the prompt as they were. The parentheses keep
    // the comma inside the braces from splitting the macro's arguments.
    QCOMPARE(lib->texts("SELECT identifier FROM snippets ORDER BY identifier"), (QStringList{"own", "sig"}));
    QCOMPARE(lib->texts("SELECT title FROM snippets ORDER BY identifier"), (QStringList{"Own", "Sig"}));
    QCOMPARE(textAndStamp(*lib, 5), QStringLiteral("{{SNIPPET:own}} | - @ 2026-03-05 14:00:00.000"));
}

// Snippet 2 is stored unlocked with a code derived from its title. A new title therefore gives it
// a new code, and the prompts that name the old one have to be rewritten along with it.
void tst_SnippetRepository::renameFollowsTitle()
{
    auto lib = library();
    QVERIFY(lib->insert(SnippetRecord(snippet(2, QStringLiteral("Sig"), QStringLiteral("sig")))));
    // Tokens match whatever their case and inner spaces, and are written back in one form:
    // "{{snippet: Sig }}" becomes "{{SNIPPET:email-signature}}". The token for another code stays.
    Prompt inText = prompt(10, uuid(1), QStringLiteral("A"), QStringLiteral("a1"),
                           QStringLiteral("Hi {{SNIPPET:sig}} and {{snippet: Sig }} and {{SNIPPET:other}}"));
    Prompt inPath =
        prompt(11, uuid(1), QStringLiteral("B"), QStringLiteral("b1"), QStringLiteral("no tokens"));
    // References in the output path are renamed as well, even if the text has none.
    inPath.outputFilePath = QStringLiteral("reports/{{SNIPPET:SIG}}.md");
    // "sigs" merely starts with the old code. It must not be taken for a reference to it.
    Prompt untouched =
        prompt(12, uuid(1), QStringLiteral("C"), QStringLiteral("c1"), QStringLiteral("{{SNIPPET:sigs}}"));
    for (const Prompt &p : {inText, inPath, untouched})
        QVERIFY(lib->insert(PromptRecord(p)));

    SnippetRepository repository(lib->pool);
    // The code is handed in unchanged. For a stored, unlocked snippet that means it follows the
    // title, while the same "sig" on a new snippet would be locked as the user's own.
    QVERIFY(repository.saveSnippet(snippet(2, QStringLiteral("Email Signature"), QStringLiteral("sig"))));
    QCOMPARE((*repository.fetchSnippet(uuid(2)))->identifier, QStringLiteral("email-signature"));

    // The time the prompts were inserted with. Rewritten prompts must have lost it and the
    // untouched one must still have it.
    const QString stamp0 = QStringLiteral(" @ 2026-03-05 14:00:00.000");
    const QString a = textAndStamp(*lib, 10);
    // Only the start is compared, because the new update time comes from the save and isn't known
    // here.
    QVERIFY2(a.startsWith(QStringLiteral("Hi {{SNIPPET:email-signature}} and {{SNIPPET:email-signature}} and "
                                         "{{SNIPPET:other}} | - @ ")),
             qPrintable(a));
    QVERIFY(!a.endsWith(stamp0));
    const QString b = textAndStamp(*lib, 11);
    QVERIFY2(b.startsWith(QStringLiteral("no tokens | reports/{{SNIPPET:email-signature}}.md @ ")),
             qPrintable(b));
    QVERIFY(!b.endsWith(stamp0));
    QCOMPARE(textAndStamp(*lib, 12), QStringLiteral("{{SNIPPET:sigs}} | -") + stamp0);

    // A save that keeps the code key renames nothing.
    QVERIFY(repository.saveSnippet(
        snippet(2, QStringLiteral("Email Signature"), QStringLiteral("email-signature"))));
    QCOMPARE(textAndStamp(*lib, 12), QStringLiteral("{{SNIPPET:sigs}} | -") + stamp0);
}

void tst_SnippetRepository::failedRenameRollsBackTheSave()
{
    auto lib = library();
    QVERIFY(lib->insert(SnippetRecord(snippet(2, QStringLiteral("Sig"), QStringLiteral("sig")))));
    QVERIFY(lib->insert(PromptRecord(
        prompt(10, uuid(1), QStringLiteral("A"), QStringLiteral("a1"), QStringLiteral("{{SNIPPET:sig}}")))));
    // Makes the renaming step fail. RAISE(ABORT) undoes just the failing statement and leaves the
    // transaction open, so a snippet row already written goes back only if the repository rolls
    // back the whole save.
    QVERIFY(lib->exec(
        "CREATE TRIGGER refuse BEFORE UPDATE ON prompts BEGIN SELECT RAISE(ABORT, 'refused'); END"));

    SnippetRepository repository(lib->pool);
    const auto saved =
        repository.saveSnippet(snippet(2, QStringLiteral("Email Signature"), QStringLiteral("sig")));
    QVERIFY(!saved);
    QVERIFY(saved.error().databaseError());
    // Neither the new title nor the new code may remain, or the prompt would name a code that no
    // snippet has.
    QCOMPARE(lib->texts("SELECT title || ' ' || identifier FROM snippets"), QStringList{"Sig sig"});
    QCOMPARE(lib->texts("SELECT promptText FROM prompts"), QStringList{"{{SNIPPET:sig}}"});
}

// In contrast to saveSnippet, an update stores title and content but leaves the code and its lock
// alone, so no reference needs renaming.
void tst_SnippetRepository::updateKeepsCode()
{
    auto lib = library();
    QVERIFY(lib->insert(SnippetRecord(snippet(2, QStringLiteral("Sig"), QStringLiteral("sig")))));
    QVERIFY(lib->insert(PromptRecord(
        prompt(10, uuid(1), QStringLiteral("A"), QStringLiteral("a1"), QStringLiteral("{{SNIPPET:sig}}")))));
    SnippetRepository repository(lib->pool);

    // The code and the lock passed in differ from the stored ones on purpose, and both must be
    // ignored. The blank title is replaced as it is on saving.
    Snippet edited = snippet(2, QStringLiteral("  "), QStringLiteral("changed"), true);
    edited.content = QStringLiteral("new content");
    QVERIFY(repository.updateSnippet(edited));
    // Copied by value, since the result it is taken from is a temporary that ends with this
    // statement.
    const auto read = *repository.fetchSnippet(uuid(2));
    QCOMPARE(read->identifier, QStringLiteral("sig"));
    QCOMPARE(read->isCodeLocked, false);
    QCOMPARE(read->title, QStringLiteral("Untitled snippet"));
    QCOMPARE(read->content, QStringLiteral("new content"));
    QCOMPARE(lib->texts("SELECT promptText FROM prompts"), QStringList{"{{SNIPPET:sig}}"});

    // An id without a row is an error and doesn't insert the snippet, as the count at the end
    // confirms.
    const auto missing = repository.updateSnippet(snippet(3, QStringLiteral("X"), QStringLiteral("xx")));
    QVERIFY(!missing);
    QVERIFY(missing.error().platformError());
    QCOMPARE(missing.error().description(),
             QStringLiteral("The operation couldn't be completed. (SnippetRepository error 1.)"));
    QCOMPARE(lib->integer("SELECT COUNT(*) FROM snippets"), 1);
}

// The only stored snippet is "email-signature", while the prompts name "sig" and "signature". Uses
// are thus counted from the tokens in the prompts, whether or not a snippet has that code.
void tst_SnippetRepository::usesAndLookups()
{
    auto lib = library();
    QVERIFY(lib->insert(
        SnippetRecord(snippet(2, QStringLiteral("Email Signature"), QStringLiteral("email-signature")))));
    Prompt byPath = prompt(10, uuid(1), QStringLiteral("A"), QStringLiteral("a1"), QStringLiteral("plain"));
    // The one reference of this prompt is in its path, which has to count like one in the text.
    byPath.outputFilePath = QStringLiteral("reports/{{SNIPPET:sig}}.md");
    QVERIFY(lib->insert(PromptRecord(byPath)));
    QVERIFY(lib->insert(PromptRecord(prompt(11, uuid(1), QStringLiteral("B"), QStringLiteral("b1"),
                                            QStringLiteral("{{SNIPPET: Sig }} twice {{SNIPPET:sig}}")))));
    // A longer code starting with "sig" must not be counted as a use of "sig".
    QVERIFY(lib->insert(PromptRecord(prompt(12, uuid(1), QStringLiteral("C"), QStringLiteral("c1"),
                                            QStringLiteral("{{SNIPPET:signature}}")))));
    SnippetRepository repository(lib->pool);

    // The code asked for is matched without regard to case, and below without its surrounding
    // spaces.
    const auto users = repository.promptsUsingSnippet(QStringLiteral("SIG"));
    QVERIFY(users);
    QCOMPARE(users->size(), 2);
    QCOMPARE(*repository.countPromptsUsingSnippet(QStringLiteral(" sig ")), 2);
    QCOMPARE(*repository.countPromptsUsingSnippet(QStringLiteral("nothing")), 0);
    // All counts in one read agree with the single ones; a prompt naming a code twice counts once.
    const auto counts = repository.countPromptsUsingSnippets();
    QVERIFY(counts);
    // The keys are the normalised codes. "sig" has 2, from the path of prompt 10 and the text of
    // prompt 11, and "signature" has 1, from prompt 12.
    QCOMPARE(*counts, (QHash<QString, qint64>{{QStringLiteral("sig"), 2}, {QStringLiteral("signature"), 1}}));

    // The lookup trims the code and ignores its case.
    QCOMPARE((*repository.fetchSnippetByIdentifier(QStringLiteral(" Email-Signature")))->id, uuid(2));
    // A blank code or an unknown id is a successful read that finds nothing, not an error.
    QVERIFY(!*repository.fetchSnippetByIdentifier(QStringLiteral("  ")));
    QVERIFY(!*repository.fetchSnippet(uuid(9)));
}

// The rows are inserted in a different order from the expected one, so insertion order can't pass
// for sorting.
void tst_SnippetRepository::orderAndDelete()
{
    auto lib = library();
    QVERIFY(lib->insert(SnippetRecord(snippet(2, QStringLiteral("beta"), QStringLiteral("b1")))));
    QVERIFY(lib->insert(SnippetRecord(snippet(3, QStringLiteral("Éclair"), QStringLiteral("e1")))));
    QVERIFY(lib->insert(SnippetRecord(snippet(4, QStringLiteral("Alpha"), QStringLiteral("a1")))));
    // An empty stored title shows the code, but sorts by what is stored.
    QVERIFY(lib->insert(SnippetRecord(snippet(5, QString(), QStringLiteral("delta")))));
    SnippetRepository repository(lib->pool);

    const auto snippets = repository.fetchSnippets();
    QVERIFY(snippets);
    QStringList titles;
    for (const Snippet &s : *snippets)
        titles.append(s.title);
    // Sorted by the title shown, "delta" would come after "beta". Its empty stored title puts it
    // first.
    QCOMPARE(titles, (QStringList{"delta", "Alpha", "beta", "Éclair"}));

    // The result is the number of rows removed, so an unknown id gives 0 and no error.
    QCOMPARE(*repository.deleteSnippet(uuid(9)), 0);
    QCOMPARE(*repository.deleteSnippet(uuid(2)), 1);
    QCOMPARE(lib->integer("SELECT COUNT(*) FROM snippets"), 3);
}

QTEST_GUILESS_MAIN(tst_SnippetRepository)
#include "tst_SnippetRepository.moc"
