// The run table's rows: chains nested depth first, cycles listed once, the count label, the
// accessibility label, and the table model's columns and its replacement of rows by id.
#include "Utilities/UuidText.h"
#include "Views/RunHistory/RunHistoryDisplayRows.h"
#include "Views/RunHistory/RunHistoryTableModel.h"

#include <QAbstractItemModelTester>
#include <QLocale>
#include <QSignalSpy>
#include <QTest>

namespace {

// Runs named by one letter; `parents` maps a name to its parent's name. Listed in the order given.
struct Listing {
    // Also holds the ids of parents named before they are listed, so a child may come ahead of its
    // parent and still point at the right run.
    QHash<QString, QUuid> ids;
    QList<RunSummary> runs;

    // The returned reference points into `runs` and is good only until the next add(), which may
    // move the list's storage. A parent that never gets its own add() keeps an id that no listed
    // run has, which is how the tests build a hidden parent.
    RunSummary &add(const QString &name, const QString &parent = QString(), qint64 chainDepth = 0)
    {
        Run run;
        // Reusing a known id matters twice: a parent met earlier as someone's parent keeps the id
        // its children hold, and a name added again keeps its first id.
        run.id = ids.contains(name) ? ids.value(name) : UuidText::generate();
        ids.insert(name, run.id);
        run.promptNameSnapshot = name;
        if (!parent.isEmpty()) {
            if (!ids.contains(parent))
                ids.insert(parent, UuidText::generate());
            run.parentRunId = ids.value(parent);
        }
        run.chainDepth = chainDepth;
        runs.append(RunSummary::of(run));
        return runs.last();
    }
};

// Puts order and nesting into one comparable list: a run C two levels down becomes "C2".
QStringList shape(const QList<RunHistoryDisplayRow> &rows)
{
    QStringList list;
    for (const RunHistoryDisplayRow &row : rows)
        list.append(QStringLiteral("%1%2").arg(row.run.promptNameSnapshot()).arg(row.nestingDepth));
    return list;
}

// Every name becomes a root with a fresh id, so rows from two separate calls never match by id,
// even for equal names.
QList<RunHistoryDisplayRow> rowsOf(const QStringList &names)
{
    Listing listing;
    for (const QString &name : names)
        listing.add(name);
    return buildRunHistoryDisplayRows(listing.runs);
}

} // namespace

