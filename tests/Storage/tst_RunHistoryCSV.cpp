// The run-history CSV: header, quoting, value forms, order and the atomic file write, on real
// library files.
#include "RepositoryTestSupport.h"
#include "Storage/RunRepository.h"
#include "Utilities/UnfinishedExport.h"
#include "support/FileSizeLimitedChild.h"
#include "support/TestDataFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace RepositoryTestSupport;

namespace {

// The 38 column names in file order, unquoted and ended by one line feed, whereas the values below
// them are quoted. The tests depend on these positions: costUsd, for example, is at index 30 and
// chainDepth at 37.
const QByteArray header =
    "id,promptID,promptSnapshot,requestSnapshot,promptNameSnapshot,model,inputSummary,status,startedAt,"
    "completedAt,durationMs,output,outputFilePath,errorMessage,triggerType,triggerID,triggerNameSnapshot,"
    "rawJsonResult,sessionId,sessionIdSource,inputTokens,outputTokens,reasoningTokens,cacheReadTokens,"
    "cacheWriteTokens,totalTokens,tokenMetadataJson,cliReportedDurationMs,cliReportedApiDurationMs,"
    "cliTimingMetadataJson,costUsd,costMetadataJson,parsedTextOutput,cliJsonParseStatus,cliJsonParseError,"
    "parentRunId,rootRunId,chainDepth\n";

// An unreadable file yields a marker instead of empty bytes, so a comparison can tell a missing
// file from an empty one.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

} // namespace

// Saves runs in a real library, exports them through RunRepository and compares the result byte
// for byte. The first tests fix the text itself: header, quoting, number forms and newest-first
// order. The later ones write to disk and check that a failure, whether a missing folder, a broken
// database, a full disk or a killed process, leaves an earlier export untouched. The last two do
// the failing write in a child process, so that the file size limit does not hit the test process.
class tst_RunHistoryCSV : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void emptyHistory();
    void minimalRunLine();
    void quotingAndStoredValues();
    void costForms_data();
    void costForms();
    void newestFirst();
    void writeIsAtomic();
    void readFailureLeavesFileAlone();
    void fullDiskFailsAndKeepsTheOldFile();
    void theNextStartRemovesWhatAKilledExportLeft();
};

void tst_RunHistoryCSV::emptyHistory()
{
    Library lib;
    const auto data = RunRepository(lib.pool).runHistoryCSVData();
    QVERIFY(data);
    QCOMPARE(*data, header);
    QCOMPARE(RunRepository::csvHeader().size(), 38);
}

void tst_RunHistoryCSV::minimalRunLine()
{
    Library lib;
    Run value = run(1, 0);
    value.startedAt = QDateTime(QDate(2026, 3, 5), QTime(14, 7, 9, 123), Qt::UTC);
    QVERIFY(RunRepository(lib.pool).saveRun(value));
    // Fifteen fields are spelled out, 22 empty ones follow and chainDepth closes the line, which
    // makes 38. Absent values are written as a quoted empty string, while a chain depth of zero is
    // written as "0".
    const QByteArray expectedLine = "\"" + UuidText::format(uuid(1)).toLatin1() +
                                    "\",\"\",\"\",\"\",\"Prompt 1\",\"model\",\"input\",\"succeeded\","
                                    "\"2026-03-05T14:07:09.123Z\",\"\",\"\",\"\",\"\",\"\",\"manual\"," +
                                    QByteArray("\"\",").repeated(22) + "\"0\"\n";
    QCOMPARE(*RunRepository(lib.pool).runHistoryCSVData(), header + expectedLine);
}

void tst_RunHistoryCSV::quotingAndStoredValues()
{
    Library lib;
    Run value = run(1, 0);
    // Covers the three things quoting must survive: double quotes, a line feed inside a field and
    // characters outside ASCII.
    value.output = QStringLiteral("He said \"hi\", then\nleft. Ünïcødé ✓");
    value.completedAt = QDateTime(QDate(2026, 3, 5), QTime(15, 0, 0, 5), Qt::UTC);
    value.errorMessage = QStringLiteral("=HYPERLINK(\"x\")");
    value.durationMs = -3;
    value.inputTokens = 1234567;
    value.chainDepth = 3;
    QVERIFY(lib.insert(RunRecord(value)));
    // Values as stored: no fallbacks for texts outside the known ones, ids as written.
    QVERIFY(lib.exec("UPDATE runs SET status = 'paused', triggerType = 'Robot', promptID = 'not-a-uuid', "
                     "cliJsonParseStatus = 'weird'"));

    const QByteArray data = *RunRepository(lib.pool).runHistoryCSVData();
    // The output starts directly with the header, without a UTF-8 byte order mark.
    QVERIFY(!data.startsWith("\xEF\xBB\xBF"));
    // Fields 0 to 14 as expected in the file. A quote inside a value is doubled, and the line feed
    // stays as it is within the quotes.
    QStringList quoted{"\"" + UuidText::format(uuid(1)) + "\"",
                       "\"not-a-uuid\"",
                       "\"\"",
                       "\"\"",
                       "\"Prompt 1\"",
                       "\"model\"",
                       "\"input\"",
                       "\"paused\"",
                       "\"2026-03-05T14:00:00.000Z\"",
                       "\"2026-03-05T15:00:00.005Z\"",
                       "\"-3\"",
                       QStringLiteral("\"He said \"\"hi\"\", then\nleft. Ünïcødé ✓\""),
                       "\"\"",
                       "\"=HYPERLINK(\"\"x\"\")\"",
                       "\"Robot\""};
    // Fills fields 15 to 19, so that the next value lands on inputTokens at index 20.
    for (int i = 0; i < 5; ++i)
        quoted.append("\"\"");
    quoted.append("\"1234567\"");
    // Fields 21 to 32 are empty, which puts cliJsonParseStatus at index 33.
    for (int i = 0; i < 12; ++i)
        quoted.append("\"\"");
    quoted.append("\"weird\"");
    // Fields 34 to 36 are empty; chainDepth is the last, at index 37.
    for (int i = 0; i < 3; ++i)
        quoted.append("\"\"");
    quoted.append("\"3\"");
    QCOMPARE(quoted.size(), 38);
    QCOMPARE(data, header + (quoted.join(QLatin1Char(',')) + QLatin1Char('\n')).toUtf8());
}

