// The migrator and the record operations of the access layer, on unkeyed temporary files.
#include "Storage/Sql/DatabaseMigrator.h"
#include "Storage/Sql/RecordOperations.h"
#include "support/ResultText.h"
#include "support/TestDataFolder.h"

#include <QTest>

#include <sqlite3.h>

namespace {

using Result = Expected<void, DatabaseError>;

// A small record with the shape of the library's row records.
struct NoteRecord {
    // The members stand in the order of columnNames(). decode() and the tests fill them by
    // position in braces, so moving one would put values into the wrong member.
    QString id;
    QString title;
    qint64 rank = 0;
    bool pinned = false;
    // An empty optional stands for SQL NULL, which the folder column alone permits.
    std::optional<QString> folder;

    static QString tableName() { return QStringLiteral("notes"); }
    // Keeps the order of columnValues() and of the CREATE TABLE in notesPool(); the tests' raw
    // INSERT statements name no columns and depend on that order too. The list is a static local,
    // so the returned reference stays valid after the call.
    static const QStringList &columnNames()
    {
        static const QStringList names = {QStringLiteral("id"), QStringLiteral("title"),
                                          QStringLiteral("rank"), QStringLiteral("pinned"),
                                          QStringLiteral("folder")};
        return names;
    }
    SqlArguments columnValues() const { return {id, title, rank, pinned, folder}; }
    // Reads the five columns first and asks for an error once at the end. A column that cannot be
    // converted leaves its error in the reader, and the record filled so far is then dropped in
    // favour of that error.
    static Expected<NoteRecord, DatabaseError> decode(const Row &row)
    {
        RowReader r(row);
        NoteRecord record{r.text(QStringLiteral("id")), r.text(QStringLiteral("title")),
                          r.integer(QStringLiteral("rank")), r.boolean(QStringLiteral("pinned")),
                          r.optionalText(QStringLiteral("folder"))};
        if (r.error())
            return unexpected(*r.error());
        return record;
    }
};

// Keeps the order of the records, so one comparison of the result checks which rows came back, how
// often and in what sequence.
QStringList ids(const QList<NoteRecord> &records)
{
    QStringList list;
    for (const NoteRecord &record : records)
        list.append(record.id);
    return list;
}

} // namespace

// Each test takes its own pool from newPool() or notesPool(), so no tables, rows or recorded
// migrations pass from one test to another.
class tst_DatabaseMigrator : public QObject {
    Q_OBJECT

    TestDataFolder m_folder;
    // Raised before use, so the first pool gets db-1.sqlite and the next db-2.sqlite. A number
    // used twice would name a file that an earlier test has filled.
    int m_fileCounter = 0;

    // QVERIFY returns without a value and so cannot stand in a function that returns a pool. A
    // failed open ends the whole run through qFatal instead.
    std::shared_ptr<DatabasePool> newPool()
    {
        auto pool =
            DatabasePool::open(m_folder.filePath(QStringLiteral("db-%1.sqlite").arg(++m_fileCounter)));
        if (!pool)
            qFatal("cannot open pool: %s", qPrintable(pool.error().description()));
        return *pool;
    }

    // A failed read turns into a list holding "<error>", which equals none of the expected lists,
    // so the caller's comparison fails without a check of its own.
    static QStringList applied(DatabasePool &pool)
    {
        auto identifiers =
            pool.read([](DatabaseConnection &db) { return DatabaseMigrator::appliedIdentifiers(db); });
        return identifiers ? *identifiers : QStringList{QStringLiteral("<error>")};
    }

    // Folds three outcomes into one number: the value itself, -1 when the query gives no value,
    // and -2 when the read fails. The tests expect 0 or 1 from counts, so both negative numbers
    // fail their comparison.
    static qint64 integer(DatabasePool &pool, const QString &sql)
    {
        auto value = pool.read([&](DatabaseConnection &db) { return db.fetchInteger(sql); });
        return value ? value->value_or(-1) : -2;
    }

    // The constraints matter to the tests. UNIQUE on title lets two records with different ids
    // clash, and ON DELETE CASCADE on tags makes a child row vanish if its note is deleted and
    // inserted again instead of updated.
    std::shared_ptr<DatabasePool> notesPool()
    {
        auto pool = newPool();
        auto made = pool->write([](DatabaseConnection &db) {
            return db.execute(QStringLiteral(
                "CREATE TABLE notes(id TEXT NOT NULL PRIMARY KEY, title TEXT NOT NULL UNIQUE, rank INTEGER "
                "NOT NULL, "
                "pinned INTEGER NOT NULL, folder TEXT);"
                "CREATE TABLE tags(id TEXT NOT NULL PRIMARY KEY, noteID TEXT NOT NULL REFERENCES notes(id) "
                "ON DELETE CASCADE)"));
        });
        if (!made)
            qFatal("cannot create notes");
        return pool;
    }

private Q_SLOTS:
    // --- migrator ---------------------------------------------------------------------------

