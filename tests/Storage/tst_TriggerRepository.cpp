// The trigger repository on real library files: lists and the prompt filter, saves, deletes and
// the fire locks, one file and a batch at a time.
#include "RepositoryTestSupport.h"
#include "Storage/TriggerRepository.h"

using namespace RepositoryTestSupport;

namespace {

// The claim of a batch of one file.
const QList<TriggerRepository::FireLockClaim> taken{TriggerRepository::FireLockClaim::taken};
// The whole list is compared, so a check against it also proves that one path brings back exactly
// one claim.
const QList<TriggerRepository::FireLockClaim> held{TriggerRepository::FireLockClaim::held};

} // namespace

// The tests call the repository and, where storage matters, read or change the tables with plain
// SQL, so that the repository is not judged by its own answers. A lock call takes a trigger id,
// paths, a lifetime in milliseconds, the time of the call and the most locks it may take.
class tst_TriggerRepository : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void fetchAllAndFilterByPrompt();
    void saveStoresListWithoutRepeats();
    void deleteTrigger();
    void fireLockWithinAndAfterLifetime();
    void fireLockKeys_data();
    void fireLockKeys();
    void lifetimeAtLeastOneMillisecond_data();
    void lifetimeAtLeastOneMillisecond();
    void batchClaims_data();
    void batchClaims();
    void releaseGivesBackOnlyTheBatchesOwnLocks();

private:
    // A repository is built on this library's pool inside a test function, so it is gone before
    // init() replaces the library.
    std::unique_ptr<Library> m_library;
};

// Qt Test calls this before each test function and again before each data row, so no row sees
// triggers or locks left by the one before.
void tst_TriggerRepository::init()
{
    m_library = std::make_unique<Library>();
    QVERIFY(m_library->insert(ProjectRecord(project(1, QStringLiteral("Work"), true))));
    for (int n = 2; n < 6; ++n)
        QVERIFY(m_library->insert(
            PromptRecord(prompt(n, uuid(1), QStringLiteral("P"), QStringLiteral("p%1").arg(n)))));
}

void tst_TriggerRepository::fetchAllAndFilterByPrompt()
{
    // The last argument sets the creation time. The times 1, 3, 2 and 0 follow neither the ids nor
    // the order of insertion, so only a real sort, newest first, gives 11, 12, 10, 13.
    QVERIFY(m_library->insert(TriggerRecord(trigger(10, {uuid(2), uuid(3), uuid(4)}, 1))));
    QVERIFY(m_library->insert(TriggerRecord(trigger(11, {uuid(2)}, 3))));
    QVERIFY(m_library->insert(TriggerRecord(trigger(12, {uuid(4)}, 2))));
    // The first-prompt column names prompt 5, the list does not.
    QVERIFY(m_library->insert(TriggerRecord(trigger(13, {uuid(4)}, 0))));
    // Plain SQL is needed because a save through the repository sets this column from the first
    // list entry, and the two could then not disagree.
    QVERIFY(m_library->exec("UPDATE triggers SET promptID = ? WHERE id = ?",
                            {UuidText::format(uuid(5)), UuidText::format(uuid(13))}));
    TriggerRepository repository(m_library->pool);
    const auto ids = [](const Expected<QList<Trigger>, DatabaseError> &triggers) {
        QList<QUuid> list;
        for (const Trigger &t : *triggers)
            list.append(t.id);
        return list;
    };
    QCOMPARE(ids(repository.fetchAllTriggers()), (QList<QUuid>{uuid(11), uuid(12), uuid(10), uuid(13)}));
    QCOMPARE(ids(repository.fetchAllTriggers(uuid(3))), QList<QUuid>{uuid(10)});
    QCOMPARE(ids(repository.fetchAllTriggers(uuid(4))), (QList<QUuid>{uuid(12), uuid(10), uuid(13)}));
    // Prompt 5 exists and sits in the first-prompt column of trigger 13, yet nothing is found: the
    // filter reads the list alone.
    QCOMPARE(ids(repository.fetchAllTriggers(uuid(5))), QList<QUuid>{});
    QCOMPARE(ids(repository.fetchAllTriggers(uuid(99))), QList<QUuid>{});
    QCOMPARE((*repository.fetchTrigger(uuid(11)))->promptIDs, QList<QUuid>{uuid(2)});
    // The star opens the result of the query and the value inside is an optional, so a missing
    // trigger is a successful fetch with nothing in it.
    QVERIFY(!*repository.fetchTrigger(uuid(99)));
}

