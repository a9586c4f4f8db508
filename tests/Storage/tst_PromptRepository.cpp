// The prompt repository on real library files: the coded save with its code rules, the reads and
// their orders, reference counting and rewriting, and deletion with the trigger clean-up.
#include "RepositoryTestSupport.h"
#include "Storage/PromptRepository.h"
#include "Utilities/AppLog.h"
#include "support/LogRecorder.h"
#include "support/TestDataFolder.h"

using namespace RepositoryTestSupport;

// Seeds a fresh library for each test slot, drives a PromptRepository over that library's pool,
// and checks the outcome through the repository's own reads, raw SQL or the log. Seeding inserts
// the records directly, so it bypasses the repository's code rules and can also store a damaged
// row. QtTest runs a slot that has a _data twin once for each row the twin adds. As library()
// builds a new Library per call, no database rows carry over from one slot or data row to the
// next. The last deletion test also works with attachment folders on disk.
class tst_PromptRepository : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void createNewPrompt_data();
    void createNewPrompt();
    void createRefusesCode_data();
    void createRefusesCode();
    void savingStoredPrompt_data();
    void savingStoredPrompt();
    void blankArtifactFolderIsStoredAsNone();
    void updatePreservingCode();
    void updateOnlySavesStoredPrompts();
    void readsAndTheirOrders();
    void pinnedLimit();
    void lookupByCodeAndName();
    void suggestPromptCode();
    void countReferences();
    void rewriteReferences();
    void damagedRowsAreSkippedWithOneLogLine();
    void deletePromptCleansTriggers();
    void deletePromptRemovesAttachmentFolderAfterCommit();

private:
    // Must stay the id of the project that library() inserts, since the seeded prompts name it as
    // their parent.
    static QUuid projectID() { return uuid(1); }
    // A library with one project.
    static std::unique_ptr<Library> library();
};

// The caller owns the library and hands its pool to the repository. The tests declare the library
// before the repository, so it is destroyed after it.
std::unique_ptr<Library> tst_PromptRepository::library()
{
    auto library = std::make_unique<Library>();
    library->insert(ProjectRecord(project(1, QStringLiteral("Work"), true)));
    return library;
}

// The lock follows from comparing code and name. A code equal to the name's slug counts as
// derived: it stays unlocked and gives way to a numbered variant when taken. A code that differs
// from the slug is stored as given and locked.
void tst_PromptRepository::createNewPrompt_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QStringList>("otherCodes");
    QTest::addColumn<QString>("storedCode");
    QTest::addColumn<bool>("storedLock");

    QTest::newRow("code is the slug: stays unlocked")
        << "Weekly Report"
        << "weekly-report" << QStringList{} << "weekly-report" << false;
    // Numbering starts at -2 and takes the first free number: weekly-report and weekly-report-2
    // are held, so the new prompt gets weekly-report-3.
    QTest::newRow("slug taken: free variant")
        << "Weekly Report"
        << "weekly-report" << QStringList{"weekly-report", "weekly-report-2"} << "weekly-report-3" << false;
    QTest::newRow("own code: locked and kept") << "Weekly Report"
                                               << "my-code" << QStringList{} << "my-code" << true;
    // The slug of A is the single letter a, below the two-character minimum, so the save falls
    // back to untitled-prompt instead of refusing.
    QTest::newRow("one-letter name: untitled fallback") << "A"
                                                        << "a" << QStringList{} << "untitled-prompt" << false;
    // An exclamation mark leaves nothing to build a slug from, so untitled-prompt is the derived
    // code here. It is numbered like a slug and does not count as a code of the user's own.
    QTest::newRow("untitled taken") << "!"
                                    << "untitled-prompt" << QStringList{"untitled-prompt"}
                                    << "untitled-prompt-2" << false;
    // The slug is 64 characters; its numbered variant is cut to fit instead of failing validation.
    const QString longSlug = QString(QLatin1Char('a')).repeated(64);
    // The suffix -2 takes 2 of the 64 characters, so the base is cut to 62 before it is added.
    QTest::newRow("long slug taken: shortened variant")
        << longSlug << longSlug << QStringList{longSlug}
        << QString(QLatin1Char('a')).repeated(62) + QStringLiteral("-2") << false;
    // The name gives 61 letters plus -bcd, 65 characters, cut to 64 as the code ending in -bc.
    // Making room for -2 cuts the base to 62, which leaves a dash at its end. That dash is dropped
    // before the suffix goes on, so the result has 63 characters and no double dash.
    QTest::newRow("cut base loses its trailing dash")
        << QString(QLatin1Char('a')).repeated(61) + QStringLiteral(" bcd")
        << QString(QLatin1Char('a')).repeated(61) + QStringLiteral("-bc")
        << QStringList{QString(QLatin1Char('a')).repeated(61) + QStringLiteral("-bc")}
        << QString(QLatin1Char('a')).repeated(61) + QStringLiteral("-2") << false;
}

