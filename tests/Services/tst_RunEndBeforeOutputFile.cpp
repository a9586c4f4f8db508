// A process killed right after a run's output file appeared: the run's end is already in the
// library, so the next start finds it succeeded with its output, not stopped. The application's
// part runs in a child (this program again) with the real execution service, the real claude
// adapter and a fake tool; the test holds the library's write lock while the run ends, so that
// an output file written before its run's end was committed would show up before the commit.
#include "ExecutionServiceFixture.h"
#include "Models/RunErrorMessage.h"
#include "Services/Execution/RunLedger.h"
#include "Storage/RunRepository.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

namespace {

void say(const QByteArray &line)
{
    std::fputs((line + '\n').constData(), stdout);
    std::fflush(stdout);
}

// The child: runs one prompt with an output file on a tool that answers once the test writes to
// the pipe `go`, tells the test its library and when the run has ended, and runs until killed.
int runUntilKilled(const QString &folder)
{
    auto *f = new ExecutionServiceFixture;
    f->build([](ExecutionService::Environment &environment) {
        environment.adapterLookup = AIBackendRegistry::adapter;
    });
    const QString tool = f->login.folder().writeScript(
        QStringLiteral("claude"),
        QStringLiteral("echo started > \"%1/started\"\n"
                       "read line < \"%1/go\"\n"
                       "printf '{\"type\":\"result\",\"subtype\":\"success\",\"is_error\":false,"
                       "\"result\":\"the answer\"}\\n'\n")
            .arg(folder));
    const AIProfile profile = f->profile(AIBackend::claudeCLI, {{QStringLiteral("executablePath"), tool}});
    const Prompt prompt = f->prompt(QStringLiteral("Go."), [&](Prompt &p) {
        p.outputFilePath = folder + QStringLiteral("/result.md");
        p.outputFileConflictPolicy = OutputFileConflictPolicy::createNew;
    });
    say("library " + f->library.pool->path().toUtf8());
    const QUuid run = f->start(prompt, profile);
    QObject::connect(f->service.get(), &ExecutionService::activeRunsChanged, [f, run] {
        static bool told = false;
        const std::optional<Run> current = f->service->runRecord(run);
        if (!told && current && isTerminal(current->status)) {
            told = true;
            say("ended " + QByteArray(label(current->status).toUtf8()));
        }
    });
    return QCoreApplication::exec();
}

QByteArray readLine(QProcess &child)
{
    while (!child.canReadLine()) {
        if (!child.waitForReadyRead(60000))
            return "<no line: " + child.readAllStandardError() + '>';
    }
    return child.readLine().trimmed();
}

} // namespace