void tst_RunHistoryCSV::costForms_data()
{
    QTest::addColumn<double>("cost");
    QTest::addColumn<QString>("text");
    QTest::newRow("half") << 0.5 << "0.5";
    // A whole number keeps one decimal, so 2 becomes "2.0" and not "2".
    QTest::newRow("whole") << 2.0 << "2.0";
    QTest::newRow("zero") << 0.0 << "0.0";
    QTest::newRow("small") << 0.00005 << "5e-05";
    QTest::newRow("cents") << 0.0125 << "0.0125";
    // The sum is not exactly 0.3 as a double, so all the digits needed to read the same value back
    // must appear.
    QTest::newRow("shortest round trip") << 0.1 + 0.2 << "0.30000000000000004";
    QTest::newRow("negative") << -1.5 << "-1.5";
}

void tst_RunHistoryCSV::costForms()
{
    QFETCH(double, cost);
    QFETCH(QString, text);
    RunRecord record(run(1, 0));
    record.costUsd = cost;
    // Index 30 is costUsd in the header. Inserting a column before it means changing this number
    // as well.
    QCOMPARE(RunRepository::csvValues(record).at(30), text);
    record.costUsd = std::nullopt;
    QCOMPARE(RunRepository::csvValues(record).at(30), QString());
}

void tst_RunHistoryCSV::newestFirst()
{
    Library lib;
    RunRepository repository(lib.pool);
    // Start seconds 5, 50 and 20 give the order 2, 3, 1, which matches neither the order of saving
    // nor the order of the ids, so only sorting by start time can pass.
    for (const auto &[n, second] : {std::pair{1, 5}, std::pair{2, 50}, std::pair{3, 20}})
        QVERIFY(repository.saveRun(run(n, second)));
    const QList<QByteArray> lines = repository.runHistoryCSVData()->split('\n');
    QCOMPARE(lines.size(), 5); // header, three runs, and the empty rest after the last line feed
    QVERIFY(lines[1].startsWith("\"" + UuidText::format(uuid(2)).toLatin1()));
    QVERIFY(lines[2].startsWith("\"" + UuidText::format(uuid(3)).toLatin1()));
    QVERIFY(lines[3].startsWith("\"" + UuidText::format(uuid(1)).toLatin1()));
    QCOMPARE(lines[4], QByteArray());
}

void tst_RunHistoryCSV::writeIsAtomic()
{
    Library lib;
    RunRepository repository(lib.pool);
    QVERIFY(repository.saveRun(run(1, 0)));
    const QString destination = QDir(lib.folder()).filePath(QStringLiteral("run-history.csv"));
    QFile old(destination);
    QVERIFY(old.open(QIODevice::WriteOnly));
    // Far longer than the new export, so leftover bytes would show if the old content were
    // overwritten without being cut off.
    old.write(QByteArray(100000, 'x'));
    old.close();

    QVERIFY(repository.writeRunHistoryCSV(destination));
    QCOMPARE(readFile(destination), *repository.runHistoryCSVData());
    // No temporary file is left beside it.
    QCOMPARE(QDir(lib.folder()).entryList({QStringLiteral("run-history*")}, QDir::Files),
             QStringList{"run-history.csv"});

    // The folder does not exist and must not be created. The failure is reported as a file error
    // naming the path, not as a database error.
    const QString missingFolder = QDir(lib.folder()).filePath(QStringLiteral("nowhere/run-history.csv"));
    const auto failed = repository.writeRunHistoryCSV(missingFolder);
    QVERIFY(!failed);
    QVERIFY(!failed.error().databaseError);
    QVERIFY(failed.error().description().contains(missingFolder));
    QVERIFY(!QFileInfo::exists(missingFolder));
}