void tst_TriggerRepository::saveStoresListWithoutRepeats()
{
    TriggerRepository repository(m_library->pool);
    Trigger value = trigger(10, {uuid(2)}, 7);
    // The second 3 is dropped and the first keeps its place, so 3, 2, 3 is stored as 3, 2. The
    // first-prompt column takes the head of that list, which is 3.
    value.promptIDs = {uuid(3), uuid(2), uuid(3)};
    QVERIFY(repository.saveTrigger(value));
    QCOMPARE(storedTrigger(*m_library, 10), idList({3, 2}) + QLatin1Char(' ') + UuidText::format(uuid(3)));
    QCOMPARE((*repository.fetchTrigger(uuid(10)))->createdAt, at(7));

    // An empty list keeps promptID; saving again updates the same row.
    value.promptIDs.clear();
    // With no list entry to take, the column has to come from this field. It differs from the 3
    // stored before, so a column left untouched would show.
    value.promptID = uuid(4);
    value.name = QStringLiteral("Renamed");
    QVERIFY(repository.saveTrigger(value));
    QCOMPARE(storedTrigger(*m_library, 10), QStringLiteral("[] ") + UuidText::format(uuid(4)));
    QCOMPARE(m_library->texts("SELECT name FROM triggers"), QStringList{"Renamed"});

    // Read back, the list stays empty and the first-prompt column is kept; saved again, the row is
    // unchanged.
    const std::optional<Trigger> loaded = *repository.fetchTrigger(uuid(10));
    QVERIFY(loaded);
    QCOMPARE(loaded->promptIDs, QList<QUuid>());
    // The linked prompts are not filled in from promptID when the list is empty, although that
    // field still holds prompt 4.
    QCOMPARE(loaded->linkedPromptIDs(), QList<QUuid>());
    QCOMPARE(loaded->promptID, uuid(4));
    QVERIFY(repository.saveTrigger(*loaded));
    QCOMPARE(storedTrigger(*m_library, 10), QStringLiteral("[] ") + UuidText::format(uuid(4)));
    QCOMPARE(*repository.fetchTrigger(uuid(10)), loaded);
}

void tst_TriggerRepository::deleteTrigger()
{
    QVERIFY(m_library->insert(TriggerRecord(trigger(10, {uuid(2)}))));
    TriggerRepository repository(m_library->pool);
    QCOMPARE(*repository.acquireFireLocks(uuid(10), {QStringLiteral("/tmp/file")}, 60000, at(0), 1), taken);
    QVERIFY(repository.deleteTrigger(uuid(99)));
    QCOMPARE(m_library->integer("SELECT COUNT(*) FROM triggers"), 1);
    QVERIFY(repository.deleteTrigger(uuid(10)));
    QCOMPARE(m_library->integer("SELECT COUNT(*) FROM triggers"), 0);
    // The lock taken before the deletion is still there: deleting a trigger does not remove its
    // fire locks.
    QCOMPARE(m_library->integer("SELECT COUNT(*) FROM trigger_fire_locks"), 1);
}

// No trigger is inserted here; locks are taken for bare ids and need no row in the triggers table.
void tst_TriggerRepository::fireLockWithinAndAfterLifetime()
{
    TriggerRepository repository(m_library->pool);
    const QString file = QStringLiteral("/data/in/a.txt");
    QCOMPARE(*repository.acquireFireLocks(uuid(10), {file}, 10000, at(0), 1), taken);
    // The lock runs from 0 s for 10000 ms, so at 9.999 s it has one millisecond left and still
    // refuses.
    QCOMPARE(*repository.acquireFireLocks(uuid(10), {file}, 10000, at(9, 999), 1), held);
    // The key joins the trigger id and the path with a bar, which is why two triggers can lock the
    // same file side by side.
    QCOMPARE(
        m_library->texts("SELECT dedupeKey || ' ' || triggerID || ' ' || inputPath FROM trigger_fire_locks"),
        QStringList{UuidText::format(uuid(10)) + QStringLiteral("|/data/in/a.txt ") +
                    UuidText::format(uuid(10)) + QStringLiteral(" /data/in/a.txt")});
    const QString firstTimes =
        m_library->texts("SELECT createdAt || expiresAt FROM trigger_fire_locks").value(0);

    // A short lock lapses; the next acquisition takes it again with new times.
    QCOMPARE(*repository.acquireFireLocks(uuid(11), {file}, 1, at(0), 1), taken);
    // The 1 ms lock expires at 0.001 s, the time of this call, so a lock is already free at the
    // very moment of its expiry.
    QCOMPARE(*repository.acquireFireLocks(uuid(11), {file}, 10000, at(0, 1), 1), taken);
    QCOMPARE(m_library->integer("SELECT COUNT(*) FROM trigger_fire_locks"), 2);

    // An expired lock is swept by any later acquisition, and the same key is then free again.
    QVERIFY(m_library->exec(
        "UPDATE trigger_fire_locks SET expiresAt = '2000-01-01 00:00:00.000' WHERE triggerID = ?",
        {UuidText::format(uuid(10))}));
    // At 1 s the first lock would still have nine seconds to run; it can be taken only because its
    // expiry was moved into the past.
    QCOMPARE(*repository.acquireFireLocks(uuid(10), {file}, 10000, at(1), 1), taken);
    const QString secondTimes =
        m_library
            ->texts("SELECT createdAt || expiresAt FROM trigger_fire_locks WHERE triggerID = ?",
                    {UuidText::format(uuid(10))})
            .value(0);
    QVERIFY(secondTimes != firstTimes);
}