// Seeds the codes in otherCodes first, then saves a prompt under an id that is not stored yet, so
// createPrompt has to insert it.
void tst_PromptRepository::createNewPrompt()
{
    QFETCH(QString, name);
    QFETCH(QString, code);
    QFETCH(QStringList, otherCodes);
    QFETCH(QString, storedCode);
    QFETCH(bool, storedLock);

    auto lib = library();
    // Ids from 101 upwards keep the seeded prompts clear of id 10, under which the new prompt is
    // saved. A shared id would turn the save into an update.
    int n = 100;
    for (const QString &other : otherCodes)
        QVERIFY(lib->insert(PromptRecord(prompt(++n, projectID(), other, other))));

    PromptRepository repository(lib->pool);
    Prompt value = prompt(10, projectID(), name, code);
    // Cleared so that a lock found afterwards was set by the save itself, as in the row with
    // my-code.
    value.isCodeLocked = false;
    const auto created = repository.createPrompt(value);
    QVERIFY2(created, created ? "" : qPrintable(created.error().description()));

    const auto stored = repository.fetchPrompt(uuid(10));
    // Two conditions: the read succeeded, and it found a row. A missing id is answered with an
    // empty optional, not with an error.
    QVERIFY(stored && *stored);
    QCOMPARE((*stored)->chainCode, storedCode);
    QCOMPARE((*stored)->isCodeLocked, storedLock);
    QVERIFY((*stored)->chainCode.size() <= 64);
    // The key column is written beside the code, so it must have followed when a fallback or a
    // numbered variant replaced the code that was passed in.
    QCOMPARE(lib->texts("SELECT chainCodeKey FROM prompts WHERE id = ?", {UuidText::format(uuid(10))}),
             QStringList{storedCode});
}

// Three rows break the format rule and one meets a code already held. The expected text tells the
// two refusals apart.
void tst_PromptRepository::createRefusesCode_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("description");

    const QString invalid =
        QStringLiteral("Prompt code must be 2-64 lowercase letters, numbers, dashes, or underscores.");
    // Validation judges the code as typed, before it would be normalised.
    QTest::newRow("too short") << "x" << invalid;
    // Lower-cased, this would be report, which the seeded prompt holds. Getting the format message
    // and not the one about a taken code proves which check came first; the row with the leading
    // space works the same way.
    QTest::newRow("upper case") << "Report" << invalid;
    QTest::newRow("leading space") << " report" << invalid;
    QTest::newRow("taken") << "report" << QStringLiteral("A prompt with code @report already exists.");
}

// The lock flag is left as prompt() sets it. createNewPrompt clears it, and there a taken slug
// gets a numbered variant; here the taken code is refused.
void tst_PromptRepository::createRefusesCode()
{
    QFETCH(QString, code);
    QFETCH(QString, description);

    auto lib = library();
    QVERIFY(lib->insert(
        PromptRecord(prompt(2, projectID(), QStringLiteral("Existing"), QStringLiteral("report")))));
    PromptRepository repository(lib->pool);

    const auto created = repository.createPrompt(prompt(3, projectID(), QStringLiteral("Report"), code));
    QVERIFY(!created);
    // A refused code is a repository error, whereas a missing row comes back as a platform error
    // in the update tests below.
    QVERIFY(created.error().repositoryError());
    QCOMPARE(created.error().description(), description);
    // The seeded prompt is still the sole row, so the refused save wrote nothing.
    QCOMPARE(lib->integer("SELECT COUNT(*) FROM prompts"), 1);
}