class tst_RunEndBeforeOutputFile : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // What the library holds between a success's commit and its output file: a process that ends
    // there leaves a run that says its file may be missing, never one that claims it silently. Once
    // the file is written the run says nothing more; a failed write says why. Also for a path so
    // long that the message is cut to its bound.
    void aRunWhoseFileIsStillToBeWrittenSaysSoUntilItIs_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("short path") << QStringLiteral("/nowhere/result.md");
        QTest::newRow("long path") << QStringLiteral("/nowhere/") + QString(1200, u'd') +
                                          QStringLiteral("/result.md");
    }
    void aRunWhoseFileIsStillToBeWrittenSaysSoUntilItIs()
    {
        QFETCH(QString, path);
        ExecutionServiceFixture f;
        f.adapter->hold();
        const Prompt prompt = f.prompt(QStringLiteral("Go."));
        const AIProfile profile = f.profile();
        const QUuid written = f.start(prompt, profile);
        const QUuid failed = f.start(prompt, profile);
        QTRY_COMPARE(f.adapter->waiting(), 2);
        const RunResult result{QStringLiteral("the answer"), 0, std::nullopt, {}};
        for (const QUuid &id : {written, failed}) {
            QVERIFY(f.jobHost().recordRunSucceeded(id, result, path, 5));
            const std::optional<Run> stored = f.stored(id);
            QCOMPARE(stored->status, RunStatus::succeeded);
            QCOMPARE(stored->output, QStringLiteral("the answer"));
            QCOMPARE(stored->errorMessage,
                     std::optional<QString>(
                         RunErrorMessage::split(RunLedger::pendingOutputMessage(path)).message));
        }
        f.jobHost().recordOutputFile(written, path, std::nullopt);
        f.jobHost().recordOutputFile(failed, std::nullopt,
                                     path + QStringLiteral(": No space left on device"));
        QCOMPARE(f.stored(written)->errorMessage, std::nullopt);
        QCOMPARE(f.stored(written)->fullErrorMessage, std::nullopt);
        QCOMPARE(f.stored(written)->outputFilePath, std::optional<QString>(path));
        const QString failure = QStringLiteral("Output file could not be written: ") + path +
                                QStringLiteral(": No space left on device");
        QCOMPARE(f.stored(failed)->errorMessage,
                 std::optional<QString>(RunErrorMessage::split(failure).message));
        QCOMPARE(f.stored(failed)->fullErrorMessage.value_or(failure), failure);
        QCOMPARE(f.stored(failed)->outputFilePath, std::nullopt);
        f.adapter->release();
    }

    void killedAfterTheOutputFileAppearedTheRunReadsSucceeded()
    {
        QTemporaryDir folder;
        const QString output = folder.filePath(QStringLiteral("result.md"));
        QCOMPARE(mkfifo(QFile::encodeName(folder.filePath(QStringLiteral("go"))).constData(), 0600), 0);
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The child's throw-away folders live in ours: nothing of it outlives the test.
        environment.insert(QStringLiteral("TMPDIR"), folder.path());
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--run-until-killed"), folder.path()});
        QVERIFY(child.waitForStarted());
        const QByteArray libraryLine = readLine(child);
        QVERIFY2(libraryLine.startsWith("library "), libraryLine.constData());
        const QString libraryPath = QString::fromUtf8(libraryLine.mid(8));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(folder.filePath(QStringLiteral("started"))), 30000);

        std::shared_ptr<DatabasePool> pool = LibrarySql::openPool(libraryPath);
        {
            auto locker = pool->openSeparateWriter();
            QVERIFY(locker);
            QVERIFY((*locker)->execute(QStringLiteral("BEGIN IMMEDIATE")));
            // Opened without waiting once the tool is reading the pipe.
            const QByteArray go = QFile::encodeName(folder.filePath(QStringLiteral("go")));
            int fd = -1;
            QTRY_VERIFY_WITH_TIMEOUT((fd = ::open(go.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) >= 0,
                                     30000);
            QCOMPARE(::write(fd, "go\n", 3), ssize_t(3));
            ::close(fd);
            QCOMPARE(readLine(child), QByteArray("ended Succeeded"));
            // Killed the moment its output file is there: at once when it came while the library
            // could not be written, else as soon as it appears once it can.
            if (!QFile::exists(output)) {
                QVERIFY((*locker)->execute(QStringLiteral("ROLLBACK")));
                QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(output), 30000);
            }
            child.kill();
            QVERIFY(child.waitForFinished(10000));
        }

        // The next start's recovery, then the run as the library holds it.
        ManualClock clock;
        RunLedger(pool, clock).recoverInterruptedRuns();
        const auto runs = RunRepository(pool).fetchRecentRuns(10);
        QVERIFY(runs);
        QCOMPARE(runs->size(), 1);
        const Run &run = runs->first();
        QCOMPARE(run.status, RunStatus::succeeded);
        QCOMPARE(run.output, QStringLiteral("the answer"));
        QCOMPARE(run.outputFilePath, std::optional<QString>(output));
        QFile file(output);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("the answer"));
    }
};

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc > 2 && qstrcmp(argv[1], "--run-until-killed") == 0)
        return runUntilKilled(QString::fromLocal8Bit(argv[2]));
    tst_RunEndBeforeOutputFile test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_RunEndBeforeOutputFile.moc"
