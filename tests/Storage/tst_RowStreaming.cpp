// Rows handed over one by one as a statement is stepped, and column lookup by name.
#include "Storage/Sql/DatabaseConnection.h"
#include "Utilities/UuidText.h"
#include "support/ResultText.h"

#include <QTest>

// Runs statements on a private in-memory SQLite database and checks how their rows reach the
// caller. A callback gets one row per step and its bool decides whether stepping goes on. The same
// idea is checked with a Row, whose columns can also be found by name, and with a RowCursor, which
// is read by position and keeps the read error of the current row. Each test opens its own
// database, so the slots share no state and can run in any order.
class tst_RowStreaming : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void rowsArriveInOrderAndCanStop();
    void failureOfTheStatement();
    void lookupByNameIgnoresCaseAndTakesTheFirst();
    void cursorReadsByPositionAndForgetsEachRowsError();
};

namespace {

// A failed open ends the process through qFatal, because QVERIFY returns without a value and so
// cannot be used in a function that returns one.
std::unique_ptr<DatabaseConnection> memory()
{
    auto opened = DatabaseConnection::open(QStringLiteral(":memory:"));
    if (!opened)
        qFatal("cannot open an in-memory database");
    return std::move(*opened);
}

} // namespace

void tst_RowStreaming::rowsArriveInOrderAndCanStop()
{
    auto db = memory();
    QVERIFY(
        db->execute(QStringLiteral("CREATE TABLE t (n INTEGER); INSERT INTO t VALUES (1), (2), (3), (4)")));
    QList<qint64> seen;
    auto all = db->forEachRow(QStringLiteral("SELECT n FROM t WHERE n > ? ORDER BY n DESC"), {1},
                              [&](const Row &row) {
                                  // The dereference relies on the column holding only integers,
                                  // which the INSERT guarantees.
                                  seen.append(*row.value(0).integerValue());
                                  return true;
                              });
    QVERIFY2(all, why(all));
    QCOMPARE(seen, (QList<qint64>{4, 3, 2}));

    seen.clear();
    // The callback returns true after row 1 (size 1) and false after row 2 (size 2), so rows 3 and
    // 4 are not handed over. Stopping early still counts as success.
    auto stopped = db->forEachRow(QStringLiteral("SELECT n FROM t ORDER BY n"), {}, [&](const Row &row) {
        seen.append(*row.value(0).integerValue());
        return seen.size() < 2;
    });
    QVERIFY(stopped);
    QCOMPARE(seen, (QList<qint64>{1, 2}));
}

void tst_RowStreaming::failureOfTheStatement()
{
    auto db = memory();
    int calls = 0;
    // The counter rises on any call, so a zero afterwards proves the callback was not entered.
    auto failed =
        db->forEachRow(QStringLiteral("SELECT * FROM missing"), {}, [&](const Row &) { return ++calls > 0; });
    QVERIFY(!failed);
    QCOMPARE(failed.error().sql, QStringLiteral("SELECT * FROM missing"));
    QCOMPARE(calls, 0);
}

void tst_RowStreaming::lookupByNameIgnoresCaseAndTakesTheFirst()
{
    auto db = memory();
    auto row = db->fetchRow(QStringLiteral("SELECT 1 AS Name, 2 AS name, 3 AS other"));
    // Two layers are checked: the query succeeded, and it produced a row.
    QVERIFY(row && *row);
    QCOMPARE((*row)->indexOf(QStringLiteral("Name")), 0);
    // Column 1 is spelled exactly "name", yet 0 is expected: the first match ignoring case wins
    // over a later exact one.
    QCOMPARE((*row)->indexOf(QStringLiteral("name")), 0);
    QCOMPARE((*row)->indexOf(QStringLiteral("NAME")), 0);
    QCOMPARE((*row)->indexOf(QStringLiteral("OTHER")), 2);
    QCOMPARE((*row)->indexOf(QStringLiteral("other")), 2);
    QCOMPARE((*row)->indexOf(QStringLiteral("none")), std::nullopt);
}

// The cursor is the row itself while the statement stands on it: positions instead of names, and a
// failed read of one row must not fail the next.
void tst_RowStreaming::cursorReadsByPositionAndForgetsEachRowsError()
{
    auto db = memory();
    // The columns have no declared type, so SQLite keeps each value in the form written: 'two'
    // stays text, 3.0 a real and x'c328' a blob.
    QVERIFY(db->execute(QStringLiteral("CREATE TABLE t (n, name, at, id);"
                                       "INSERT INTO t VALUES (1, 'one', '2026-03-05 14:00:00.250', "
                                       "'e621e1f8-c36c-495a-93fc-0c247a3e6e5f'),"
                                       " ('two', NULL, 1772719200, 'no id'), (3.0, x'c328', NULL, NULL)")));
    QStringList seen;
    auto stepped = db->forEachRowCursor(
        QStringLiteral("SELECT n, name, at, id FROM t ORDER BY rowid"), {}, [&](RowCursor &row) {
            const qint64 n = row.integer(0);
            const std::optional<QString> name = row.optionalText(1);
            const std::optional<QDateTime> at = row.optionalDate(2);
            const std::optional<QUuid> id = row.optionalIdentifier(3);
            // The error is looked at only after all four reads, so it reflects the whole row.
            seen.append(QStringLiteral("%1 %2 %3 %4 | %5")
                            .arg(n)
                            .arg(name.value_or(QStringLiteral("-")))
                            .arg(at ? at->toString(Qt::ISODateWithMs) : "-")
                            .arg(id ? UuidText::format(*id) : "-")
                            .arg(row.hasError() ? row.error()->message : "ok"));
            return true;
        });
    QVERIFY2(stepped, why(stepped));
    // Row 2 turns the unreadable 'two' into 0, reads 1772719200 as epoch seconds, and reports
    // column n although 'no id' gives no identifier either. In row 3 the real 3.0 reads as 3, and
    // the NULLs add no error of their own.
    QCOMPARE(seen, (QStringList{
                       "1 one 2026-03-05T14:00:00.250Z E621E1F8-C36C-495A-93FC-0C247A3E6E5F | ok",
                       "0 - 2026-03-05T14:00:00.000Z - | Column n: cannot read 'two' as an integer",
                       "3 - - - | Column name: cannot read <blob of 2 bytes> as text",
                   }));

    // A column past the end is an error, not a crash; the whole row still copies as a Row.
    qint64 pastValue = -1;
    QString pastError;
    Row copy;
    auto past = db->forEachRowCursor(QStringLiteral("SELECT 1 AS a"), {}, [&](RowCursor &row) {
        pastValue = row.integer(5);
        pastError = row.error() ? row.error()->message : QString();
        // Taken inside the callback, while the statement still stands on the row; the copy is then
        // examined after stepping has ended.
        copy = row.row();
        return false;
    });
    QVERIFY(past);
    QCOMPARE(pastValue, 0);
    QCOMPARE(pastError, QStringLiteral("Column #5: no such column in the row"));
    QCOMPARE(copy.columnNames(), QStringList{QStringLiteral("a")});
    QCOMPARE(copy.value(0), SqlValue(1));
}

QTEST_GUILESS_MAIN(tst_RowStreaming)
#include "tst_RowStreaming.moc"