// The seeded code old-notes is not the slug of the name Notes, so a save that derived the code
// again without a rename would show up as notes.
void tst_PromptRepository::savingStoredPrompt_data()
{
    QTest::addColumn<QString>("newName");
    QTest::addColumn<bool>("locked");
    QTest::addColumn<bool>("otherHoldsWeeklyReport");
    QTest::addColumn<QString>("storedCode");

    QTest::newRow("unchanged name keeps an unlocked code") << "Notes" << false << false << "old-notes";
    QTest::newRow("renamed, unlocked: code follows") << "Weekly Report" << false << false << "weekly-report";
    // Weekly Report gives weekly-report, which prompt 3 holds, so the renamed prompt moves on to
    // weekly-report-2.
    QTest::newRow("renamed, unlocked, slug taken") << "Weekly Report" << false << true << "weekly-report-2";
    QTest::newRow("renamed, locked: code stays") << "Weekly Report" << true << false << "old-notes";
}

// createPrompt on an id that is already stored updates the row. The code follows the name when the
// name changed and the code is unlocked; the lock itself stays as it was.
void tst_PromptRepository::savingStoredPrompt()
{
    QFETCH(QString, newName);
    QFETCH(bool, locked);
    QFETCH(bool, otherHoldsWeeklyReport);
    QFETCH(QString, storedCode);

    auto lib = library();
    Prompt stored = prompt(2, projectID(), QStringLiteral("Notes"), QStringLiteral("old-notes"));
    stored.isCodeLocked = locked;
    QVERIFY(lib->insert(PromptRecord(stored)));
    if (otherHoldsWeeklyReport)
        QVERIFY(lib->insert(
            PromptRecord(prompt(3, projectID(), QStringLiteral("W"), QStringLiteral("weekly-report")))));

    PromptRepository repository(lib->pool);
    Prompt changed = stored;
    changed.name = newName;
    changed.isPinned = true;
    // A lower bound for the new updatedAt, taken before the save with one millisecond of slack.
    // The save must stamp the row itself, while createdAt has to come through unchanged.
    const QDateTime before = QDateTime::currentDateTimeUtc().addMSecs(-1);
    QVERIFY(repository.createPrompt(changed));

    const auto read = repository.fetchPrompt(stored.id);
    QVERIFY(read && *read);
    QCOMPARE((*read)->chainCode, storedCode);
    QCOMPARE((*read)->isCodeLocked, locked);
    QCOMPARE((*read)->isPinned, true);
    QCOMPARE((*read)->createdAt, stored.createdAt);
    QVERIFY((*read)->updatedAt >= before);
}

// The path is trimmed before it is stored, and one with nothing left becomes NULL, so there is a
// single stored form of having no folder.
void tst_PromptRepository::blankArtifactFolderIsStoredAsNone()
{
    auto lib = library();
    PromptRepository repository(lib->pool);
    Prompt value = prompt(2, projectID(), QStringLiteral("A"), QStringLiteral("aa"));
    value.artifactFolderPath = QStringLiteral(" \n ");
    QVERIFY(repository.createPrompt(value));
    // A new id and a new code turn the same value into a second prompt. With the old id the save
    // would update the first row.
    value.id = uuid(3);
    value.chainCode = QStringLiteral("bb");
    value.artifactFolderPath = QStringLiteral("  /tmp/out  ");
    QVERIFY(repository.createPrompt(value));
    // ifnull makes a stored NULL visible as text, which tells it apart from an empty string.
    // Sorting by code puts aa before bb.
    QCOMPARE(lib->texts("SELECT ifnull(artifactFolderPath, 'NULL') FROM prompts ORDER BY chainCode"),
             (QStringList{"NULL", "/tmp/out"}));
}

// The stored code wins over the one passed in, so a malformed code in the argument neither fails
// the update nor reaches the row. The code comes out locked although the caller passes false.
void tst_PromptRepository::updatePreservingCode()
{
    auto lib = library();
    QVERIFY(lib->insert(
        PromptRecord(prompt(2, projectID(), QStringLiteral("Report"), QStringLiteral("report")))));
    PromptRepository repository(lib->pool);

    Prompt edited = prompt(2, projectID(), QStringLiteral("Renamed"), QStringLiteral("Not Valid!"));
    edited.isCodeLocked = false;
    edited.promptText = QStringLiteral("new text");
    QVERIFY(repository.updatePromptPreservingCode(edited));
    const auto read = repository.fetchPrompt(uuid(2));
    QVERIFY(read && *read);
    QCOMPARE((*read)->chainCode, QStringLiteral("report"));
    QCOMPARE((*read)->isCodeLocked, true);
    QCOMPARE((*read)->name, QStringLiteral("Renamed"));
    QCOMPARE((*read)->promptText, QStringLiteral("new text"));

    // An id without a row is an error here, not an insert: code 3 in the PromptRepository domain,
    // with the row count still at one.
    const auto missing = repository.updatePromptPreservingCode(
        prompt(9, projectID(), QStringLiteral("X"), QStringLiteral("xx")));
    QVERIFY(!missing);
    QVERIFY(missing.error().platformError());
    QCOMPARE(missing.error().platformError()->domain, QStringLiteral("PromptRepository"));
    QCOMPARE(missing.error().platformError()->code, 3);
    QCOMPARE(missing.error().description(),
             QStringLiteral("The operation couldn't be completed. (PromptRepository error 3.)"));
    QCOMPARE(lib->integer("SELECT COUNT(*) FROM prompts"), 1);
}

