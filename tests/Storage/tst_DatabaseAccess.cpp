// The SQLite access layer on real SQLCipher files: statements and typed reads, the error codes,
// stored dates, the localized collation, the pool's transactions and threads, and keyed files.
#include "Storage/Sql/DatabaseDate.h"
#include "Storage/Sql/DatabasePool.h"
#include "support/ResultText.h"
#include "support/TestDataFolder.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTest>
#include <QTimeZone>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <latch>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <thread>

#include <sqlite3.h>

// Lets SqlValue be the type of a test data column, as addColumn and QFETCH need a registered type.
// It has to stand at global scope, ahead of the tests that use it.
Q_DECLARE_METATYPE(SqlValue)

namespace {

using Result = Expected<void, DatabaseError>;

QDateTime utc(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC);
}

} // namespace

class tst_DatabaseAccess : public QObject {
    Q_OBJECT

    TestDataFolder m_folder;
    // The test object lives through the whole run and all tests share one folder, so the counter
    // gives each database a file of its own.
    int m_fileCounter = 0;

    QString newPath() { return m_folder.filePath(QStringLiteral("db-%1.sqlite").arg(++m_fileCounter)); }

    // Stops the whole run when a pool cannot be opened: QVERIFY returns without a value and so
    // cannot be used in a function that has to return a pool.
    std::shared_ptr<DatabasePool> newPool(const std::optional<QString> &passphrase = std::nullopt)
    {
        auto pool = DatabasePool::open(newPath(), passphrase);
        if (!pool)
            qFatal("cannot open pool: %s", qPrintable(pool.error().description()));
        return *pool;
    }

private Q_SLOTS:
    // --- statements -------------------------------------------------------------------------

    void executeTakesArgumentsInOrderAcrossStatements()
    {
        auto pool = newPool();
        auto written = pool->write([](DatabaseConnection &db) -> Result {
            // The three arguments are spread over two statements: the first INSERT takes 1 and
            // "one", the second takes 2. Its NULL is part of the text and uses up no argument.
            return db.execute(QStringLiteral("CREATE TABLE t(a, b); INSERT INTO t VALUES (?, ?); "
                                             "INSERT INTO t VALUES (?, NULL)"),
                              {1, QStringLiteral("one"), 2});
        });
        QVERIFY2(written, why(written));
        auto rows = pool->read([](DatabaseConnection &db) {
            return db.fetchRows(QStringLiteral("SELECT * FROM t ORDER BY a"));
        });
        QVERIFY(rows);
        QCOMPARE(rows->size(), 2);
        QCOMPARE(rows->at(0).value(1), SqlValue(QStringLiteral("one")));
        QVERIFY(rows->at(1).value(1).isNull());
    }

    // A single statement is prepared once per connection and reset after every use, however the
    // use ends: stopped early, failed, or interrupted by a use of the same text from a callback.
    void statementsAreKeptAndResetAfterEachUse()
    {
        // A single connection instead of a pool, so that the statement counts below belong to one
        // known handle.
        auto opened = DatabaseConnection::open(newPath());
        QVERIFY(opened);
        DatabaseConnection &db = **opened;
        QVERIFY(db.execute(QStringLiteral("CREATE TABLE t(a INTEGER PRIMARY KEY, b TEXT NOT NULL)")));
        const QString insert = QStringLiteral("INSERT INTO t(a, b) VALUES (?, ?)");
        const QString select = QStringLiteral("SELECT a FROM t WHERE a >= ? ORDER BY a");
        for (int a = 1; a <= 3; ++a)
            QVERIFY(db.execute(insert, {a, QStringLiteral("row")}));
        // Taken after the CREATE and the INSERT have run, as the starting point for the count at
        // the end.
        const int kept = db.cachedStatementCount();
        // Walks SQLite's own list of the connection's statements, so it also finds ones the cache
        // does not know of. Returns -1 as soon as one has been stepped but not reset, which can
        // never equal the cache's count.
        const auto liveStatements = [&] {
            int count = 0;
            for (sqlite3_stmt *s = sqlite3_next_stmt(db.handle(), nullptr); s;
                 s = sqlite3_next_stmt(db.handle(), s)) {
                ++count;
                if (sqlite3_stmt_busy(s))
                    return -1;
            }
            return count;
        };

        const auto firstOf = [&](int from) {
            std::optional<qint64> first;
            (void)db.forEachRowCursor(select, {from}, [&](RowCursor &row) {
                // Ends the loop while the statement still has rows to give, which is the early
                // stop that must be followed by a reset.
                first = row.integer(0);
                return false; // stop at the first row
            });
            return first;
        };
        // The same answer twenty times over: a statement left where it stopped would go on with
        // row 2 or refuse its new argument.
        for (int i = 0; i < 20; ++i)
            QCOMPARE(firstOf(1), std::optional<qint64>(1));
        // A different argument with the same text, so a binding left from the use before would
        // show up as 1.
        QCOMPARE(firstOf(2), std::optional<qint64>(2));

        // A constraint failure leaves the kept statement usable for the next row.
        auto clash = db.execute(insert, {1, QStringLiteral("again")});
        QVERIFY(!clash);
        // The error carries the text of the statement that failed.
        QCOMPARE(clash.error().sql, insert);
        QVERIFY(db.execute(insert, {4, QStringLiteral("row")}));
        QVERIFY(!db.execute(insert, {5}));                           // too few arguments is still refused
        QVERIFY(!db.execute(insert, {5, QStringLiteral("row"), 6})); // and too many, before it runs

        // The same text from inside its own row callback runs on a statement of its own.
        QList<qint64> pairs;
        // Rows 3 and 4 match the outer select. From 3 the inner one finds two rows, giving 3 * 10
        // + 2 = 32; from 4 it finds one, giving 41. Sharing one statement would disturb the outer
        // loop, and a refused inner fetch would count as -1.
        QVERIFY(db.forEachRowCursor(select, {3}, [&](RowCursor &outer) {
            const qint64 a = outer.integer(0);
            auto inner = db.fetchRows(select, {a});
            pairs.append(a * 10 + (inner ? inner->size() : -1));
            return true;
        }));
        QCOMPARE(pairs, (QList<qint64>{31 + 1, 40 + 1}));

        QCOMPARE(db.cachedStatementCount(), kept + 1);         // the select joined the insert and the create
        QCOMPARE(liveStatements(), db.cachedStatementCount()); // none busy, none left behind
        // None of the early stops and failures may leave a transaction open on the connection.
        QVERIFY(!db.isInsideTransaction());
    }