void tst_RunHistoryCSV::readFailureLeavesFileAlone()
{
    Library lib;
    const QString destination = QDir(lib.folder()).filePath(QStringLiteral("run-history.csv"));
    QFile old(destination);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("old content");
    old.close();
    QVERIFY(lib.exec("DROP TABLE run_artifacts"));
    // Without this table the export query fails, which must happen before the destination is
    // touched. The test checks both an existing file and a path where none may appear.
    QVERIFY(lib.exec("DROP TABLE runs"));

    RunRepository repository(lib.pool);
    const auto failed = repository.writeRunHistoryCSV(destination);
    QVERIFY(!failed);
    QVERIFY(failed.error().databaseError);
    QCOMPARE(readFile(destination), QByteArray("old content"));
    const QString fresh = QDir(lib.folder()).filePath(QStringLiteral("fresh.csv"));
    QVERIFY(!repository.writeRunHistoryCSV(fresh));
    QVERIFY(!QFileInfo::exists(fresh));
}

// A disk that fills up while the export is written: an error naming the file, and the earlier
// export as it was, with no temporary file beside it.
void tst_RunHistoryCSV::fullDiskFailsAndKeepsTheOldFile()
{
    QTemporaryDir exports;
    const QString destination = exports.filePath(QStringLiteral("run-history.csv"));
    QFile old(destination);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("old content");
    old.close();

    // Whatever the lambda returns comes back as text, so each way out has its own marker and the
    // checks are made in the parent.
    const QString outcome = inChildProcess([&] {
        Library lib;
        RunRepository repository(lib.pool);
        if (!repository.saveRun(run(1, 0)))
            return QStringLiteral("<not saved>");
        // Set only after the run is saved, since the limit would apply to the database files too.
        // The header alone is longer than 64 bytes, so the export cannot fit.
        limitFileSizes(64);
        const auto written = repository.writeRunHistoryCSV(destination);
        return written ? QStringLiteral("<written>") : written.error().description();
    });
    QVERIFY2(outcome.contains(QStringLiteral("Could not write ") + destination + QStringLiteral(": ")),
             qPrintable(outcome));
    QCOMPARE(readFile(destination), QByteArray("old content"));
    // Hidden files are listed as well, because a temporary file may have a name starting with a
    // dot.
    QCOMPARE(QDir(exports.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"run-history.csv"});
}

// An export killed while the file is written leaves its temporary file beside the destination; the
// next start removes it and nothing else, and the earlier export stays as it was.
void tst_RunHistoryCSV::theNextStartRemovesWhatAKilledExportLeft()
{
    TestDataFolder data; // the notes go to a throw-away data folder
    QTemporaryDir exports;
    const QString destination = exports.filePath(QStringLiteral("history.csv"));
    QFile old(destination);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("old content");
    old.close();
    // Shares the prefix ".history.csv." with names a temporary file might have, so a cleanup that
    // went by name alone could delete it.
    const QString unrelated = exports.filePath(QStringLiteral(".history.csv.notes"));
    QFile other(unrelated);
    QVERIFY(other.open(QIODevice::WriteOnly));
    other.close();

    const QString outcome = inChildProcess([&] {
        Library lib;
        RunRepository repository(lib.pool);
        // Each line has at least 114 bytes of quotes, commas and line feed, so 200 runs give over
        // 22,000 bytes, well past the 8,192 at which the child dies.
        for (int n = 1; n <= 200; ++n) {
            if (!repository.saveRun(run(n, n)))
                return QStringLiteral("<not saved>");
        }
        // Must follow the saves, or the growing database file could end the child before the
        // export starts.
        dieAtFileSize(8 * 1024);
        const auto written = repository.writeRunHistoryCSV(destination);
        return written ? QStringLiteral("<written>") : written.error().description();
    });
    // This marker means that neither return in the lambda was reached: the process died during the
    // write, with no chance to clean up after itself.
    QCOMPARE(outcome, QStringLiteral("<the child did not finish>"));
    // Whatever is there besides the two files of the user's.
    const auto leftovers = [&] {
        QStringList files = QDir(exports.path()).entryList(QDir::Files | QDir::Hidden);
        files.removeOne(QStringLiteral("history.csv"));
        files.removeOne(QStringLiteral(".history.csv.notes"));
        return files;
    };
    const QStringList left = leftovers();
    QCOMPARE(left.size(), 1);
    // A non-empty file shows that the child died partway through writing, not before its first
    // byte.
    QVERIFY(QFileInfo(exports.filePath(left.first())).size() > 0);

    // The cleanup returns the full paths of what it removed, here exactly the one file found
    // above.
    QCOMPARE(UnfinishedExport::removeLeftovers(), QStringList{exports.filePath(left.first())});
    QCOMPARE(leftovers(), QStringList());
    QCOMPARE(readFile(destination), QByteArray("old content"));
    QVERIFY(QFile::exists(unrelated));
}

QTEST_GUILESS_MAIN(tst_RunHistoryCSV)
#include "tst_RunHistoryCSV.moc"
