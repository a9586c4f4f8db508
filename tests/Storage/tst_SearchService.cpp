// Prompt search on a real library file: the full-text prefix query and its order, the substring
// fallback, the recent and pinned lists, and the project names carried by every result.
#include "RepositoryTestSupport.h"
#include "Storage/SearchService.h"
#include "Utilities/AppLog.h"
#include "support/LogRecorder.h"

using namespace RepositoryTestSupport;

// The query tests share one library that initTestCase fills and they only read, so their order
// doesn't matter. The damaged-row test builds a library of its own.
class tst_SearchService : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void search_data();
    void search();
    void blankQueryGivesRecentList();
    void pinnedPrompts();
    void projectNames();
    void damagedRowsAreSkipped();

private:
    // The number n sets both the id and the "code-n" value; updated is handed to at() and decides
    // the place in the recent order, larger being newer.
    void add(int n, const QString &name, const QString &text, bool pinned, int updated, int project = 1,
             const QString &description = QString());
    static QStringList names(const Expected<QList<PromptSearchResult>, DatabaseError> &results);

    std::unique_ptr<Library> m_library;
};

void tst_SearchService::add(int n, const QString &name, const QString &text, bool pinned, int updated,
                            int project, const QString &description)
{
    Prompt value = prompt(n, uuid(project), name, QStringLiteral("code-%1").arg(n), text);
    value.isPinned = pinned;
    value.description = description;
    value.updatedAt = at(updated);
    QVERIFY(m_library->insert(PromptRecord(value)));
}

// A failed search becomes a one-item list with the error text. Comparing it with the expected
// names then fails and prints the reason, and an expected empty list can't be confused with an
// error.
QStringList tst_SearchService::names(const Expected<QList<PromptSearchResult>, DatabaseError> &results)
{
    if (!results)
        return {QStringLiteral("error: ") + results.error().description()};
    QStringList list;
    for (const PromptSearchResult &result : *results)
        list.append(result.prompt.name);
    return list;
}

// The update offsets all differ, so the recent order is fixed: the pinned prompt (5) first, then
// 20, 10, 7, 3, 2 and 1.
void tst_SearchService::initTestCase()
{
    m_library = std::make_unique<Library>();
    QVERIFY(m_library->insert(ProjectRecord(project(1, QStringLiteral("Work"), true))));
    QVERIFY(m_library->insert(ProjectRecord(project(2, QStringLiteral("Home")))));
    add(10, QStringLiteral("Code Review"), QStringLiteral("Look over the diff."), false, 10);
    // The only pinned row. Its offset 5 is older than 20, 10 and 7, so when it leads, the pin is
    // the reason and not its age.
    add(11, QStringLiteral("Review Notes"), QStringLiteral("Summarise the review."), true, 5, 2);
    add(12, QStringLiteral("review"), QStringLiteral("Plain."), false, 1);
    // The oldest row. Where it comes before Code Review (10), recency can't be the cause.
    add(13, QStringLiteral("Résumé Tips"), QStringLiteral("Improve a CV."), false, 7, 2);
    add(14, QStringLiteral("Shout"), QStringLiteral("Say it loud!!! now"), false, 3);
    add(15, QStringLiteral("Reviewer"), QStringLiteral("Another reviewing prompt."), false, 20);
    add(16, QStringLiteral("Snake"), QStringLiteral("snake_case words"), false, 2, 1,
        QStringLiteral("Uses code"));
}