// The coded save without its insert: the code rules hold, and a prompt deleted meanwhile never
// comes back.
void tst_PromptRepository::updateOnlySavesStoredPrompts()
{
    auto lib = library();
    QVERIFY(
        lib->insert(PromptRecord(prompt(2, projectID(), QStringLiteral("Notes"), QStringLiteral("notes")))));
    QVERIFY(lib->insert(
        PromptRecord(prompt(3, projectID(), QStringLiteral("Report"), QStringLiteral("report")))));
    PromptRepository repository(lib->pool);

    // Prompt 3 already holds report, so renaming the unlocked prompt 2 gives report-2.
    Prompt renamed = prompt(2, projectID(), QStringLiteral("Report"), QStringLiteral("notes"));
    renamed.isCodeLocked = false;
    QVERIFY(repository.updatePrompt(renamed));
    auto read = repository.fetchPrompt(uuid(2));
    QVERIFY(read && *read);
    QCOMPARE((*read)->name, QStringLiteral("Report"));
    QCOMPARE((*read)->chainCode, QStringLiteral("report-2"));

    // Starts from the row as stored, so the name is unchanged and the malformed code is what gets
    // refused. With the lock set, the code is judged as it stands and not derived from the name.
    Prompt invalid = **read;
    invalid.chainCode = QStringLiteral("Not Valid!");
    invalid.isCodeLocked = true;
    const auto refused = repository.updatePrompt(invalid);
    QVERIFY(!refused);
    QVERIFY(refused.error().repositoryError());
    // Both prompts are named Report by now. Their codes are the same as before the refused save,
    // so it left no partial change.
    QCOMPARE(lib->texts("SELECT chainCode FROM prompts WHERE name = 'Report' ORDER BY chainCode"),
             (QStringList{"report", "report-2"}));

    QVERIFY(repository.deletePrompt(uuid(2)));
    // The value still carries the id of the row just deleted. createPrompt would insert it again;
    // updatePrompt reports error 3 and leaves prompt 3 as the one row.
    const auto missing = repository.updatePrompt(renamed);
    QVERIFY(!missing);
    QVERIFY(missing.error().platformError());
    QCOMPARE(missing.error().platformError()->domain, QStringLiteral("PromptRepository"));
    QCOMPARE(missing.error().platformError()->code, 3);
    QCOMPARE(lib->integer("SELECT COUNT(*) FROM prompts"), 1);
}