    void wrongArgumentCountIsRefused_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<int>("argumentCount");
        QTest::newRow("too few") << "SELECT ?, ?" << 1;
        QTest::newRow("too many") << "SELECT ?" << 2;
        QTest::newRow("none expected") << "SELECT 1" << 1;
        // The one argument satisfies the first statement, so the shortage shows only at the
        // second.
        QTest::newRow("too few across statements") << "SELECT ?; SELECT ?" << 1;
    }
    void wrongArgumentCountIsRefused()
    {
        QFETCH(QString, sql);
        QFETCH(int, argumentCount);
        auto pool = newPool();
        SqlArguments arguments;
        // Only the number of arguments matters here; their values are arbitrary.
        for (int i = 0; i < argumentCount; ++i)
            arguments.append(i);
        auto result = pool->read([&](DatabaseConnection &db) { return db.execute(sql, arguments); });
        QVERIFY(!result);
        // A wrong count is the caller's mistake and has its own kind, apart from the errors the
        // engine reports.
        QCOMPARE(result.error().kind, DatabaseError::Kind::misuse);
    }

    void fetchHelpersReadFirstColumn()
    {
        auto pool = newPool();
        // QVERIFY cannot be used in a closure that returns a result, so a failed check returns a
        // misuse error with the helper's name, and QVERIFY2 after the write prints it.
        auto result = pool->write([](DatabaseConnection &db) -> Result {
            if (auto made = db.execute(QStringLiteral("CREATE TABLE t(name TEXT, n INTEGER); "
                                                      "INSERT INTO t VALUES ('b', 2), ('a', NULL)"));
                !made)
                return made;
            auto texts = db.fetchTexts(QStringLiteral("SELECT name FROM t ORDER BY name"));
            if (!texts || *texts != QStringList{QStringLiteral("a"), QStringLiteral("b")})
                return unexpected(DatabaseError::misuse(QStringLiteral("fetchTexts")));
            auto none =
                db.fetchText(QStringLiteral("SELECT name FROM t WHERE name = ?"), {QStringLiteral("zzz")});
            // The outer result says whether the query ran, the inner optional whether it found a
            // value; having no row is a success with an empty optional.
            if (!none || none->has_value())
                return unexpected(DatabaseError::misuse(QStringLiteral("fetchText without row")));
            auto two = db.fetchInteger(QStringLiteral("SELECT n FROM t WHERE name = 'b'"));
            if (!two || *two != std::optional<qint64>(2))
                return unexpected(DatabaseError::misuse(QStringLiteral("fetchInteger")));
            auto null = db.fetchInteger(QStringLiteral("SELECT n FROM t WHERE name = 'a'"));
            // A stored NULL also gives an empty optional, so from this result alone a caller
            // cannot take it for the number 0.
            if (!null || null->has_value())
                return unexpected(DatabaseError::misuse(QStringLiteral("fetchInteger NULL")));
            // A NULL among the texts is not silently dropped.
            auto mixed = db.fetchTexts(QStringLiteral("SELECT n FROM t ORDER BY name"));
            if (mixed || mixed.error().kind != DatabaseError::Kind::valueMismatch)
                return unexpected(DatabaseError::misuse(QStringLiteral("fetchTexts with NULL")));
            return {};
        });
        QVERIFY2(result, why(result));
    }

    void valuesRoundTripWithTheirStorageClass_data()
    {
        QTest::addColumn<SqlValue>("value");
        QTest::newRow("null") << SqlValue();
        // This is -(2^53 + 1), which a double cannot hold exactly; a detour through a
        // floating-point number would change the last digit.
        QTest::newRow("integer") << SqlValue(qint64(-9007199254740993LL));
        QTest::newRow("real") << SqlValue(0.1);
        // Text handed over without its length would end at the NUL, after "a".
        QTest::newRow("text with NUL and emoji") << SqlValue(QStringLiteral("a\u0000b🙂"));
        // Has to stay apart from the NULL of the first row.
        QTest::newRow("empty text") << SqlValue(QString(""));
        // The length is given because the first byte is zero and would otherwise end the literal
        // at once.
        QTest::newRow("bytes") << SqlValue(QByteArray("\x00\xff{", 3));
        // SQLite stores NULL when a blob is bound through a null pointer, so zero bytes need care
        // to remain a blob.
        QTest::newRow("empty bytes stay bytes") << SqlValue(QByteArray(""));
        QTest::newRow("absent optional") << SqlValue(std::optional<QString>());
    }
    void valuesRoundTripWithTheirStorageClass()
    {
        QFETCH(SqlValue, value);
        auto pool = newPool();
        // Selecting the bare parameter involves no column, so no column affinity can convert the
        // value on its way.
        auto row = pool->read(
            [&](DatabaseConnection &db) { return db.fetchRow(QStringLiteral("SELECT ?"), {value}); });
        QVERIFY(row && row->has_value());
        QCOMPARE((*row)->value(0), value);
    }

    void rowReaderConvertsByColumnName()
    {
        auto pool = newPool();
        auto row = pool->read([](DatabaseConnection &db) {
            // The columns mix storage classes with the types read below: 3.0 has no fraction and
            // may be read as an integer, the integer 7 as a real, and the bytes 68 69 as the text
            // "hi".
            return db.fetchRow(QStringLiteral("SELECT 'x' AS Name, 3.0 AS whole, 2.5 AS half, 0 AS flag, "
                                              "NULL AS absent, X'6869' AS bytes, 7 AS num"));
        });
        QVERIFY2(row, why(row));
        QVERIFY(row->has_value());
        RowReader reader(**row);
        QCOMPARE(reader.text(QStringLiteral("name")), QStringLiteral("x")); // names ignore case
        QCOMPARE(reader.integer(QStringLiteral("whole")), qint64(3));
        QCOMPARE(reader.real(QStringLiteral("num")), 7.0);
        QCOMPARE(reader.boolean(QStringLiteral("flag")), false);
        QCOMPARE(reader.optionalText(QStringLiteral("absent")), std::optional<QString>());
        QCOMPARE(reader.text(QStringLiteral("bytes")), QStringLiteral("hi"));
        // The reader keeps an error to itself instead of returning it from each read, so one check
        // after the last column covers them all.
        QVERIFY(!reader.hasError());
    }

    void rowReaderReportsTheFirstBadColumn_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("read");
        QTest::addColumn<QString>("column");
        QTest::newRow("missing column") << "SELECT 1 AS a"
                                        << "text"
                                        << "b";
        QTest::newRow("NULL required text") << "SELECT NULL AS a"
                                            << "text"
                                            << "a";
        QTest::newRow("NULL required date") << "SELECT NULL AS a"
                                            << "date"
                                            << "a";
        QTest::newRow("integer as text") << "SELECT 1 AS a"
                                         << "text"
                                         << "a";
        // Only whole reals pass as integers: 3.0 is accepted in the test above, while 2.5 would
        // lose its fraction.
        QTest::newRow("fraction as integer") << "SELECT 2.5 AS a"
                                             << "integer"
                                             << "a";
        // Text is not turned into a number, even when it looks like one.
        QTest::newRow("text as integer") << "SELECT '2' AS a"
                                         << "integer"
                                         << "a";
        QTest::newRow("text as boolean") << "SELECT 'yes' AS a"
                                         << "boolean"
                                         << "a";
        QTest::newRow("not a date") << "SELECT 'yesterday' AS a"
                                    << "date"
                                    << "a";
    }
    void rowReaderReportsTheFirstBadColumn()
    {
        QFETCH(QString, sql);
        QFETCH(QString, read);
        QFETCH(QString, column);
        auto pool = newPool();
        auto row = pool->read([&](DatabaseConnection &db) { return db.fetchRow(sql); });
        QVERIFY(row && row->has_value());
        RowReader reader(**row);
        // The value returned is ignored; what counts is the error the reader keeps.
        if (read == QLatin1String("text"))
            reader.text(column);
        else if (read == QLatin1String("integer"))
            reader.integer(column);
        else if (read == QLatin1String("boolean"))
            reader.boolean(column);
        else
            reader.date(column);
        QVERIFY(reader.hasError());
        QCOMPARE(reader.error()->kind, DatabaseError::Kind::valueMismatch);
        // The message has to name the column, since a record reads many of them before it checks
        // for an error once.
        QVERIFY2(reader.error()->message.contains(column), qPrintable(reader.error()->message));
    }

    // --- errors -----------------------------------------------------------------------------

    void engineErrorsCarryPrimaryAndExtendedCodes()
    {
        auto pool = newPool();
        auto result = pool->write([](DatabaseConnection &db) -> Result {
            if (auto made = db.execute(QStringLiteral(
                    "CREATE TABLE p(id TEXT NOT NULL PRIMARY KEY); "
                    "CREATE TABLE c(id TEXT NOT NULL PRIMARY KEY, pid TEXT NOT NULL REFERENCES p(id)); "
                    "INSERT INTO p VALUES ('a')"));
                !made)
                return made;
            // A constraint failure undoes just the failing statement, not the transaction, so the
            // checks after it can go on in the same write.
            auto unique = db.execute(QStringLiteral("INSERT INTO p VALUES ('a')"));
            if (unique || !unique.error().isConstraint() ||
                unique.error().extendedCode != SQLITE_CONSTRAINT_PRIMARYKEY)
                return unexpected(DatabaseError::misuse(QStringLiteral("unique")));
            // SQLite enforces REFERENCES only on connections where foreign keys have been switched
            // on; without that this insert would succeed.
            auto foreign = db.execute(QStringLiteral("INSERT INTO c VALUES ('x', 'missing')"));
            if (foreign || foreign.error().extendedCode != SQLITE_CONSTRAINT_FOREIGNKEY)
                return unexpected(DatabaseError::misuse(QStringLiteral("foreign keys are on")));
            // SQLite accepts NULL in a primary key that is not an INTEGER one, so it is the NOT
            // NULL in the table definition that refuses this row.
            auto notNull = db.execute(QStringLiteral("INSERT INTO p VALUES (NULL)"));
            if (notNull || notNull.error().extendedCode != SQLITE_CONSTRAINT_NOTNULL ||
                !notNull.error().description().startsWith(
                    QLatin1String("SQLite error 19: NOT NULL constraint failed")))
                return unexpected(DatabaseError::misuse(QStringLiteral("not null")));
            // Fails while the statement is being compiled, before anything runs; the error must
            // carry the text all the same.
            auto syntax = db.execute(QStringLiteral("SELEC 1"));
            if (syntax || syntax.error().primaryCode != SQLITE_ERROR ||
                syntax.error().sql != QLatin1String("SELEC 1"))
                return unexpected(DatabaseError::misuse(QStringLiteral("syntax")));
            return {};
        });
        QVERIFY2(result, why(result));
    }

    void aFileThatIsNotADatabaseFailsToOpen()
    {
        const QString path = newPath();
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Longer than SQLite's 100-byte file header but without its signature, so the file cannot
        // pass for an empty database.
        file.write(QByteArray(8192, 'x'));
        file.close();
        auto pool = DatabasePool::open(path);
        // SQLite's own open call does not read the file yet, so opening a pool has to touch the
        // content for the failure to appear here and not at the first query.
        QVERIFY(!pool);
        QVERIFY(pool.error().isNotADatabase());
        // The kinds of failure exclude one another: a foreign file is reported neither as damaged
        // nor as locked.
        QVERIFY(!pool.error().isCorrupt() && !pool.error().isBusy());
    }

    void aDamagedPageReadsAsCorrupt()
    {
        const QString path = newPath();
        {
            // The pool lives only in this block. Closing its last connection moves the write-ahead
            // log into the main file, so the bytes overwritten below are the ones later read.
            auto pool = DatabasePool::open(path);
            QVERIFY(pool);
            auto filled = (*pool)->write([](DatabaseConnection &db) {
                // 200 rows of 500 characters are about 100,000 bytes, some 25 pages of 4096 bytes,
                // so the damage below lands inside the table.
                return db.execute(
                    QStringLiteral("PRAGMA page_size; CREATE TABLE t(v TEXT); "
                                   "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                                   "WHERE i < 200) INSERT INTO t SELECT printf('%0500d', i) FROM n"));
            });
            QVERIFY(filled);
        }
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        file.seek(4096 * 2); // past the schema page, into the table's pages
        // Starts at byte 8192 and overwrites four pages' worth, pages 3 to 6. Page 1 with the
        // header stays as it was.
        file.write(QByteArray(4096 * 4, '\xee'));
        file.close();
        auto pool = DatabasePool::open(path);
        // Opening still succeeds because the start of the file is intact; the damage shows only
        // when the rows are read.
        QVERIFY(pool);
        auto rows = (*pool)->read(
            [](DatabaseConnection &db) { return db.fetchRows(QStringLiteral("SELECT * FROM t")); });
        QVERIFY(!rows);
        QVERIFY2(rows.error().isCorrupt(), qPrintable(rows.error().description()));
    }

    void aWriterHeldElsewhereReportsBusyAfterTheTimeout()
    {
        const QString path = newPath();
        auto first = DatabasePool::open(path);
        QVERIFY(first);
        DatabasePool::Configuration quick;
        // Keeps the wait short; the writer below does not let go until this timeout has passed.
        quick.busyTimeoutMilliseconds = 50;
        auto second = DatabasePool::open(path, quick);
        QVERIFY(second);
        // holding tells that the first pool's write is under way, done lets it end. Without the
        // first the second pool could get in before it, without the second the lock might be free
        // again too early.
        std::latch holding(1), done(1);
        std::thread holder([&] {
            (void)(*first)->write([&](DatabaseConnection &) -> Result {
                holding.count_down();
                done.wait();
                return {};
            });
        });
        holding.wait();
        // Both closures do nothing, yet this write is refused: the lock is taken when a write
        // begins, not at its first changing statement.
        auto result = (*second)->write([](DatabaseConnection &) -> Result { return {}; });
        // The writer is released and joined before the checks, because a failing QVERIFY returns
        // at once and destroying a thread that is still joinable ends the process.
        done.count_down();
        holder.join();
        QVERIFY(!result);
        QVERIFY(result.error().isBusy());
    }

    // --- dates ------------------------------------------------------------------------------

    void datesAreStoredAsUtcTextWithMilliseconds()
    {
        // Berlin is on summer time in April, two hours ahead of UTC, so 15:05:09 is stored as
        // 13:05:09. The 42 milliseconds are padded to "042".
        const QDateTime berlin(QDate(2026, 4, 25), QTime(15, 5, 9, 42), QTimeZone("Europe/Berlin"));
        QCOMPARE(DatabaseDate::text(berlin), QStringLiteral("2026-04-25 13:05:09.042"));
        QCOMPARE(DatabaseDate::text(utc(2026, 1, 2, 3, 4, 5, 123).addMSecs(0)),
                 QStringLiteral("2026-01-02 03:04:05.123"));
        // Digits stay ASCII whatever the default locale.
        const QLocale previous;
        // This locale writes numbers with Arabic-Indic digits, so any formatting that follows the
        // default locale would show in the text.
        QLocale::setDefault(QLocale(QLocale::Arabic, QLocale::Egypt));
        QCOMPARE(DatabaseDate::text(utc(2026, 4, 25)), QStringLiteral("2026-04-25 00:00:00.000"));
        // The default locale belongs to the whole process, so it is put back for the tests that
        // follow.
        QLocale::setDefault(previous);
        // A date given to SqlValue takes the same text form, so binding a date and calling
        // DatabaseDate::text cannot disagree.
        QCOMPARE(SqlValue(utc(1999, 12, 31, 23, 59, 59, 999)),
                 SqlValue(QStringLiteral("1999-12-31 23:59:59.999")));
    }

    void aDateWithoutStoredFormIsNotWritten_data()
    {
        QTest::addColumn<QDateTime>("date");
        QTest::newRow("invalid") << QDateTime();
        // Five digits do not fit the four-digit year of the stored text, and such a text would
        // also sort before the year 2000.
        QTest::newRow("year 10000") << utc(10000, 1, 1);
        // QDate has no year 0, so -1 is the year directly before year 1.
        QTest::newRow("before year 1") << utc(-1, 12, 31);
    }
    void aDateWithoutStoredFormIsNotWritten()
    {
        // Bound as NULL, so a required date column refuses the row instead of keeping a text that
        // fails every later read of the table.
        QFETCH(QDateTime, date);
        QCOMPARE(SqlValue(date), SqlValue());
        auto pool = newPool();
        auto written = pool->write([&](DatabaseConnection &db) -> Result {
            if (auto made = db.execute(QStringLiteral("CREATE TABLE d(at DATETIME NOT NULL)")); !made)
                return made;
            return db.execute(QStringLiteral("INSERT INTO d VALUES (?)"), {date});
        });
        QVERIFY(!written);
        // The refusal comes from the column's NOT NULL, which shows that the date really was bound
        // as NULL.
        QCOMPARE(written.error().extendedCode, SQLITE_CONSTRAINT_NOTNULL);
    }

    void storedDateFormsAreRead_data()
    {
        QTest::addColumn<SqlValue>("stored");
        QTest::addColumn<QDateTime>("expected");
        QTest::newRow("full") << SqlValue("2026-04-25 13:05:09.042") << utc(2026, 4, 25, 13, 5, 9, 42);
        QTest::newRow("seconds") << SqlValue("2026-04-25 13:05:09") << utc(2026, 4, 25, 13, 5, 9);
        QTest::newRow("minutes") << SqlValue("2026-04-25 13:05") << utc(2026, 4, 25, 13, 5);
        QTest::newRow("day") << SqlValue("2026-04-25") << utc(2026, 4, 25);
        // Digits beyond the milliseconds are dropped: .1234 is read as 123 ms.
        QTest::newRow("four fraction digits")
            << SqlValue("2026-04-25 13:05:09.1234") << utc(2026, 4, 25, 13, 5, 9, 123);
        // The digits are a fraction of a second, so .5 means 500 ms and not 5 ms.
        QTest::newRow("one fraction digit")
            << SqlValue("2026-04-25 13:05:09.5") << utc(2026, 4, 25, 13, 5, 9, 500);
        // Numbers count seconds from the start of 1970 in UTC; a real may carry a fraction, so 1.5
        // is one second and 500 ms.
        QTest::newRow("integer zero") << SqlValue(0) << utc(1970, 1, 1);
        QTest::newRow("integer seconds") << SqlValue(qint64(1777122309)) << utc(2026, 4, 25, 13, 5, 9);
        QTest::newRow("real seconds") << SqlValue(1.5) << utc(1970, 1, 1, 0, 0, 1, 500);
        // The upper limit: one second more falls in the year 10000, which the next rows expect to
        // be refused.
        QTest::newRow("last second of year 9999")
            << SqlValue(qint64(253402300799)) << utc(9999, 12, 31, 23, 59, 59);
        // Numbers whose date the stored text cannot hold: a re-save would write text no reader takes.
        QTest::newRow("integer in year 10000") << SqlValue(qint64(253402300800)) << QDateTime();
        QTest::newRow("real in year 10000") << SqlValue(253402300800.0) << QDateTime();
        // Turned into milliseconds this number would overflow 64 bits, so the range has to be
        // checked before any multiplication.
        QTest::newRow("integer past any date") << SqlValue(std::numeric_limits<qint64>::max()) << QDateTime();
        QTest::newRow("not a date") << SqlValue("soon") << QDateTime();
        QTest::newRow("bad month") << SqlValue("2026-13-01") << QDateTime();
        QTest::newRow("T separator") << SqlValue("2026-04-25T13:05:09") << QDateTime();
        QTest::newRow("trailing junk") << SqlValue("2026-04-25 13:05:09.042Z") << QDateTime();
        QTest::newRow("null") << SqlValue() << QDateTime();
        // The bytes spell a date that is accepted as text, but the storage class decides and a
        // blob is refused.
        QTest::newRow("blob") << SqlValue(QByteArray("2026-04-25")) << QDateTime();
    }
    void storedDateFormsAreRead()
    {
        QFETCH(SqlValue, stored);
        QFETCH(QDateTime, expected);
        const auto read = DatabaseDate::fromValue(stored);
        // An invalid expected date stands for "must be refused", so such a row ends here without
        // comparing a value.
        if (!expected.isValid()) {
            QVERIFY(!read);
            return;
        }
        QVERIFY(read);
        QCOMPARE(*read, expected);
        // Checked separately because two QDateTime values are equal when they mean the same
        // moment, whatever their time zone.
        QCOMPARE(read->timeSpec(), Qt::UTC);
    }

    void dateTextOrderIsTimeOrder()
    {
        // In ascending order, with neighbours that sort wrongly as text without zero padding: 9
        // and 10 o'clock, 1 and 10 milliseconds.
        const QList<QDateTime> times = {
            utc(1999, 12, 31, 23, 59, 59, 999), utc(2000, 1, 1),    utc(2000, 1, 1, 0, 0, 0, 1),
            utc(2000, 1, 1, 0, 0, 0, 10),       utc(2000, 1, 1, 9), utc(2000, 1, 1, 10),
            utc(2026, 4, 25, 13, 5, 9, 42)};
        auto pool = newPool();
        auto ordered = pool->write([&](DatabaseConnection &db) -> Expected<QStringList, DatabaseError> {
            // SQLite gives a DATETIME column numeric affinity, but a text with dashes and colons
            // does not look like a number and is kept as text.
            if (auto made = db.execute(QStringLiteral("CREATE TABLE d(at DATETIME NOT NULL)")); !made)
                return unexpected(made.error());
            // Inserted from the newest to the oldest, so that returning the rows in the order of
            // insertion would not pass.
            for (auto it = times.crbegin(); it != times.crend(); ++it) {
                if (auto inserted = db.execute(QStringLiteral("INSERT INTO d VALUES (?)"), {*it}); !inserted)
                    return unexpected(inserted.error());
            }
            return db.fetchTexts(QStringLiteral("SELECT at FROM d ORDER BY at"));
        });
        QVERIFY(ordered);
        QStringList expected;
        for (const QDateTime &time : times)
            expected.append(DatabaseDate::text(time));
        QCOMPARE(*ordered, expected);
    }

    // --- collation --------------------------------------------------------------------------

    void everyConnectionHasTheLocalizedCollation()
    {
        auto pool = newPool();
        // Building an index with a collation needs it on the writing connection; the name alone
        // means nothing to SQLite until it is registered.
        auto made = pool->write([](DatabaseConnection &db) {
            return db.execute(
                QStringLiteral("CREATE TABLE n(name TEXT); "
                               "CREATE INDEX n_idx ON n(name COLLATE localizedCaseInsensitive); "
                               "INSERT INTO n VALUES ('beta'), ('Alpha'), ('alpha2'), ('Gamma')"));
        });
        QVERIFY2(made, why(made));
        // A reader is a different connection: it must have registered the collation too.
        auto names = pool->read([](DatabaseConnection &db) {
            return db.fetchTexts(
                QStringLiteral("SELECT name FROM n ORDER BY name COLLATE localizedCaseInsensitive"));
        });
        QVERIFY2(names, why(names));
        // Plain byte order would put the capitals first: Alpha, Gamma, alpha2, beta.
        QCOMPARE(*names, (QStringList{QStringLiteral("Alpha"), QStringLiteral("alpha2"),
                                      QStringLiteral("beta"), QStringLiteral("Gamma")}));
        auto equal = pool->read([](DatabaseConnection &db) {
            // SQLite's built-in NOCASE folds only ASCII letters and would not find Ä and ä equal.
            return db.fetchInteger(QStringLiteral("SELECT 'ÄBC' = 'äbc' COLLATE localizedCaseInsensitive"));
        });
        QVERIFY(equal);
        QCOMPARE(equal->value_or(-1), qint64(1));
    }

    // --- pool -------------------------------------------------------------------------------

    void poolUsesWriteAheadLoggingAndOpensReadersOnDemand()
    {
        auto pool = newPool();
        // Opening the pool opens no reader yet; the first read does.
        QCOMPARE(pool->openedReaderCount(), 0);
        auto mode = pool->read(
            [](DatabaseConnection &db) { return db.fetchText(QStringLiteral("PRAGMA journal_mode")); });
        QVERIFY(mode);
        QCOMPARE(mode->value_or(QString()), QStringLiteral("wal"));
        QCOMPARE(pool->openedReaderCount(), 1);
        // Sequential reads reuse the kept reader.
        for (int i = 0; i < 5; ++i)
            QVERIFY(
                pool->read([](DatabaseConnection &db) { return db.execute(QStringLiteral("SELECT 1")); }));
        QCOMPARE(pool->openedReaderCount(), 1);
        // Foreign keys are on for readers as for the writer.
        auto keys = pool->read(
            [](DatabaseConnection &db) { return db.fetchInteger(QStringLiteral("PRAGMA foreign_keys")); });
        QCOMPARE(keys->value_or(0), qint64(1));
    }

    // While a read holds an older state, checkpoints cannot start the log again and large writes
    // grow it; once the read has ended, the log goes back to the limit at the next writes. Without
    // the limit it kept its largest size for as long as the application ran.
    void theWriteAheadLogShrinksBackAfterLargeWrites()
    {
        const QString path = newPath();
        DatabasePool::Configuration configuration;
        configuration.walSizeLimitBytes = 1 << 20;
        auto opened = DatabasePool::open(path, configuration);
        QVERIFY(opened);
        const std::shared_ptr<DatabasePool> pool = *opened;
        QVERIFY(pool->write([](DatabaseConnection &db) {
            return db.execute(QStringLiteral("CREATE TABLE texts (id INTEGER PRIMARY KEY, body TEXT)"));
        }));
        const auto walSize = [&path] { return QFileInfo(path + QStringLiteral("-wal")).size(); };
        // A connection of its own plays the long-running reader, because its transaction has to
        // stay open across several writes of the pool, which a closure given to read() could not
        // do.
        auto reader = pool->openSeparateWriter();
        QVERIFY(reader);
        QVERIFY((*reader)->execute(QStringLiteral("BEGIN")));
        // BEGIN alone does not fix a state yet; the transaction holds its older view only from
        // this first read on.
        QVERIFY((*reader)->fetchInteger(QStringLiteral("SELECT count(*) FROM texts")));

        // 2 << 20 characters of one byte each in UTF-8.
        const QString large(2 << 20, u'x'); // 2 MiB a row
        // Each row is a write of its own, so each commit gets a chance to run a checkpoint, which
        // the open read keeps from starting the log again.
        for (int n = 0; n < 6; ++n) {
            QVERIFY(pool->write([&](DatabaseConnection &db) {
                return db.execute(QStringLiteral("INSERT INTO texts (body) VALUES (?)"), {large});
            }));
        }
        // Six rows of 2 MiB are 12 MiB of text alone, and page and frame headers come on top. The
        // shift binds more tightly than the comparison.
        QVERIFY(walSize() > 12 << 20);

        // Ends the old view; until then even small writes would be added at the end of the large
        // log.
        QVERIFY((*reader)->execute(QStringLiteral("COMMIT")));
        reader->reset();
        // The first write's checkpoint copies the whole log; the next one starts it again and cuts
        // the file back.
        for (int n = 0; n < 2; ++n) {
            QVERIFY(pool->write([](DatabaseConnection &db) {
                return db.execute(QStringLiteral("INSERT INTO texts (body) VALUES ('small')"));
            }));
        }
        QVERIFY2(walSize() <= (1 << 20), qPrintable(QString::number(walSize())));
    }

    void concurrentReadsUseAtMostFiveReaders()
    {
        auto pool = newPool();
        constexpr int threads = 8;
        // Three threads more than the expected limit of 5 have to wait for a reader, so exceeding
        // the limit would be possible and would show in peak.
        const int limit = pool->maximumReaderCount();
        // Every read holds its reader until as many reads as the pool allows run at once and every
        // thread has asked for one; from then on the gate stays open.
        std::mutex mutex;
        std::condition_variable changed;
        int asked = 0, inside = 0, peak = 0;
        bool open = false, stuck = false;
        std::vector<std::thread> workers;
        std::latch start(threads);
        for (int i = 0; i < threads; ++i) {
            workers.emplace_back([&] {
                start.arrive_and_wait();
                {
                    const std::lock_guard lock(mutex);
                    // Counted before read() is called: a thread that finds no free reader waits
                    // inside the pool and could not report from within its closure.
                    ++asked;
                }
                changed.notify_all();
                (void)pool->read([&](DatabaseConnection &db) -> Result {
                    // The one mutex guards the counters and both flags. Waiting on the condition
                    // releases it, so further reads can come in while this one keeps its reader.
                    std::unique_lock lock(mutex);
                    peak = std::max(peak, ++inside);
                    changed.notify_all();
                    // The time limit turns a pool that hands out too few readers into a failed
                    // test instead of one that hangs.
                    const bool opened = changed.wait_for(lock, std::chrono::seconds(30), [&] {
                        // Once open, the gate stays open. After the first five reads leave, the
                        // last three could not bring inside up to 5 again and would wait until the
                        // time limit.
                        open = open || (inside >= limit && asked == threads);
                        return open;
                    });
                    stuck = stuck || !opened;
                    --inside;
                    // Released before the query, so that the reads do not wait for one another
                    // while using their connections.
                    lock.unlock();
                    return db.execute(QStringLiteral("SELECT 1"));
                });
            });
        }
        for (auto &worker : workers)
            worker.join();
        QVERIFY2(!stuck, "fewer reads than the pool allows ran at once");
        // Equality checks both directions: no more readers than the limit, and no fewer either.
        QCOMPARE(peak, limit);
        QCOMPARE(limit, 5);
        QCOMPARE(pool->openedReaderCount(), limit);
    }

    void aReadSeesOneStateWhileAWriteCommits()
    {
        auto pool = newPool();
        QVERIFY(pool->write([](DatabaseConnection &db) {
            return db.execute(QStringLiteral("CREATE TABLE c(v INTEGER); INSERT INTO c VALUES (1)"));
        }));
        // The latches fix the order: first count, then the other thread's commit, then the second
        // count within the same read.
        std::latch firstRead(1), committed(1);
        std::thread writer([&] {
            firstRead.wait();
            (void)pool->write([](DatabaseConnection &db) {
                return db.execute(QStringLiteral("INSERT INTO c VALUES (2)"));
            });
            committed.count_down();
        });
        auto counts =
            pool->read([&](DatabaseConnection &db) -> Expected<QPair<qint64, qint64>, DatabaseError> {
                auto before = db.fetchInteger(QStringLiteral("SELECT COUNT(*) FROM c"));
                firstRead.count_down();
                // If a write had to wait for open reads, the two threads would block each other
                // here for good.
                committed.wait(); // reads run beside the writer
                // Still 1 although a second row has been committed, because the whole read runs in
                // one transaction and keeps the state of its first query.
                auto after = db.fetchInteger(QStringLiteral("SELECT COUNT(*) FROM c"));
                return QPair<qint64, qint64>(before->value_or(-1), after->value_or(-1));
            });
        // Joined before the checks, since a failing one returns from the function while the thread
        // object is being used.
        writer.join();
        QVERIFY(counts);
        QCOMPARE(counts->first, qint64(1));
        QCOMPARE(counts->second, qint64(1));
        // A new read begins a new transaction and therefore sees both rows.
        auto now = pool->read(
            [](DatabaseConnection &db) { return db.fetchInteger(QStringLiteral("SELECT COUNT(*) FROM c")); });
        QCOMPARE(now->value_or(-1), qint64(2));
    }

    void aFailedWriteLeavesNothing()
    {
        auto pool = newPool();
        QVERIFY(pool->write([](DatabaseConnection &db) {
            return db.execute(QStringLiteral("CREATE TABLE c(v INTEGER UNIQUE)"));
        }));
        // The closure's own error comes back unchanged, and its first insert is rolled back.
        struct ClosureError {
            QString text;
            explicit ClosureError(QString t) : text(std::move(t)) {}
            // Lets a database error be expressed in the closure's own error type, so one result
            // type can carry failures from either side.
            explicit ClosureError(const DatabaseError &e) : text(e.message) {}
        };
        // The insert succeeds and the closure then returns an error: the returned result alone
        // decides whether the write is committed.
        auto failed = pool->write([](DatabaseConnection &db) -> Expected<void, ClosureError> {
            if (!db.execute(QStringLiteral("INSERT INTO c VALUES (1)")))
                return unexpected(ClosureError(QStringLiteral("insert")));
            return unexpected(ClosureError(QStringLiteral("changed my mind")));
        });
        QVERIFY(!failed);
        QCOMPARE(failed.error().text, QStringLiteral("changed my mind"));
        // A failing statement fails the write the same way.
        auto clash = pool->write([](DatabaseConnection &db) {
            // The second insert breaks the UNIQUE rule. The first one had already run and must
            // vanish with it, so the count below is 0.
            return db.execute(QStringLiteral("INSERT INTO c VALUES (2); INSERT INTO c VALUES (2)"));
        });
        QVERIFY(!clash && clash.error().isConstraint());
        auto count = pool->read(
            [](DatabaseConnection &db) { return db.fetchInteger(QStringLiteral("SELECT COUNT(*) FROM c")); });
        QCOMPARE(count->value_or(-1), qint64(0));
        // The writer is usable again afterwards.
        QVERIFY(pool->write(
            [](DatabaseConnection &db) { return db.execute(QStringLiteral("INSERT INTO c VALUES (3)")); }));
    }

    void writesFromManyThreadsAreSerialized()
    {
        auto pool = newPool();
        QVERIFY(pool->write([](DatabaseConnection &db) {
            return db.execute(QStringLiteral("CREATE TABLE c(v INTEGER); INSERT INTO c VALUES (0)"));
        }));
        std::vector<std::thread> workers;
        for (int t = 0; t < 6; ++t) {
            // Capturing by reference works because the workers are joined before pool leaves its
            // scope.
            workers.emplace_back([&] {
                for (int i = 0; i < 25; ++i) {
                    // Read-modify-write: lost updates would show if two writes overlapped.
                    (void)pool->write([](DatabaseConnection &db) -> Result {
                        auto v = db.fetchInteger(QStringLiteral("SELECT v FROM c"));
                        return db.execute(QStringLiteral("UPDATE c SET v = ?"), {v->value_or(0) + 1});
                    });
                }
            });
        }
        for (auto &worker : workers)
            worker.join();
        auto v = pool->read(
            [](DatabaseConnection &db) { return db.fetchInteger(QStringLiteral("SELECT v FROM c")); });
        // 6 threads times 25 additions; a single lost update would leave less than 150.
        QCOMPARE(v->value_or(-1), qint64(150));
    }

    // Connections have no lock of their own, so the pool must never let two threads use one: reads
    // and writes from many threads at once, through kept statements stepped row by row, each
    // succeed and see one committed state (the two balances always add up to 100).
    void readsAndWritesFromManyThreadsEachSeeOneState()
    {
        auto pool = newPool();
        QVERIFY(pool->write([](DatabaseConnection &db) {
            return db.execute(QStringLiteral("CREATE TABLE account(id INTEGER PRIMARY KEY, balance INTEGER);"
                                             "INSERT INTO account VALUES (1, 100), (2, 0)"));
        }));
        // One writer moves 1 from the first account to the second forty times, the other moves it
        // back as often. Whatever the order, the balances end at 100 and 0.
        constexpr int readers = 6, readsEach = 150, writers = 2, movesEach = 40;
        std::atomic<int> failedReads{0}, inconsistentReads{0}, failedWrites{0};
        std::latch start(readers + writers);
        std::vector<std::thread> workers;
        for (int t = 0; t < writers; ++t) {
            // t is captured by value because the loop changes it while the thread runs; everything
            // else outlives the join.
            workers.emplace_back([&, t] {
                start.arrive_and_wait();
                for (int i = 0; i < movesEach; ++i) {
                    const qint64 amount = t == 0 ? 1 : -1;
                    auto moved = pool->write([&](DatabaseConnection &db) -> Result {
                        // Both updates use the same text and so the same kept statement. Between
                        // them the sum is off by one, a state no reader may see.
                        const QString move =
                            QStringLiteral("UPDATE account SET balance = balance + ? WHERE id = ?");
                        if (auto from = db.execute(move, {-amount, qint64(1)}); !from)
                            return from;
                        return db.execute(move, {amount, qint64(2)});
                    });
                    // Failures are counted and checked after the join, because QVERIFY in a worker
                    // would only return from the lambda.
                    failedWrites += moved ? 0 : 1;
                }
            });
        }
        for (int t = 0; t < readers; ++t) {
            workers.emplace_back([&] {
                start.arrive_and_wait();
                for (int i = 0; i < readsEach; ++i) {
                    auto sum = pool->read([](DatabaseConnection &db) -> Expected<qint64, DatabaseError> {
                        qint64 total = 0;
                        auto read =
                            db.forEachRowCursor(QStringLiteral("SELECT balance FROM account ORDER BY id"), {},
                                                [&](RowCursor &row) {
                                                    total += row.integer(0);
                                                    // Stops at the first value that cannot be read as an
                                                    // integer; otherwise goes on to the second account.
                                                    return !row.hasError();
                                                });
                        if (!read)
                            return unexpected(std::move(read.error()));
                        return total;
                    });
                    if (!sum)
                        ++failedReads;
                    else if (*sum != 100)
                        ++inconsistentReads;
                }
            });
        }
        for (auto &worker : workers)
            worker.join();
        QCOMPARE(failedReads.load(), 0);
        QCOMPARE(inconsistentReads.load(), 0);
        QCOMPARE(failedWrites.load(), 0);
        auto balances = pool->read([](DatabaseConnection &db) {
            // Cast to text so that one call of fetchTexts can return both balances in order.
            return db.fetchTexts(QStringLiteral("SELECT CAST(balance AS TEXT) FROM account ORDER BY id"));
        });
        QVERIFY(balances);
        QCOMPARE(*balances, QStringList({QStringLiteral("100"), QStringLiteral("0")}));
    }

    void nestedAccessIsRefusedAtOnce()
    {
        auto pool = newPool();
        auto other = newPool();
        // The results start out opposite to what is expected, success for the nested calls and an
        // error for the other pool, so one that is not assigned fails the checks.
        Expected<void, DatabaseError> readInWrite = Result(), writeInWrite = Result(), writeInRead = Result(),
                                      readInRead = Result(),
                                      otherPool = unexpected(DatabaseError::misuse({}));
        QVERIFY(pool->write([&](DatabaseConnection &) -> Result {
            readInWrite = pool->read([](DatabaseConnection &) -> Result { return {}; });
            // Writes run one at a time, so without the refusal this call would wait for the very
            // write it is called from.
            writeInWrite = pool->write([](DatabaseConnection &) -> Result { return {}; });
            otherPool = other->write([](DatabaseConnection &) -> Result { return {}; });
            return {};
        }));
        // The same two calls from inside a read: a nested read is refused as well, even though
        // other readers could be opened.
        QVERIFY(pool->read([&](DatabaseConnection &) -> Result {
            writeInRead = pool->write([](DatabaseConnection &) -> Result { return {}; });
            readInRead = pool->read([](DatabaseConnection &) -> Result { return {}; });
            return {};
        }));
        for (const Result *nested : {&readInWrite, &writeInWrite, &writeInRead, &readInRead}) {
            QVERIFY(!*nested);
            QCOMPARE(nested->error().kind, DatabaseError::Kind::nestedAccess);
        }
        QVERIFY(otherPool); // another file's pool is not nested access
        // The pool still works after the refusals.
        QVERIFY(pool->write([](DatabaseConnection &db) { return db.execute(QStringLiteral("SELECT 1")); }));
    }

    void aClosureThatThrowsLeavesThePoolUsable_data()
    {
        QTest::addColumn<QString>("access");
        QTest::newRow("write") << "write";
        QTest::newRow("read") << "read";
        // Here the closure opens its own transaction with BEGIN, so the pool has to end one that
        // it did not start.
        QTest::newRow("write without transaction") << "write without transaction";
    }
    void aClosureThatThrowsLeavesThePoolUsable()
    {
        // A worker run through QtConcurrent hands its exception to its future and the process goes on:
        // the writer must not stay inside the closure's transaction, nor the only reader be lost.
        QFETCH(QString, access);
        DatabasePool::Configuration oneReader;
        // With a single reader allowed, a reader not given back after the exception would leave
        // none for the read at the end.
        oneReader.maximumReaderCount = 1;
        auto opened = DatabasePool::open(newPath(), oneReader);
        QVERIFY(opened);
        DatabasePool &pool = **opened;
        QVERIFY(pool.write(
            [](DatabaseConnection &db) { return db.execute(QStringLiteral("CREATE TABLE c(v INTEGER)")); }));

        // Runs a statement first, so the exception arrives with work in progress. The return type
        // has to be written out because the body never returns a value.
        auto throwing = [](DatabaseConnection &db, const char *sql) -> Result {
            (void)db.execute(QString::fromLatin1(sql));
            throw std::runtime_error("closure failed");
        };
        bool thrown = false;
        try {
            if (access == QLatin1String("write"))
                (void)pool.write(
                    [&](DatabaseConnection &db) { return throwing(db, "INSERT INTO c VALUES (1)"); });
            else if (access == QLatin1String("read"))
                (void)pool.read([&](DatabaseConnection &db) { return throwing(db, "SELECT * FROM c"); });
            else
                (void)pool.writeWithoutTransaction(
                    [&](DatabaseConnection &db) { return throwing(db, "BEGIN; INSERT INTO c VALUES (1)"); });
        } catch (const std::runtime_error &) {
            thrown = true;
        }
        QVERIFY(thrown);

        // If the writer were still inside the thrown closure's transaction, this write could not
        // begin its own.
        auto written = pool.write(
            [](DatabaseConnection &db) { return db.execute(QStringLiteral("INSERT INTO c VALUES (2)")); });
        QVERIFY2(written, why(written));
        // The sum would be 3 if the row with 1 had survived.
        auto values = pool.read(
            [](DatabaseConnection &db) { return db.fetchInteger(QStringLiteral("SELECT sum(v) FROM c")); });
        QVERIFY2(values, why(values));
        QCOMPARE(values->value_or(-1), qint64(2)); // the thrown closure's row is gone
        // The reader was given back after the exception, not replaced by a new one.
        QCOMPARE(pool.openedReaderCount(), 1);
    }

    void readersCannotWrite()
    {
        auto pool = newPool();
        QVERIFY(pool->write(
            [](DatabaseConnection &db) { return db.execute(QStringLiteral("CREATE TABLE c(v)")); }));
        auto written = pool->read(
            [](DatabaseConnection &db) { return db.execute(QStringLiteral("INSERT INTO c VALUES (1)")); });
        QVERIFY(!written);
        // The refusal is the engine's own error code, so it is the reader's connection that cannot
        // write, not a check of the SQL text.
        QCOMPARE(written.error().primaryCode, SQLITE_READONLY);
    }

    // A read over a whole table leaves the reader's cache as good as empty and its size as it was,
    // also when the read fails; the same read without it keeps a cache full of that table's pages.
    void aScanLeavesAnEmptyCacheOfTheUsualSize()
    {
        auto pool = newPool();
        QVERIFY(pool->write([](DatabaseConnection &db) {
            // 600 rows of 2000 characters, about 1.2 million bytes, which is enough to show
            // clearly in the page cache.
            return db.execute(
                QStringLiteral("CREATE TABLE t(v TEXT);"
                               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                               "WHERE i < 600) INSERT INTO t SELECT printf('%.2000c', 'x') FROM n"));
        }));
        // Asks SQLite for the bytes this connection's page cache holds at the moment; the final 0
        // leaves the recorded highest value alone.
        const auto cacheUsed = [](DatabaseConnection &db) {
            int used = 0, highest = 0;
            sqlite3_db_status(db.handle(), SQLITE_DBSTATUS_CACHE_USED, &used, &highest, 0);
            return used;
        };
        const auto readAll = [](DatabaseConnection &db, const QString &sql) -> Expected<int, DatabaseError> {
            int rows = 0;
            // The condition is true for each row, so the callback counts and the read goes through
            // to the end.
            if (auto read = db.forEachRow(sql, {}, [&](const Row &) { return ++rows > 0; }); !read)
                return unexpected(std::move(read.error()));
            return rows;
        };
        struct Seen {
            qint64 sizeDuring = 0, sizeAfter = 0;
            int rows = 0, cacheAfter = 0;
        };
        // The result has two levels: the outer one is the pool's read, the inner optional the
        // error of the scan itself. A scan that fails must still hand back its measurements, which
        // an error returned from the closure would lose.
        const auto scan = [&](const QString &sql) {
            return pool->read([&](DatabaseConnection &db)
                                  -> Expected<std::pair<Seen, std::optional<DatabaseError>>, DatabaseError> {
                Seen seen;
                auto scanned = db.scanWithFewCachedPages([&]() -> Expected<void, DatabaseError> {
                    // Read inside the scan, while the smaller size is in force.
                    seen.sizeDuring = db.fetchInteger(QStringLiteral("PRAGMA cache_size"))->value_or(0);
                    auto rows = readAll(db, sql);
                    if (!rows)
                        return unexpected(std::move(rows.error()));
                    seen.rows = *rows;
                    return {};
                });
                // Measured within the same read, because cache size and content belong to the
                // connection and are out of reach once it is given back.
                seen.sizeAfter = db.fetchInteger(QStringLiteral("PRAGMA cache_size"))->value_or(0);
                seen.cacheAfter = cacheUsed(db);
                return std::pair(seen, scanned ? std::nullopt : std::optional(scanned.error()));
            });
        };

        // The plain read comes first and sets the measure. Reads in sequence reuse the kept
        // reader, so the scan starts with a cache that is already full and has to empty it too.
        auto usual =
            pool->read([&](DatabaseConnection &db) -> Expected<std::pair<qint64, int>, DatabaseError> {
                auto rows = readAll(db, QStringLiteral("SELECT v FROM t"));
                if (!rows)
                    return unexpected(std::move(rows.error()));
                return std::pair(db.fetchInteger(QStringLiteral("PRAGMA cache_size"))->value_or(0),
                                 cacheUsed(db));
            });
        QVERIFY2(usual, why(usual));
        // The table's 1.2 million bytes exceed 1 MiB, so the plain read has kept most of the
        // table's pages.
        QVERIFY2(usual->second > 1024 * 1024, qPrintable(QString::number(usual->second)));

        auto scanned = scan(QStringLiteral("SELECT v FROM t"));
        QVERIFY2(scanned, why(scanned));
        QVERIFY(!scanned->second);
        QCOMPARE(scanned->first.rows, 600);
        // A positive cache_size counts pages, a negative one kibibytes, so this asks for a small
        // number of pages.
        QVERIFY(scanned->first.sizeDuring > 0 && scanned->first.sizeDuring < 100);
        QCOMPARE(scanned->first.sizeAfter, usual->first);
        QVERIFY2(scanned->first.cacheAfter < 100 * 1024,
                 qPrintable(QString::number(scanned->first.cacheAfter)));

        // The unknown column fails before any row is read, and the usual size must be restored on
        // this path as well.
        auto failed = scan(QStringLiteral("SELECT nothing FROM t"));
        QVERIFY2(failed, why(failed));
        QVERIFY(failed->second);
        QCOMPARE(failed->first.sizeAfter, usual->first);
    }

    // --- keyed files ------------------------------------------------------------------------

    void keyedFilesOpenOnlyWithTheirPassphrase()
    {
        const QString path = newPath();
        // Contains a letter outside ASCII, so the passphrase must be encoded in the same way on
        // each opening.
        const QString passphrase = QStringLiteral("pässphrase/with+unicode=");
        {
            auto pool = DatabasePool::open(path, passphrase);
            QVERIFY2(pool, why(pool));
            QVERIFY((*pool)->write([](DatabaseConnection &db) {
                return db.execute(
                    QStringLiteral("CREATE TABLE secret(v TEXT); INSERT INTO secret VALUES ('MARKER-42')"));
            }));
            // A reader is keyed by the same preparation.
            auto v = (*pool)->read(
                [](DatabaseConnection &db) { return db.fetchText(QStringLiteral("SELECT v FROM secret")); });
            QVERIFY2(v, why(v));
            QCOMPARE(v->value_or(QString()), QStringLiteral("MARKER-42"));
            // Looked at while the pool is still open, because SQLite removes the log when the last
            // connection closes. The row just written is in it, and must be encrypted there too.
            QFile wal(path + QStringLiteral("-wal"));
            QVERIFY(wal.open(QIODevice::ReadOnly));
            QVERIFY(!wal.readAll().contains("MARKER-42"));
        }
        // Read after the block has closed the pool, when the log's content has moved into the main
        // file.
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // An unencrypted SQLite file begins with this text, so even the header has to be
        // encrypted.
        QVERIFY(!bytes.startsWith("SQLite format 3"));
        QVERIFY(!bytes.contains("MARKER-42"));

        auto wrongKey = DatabasePool::open(path, QStringLiteral("another passphrase"));
        QVERIFY(!wrongKey);
        // With a wrong key the decrypted content is not a valid database, so this error is the
        // same as for a foreign file and does not tell the two apart.
        QVERIFY(wrongKey.error().isNotADatabase());
        auto noKey = DatabasePool::open(path);
        QVERIFY(!noKey);
        QVERIFY(noKey.error().isNotADatabase());

        // The failed attempts must not have changed the file: the right passphrase still opens it
        // and finds the row.
        auto again = DatabasePool::open(path, passphrase);
        QVERIFY(again);
        auto v = (*again)->read(
            [](DatabaseConnection &db) { return db.fetchText(QStringLiteral("SELECT v FROM secret")); });
        QCOMPARE(v->value_or(QString()), QStringLiteral("MARKER-42"));
    }
};

QTEST_GUILESS_MAIN(tst_DatabaseAccess)
#include "tst_DatabaseAccess.moc"
