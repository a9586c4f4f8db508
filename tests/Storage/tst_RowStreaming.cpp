// Rows handed over one by one as a statement is stepped, and column lookup by name.
#include "support/ResultText.h"
#include "Storage/Sql/DatabaseConnection.h"

#include <QTest>

class tst_RowStreaming : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void rowsArriveInOrderAndCanStop();
    void failureOfTheStatement();
    void lookupByNameIgnoresCaseAndTakesTheFirst();
};

namespace {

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
                                  seen.append(*row.value(0).integerValue());
                                  return true;
                              });
    QVERIFY2(all, why(all));
    QCOMPARE(seen, (QList<qint64>{4, 3, 2}));

    seen.clear();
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
    QVERIFY(row && *row);
    QCOMPARE((*row)->indexOf(QStringLiteral("Name")), 0);
    QCOMPARE((*row)->indexOf(QStringLiteral("name")), 0);
    QCOMPARE((*row)->indexOf(QStringLiteral("NAME")), 0);
    QCOMPARE((*row)->indexOf(QStringLiteral("OTHER")), 2);
    QCOMPARE((*row)->indexOf(QStringLiteral("other")), 2);
    QCOMPARE((*row)->indexOf(QStringLiteral("none")), std::nullopt);
}

QTEST_GUILESS_MAIN(tst_RowStreaming)
#include "tst_RowStreaming.moc"