// The rows are chosen so that the pin, creation and update orders differ from one another, and a
// read sorted by the wrong column gives another list.
void tst_PromptRepository::readsAndTheirOrders()
{
    auto lib = library();
    QVERIFY(lib->insert(ProjectRecord(project(5, QStringLiteral("Other")))));
    struct Row {
        int n;
        bool pinned;
        int created;
        int updated;
        int project;
    };
    for (const Row &row : {Row{2, false, 10, 50, 1}, Row{3, true, 5, 40, 1}, Row{4, false, 20, 30, 1},
                           Row{5, true, 15, 10, 5}, Row{6, false, 1, 60, 5}}) {
        Prompt value = prompt(row.n, uuid(row.project), QStringLiteral("P%1").arg(row.n),
                              QStringLiteral("p%1").arg(row.n), QString(), row.created);
        value.isPinned = row.pinned;
        value.updatedAt = at(row.updated);
        QVERIFY(lib->insert(PromptRecord(value)));
    }
    PromptRepository repository(lib->pool);
    // Reduces a result to the row numbers used above by reading the last two characters of an id
    // as a decimal number, which is enough for the small ids here.
    const auto ids = [](const Expected<QList<Prompt>, DatabaseError> &prompts) {
        QList<int> list;
        for (const Prompt &p : *prompts)
            list.append(p.id.toString(QUuid::WithoutBraces).right(2).toInt());
        return list;
    };
    // Pinned prompts come first, and within both groups the newest creation leads: 5 (15) before 3
    // (5), then 4 (20), 2 (10) and 6 (1).
    QCOMPARE(ids(repository.fetchPrompts()), (QList<int>{5, 3, 4, 2, 6}));
    QCOMPARE(ids(repository.fetchPrompts(uuid(1))), (QList<int>{3, 4, 2}));
    // A project id that matches no prompt gives an empty list, not an error.
    QCOMPARE(ids(repository.fetchPrompts(uuid(77))), QList<int>{});
    // Sorted by last change with the pin ignored: 60, 50 and 40 belong to 6, 2 and 3, and the
    // limit cuts off 4 and 5.
    QCOMPARE(ids(repository.fetchRecentPrompts(3)), (QList<int>{6, 2, 3}));
    // Prompt 3 changed later than 5 (40 against 10), so it leads here although fetchPrompts puts 5
    // ahead of it.
    QCOMPARE(ids(repository.fetchPinnedPrompts()), (QList<int>{3, 5}));
}

// Without an argument the three pinned prompts come back. A limit of zero means no rows, not the
// lack of a limit.
void tst_PromptRepository::pinnedLimit()
{
    auto lib = library();
    for (int n = 2; n < 5; ++n) {
        Prompt value = prompt(n, projectID(), QStringLiteral("P"), QStringLiteral("p%1").arg(n));
        value.isPinned = true;
        QVERIFY(lib->insert(PromptRecord(value)));
    }
    PromptRepository repository(lib->pool);
    QCOMPARE(repository.fetchPinnedPrompts()->size(), 3);
    QCOMPARE(repository.fetchPinnedPrompts(2)->size(), 2);
    QCOMPARE(repository.fetchPinnedPrompts(0)->size(), 0);
}

// Lookups trim the text and ignore case but match the whole code or name, so daily does not find
// daily-report. The dereference goes through the result of the read to the optional inside it: a
// leading !* means a read that worked and found nothing.
void tst_PromptRepository::lookupByCodeAndName()
{
    auto lib = library();
    Prompt older = prompt(2, projectID(), QStringLiteral("Daily Report"), QStringLiteral("daily-report"));
    Prompt newer = prompt(3, projectID(), QStringLiteral("daily REPORT"), QStringLiteral("daily-report-2"));
    newer.updatedAt = at(9);
    QVERIFY(lib->insert(PromptRecord(older)));
    QVERIFY(lib->insert(PromptRecord(newer)));
    PromptRepository repository(lib->pool);

    QCOMPARE((*repository.fetchPromptByCode(QStringLiteral(" Daily-Report\n")))->id, uuid(2));
    QVERIFY(!*repository.fetchPromptByCode(QStringLiteral("daily")));
    QVERIFY(!*repository.fetchPromptByCode(QStringLiteral("  \n")));
    // Case is ignored in the ASCII sense; the most recently changed of equal names wins.
    QCOMPARE((*repository.fetchPromptByName(QStringLiteral("  Daily Report ")))->id, uuid(3));
    QVERIFY(!*repository.fetchPromptByName(QStringLiteral("Daily")));
    QVERIFY(!*repository.fetchPromptByName(QStringLiteral(" ")));
    QVERIFY(!*repository.fetchPrompt(uuid(99)));

    // Blank lookups answer without reading: they succeed even on a closed-off database.
    QVERIFY(lib->exec("DROP TABLE prompts"));
    QVERIFY(repository.fetchPromptByCode(QStringLiteral(" ")));
    QVERIFY(repository.fetchPromptByName(QString()));
    // The counterpart to the blank lookups: a code with content does read, and fails on the
    // dropped table.
    QVERIFY(!repository.fetchPromptByCode(QStringLiteral("x")));
}