    void migrationsRunOnceInOrder()
    {
        auto pool = newPool();
        // Holds what was executed, in order, while applied() tells what the database recorded. The
        // test compares both, since a step could run without being recorded or the reverse.
        QStringList ran;
        DatabaseMigrator migrator;
        for (const char *name : {"first", "second", "third"}) {
            // name is captured by value because the loop variable changes, and the literal it
            // points to outlives the migrator. ran is captured by reference so that each step adds
            // to the one list.
            migrator.registerMigration(
                QString::fromLatin1(name), [&ran, name](DatabaseConnection &db) -> Result {
                    ran.append(QString::fromLatin1(name));
                    // There is no IF NOT EXISTS, so running a step twice would also fail on the
                    // existing table.
                    return db.execute(QStringLiteral("CREATE TABLE t_%1(v)").arg(QString::fromLatin1(name)));
                });
        }
        // The named target is included: "first" and "second" run, and "third" stays pending for
        // the next call.
        auto first = migrator.migrate(*pool, QStringLiteral("second"));
        QVERIFY2(first, why(first));
        QCOMPARE(ran, (QStringList{QStringLiteral("first"), QStringLiteral("second")}));
        // With no target the pending rest runs, here only "third". The second call finds nothing
        // to do and must still succeed without adding to ran.
        QVERIFY(migrator.migrate(*pool));
        QVERIFY(migrator.migrate(*pool));
        QCOMPARE(ran,
                 (QStringList{QStringLiteral("first"), QStringLiteral("second"), QStringLiteral("third")}));
        // Sorted because the order in which the identifiers are read back is not what is tested.
        // The three names are alphabetical as well, so the expected list looks the same.
        QStringList recorded = applied(*pool);
        recorded.sort();
        QCOMPARE(recorded,
                 (QStringList{QStringLiteral("first"), QStringLiteral("second"), QStringLiteral("third")}));

        // The bookkeeping table has the one column other releases rely on.
        auto sql = pool->read([](DatabaseConnection &db) {
            return db.fetchRows(QStringLiteral("PRAGMA table_info(schema_migrations)"));
        });
        QVERIFY(sql);
        QCOMPARE(sql->size(), 1);
        RowReader column(sql->at(0));
        QCOMPARE(column.text(QStringLiteral("name")), QStringLiteral("identifier"));
        QCOMPARE(column.text(QStringLiteral("type")), QStringLiteral("TEXT"));
        QCOMPARE(column.integer(QStringLiteral("notnull")), qint64(1));
        QCOMPARE(column.integer(QStringLiteral("pk")), qint64(1));

        // An unknown target is an error even when every registered migration has already been
        // applied.
        QVERIFY(!migrator.migrate(*pool, QStringLiteral("unknown")));
    }