void tst_TriggerRepository::fireLockKeys_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<bool>("sameLock");

    QTest::newRow("same path") << "/data/in/a.txt"
                               << "/data/in/a.txt" << true;
    QTest::newRow("dot component") << "/data/in/a.txt"
                                   << "/data/./in/a.txt" << true;
    QTest::newRow("dot-dot step back") << "/data/in/a.txt"
                                       << "/data/in/sub/../a.txt" << true;
    QTest::newRow("doubled separator") << "/data/in/a.txt"
                                       << "/data//in/a.txt" << true;
    // The absolute path is built from the folder the test runs in, so the row holds wherever it is
    // started.
    QTest::newRow("relative against current folder")
        << QDir::current().absoluteFilePath(QStringLiteral("rel/b.txt")) << "rel/./b.txt" << true;
    QTest::newRow("other file") << "/data/in/a.txt"
                                << "/data/in/b.txt" << false;
    QTest::newRow("case matters") << "/data/in/a.txt"
                                  << "/data/in/A.txt" << false;
}

// Both claims are made at the same time with a lifetime of a minute, so expiry plays no part and
// the second result depends on the key alone.
void tst_TriggerRepository::fireLockKeys()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(bool, sameLock);
    TriggerRepository repository(m_library->pool);
    QCOMPARE(*repository.acquireFireLocks(uuid(10), {first}, 60000, at(0), 1), taken);
    QCOMPARE(*repository.acquireFireLocks(uuid(10), {second}, 60000, at(0), 1), sameLock ? held : taken);
    // Another trigger on the same file has its own lock.
    QCOMPARE(*repository.acquireFireLocks(uuid(11), {first}, 60000, at(0), 1), taken);
}

void tst_TriggerRepository::lifetimeAtLeastOneMillisecond_data()
{
    QTest::addColumn<qint64>("lifetime");
    QTest::addColumn<qint64>("stored");
    QTest::newRow("zero") << qint64(0) << qint64(1);
    // A lifetime below 1 is raised to 1. Taken as it stands, minus 5000 would put the expiry five
    // seconds before the creation.
    QTest::newRow("negative") << qint64(-5000) << qint64(1);
    QTest::newRow("ten seconds") << qint64(10000) << qint64(10000);
}