// Inserting weekly-report right after it was suggested succeeds, which shows that a suggestion
// reserves nothing. Another save can take the code before the caller's own does.
void tst_PromptRepository::suggestPromptCode()
{
    auto lib = library();
    PromptRepository repository(lib->pool);
    QCOMPARE(*repository.suggestPromptCode(QStringLiteral("Weekly Report")), QStringLiteral("weekly-report"));
    QVERIFY(lib->insert(
        PromptRecord(prompt(2, projectID(), QStringLiteral("W"), QStringLiteral("weekly-report")))));
    QVERIFY(lib->insert(
        PromptRecord(prompt(3, projectID(), QStringLiteral("W"), QStringLiteral("weekly-report-2")))));
    QCOMPARE(*repository.suggestPromptCode(QStringLiteral("Weekly Report")),
             QStringLiteral("weekly-report-3"));
    // No character of this name can go into a code, so the fallback is offered.
    QCOMPARE(*repository.suggestPromptCode(QStringLiteral("!!!")), QStringLiteral("untitled-prompt"));

    const QString longSlug = QString(QLatin1Char('z')).repeated(64);
    QVERIFY(lib->insert(PromptRecord(prompt(4, projectID(), QStringLiteral("Z"), longSlug))));
    const auto suggested = repository.suggestPromptCode(longSlug);
    QCOMPARE(*suggested, QString(QLatin1Char('z')).repeated(62) + QStringLiteral("-2"));
}

// Counts prompts, not references: the two references in prompt 3 add one. A CHAIN entry counts
// like a PROMPT one, with case and surrounding spaces ignored. The bare word, the longer code
// reports and the SNIPPET of the same name in prompt 5 do not count.
void tst_PromptRepository::countReferences()
{
    auto lib = library();
    QVERIFY(lib->insert(PromptRecord(prompt(2, projectID(), QStringLiteral("P"), QStringLiteral("p-self"),
                                            QStringLiteral("{{PROMPT:report}}")))));
    QVERIFY(lib->insert(PromptRecord(prompt(3, projectID(), QStringLiteral("Q"), QStringLiteral("q"),
                                            QStringLiteral("{{PROMPT:report}} and {{prompt: Report }}")))));
    QVERIFY(lib->insert(PromptRecord(prompt(4, projectID(), QStringLiteral("R"), QStringLiteral("r"),
                                            QStringLiteral("{{CHAIN:intro|Report}}")))));
    QVERIFY(
        lib->insert(PromptRecord(prompt(5, projectID(), QStringLiteral("S"), QStringLiteral("s"),
                                        QStringLiteral("report {{PROMPT:reports}} {{SNIPPET:report}}")))));
    PromptRepository repository(lib->pool);

    // The second argument leaves out one prompt, here number 2, so 3 and 4 remain. Without it the
    // next check finds three.
    QCOMPARE(*repository.countPromptsReferencingCode(QStringLiteral("report"), uuid(2)), 2);
    QCOMPARE(*repository.countPromptsReferencingCode(QStringLiteral(" REPORT ")), 3);
    QCOMPARE(*repository.countPromptsReferencingCode(QStringLiteral("intro")), 1);
    // A blank code refers to nothing, so the answer is zero and not an error.
    QCOMPARE(*repository.countPromptsReferencingCode(QStringLiteral("   ")), 0);
}