void tst_SearchService::search_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QStringList>("expected");

    // After the pinned prompt, relevance: two hits in "Reviewer", one in short "review".
    QTest::newRow("prefix") << "rev" << 50
                            << QStringList{"Review Notes", "Reviewer", "review", "Code Review"};
    // The pinned prompt leads; then the exact name (any ASCII case), then relevance and recency.
    QTest::newRow("exact name after pinned")
        << "REVIEW" << 50 << QStringList{"Review Notes", "review", "Reviewer", "Code Review"};
    // The rows 11, 12 and 15 match "rev" and carry a "code-n" value, yet they are not expected
    // here: that value takes no part in the word search.
    QTest::newRow("every word must match") << "code rev" << 50 << QStringList{"Code Review"};
    QTest::newRow("a word that matches nothing") << "code xyz" << 50 << QStringList{};
    QTest::newRow("description is searched") << "uses" << 50 << QStringList{"Snake"};
    // The first two names of the "prefix" row above, so the limit cuts the list after it has been
    // ordered.
    QTest::newRow("limit inside SQL") << "rev" << 2 << QStringList{"Review Notes", "Reviewer"};
    QTest::newRow("non-ASCII token") << "Résumé" << 50 << QStringList{"Résumé Tips"};
    QTest::newRow("punctuation only: substring") << "!!!" << 50 << QStringList{"Shout"};
    // Four of the seven rows: the pinned one, then offsets 20, 10 and 7.
    QTest::newRow("percent matches all, recent order")
        << "%" << 4 << QStringList{"Review Notes", "Reviewer", "Code Review", "Résumé Tips"};
    QTest::newRow("padded query") << "\n  shout \t" << 50 << QStringList{"Shout"};
}

void tst_SearchService::search()
{
    QFETCH(QString, query);
    QFETCH(int, limit);
    QFETCH(QStringList, expected);
    const SearchService service(m_library->pool);
    QCOMPARE(names(service.search(query, limit)), expected);
}

// A query of nothing but white space has to give the same list as recentPrompts. With a limit of
// 5, Snake (2) and review (1) drop out.
void tst_SearchService::blankQueryGivesRecentList()
{
    const SearchService service(m_library->pool);
    const QStringList recent{"Review Notes", "Reviewer", "Code Review", "Résumé Tips", "Shout"};
    QCOMPARE(names(service.search(QStringLiteral(" \n\t "), 5)), recent);
    QCOMPARE(names(service.recentPrompts(5)), recent);
    // A limit of 0 means an empty result, neither an error nor an unlimited list.
    QCOMPARE(names(service.recentPrompts(0)), QStringList{});
}

void tst_SearchService::pinnedPrompts()
{
    const SearchService service(m_library->pool);
    // The limit is larger than the number of pinned prompts and must not be filled up with
    // unpinned ones.
    QCOMPARE(names(service.pinnedPrompts(3)), QStringList{"Review Notes"});
    QCOMPARE(names(service.pinnedPrompts(0)), QStringList{});
}

void tst_SearchService::projectNames()
{
    const SearchService service(m_library->pool);
    const auto results = service.search(QStringLiteral("%"), 50);
    QVERIFY(results);
    // Prompts 10 to 16. The count also keeps the loop below from passing on an empty list.
    QCOMPARE(results->size(), 7);
    for (const PromptSearchResult &result : *results) {
        // The seeded prompts belong to project 1 or 2, so an id other than uuid(2) means Work.
        const QString expected =
            result.prompt.projectID == uuid(2) ? QStringLiteral("Home") : QStringLiteral("Work");
        QCOMPARE(result.projectName, expected);
        QCOMPARE(result.id(), result.prompt.id);
    }
}

void tst_SearchService::damagedRowsAreSkipped()
{
    Library library;
    QVERIFY(library.insert(ProjectRecord(project(1, QStringLiteral("Work"), true))));
    QVERIFY(
        library.insert(PromptRecord(prompt(2, uuid(1), QStringLiteral("Alpha one"), QStringLiteral("a1")))));
    PromptRecord damaged(prompt(3, uuid(1), QStringLiteral("Alpha two"), QStringLiteral("a2")));
    // The record takes the id as plain text, so the bad value gets into the table and is noticed
    // only when the row is decoded.
    damaged.id = QStringLiteral("garbage");
    QVERIFY(library.insert(damaged));

    // Created before the search, so that the error logged during it is recorded.
    LogRecorder log;
    const SearchService service(library.pool);
    // Both names match "alpha". The row that can't be decoded is left out and the search still
    // succeeds with the other.
    QCOMPARE(names(service.search(QStringLiteral("alpha"), 10)), QStringList{"Alpha one"});
    // The whole list is compared: one message for the one bad row, naming the column and the raw
    // id.
    QCOMPARE(log.messages(AppLog::storage(), AppLog::Level::Error),
             QStringList{"Failed to decode prompts.id for record garbage: Not a valid identifier."});
}

QTEST_GUILESS_MAIN(tst_SearchService)
#include "tst_SearchService.moc"