class tst_RunHistoryRows : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs once before the tests. The expected texts "1,234,567" and "4/14/26 9:05 AM" hold only
    // with US English as the default locale, whatever the machine is set to.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void chainsNestDepthFirstAtTheirRootsPlace_data()
    {
        QTest::addColumn<QStringList>("listed"); // "name" or "name<parent"
        QTest::addColumn<QStringList>("rows");   // name followed by depth
        // B and A are R's children (B newer), C is A's child; S and T are unrelated runs.
        QTest::newRow("the chain example") << QStringList{"S", "B<R", "C<A", "A<R", "R", "T"}
                                           << QStringList{"S0", "R0", "B1", "A1", "C2", "T0"};
        // R is named as a parent but not listed, so B and A both start at depth 0 in their listed
        // order, and C follows A at depth 1.
        QTest::newRow("parent hidden: the child is a root")
            << QStringList{"B<R", "C<A", "A<R"} << QStringList{"B0", "A0", "C1"};
        // X is listed first but comes out last: runs reached from a true root are placed before
        // those that only a cycle leads to. X appears once, although it is its own child.
        QTest::newRow("a run naming itself") << QStringList{"X<X", "S"} << QStringList{"S0", "X0"};
        // Neither X nor Y is a root. The one listed first, X, opens the cycle at depth 0, Y
        // follows as its child, and X is not listed a second time below Y.
        QTest::newRow("two runs naming each other")
            << QStringList{"S", "X<Y", "Y<X"} << QStringList{"S0", "X0", "Y1"};
        // All three have a listed parent, so the cycle is entered at Y, the first in the list. X
        // is Y's child at depth 1, and Z hangs below X at depth 2.
        QTest::newRow("a cycle below a root")
            << QStringList{"Y<X", "X<Y", "Z<X"} << QStringList{"Y0", "X1", "Z2"};
        QTest::newRow("no runs") << QStringList{} << QStringList{};
    }
    void chainsNestDepthFirstAtTheirRootsPlace()
    {
        QFETCH(QStringList, listed);
        QFETCH(QStringList, rows);
        Listing listing;
        for (const QString &entry : listed) {
            // "B<R" splits into B and R, while "S" gives a single part. value(1) then returns an
            // empty string, which add() takes as no parent; at(1) would be out of range there.
            const QStringList parts = entry.split(u'<');
            listing.add(parts.at(0), parts.value(1));
        }
        QCOMPARE(shape(buildRunHistoryDisplayRows(listing.runs)), rows);
    }

    void indentationStopsAtFourLevels()
    {
        // Each level adds 18 up to the fourth: 3 levels give 54 and 4 give 72, and depth 9 stays
        // at 72.
        QCOMPARE(runHistoryIndentation(0), 0);
        QCOMPARE(runHistoryIndentation(3), 54);
        QCOMPARE(runHistoryIndentation(4), 72);
        QCOMPARE(runHistoryIndentation(9), 72);
        Listing listing;
        listing.add(QStringLiteral("a"));
        // Builds one chain a to g in which each letter's parent is the letter before it, so i = 1
        // adds b below a. The row depths go on to 6: the limit belongs to the indentation, not to
        // the nesting depth.
        for (int i = 1; i < 7; ++i)
            listing.add(QString(QChar(u'a' + i)), QString(QChar(u'a' + i - 1)));
        QCOMPARE(shape(buildRunHistoryDisplayRows(listing.runs)),
                 (QStringList{"a0", "b1", "c2", "d3", "e4", "f5", "g6"}));
    }

    void countLabelTakesItsNounFromTheTotal_data()
    {
        QTest::addColumn<int>("total");
        QTest::addColumn<int>("shown");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("label");
        QTest::newRow("none") << 0 << 0 << ""
                              << "0 runs";
        // A query switches to the "of" form even when there is nothing to count, and zero takes
        // the plural.
        QTest::newRow("none, searching") << 0 << 0 << "x"
                                         << "0 of 0 runs";
        QTest::newRow("one") << 1 << 1 << ""
                             << "1 run";
        QTest::newRow("one of five") << 5 << 1 << "post"
                                     << "1 of 5 runs";
        // The noun follows the total, not the shown count: a total of 1 gives "run", while 1 shown
        // out of 5 gives "runs" in the case above.
        QTest::newRow("one of one") << 1 << 1 << "a"
                                    << "1 of 1 run";
        // A query of blanks and line breaks counts as no search, so the short form without "of" is
        // expected.
        QTest::newRow("spaces only") << 5 << 5 << "  \n"
                                     << "5 runs";
        // Counts are written without a thousands separator, unlike the token column, which shows
        // 1,234,567 under the same locale.
        QTest::newRow("no grouping") << 1500 << 1200 << "q"
                                     << "1200 of 1500 runs";
    }
    void countLabelTakesItsNounFromTheTotal()
    {
        QFETCH(int, total);
        QFETCH(int, shown);
        QFETCH(QString, query);
        QFETCH(QString, label);
        QCOMPARE(runHistoryCountLabel(total, shown, query), label);
    }

    // The depth part and the word "chained" come from different fields: the first from a chain
    // depth above zero, the second from the origin.
    void accessibilityLabelNamesChainsAndChainedRuns_data()
    {
        QTest::addColumn<qint64>("chainDepth");
        QTest::addColumn<RunOrigin>("origin");
        QTest::addColumn<QString>("label");
        QTest::newRow("plain") << qint64(0) << RunOrigin::manual << "Launch post, Stopped";
        QTest::newRow("chained child")
            << qint64(2) << RunOrigin::chained << "Launch post, Stopped, child run, depth 2, chained";
        // An automated run at depth 1 is still named a child run, but lacks the closing "chained"
        // because its origin is a different one.
        QTest::newRow("child started by a trigger")
            << qint64(1) << RunOrigin::automated << "Launch post, Stopped, child run, depth 1";
    }
    void accessibilityLabelNamesChainsAndChainedRuns()
    {
        QFETCH(qint64, chainDepth);
        QFETCH(RunOrigin, origin);
        QFETCH(QString, label);
        Run run;
        run.promptNameSnapshot = QStringLiteral("Launch post");
        // The label and the status column show this status as "Stopped", not by its enum name.
        run.status = RunStatus::cancelled;
        run.chainDepth = chainDepth;
        run.triggerType = origin;
        // Only the run is given here and the nesting depth keeps its default, so the spoken depth
        // must come from the run's chain depth.
        const RunHistoryDisplayRow row{RunSummary::of(run)};
        QCOMPARE(row.accessibilityLabel(), label);
    }

    // Column 4 has no data row here. The start time's text is checked by
    // inputBlanksAreShownAndTheStartIsTheSharedDate.
    void cellsOfTheTenColumns_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("header");
        QTest::addColumn<QString>("full");   // a run with every value
        QTest::addColumn<QString>("sparse"); // a queued run without them
        const QString dash = QStringLiteral("\u2014");
        // A missing prompt name gives an empty cell, whereas a missing input, model, session,
        // token count or cost gives a dash.
        QTest::newRow("prompt") << 0 << "Prompt"
                                << "Launch post"
                                << "";
        QTest::newRow("input") << 1 << "Input"
                               << "notes.md" << dash;
        // The run below stores the model with a blank on both sides and the cell trims them. The
        // session id " s-1" is shown with its leading blank.
        QTest::newRow("model") << 2 << "Model"
                               << "claude-sonnet" << dash;
        QTest::newRow("status") << 3 << "Status"
                                << "Stopped"
                                << "Queued";
        // The queued run has no duration yet and shows an ellipsis instead of the dash.
        QTest::newRow("duration") << 5 << "Duration"
                                  << "1500 ms"
                                  << "\u2026";
        QTest::newRow("origin") << 6 << "Origin"
                                << "Chained run \u00B7 Summarize"
                                << "Manual";
        QTest::newRow("session") << 7 << "Session"
                                 << " s-1" << dash;
        QTest::newRow("total tokens") << 8 << "Total Tokens"
                                      << "1,234,567" << dash;
        // A cost of 0.0 is a known value and shows as $0.00; only an unset cost becomes a dash.
        QTest::newRow("cost") << 9 << "Cost USD"
                              << "$0.00" << dash;
    }
    void cellsOfTheTenColumns()
    {
        QFETCH(int, column);
        QFETCH(QString, header);
        QFETCH(QString, full);
        QFETCH(QString, sparse);
        Run run;
        run.promptNameSnapshot = QStringLiteral("Launch post");
        run.inputSummary = QStringLiteral("notes.md");
        run.model = QStringLiteral(" claude-sonnet ");
        run.status = RunStatus::cancelled;
        run.durationMs = 1500;
        run.triggerType = RunOrigin::chained;
        run.triggerNameSnapshot = QStringLiteral("Summarize");
        run.sessionId = QStringLiteral(" s-1");
        run.totalTokens = 1234567;
        run.costUsd = 0.0;
        const RunHistoryDisplayRow rich{RunSummary::of(run)};
        // A default row stands for the sparse run: its defaults are what the cells show as
        // "Queued" and "Manual".
        RunHistoryDisplayRow bare;
        RunHistoryTableModel model;
        // Attached before the first setRows(), so the tester also checks the signals and index
        // rules while rows arrive, and reports a breach as a test failure.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setRows({rich, bare});
        QCOMPARE(model.columnCount(), 10);
        QCOMPARE(model.headerData(column, Qt::Horizontal).toString(), header);
        QCOMPARE(model.index(0, column).data().toString(), full);
        QCOMPARE(model.index(1, column).data().toString(), sparse);
    }

    void inputBlanksAreShownAndTheStartIsTheSharedDate()
    {
        Run run;
        // Three blanks are a value and are shown as they stand; the dash is for an input that is
        // not set at all.
        run.inputSummary = QStringLiteral("   ");
        // Built in local time, so the expected text is the same in whatever time zone the test
        // runs.
        run.startedAt = QDateTime(QDate(2026, 4, 14), QTime(9, 5), Qt::LocalTime);
        RunHistoryDisplayRow row{RunSummary::of(run)};
        QCOMPARE(RunHistoryTableModel::cellText(row, RunHistoryTableModel::input), QStringLiteral("   "));
        QCOMPARE(RunHistoryTableModel::cellText(row, RunHistoryTableModel::started),
                 QStringLiteral("4/14/26 9:05 AM"));
        // Nesting depth 2 and chain depth 3 differ on purpose of the check: each role has to
        // return its own field, and a mix-up of the two would show.
        row.nestingDepth = 2;
        row.run.setChainDepth(3);
        row.run.setTriggerType(RunOrigin::chained);
        RunHistoryTableModel model;
        model.setRows({row});
        const QModelIndex prompt = model.index(0, RunHistoryTableModel::prompt);
        QCOMPARE(prompt.data(RunHistoryTableModel::NestingDepthRole).toInt(), 2);
        QCOMPARE(prompt.data(RunHistoryTableModel::ChainDepthRole).toLongLong(), 3);
        QVERIFY(prompt.data(RunHistoryTableModel::ChainedRole).toBool());
        QCOMPARE(prompt.data(Qt::AccessibleTextRole).toString(), row.accessibilityLabel());
    }

    // Replacing rows by id keeps the rows that stay (and whatever points at them) in place.
    void rowsAreReplacedByIdWithoutAReset_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<bool>("reset");
        QTest::newRow("narrowing search")
            << QStringList{"a", "b", "c", "d", "e"} << QStringList{"b", "d"} << false;
        QTest::newRow("widening search")
            << QStringList{"b", "d"} << QStringList{"a", "b", "c", "d", "e"} << false;
        QTest::newRow("new runs on top, old ones off the end")
            << QStringList{"c", "d", "e"} << QStringList{"a", "b", "c", "d"} << false;
        // No row is shared, yet this is still done by removing and inserting rows rather than by a
        // reset.
        QTest::newRow("everything new") << QStringList{"a", "b"} << QStringList{"x", "y", "z"} << false;
        QTest::newRow("same rows") << QStringList{"a", "b"} << QStringList{"a", "b"} << false;
        // c moves ahead of a and b although all three stay. Rows that stay but change their
        // relative order are the case in which the model resets.
        QTest::newRow("order changed") << QStringList{"a", "b", "c"} << QStringList{"c", "a", "b"} << true;
    }
    void rowsAreReplacedByIdWithoutAReset()
    {
        QFETCH(QStringList, before);
        QFETCH(QStringList, after);
        QFETCH(bool, reset);
        // One id per name across both listings.
        Listing names;
        // Names in both lists are added twice, but the second add() keeps the first id. Only the
        // id map is used afterwards, so the doubled runs do no harm.
        for (const QString &name : before + after)
            names.add(name);
        // Builds new runs on each call, with the id taken from the shared map. Rows before and
        // after can therefore be matched only by id, not by being the same objects.
        const auto rowsNamed = [&](const QStringList &list) {
            QList<RunHistoryDisplayRow> rows;
            for (const QString &name : list) {
                Run run;
                run.id = names.ids.value(name);
                run.promptNameSnapshot = name;
                rows.append(RunHistoryDisplayRow{RunSummary::of(run)});
            }
            return rows;
        };
        RunHistoryTableModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setRows(rowsNamed(before));
        QList<QPersistentModelIndex> kept;
        // Persistent indexes follow their row when others are inserted or removed and turn invalid
        // when it goes. They stand for a selection or a view that points at the rows.
        for (int row = 0; row < model.rowCount(); ++row)
            kept.append(QPersistentModelIndex(model.index(row, 3)));
        // Made after the first fill, so that only the replacement is counted.
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);

        model.setRows(rowsNamed(after));
        QCOMPARE(resets.size(), reset ? 1 : 0);
        QCOMPARE(shape(model.rows()), shape(rowsNamed(after)));
        // A reset makes no promise about old indexes, so where rows ended up is checked only for
        // replacements without one.
        if (reset)
            return;
        for (int i = 0; i < before.size(); ++i) {
            // In the narrowing case b moves from row 1 to 0 and d from 3 to 1. For a, c and e
            // indexOf() gives -1, and their indexes must be invalid.
            const int now = int(after.indexOf(before.at(i)));
            QCOMPARE(kept.at(i).isValid(), now >= 0);
            if (now >= 0)
                QCOMPARE(kept.at(i).row(), now);
        }
    }

    void changedValuesOfRowsThatStayAreRepainted()
    {
        QList<RunHistoryDisplayRow> rows = rowsOf({"a", "b", "c"});
        RunHistoryTableModel model;
        model.setRows(rows);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        // The ids and the order stay the same and one value differs, so the second setRows() must
        // report row 1 alone, not the whole table.
        rows[1].run.setStatus(RunStatus::failed);
        model.setRows(rows);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.at(0).at(0).toModelIndex().row(), 1);
        QCOMPARE(changed.at(0).at(1).toModelIndex().row(), 1);
        QCOMPARE(model.index(1, RunHistoryTableModel::status).data().toString(), QStringLiteral("Failed"));
        // Setting equal rows again must stay silent; the count remains at 1.
        model.setRows(rows);
        QCOMPARE(changed.size(), 1);
    }
};

// Runs with a QCoreApplication only, which the table model needs no more than; no display is
// required.
QTEST_GUILESS_MAIN(tst_RunHistoryRows)
#include "tst_RunHistoryRows.moc"