// Rewriting replaces the code inside PROMPT and CHAIN tags, skips the prompt given as the third
// argument, and stamps a row when its text came out different.
void tst_PromptRepository::rewriteReferences()
{
    auto lib = library();
    const QString self = QStringLiteral("{{PROMPT:report}}");
    QVERIFY(lib->insert(
        PromptRecord(prompt(2, projectID(), QStringLiteral("Self"), QStringLiteral("report"), self))));
    QVERIFY(lib->insert(
        PromptRecord(prompt(3, projectID(), QStringLiteral("Q"), QStringLiteral("q"),
                            QStringLiteral("Run {{PROMPT:report}} then {{CHAIN:intro|Report}}.")))));
    QVERIFY(lib->insert(PromptRecord(prompt(4, projectID(), QStringLiteral("Canon"), QStringLiteral("canon"),
                                            QStringLiteral("{{ prompt:intro}}")))));
    QVERIFY(lib->insert(PromptRecord(prompt(5, projectID(), QStringLiteral("Plain"), QStringLiteral("plain"),
                                            QStringLiteral("report, {{PROMPT:intro}}")))));
    PromptRepository repository(lib->pool);
    // Joins text and stamp into one string, so a single comparison shows whether a row was
    // written. An id without a row gives an empty string.
    const auto textAndStamp = [&](int n) {
        return lib
            ->texts("SELECT promptText || ' @ ' || updatedAt FROM prompts WHERE id = ?",
                    {UuidText::format(uuid(n))})
            .value(0);
    };
    // The updatedAt that the seeded prompts carry, in its stored form. A row that still ends in it
    // has not been stamped.
    const QString untouched = QStringLiteral(" @ 2026-03-05 14:00:00.000");

    // Old and new code are the same once normalised, so there is nothing to replace, and prompt 3
    // even keeps its capitalised Report.
    QVERIFY(repository.rewriteCodeReferences(QStringLiteral("report"), QStringLiteral(" REPORT")));
    QCOMPARE(textAndStamp(3),
             QStringLiteral("Run {{PROMPT:report}} then {{CHAIN:intro|Report}}.") + untouched);

    QVERIFY(repository.rewriteCodeReferences(QStringLiteral("report"), QStringLiteral("summary"), uuid(2)));
    QCOMPARE(textAndStamp(2), self + untouched);
    // Both references change, including the capitalised one in the CHAIN, while intro beside it
    // stays. The 20 at the end is the start of the new stamp's year.
    QVERIFY(textAndStamp(3).startsWith(
        QStringLiteral("Run {{PROMPT:summary}} then {{CHAIN:intro|summary}}. @ 20")));
    QVERIFY(!textAndStamp(3).endsWith(untouched));
    // Rebuilt in canonical form, so the text changed and the row is stamped.
    QVERIFY(textAndStamp(4).startsWith(QStringLiteral("{{PROMPT:intro}} @ ")));
    QVERIFY(!textAndStamp(4).endsWith(untouched));
    // The bare word report is no reference and the intro tag is already canonical, so the text
    // comes out equal and the row keeps its stamp.
    QCOMPARE(textAndStamp(5), QStringLiteral("report, {{PROMPT:intro}}") + untouched);
    // The full-text index followed the updates.
    QCOMPARE(lib->integer("SELECT COUNT(*) FROM prompts_fts WHERE prompts_fts MATCH 'summary'"), 1);
}

// A row whose id cannot be read is left out of the result and logged, while the read as a whole
// succeeds, so one bad row does not hide the others.
void tst_PromptRepository::damagedRowsAreSkippedWithOneLogLine()
{
    auto lib = library();
    QVERIFY(
        lib->insert(PromptRecord(prompt(2, projectID(), QStringLiteral("Good"), QStringLiteral("good")))));
    // The bad id is put into the record because a Prompt holds a QUuid, which cannot carry such
    // text.
    PromptRecord damaged(prompt(3, projectID(), QStringLiteral("Bad"), QStringLiteral("bad")));
    damaged.id = QStringLiteral("not-an-id");
    QVERIFY(lib->insert(damaged));
    PromptRepository repository(lib->pool);

    LogRecorder log;
    const auto all = repository.fetchPrompts();
    QVERIFY(all);
    QCOMPARE(all->size(), 1);
    QCOMPARE(all->first().id, uuid(2));
    QCOMPARE(log.messages(AppLog::storage(), AppLog::Level::Error),
             QStringList{"Failed to decode prompts.id for record not-an-id: Not a valid identifier."});
    // Emptied between the reads so that the single line counted next belongs to the read just
    // made.
    log.clear();
    const auto listing = repository.fetchPromptListing();
    QVERIFY(listing);
    QCOMPARE(listing->size(), 1);
    QCOMPARE(listing->first().id, uuid(2));
    QCOMPARE(log.messages(AppLog::storage(), AppLog::Level::Error).size(), 1);
    log.clear();
    // The code matches the damaged row, so the lookup reaches it, logs it and answers as if there
    // were none.
    QVERIFY(!*repository.fetchPromptByCode(QStringLiteral("bad")));
    QCOMPARE(log.messages(AppLog::storage(), AppLog::Level::Error).size(), 1);
}