    // Each row makes step "two" fail at a different point: in one of its own SQL statements, by an
    // error the closure returns without SQLite's part, and in the check that follows a step whose
    // statements all succeeded.
    void aFailedMigrationKeepsTheEarlierOnesAndNothingOfItself_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::newRow("statement") << "statement";
        QTest::newRow("closure error") << "closure";
        QTest::newRow("foreign key left broken") << "foreign key";
    }
    void aFailedMigrationKeepsTheEarlierOnesAndNothingOfItself()
    {
        QFETCH(QString, failure);
        auto pool = newPool();
        bool thirdRan = false;
        DatabaseMigrator migrator;
        migrator.registerMigration(QStringLiteral("one"), [](DatabaseConnection &db) {
            return db.execute(
                QStringLiteral("CREATE TABLE p(id TEXT NOT NULL PRIMARY KEY); "
                               "CREATE TABLE c(id TEXT NOT NULL PRIMARY KEY, pid TEXT REFERENCES p(id))"));
        });
        // failure is captured by reference, which holds because migrate() is called while this
        // function still runs.
        migrator.registerMigration(QStringLiteral("two"), [&failure](DatabaseConnection &db) -> Result {
            // Succeeds in all three variants, so by the time the step fails there is a new table
            // and a new row in p to undo. The counts of 0 further down can only come from a
            // rollback of both.
            if (auto done =
                    db.execute(QStringLiteral("CREATE TABLE partial(v); INSERT INTO p VALUES ('kept?')"));
                !done)
                return done;
            if (failure == QLatin1String("statement"))
                return db.execute(QStringLiteral("INSERT INTO p VALUES ('kept?')"));
            // No statement has failed here, so the returned error alone has to cause the rollback.
            if (failure == QLatin1String("closure"))
                return unexpected(DatabaseError::misuse(QStringLiteral("step gave up")));
            // Foreign keys are off inside a step, so the orphan goes in; the final check refuses it.
            return db.execute(QStringLiteral("INSERT INTO c VALUES ('x', 'missing')"));
        });
        migrator.registerMigration(QStringLiteral("three"), [&thirdRan](DatabaseConnection &) -> Result {
            thirdRan = true;
            return {};
        });

        auto result = migrator.migrate(*pool);
        QVERIFY(!result);
        // The caller must receive the cause itself: the closure's own message, SQLite's extended
        // code for the broken foreign key, or a constraint error for the primary key inserted
        // twice.
        if (failure == QLatin1String("closure"))
            QCOMPARE(result.error().message, QStringLiteral("step gave up"));
        else if (failure == QLatin1String("foreign key"))
            QCOMPARE(result.error().extendedCode, SQLITE_CONSTRAINT_FOREIGNKEY);
        else
            QVERIFY(result.error().isConstraint());
        QVERIFY(!thirdRan);
        QCOMPARE(applied(*pool), QStringList{QStringLiteral("one")});
        // A table left behind would give 1 here, and a row left in p would give 1 in the next
        // check.
        QCOMPARE(integer(*pool, QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE name = 'partial'")),
                 qint64(0));
        QCOMPARE(integer(*pool, QStringLiteral("SELECT COUNT(*) FROM p")), qint64(0));
        // Enforcement is back on for the writer.
        auto enforced = pool->write(
            [](DatabaseConnection &db) { return db.fetchInteger(QStringLiteral("PRAGMA foreign_keys")); });
        QCOMPARE(enforced->value_or(-1), qint64(1));
    }

    void stepsRunWithForeignKeysOffAndEnforcementReturns()
    {
        auto pool = newPool();
        // Stays empty if the step never runs, so the comparison with 0 proves both that it ran and
        // that enforcement was off.
        std::optional<qint64> insideStep;
        DatabaseMigrator migrator;
        migrator.registerMigration(QStringLiteral("look"), [&](DatabaseConnection &db) -> Result {
            auto value = db.fetchInteger(QStringLiteral("PRAGMA foreign_keys"));
            insideStep = value ? value->value_or(-1) : -2;
            return {};
        });
        QVERIFY(migrator.migrate(*pool));
        QCOMPARE(insideStep, std::optional<qint64>(0));
        auto after = pool->write(
            [](DatabaseConnection &db) { return db.fetchInteger(QStringLiteral("PRAGMA foreign_keys")); });
        QCOMPARE(after->value_or(-1), qint64(1));
    }

    // --- record operations ------------------------------------------------------------------

    void fetchFiltersOrdersAndLimits()
    {
        auto pool = notesPool();
        // The values are chosen for the cases below: A and D share rank 2, so a second sort key
        // has to decide, only "Alpha" has a capital letter, and pinned and folder overlap in C
        // alone.
        const QList<NoteRecord> notes = {
            {QStringLiteral("A"), QStringLiteral("beta"), 2, true, std::nullopt},
            {QStringLiteral("B"), QStringLiteral("Alpha"), 1, false, QStringLiteral("x")},
            {QStringLiteral("C"), QStringLiteral("gamma"), 3, true, QStringLiteral("x")},
            {QStringLiteral("D"), QStringLiteral("delta"), 2, false, std::nullopt},
        };
        // Stops at the first insert that fails and hands its error out through write().
        auto inserted = pool->write([&](DatabaseConnection &db) -> Result {
            for (const NoteRecord &note : notes) {
                if (auto done = RecordOperations::insert(db, note); !done)
                    return done;
            }
            return {};
        });
        QVERIFY2(inserted, why(inserted));

        struct Case {
            const char *name;
            RecordQuery query;
            QStringList expected;
        };
        // By rank and then id, B has 1, A and D tie at 2 and are split by id, and C has 3, giving
        // B, A, D, C. A null filter value has to mean IS NULL, because in SQL "folder = NULL"
        // matches no row; the same holds for its negation. B and C have a folder, but only C is
        // pinned as well. Cases with several results name an order, since SQL promises none
        // otherwise.
        const Case cases[] = {
            {"all by rank then id",
             RecordQuery().orderBy(QStringLiteral("rank")).orderBy(QStringLiteral("id")),
             {QStringLiteral("B"), QStringLiteral("A"), QStringLiteral("D"), QStringLiteral("C")}},
            {"descending",
             RecordQuery().orderBy(QStringLiteral("id"), RecordQuery::Order::descending),
             {QStringLiteral("D"), QStringLiteral("C"), QStringLiteral("B"), QStringLiteral("A")}},
            {"localized",
             RecordQuery().orderByLocalized(QStringLiteral("title")),
             {QStringLiteral("B"), QStringLiteral("A"), QStringLiteral("D"), QStringLiteral("C")}},
            {"equals",
             RecordQuery().filter(QStringLiteral("rank"), 2).orderBy(QStringLiteral("id")),
             {QStringLiteral("A"), QStringLiteral("D")}},
            {"not equals",
             RecordQuery().filterNot(QStringLiteral("id"), QStringLiteral("A")).orderBy(QStringLiteral("id")),
             {QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D")}},
            {"flag",
             RecordQuery().filterTrue(QStringLiteral("pinned")).orderBy(QStringLiteral("id")),
             {QStringLiteral("A"), QStringLiteral("C")}},
            {"null",
             RecordQuery().filter(QStringLiteral("folder"), SqlValue()).orderBy(QStringLiteral("id")),
             {QStringLiteral("A"), QStringLiteral("D")}},
            {"not null and flag",
             RecordQuery()
                 .filterNot(QStringLiteral("folder"), SqlValue())
                 .filterTrue(QStringLiteral("pinned")),
             {QStringLiteral("C")}},
            {"limit",
             RecordQuery().orderBy(QStringLiteral("title")).limit(2),
             {QStringLiteral("B"), QStringLiteral("A")}},
        };
        // QVERIFY2 prints the name of the case, which a plain comparison inside the loop would not
        // show.
        for (const Case &c : cases) {
            auto fetched = pool->read(
                [&](DatabaseConnection &db) { return RecordOperations::fetchAll<NoteRecord>(db, c.query); });
            QVERIFY2(fetched, why(fetched));
            QVERIFY2(ids(*fetched) == c.expected, c.name);
        }
        auto one = pool->read([](DatabaseConnection &db) {
            return RecordOperations::fetchOne<NoteRecord>(
                db, RecordQuery().filter(QStringLiteral("id"), QStringLiteral("B")));
        });
        // Two layers are checked: the outer result tells whether the query worked, the inner
        // optional whether a row was found.
        QVERIFY(one && one->has_value());
        QCOMPARE((*one)->title, QStringLiteral("Alpha"));
        QCOMPARE((*one)->folder, std::optional<QString>(QStringLiteral("x")));
        QCOMPARE((*one)->pinned, false);
        auto none = pool->read([](DatabaseConnection &db) {
            return RecordOperations::fetchOne<NoteRecord>(
                db, RecordQuery().filter(QStringLiteral("id"), QStringLiteral("Z")));
        });
        // No matching row is a success with an empty optional, unlike update(), which reports a
        // missing row as an error.
        QVERIFY(none && !none->has_value());
    }

    void aRowThatDoesNotDecodeFailsTheFetch()
    {
        auto pool = notesPool();
        // The insert succeeds because SQLite keeps text that is not a number as text even in an
        // INTEGER column. The mismatch shows only when decode() asks for an integer.
        QVERIFY(pool->write([](DatabaseConnection &db) {
            return db.execute(QStringLiteral("INSERT INTO notes VALUES ('A', 't', 'not a number', 0, NULL)"));
        }));
        auto fetched =
            pool->read([](DatabaseConnection &db) { return RecordOperations::fetchAll<NoteRecord>(db); });
        QVERIFY(!fetched);
        QCOMPARE(fetched.error().kind, DatabaseError::Kind::valueMismatch);
        // The message has to name the column, so that the bad value can be found.
        QVERIFY(fetched.error().message.contains(QLatin1String("rank")));
    }

    void saveUpdatesInPlaceOrInserts()
    {
        auto pool = notesPool();
        NoteRecord note{QStringLiteral("A"), QStringLiteral("first"), 1, false, std::nullopt};
        auto result = pool->write([&](DatabaseConnection &db) -> Result {
            if (auto done = RecordOperations::save(db, note); !done) // inserts
                return done;
            // The tag refers to note A, so the note has to be saved first.
            return db.execute(QStringLiteral("INSERT INTO tags VALUES ('t1', 'A')"));
        });
        QVERIFY2(result, why(result));
        // Remembered to tell an update from a replacement. With a single row, a delete followed by
        // an insert could hand out the same rowid again, so the tag that survives below is the
        // stronger sign.
        const qint64 rowid = integer(*pool, QStringLiteral("SELECT rowid FROM notes WHERE id = 'A'"));

        note.title = QStringLiteral("second");
        note.folder = QStringLiteral("f");
        QVERIFY(pool->write([&](DatabaseConnection &db) { return RecordOperations::save(db, note); }));
        // Updated in place: same rowid, and the child row that cascades on delete is still there.
        QCOMPARE(integer(*pool, QStringLiteral("SELECT rowid FROM notes WHERE id = 'A'")), rowid);
        QCOMPARE(integer(*pool, QStringLiteral("SELECT COUNT(*) FROM tags")), qint64(1));
        QCOMPARE(integer(*pool, QStringLiteral("SELECT COUNT(*) FROM notes")), qint64(1));
        auto stored =
            pool->read([](DatabaseConnection &db) { return RecordOperations::fetchOne<NoteRecord>(db); });
        QCOMPARE((*stored)->title, QStringLiteral("second"));
        QCOMPARE((*stored)->folder, std::optional<QString>(QStringLiteral("f")));
    }

    void updateOfAMissingRowAndClashesFail()
    {
        auto pool = notesPool();
        // The two records differ in id but share a title, so b is a new row by its key and still
        // breaks the UNIQUE constraint.
        const NoteRecord a{QStringLiteral("A"), QStringLiteral("same"), 1, false, std::nullopt};
        const NoteRecord b{QStringLiteral("B"), QStringLiteral("same"), 1, false, std::nullopt};
        // The table is still empty, so the update touches no row. That has to come back as
        // recordNotFound and not as a silent success.
        auto missing = pool->write([&](DatabaseConnection &db) { return RecordOperations::update(db, a); });
        QVERIFY(!missing);
        QCOMPARE(missing.error().kind, DatabaseError::Kind::recordNotFound);
        QVERIFY(pool->write([&](DatabaseConnection &db) { return RecordOperations::insert(db, a); }));
        // No row has the id B, so save() ends in an insert, and the title already used by A makes
        // it fail.
        auto clash = pool->write([&](DatabaseConnection &db) { return RecordOperations::save(db, b); });
        QVERIFY(!clash);
        QCOMPARE(clash.error().extendedCode, SQLITE_CONSTRAINT_UNIQUE);
        // Inserting a again breaks both the primary key and the unique title, so only the general
        // kind of error is checked, not which constraint SQLite names.
        auto duplicate = pool->write([&](DatabaseConnection &db) { return RecordOperations::insert(db, a); });
        QVERIFY(!duplicate && duplicate.error().isConstraint());
    }

    void deleteReturnsTheCount()
    {
        auto pool = notesPool();
        // A and C are pinned and B is not, so the delete by flag must count 2 and leave 1 row.
        QVERIFY(pool->write([](DatabaseConnection &db) {
            return db.execute(
                QStringLiteral("INSERT INTO notes VALUES ('A', 'a', 1, 1, NULL), ('B', 'b', 1, 0, NULL), "
                               "('C', 'c', 2, 1, NULL)"));
        }));
        auto none = pool->write([](DatabaseConnection &db) {
            return RecordOperations::deleteAll<NoteRecord>(
                db, RecordQuery().filter(QStringLiteral("id"), QStringLiteral("Z")));
        });
        // Deleting nothing is a success with the count 0, not an error.
        QCOMPARE(none.value(), qint64(0));
        auto pinned = pool->write([](DatabaseConnection &db) {
            return RecordOperations::deleteAll<NoteRecord>(
                db, RecordQuery().filterTrue(QStringLiteral("pinned")));
        });
        QCOMPARE(pinned.value(), qint64(2));
        QCOMPARE(integer(*pool, QStringLiteral("SELECT COUNT(*) FROM notes")), qint64(1));
    }
};

// Runs the tests under a QCoreApplication, so no display is needed. The moc output is included
// below because the Q_OBJECT class is declared in a source file.
QTEST_GUILESS_MAIN(tst_DatabaseMigrator)
#include "tst_DatabaseMigrator.moc"
