// The run writer on a real library file: a batch that one run's row spoils still stores the
// others, a later change of a run writes over its earlier one, and nothing is written after drain.
#include "Services/Execution/RunWriter.h"
#include "Storage/RunRepository.h"
#include "Utilities/MonotonicClock.h"
#include "Utilities/UuidText.h"
#include "support/FullDisk.h"
#include "support/LogRecorder.h"
#include "support/ManualClock.h"
#include "support/MigratedLibrary.h"

#include <QSignalSpy>
#include <QTest>

namespace {

Run run(const QString &name, RunStatus status)
{
    Run run;
    run.id = UuidText::generate();
    run.promptNameSnapshot = name;
    run.status = status;
    run.startedAt = QDateTime(QDate(2026, 5, 2), QTime(9, 0), Qt::UTC);
    return run;
}

std::optional<RunStatus> storedStatus(MigratedLibrary &library, const QUuid &id)
{
    auto read = RunRepository(library.pool).fetchRun(id);
    return read && *read ? std::optional<RunStatus>((*read)->status) : std::nullopt;
}

} // namespace

class tst_RunWriter : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { FullDisk::install(); }

    // While the disk is full every change is kept, in order, and tried again after a growing pause;
    // a change handed over meanwhile waits with them. Once the disk has room they are all written.
    void changesWaitForALibraryThatCannotBeWritten()
    {
        MigratedLibrary library;
        ManualClock clock;
        RunWriter writer(library.pool, clock, std::chrono::minutes(10));
        QSignalSpy writable(&writer, &RunWriter::writableChanged);
        Run first = run(QStringLiteral("First"), RunStatus::queued);
        const quint64 stored = writer.write(first, true);
        QCOMPARE(writer.flush(), stored);

        FullDisk::setFull(true);
        first.status = RunStatus::succeeded;
        first.output = QStringLiteral("done");
        writer.write(first, false);
        Run second = run(QStringLiteral("Second"), RunStatus::queued);
        writer.write(second, true);
        LogRecorder log;
        QCOMPARE(writer.flush(), stored); // nothing after the first change is written
        QTRY_COMPARE(writable.size(), 1);
        QCOMPARE(writable.at(0).at(0).toBool(), false);
        QVERIFY(log.contains(QStringLiteral("database or disk is full")));
        QCOMPARE(storedStatus(library, first.id), std::optional<RunStatus>(RunStatus::queued));
        second.status = RunStatus::running;
        const quint64 last = writer.write(second, false);

        // Pauses of 1 s, then 2 s: no attempt before each ends.
        QCOMPARE(clock.pendingTimers(), 1);
        clock.advance(999);
        QCOMPARE(clock.pendingTimers(), 1);
        clock.advance(1);
        QTRY_COMPARE(clock.pendingTimers(), 1);
        QCOMPARE(storedStatus(library, second.id), std::nullopt);
        FullDisk::setFull(false);
        clock.advance(1999);
        QCOMPARE(storedStatus(library, second.id), std::nullopt);
        clock.advance(1);
        QTRY_COMPARE(storedStatus(library, second.id), std::optional<RunStatus>(RunStatus::running));
        QCOMPARE(storedStatus(library, first.id), std::optional<RunStatus>(RunStatus::succeeded));
        QTRY_COMPARE(writable.size(), 2);
        QCOMPARE(writable.at(1).at(0).toBool(), true);
        QCOMPARE(writer.flush(), last);
        QVERIFY(!log.contains(QStringLiteral("Failed to persist run")));
    }

    // What still cannot be written when the writer closes is counted and told.
    void changesLeftAtDrainAreCounted()
    {
        MigratedLibrary library;
        ManualClock clock;
        RunWriter writer(library.pool, clock, std::chrono::minutes(10));
        FullDisk::setFull(true);
        LogRecorder log;
        writer.write(run(QStringLiteral("One"), RunStatus::queued), true);
        writer.write(run(QStringLiteral("Two"), RunStatus::queued), true);
        writer.drain();
        FullDisk::setFull(false);
        QCOMPARE(writer.unwrittenAtClose(), 2);
        QVERIFY(log.contains(QStringLiteral("The changes of 2 runs could not be stored before quitting")));
    }

    void refusedRowLeavesTheRestOfItsBatch()
    {
        MigratedLibrary library;
        QVERIFY(LibrarySql::exec(*library.pool, QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON runs "
                                                               "WHEN NEW.promptNameSnapshot = 'Spoiler' "
                                                               "BEGIN SELECT RAISE(ABORT, 'refused'); END")));
        // An interval far longer than the test: after the first commit, changes wait for flush().
        RunWriter writer(library.pool, MonotonicClock::system(), std::chrono::minutes(10));
        QSignalSpy written(&writer, &RunWriter::written);
        const Run first = run(QStringLiteral("First"), RunStatus::queued);
        writer.write(first, true);
        writer.flush();

        Run before = run(QStringLiteral("Before"), RunStatus::queued);
        const Run spoiler = run(QStringLiteral("Spoiler"), RunStatus::queued);
        const Run after = run(QStringLiteral("After"), RunStatus::queued);
        LogRecorder log;
        writer.write(before, true);
        writer.write(spoiler, true);
        writer.write(after, true);
        Run firstEnded = first;
        firstEnded.status = RunStatus::succeeded;
        writer.write(firstEnded, false);
        before.status = RunStatus::running;
        const quint64 last = writer.write(before, false);
        QCOMPARE(storedStatus(library, before.id), std::nullopt); // still waiting for the interval
        QCOMPARE(writer.flush(), last);

        QCOMPARE(storedStatus(library, first.id), std::optional<RunStatus>(RunStatus::succeeded));
        QCOMPARE(storedStatus(library, before.id), std::optional<RunStatus>(RunStatus::running));
        QCOMPARE(storedStatus(library, after.id), std::optional<RunStatus>(RunStatus::queued));
        QCOMPARE(storedStatus(library, spoiler.id), std::nullopt);
        QVERIFY(log.contains(QStringLiteral("Failed to persist run ") + UuidText::format(spoiler.id)));
        // One notice per commit, the last one covering every change handed over.
        QTRY_COMPARE(written.size(), 2);
        QCOMPARE(written.last().at(0).value<quint64>(), last);

        // Drained: everything is in, and a later change is refused with a log line.
        const Run late = run(QStringLiteral("Late"), RunStatus::queued);
        QCOMPARE(writer.drain(), last);
        QCOMPARE(writer.write(late, true), last);
        QVERIFY(log.contains(QStringLiteral("changed after its writer closed")));
        QCOMPARE(storedStatus(library, late.id), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(tst_RunWriter)
#include "tst_RunWriter.moc"