// Deleting prompt A also takes it out of the triggers' lists. A trigger that names another prompt
// as well is kept, and its first prompt moves on to one that remains. Of a trigger that named A
// alone, nothing is found afterwards.
void tst_PromptRepository::deletePromptCleansTriggers()
{
    auto lib = library();
    const int a = 2, b = 3;
    for (int n : {a, b})
        QVERIFY(lib->insert(
            PromptRecord(prompt(n, projectID(), QStringLiteral("P"), QStringLiteral("p%1").arg(n)))));
    QVERIFY(lib->insert(TriggerRecord(trigger(10, {uuid(a), uuid(b)}))));
    QVERIFY(lib->insert(TriggerRecord(trigger(11, {uuid(a)}))));
    QVERIFY(lib->insert(TriggerRecord(trigger(12, {uuid(b)}))));
    QVERIFY(lib->insert(TriggerRecord(trigger(13, {uuid(b)}))));
    QVERIFY(lib->insert(TriggerRecord(trigger(14, {uuid(a)}))));
    // Stored lists with repeats, as older releases wrote them.
    QVERIFY(lib->exec("UPDATE triggers SET promptIDs = ? WHERE id = ?",
                      {idList({b, b}), UuidText::format(uuid(13))}));
    // Set by SQL because a TriggerRecord built from a Trigger drops repeats, so inserting one
    // could not produce such a list.
    QVERIFY(lib->exec("UPDATE triggers SET promptIDs = ? WHERE id = ?",
                      {idList({a, a}), UuidText::format(uuid(14))}));
    // A trigger that names A only in its list, B being its first prompt.
    QVERIFY(lib->insert(TriggerRecord(trigger(15, {uuid(b), uuid(a), uuid(b)}))));

    PromptRepository repository(lib->pool);
    QVERIFY(repository.deletePrompt(uuid(a)));

    const QString bText = UuidText::format(uuid(b));
    QCOMPARE(storedTrigger(*lib, 10), idList({b}) + QLatin1Char(' ') + bText);
    // Trigger 11 names A once and 14 names it twice; the repeat does not keep a trigger alive.
    QCOMPARE(storedTrigger(*lib, 11), QString());
    QCOMPARE(storedTrigger(*lib, 12), idList({b}) + QLatin1Char(' ') + bText);
    QCOMPARE(storedTrigger(*lib, 13), idList({b, b}) + QLatin1Char(' ') + bText); // not written
    QCOMPARE(storedTrigger(*lib, 14), QString());
    QCOMPARE(storedTrigger(*lib, 15), idList({b}) + QLatin1Char(' ') + bText);
    QCOMPARE(lib->texts("SELECT id FROM prompts"), QStringList{bText});

    // An id without a row deletes nothing and still succeeds.
    QVERIFY(repository.deletePrompt(uuid(99)));
    QCOMPARE(lib->integer("SELECT COUNT(*) FROM prompts"), 1);
}

// A folder on disk is outside the transaction and cannot be rolled back, so it may go once the
// delete is committed and not before. A refused delete followed by a successful one shows both
// sides.
void tst_PromptRepository::deletePromptRemovesAttachmentFolderAfterCommit()
{
    TestDataFolder data;
    auto lib = library();
    const QUuid kept = QUuid::createUuid();
    const QUuid removed = QUuid::createUuid();
    for (const QUuid &id : {kept, removed}) {
        // The first eight hex digits of a random id make a well-formed code, different for the two
        // prompts in practice.
        Prompt value = prompt(0, projectID(), QStringLiteral("P"), UuidText::format(id).left(8).toLower());
        value.id = id;
        QVERIFY(lib->insert(PromptRecord(value)));
    }
    const QString keptFolder = makeAttachmentFolder(kept);
    const QString removedFolder = makeAttachmentFolder(removed);
    // Both folders must exist at this point, or their absence later would prove nothing.
    QVERIFY(QFileInfo::exists(keptFolder) && QFileInfo::exists(removedFolder));

    PromptRepository repository(lib->pool);
    // A write that fails removes no folder.
    QVERIFY(lib->exec(
        "CREATE TRIGGER refuse BEFORE DELETE ON prompts BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    QVERIFY(!repository.deletePrompt(removed));
    QVERIFY(QFileInfo::exists(removedFolder));
    QVERIFY(lib->exec("DROP TRIGGER refuse"));

    QVERIFY(repository.deletePrompt(removed));
    QVERIFY(!QFileInfo::exists(removedFolder));
    // Deletion reaches no further than the folder of the given id: the other prompt's folder still
    // has its file.
    QVERIFY(QFileInfo::exists(QDir(keptFolder).filePath(QStringLiteral("notes.txt"))));
    // This folder's prompt is not deleted, so the test removes the folder by hand.
    QDir(keptFolder).removeRecursively();
}

// Supplies main with a QCoreApplication and no GUI. The moc file is included after it because the
// Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(tst_PromptRepository)
#include "tst_PromptRepository.moc"