void tst_TriggerRepository::lifetimeAtLeastOneMillisecond()
{
    QFETCH(qint64, lifetime);
    QFETCH(qint64, stored);
    TriggerRepository repository(m_library->pool);
    QCOMPARE(*repository.acquireFireLocks(uuid(10), {QStringLiteral("/x")}, lifetime, at(0), 1), taken);
    // UNION ALL returns two rows even if both times are equal, where a plain UNION would merge
    // them.
    const QStringList times = m_library->texts("SELECT createdAt FROM trigger_fire_locks UNION ALL "
                                               "SELECT expiresAt FROM trigger_fire_locks");
    QCOMPARE(times.size(), 2);
    const QDateTime created = QDateTime::fromString(times[0], QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    const QDateTime expires = QDateTime::fromString(times[1], QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    QCOMPARE(created.msecsTo(expires), stored);
}

void tst_TriggerRepository::batchClaims_data()
{
    // `held`: files a previous batch locked at 0 s for `heldLifetime`; `files`: the batch at 1 s.
    // Claims: T taken, H held, N not tried.
    QTest::addColumn<QStringList>("held");
    QTest::addColumn<qint64>("heldLifetime");
    QTest::addColumn<QStringList>("files");
    // Only newly taken locks count against this number; a file found held uses none of it.
    QTest::addColumn<qint64>("maxLocks");
    QTest::addColumn<QString>("claims");
    QTest::addColumn<QStringList>("locked");

    const QString a = QStringLiteral("/in/a.txt");
    const QString b = QStringLiteral("/in/b.txt");
    const QString c = QStringLiteral("/in/c.txt");
    const QString d = QStringLiteral("/in/d.txt");
    const QString e = QStringLiteral("/in/e.txt");
    QTest::newRow("all free") << QStringList() << qint64(60000) << QStringList{a, b, c} << qint64(5) << "TTT"
                              << QStringList{a, b, c};
    // With two locks allowed, a is held, b takes the first, c is held, d takes the second and e is
    // left untried.
    QTest::newRow("limit reached mid-batch with some files locked before")
        << QStringList{a, c} << qint64(60000) << QStringList{a, b, c, d, e} << qint64(2) << "HTHTN"
        << QStringList{a, b, c, d};
    QTest::newRow("held files before the allowance runs out")
        << QStringList{a, b} << qint64(60000) << QStringList{a, b, c} << qint64(1) << "HHT"
        << QStringList{a, b, c};
    QTest::newRow("a lock of a previous batch refuses")
        << QStringList{a} << qint64(60000) << QStringList{a} << qint64(1) << "H" << QStringList{a};
    QTest::newRow("no allowance left")
        << QStringList() << qint64(60000) << QStringList{a, b} << qint64(0) << "NN" << QStringList();
    // The second spelling leads to the key just taken, so a batch can be refused by its own lock.
    // The table then names a once.
    QTest::newRow("two spellings of one file")
        << QStringList() << qint64(60000) << QStringList{a, QStringLiteral("/in/./a.txt"), b} << qint64(5)
        << "THT" << QStringList{a, b};
    // Locked at 0 s for 1000 ms, both locks expire at 1 s, the time of the batch. b is not asked
    // for, yet its row goes too, because the sweep is not limited to the files of the batch.
    QTest::newRow("expired locks are swept, and taken again")
        << QStringList{a, b} << qint64(1000) << QStringList{a} << qint64(1) << "T" << QStringList{a};
}

void tst_TriggerRepository::batchClaims()
{
    QFETCH(QStringList, held);
    QFETCH(qint64, heldLifetime);
    QFETCH(QStringList, files);
    QFETCH(qint64, maxLocks);
    QFETCH(QString, claims);
    QFETCH(QStringList, locked);
    using Claim = TriggerRepository::FireLockClaim;
    TriggerRepository repository(m_library->pool);
    // The limit equals the number of files, so this setup cannot run short of allowance.
    if (!held.isEmpty())
        QVERIFY(repository.acquireFireLocks(uuid(10), held, heldLifetime, at(0), held.size()));

    const auto claimed = repository.acquireFireLocks(uuid(10), files, 60000, at(1), maxLocks);
    QVERIFY2(claimed, why(claimed));
    QString letters;
    for (Claim claim : *claimed)
        letters.append(claim == Claim::taken ? u'T' : claim == Claim::held ? u'H' : u'N');
    QCOMPARE(letters, claims);
    QCOMPARE(m_library->texts("SELECT inputPath FROM trigger_fire_locks ORDER BY inputPath"), locked);
    // What this batch took carries its time; what it found held keeps the earlier one.
    QCOMPARE(m_library->integer("SELECT COUNT(*) FROM trigger_fire_locks WHERE createdAt = ?", {at(1)}),
             qint64(claims.count(u'T')));
}

// A release matches the trigger, the file and the time of the acquisition, so a batch that
// finishes late cannot free a lock that a newer firing has taken over.
void tst_TriggerRepository::releaseGivesBackOnlyTheBatchesOwnLocks()
{
    TriggerRepository repository(m_library->pool);
    const QString a = QStringLiteral("/in/a.txt");
    const QString b = QStringLiteral("/in/b.txt");
    const QString c = QStringLiteral("/in/c.txt");
    QVERIFY(repository.acquireFireLocks(uuid(10), {a}, 1, at(0), 1));
    QVERIFY(repository.acquireFireLocks(uuid(10), {b, c}, 60000, at(0), 2));
    QVERIFY(repository.acquireFireLocks(uuid(11), {b}, 60000, at(0), 1));
    // The short lock on a lapsed and a later firing took the file again.
    QCOMPARE(*repository.acquireFireLocks(uuid(10), {a}, 60000, at(1), 1), taken);

    // Of the two files named, only b is released: its spelling is normalised and its lock dates
    // from 0 s. a was taken again at 1 s and stays, c is not named, and the other lock on b
    // belongs to trigger 11.
    QVERIFY(repository.releaseFireLocks(uuid(10), {a, QStringLiteral("/in/./b.txt")}, at(0)));
    QCOMPARE(m_library->texts("SELECT triggerID || ' ' || inputPath FROM trigger_fire_locks ORDER BY 1"),
             QStringList({UuidText::format(uuid(10)) + QStringLiteral(" ") + a,
                          UuidText::format(uuid(10)) + QStringLiteral(" ") + c,
                          UuidText::format(uuid(11)) + QStringLiteral(" ") + b}));
    // The old lock on b would have lasted a minute, so taking it at 1 s proves that the release
    // freed the key.
    QCOMPARE(*repository.acquireFireLocks(uuid(10), {b}, 60000, at(1), 1), taken);
    QVERIFY(repository.releaseFireLocks(uuid(10), {}, at(0)));
}

QTEST_GUILESS_MAIN(tst_TriggerRepository)
#include "tst_TriggerRepository.moc"
