#include "Backends/HostSystem.h"
#include "Backends/ProcessRunner.h"
#include "ScriptFolder.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <future>
#include <thread>
#include <vector>

using ProcessRunner::Error;
using ProcessRunner::Result;
using RunOutcome = Expected<Result, Error>;

namespace {

RunOutcome runScript(const QString &path, double timeout = 20.0, const CancellationToken &token = {})
{
    return ProcessRunner::run(path, {}, std::nullopt, QString(), timeout, token);
}

bool processExists(pid_t pid)
{
    return kill(pid, 0) == 0 || errno != ESRCH;
}

// Processes of the group that still run. Zombies do not count: a killed descendant is reparented
// to init, which may take its time to reap it.
int livingMembers(pid_t group)
{
    int count = 0;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        QFile file(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray stat = file.readAll();
        // pid (comm) state ppid pgrp ...; comm may hold spaces, so read after its closing bracket.
        const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 2 && fields[2].toInt() == group && fields[0] != "Z")
            ++count;
    }
    return count;
}

bool waitForGroupToEnd(pid_t group, int timeoutMs)
{
    return QTest::qWaitFor([group] { return livingMembers(group) == 0; }, timeoutMs);
}

double nowSeconds()
{
    return QDateTime::currentMSecsSinceEpoch() / 1000.0;
}

// "NAME <seconds since the epoch>" lines written by the child's signal traps.
QHash<QString, double> signalTimes(const QByteArray &log)
{
    QHash<QString, double> times;
    for (const QByteArray &line : log.split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() == 2 && !times.contains(QString::fromLatin1(parts[0])))
            times.insert(QString::fromLatin1(parts[0]), parts[1].toDouble());
    }
    return times;
}

const char *describe(const RunOutcome &outcome)
{
    static thread_local QByteArray text;
    text = outcome ? QByteArrayLiteral("a result") : outcome.error().description().toUtf8();
    return text.constData();
}

// What the app may look like to its children: SIGINT ignored (a shell started it in the background),
// SIGTERM blocked on the spawning thread, and SIGPIPE ignored (the runner does that itself).
class HostileSignalState {
public:
    HostileSignalState()
    {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigaction(SIGINT, &ignore, &m_previousInt);
        sigset_t blocked;
        sigemptyset(&blocked);
        sigaddset(&blocked, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &blocked, &m_previousMask);
    }
    ~HostileSignalState()
    {
        pthread_sigmask(SIG_SETMASK, &m_previousMask, nullptr);
        sigaction(SIGINT, &m_previousInt, nullptr);
    }

private:
    struct sigaction m_previousInt {};
    sigset_t m_previousMask;
};

// This process's child processes, from every thread's list: a tool started and left behind is one
// more (running or not yet reaped), and the tool group guard is one of them from the first run on.
QStringList childProcesses()
{
    QStringList children;
    for (const QString &task :
         QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile list(QStringLiteral("/proc/self/task/%1/children").arg(task));
        if (list.open(QIODevice::ReadOnly))
            children += QString::fromLatin1(list.readAll()).split(u' ', Qt::SkipEmptyParts);
    }
    children.sort();
    return children;
}

} // namespace

class tst_ProcessRunner : public QObject {
    Q_OBJECT

private:
    ScriptFolder m_scripts;

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_scripts.isValid()); }

    void outputsAndStatusComeBackUntrimmed()
    {
        const QString script = m_scripts.writeScript(
            QStringLiteral("status.sh"),
            QStringLiteral("printf '  out \\n\\n'; printf 'something failed\\n' >&2; exit 3"));
        const RunOutcome outcome = runScript(script);
        QVERIFY2(outcome, describe(outcome));
        QCOMPARE(outcome->stdout, QStringLiteral("  out \n\n"));
        QCOMPARE(outcome->stderr, QStringLiteral("something failed\n"));
        QCOMPARE(outcome->exitCode, 3);
    }

    // The app may ignore or block signals itself (a shell that started it in the background ignores
    // SIGINT); its children must still get the default handling, or the stop sequence does nothing.
    void exitStatusIsTheSignalNumberWithDefaultHandling_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<int>("expected");
        QTest::newRow("plain exit") << "exit 7" << 7;
        QTest::newRow("SIGTERM, blocked in the app") << "kill -TERM $$; sleep 5" << 15;
        QTest::newRow("SIGINT, ignored by the app") << "kill -INT $$; sleep 5" << 2;
        QTest::newRow("SIGKILL") << "kill -KILL $$; sleep 5" << 9;
    }
    void exitStatusIsTheSignalNumberWithDefaultHandling()
    {
        QFETCH(QString, body);
        QFETCH(int, expected);
        const QString script = m_scripts.writeScript(QStringLiteral("signal.sh"), body);

        const RunOutcome outcome = [&] {
            const HostileSignalState hostile;
            return runScript(script);
        }();

        QVERIFY2(outcome, describe(outcome));
        QCOMPARE(outcome->exitCode, expected);
    }

    // Seen by a program started directly (a shell would reset its own mask).
    void childStartsWithNoSignalBlockedOrIgnored()
    {
        const RunOutcome outcome = [] {
            const HostileSignalState hostile;
            return ProcessRunner::run(
                QStringLiteral("/bin/grep"),
                {QStringLiteral("-E"), QStringLiteral("^Sig(Blk|Ign)"), QStringLiteral("/proc/self/status")},
                std::nullopt, QString(), 20.0, {});
        }();
        QVERIFY2(outcome, describe(outcome));
        const QStringList lines = outcome->stdout.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 2);
        for (const QString &line : lines) {
            // Signals 1 to 31; glibc itself leaves its two internal real-time signals ignored.
            const quint64 mask = line.section(QLatin1Char('\t'), 1).toULongLong(nullptr, 16);
            QVERIFY2((mask & 0x7fffffffu) == 0, qPrintable(line));
        }
    }

    void standardInputEndsAtOnce()
    {
        const QString script =
            m_scripts.writeScript(QStringLiteral("stdin.sh"), QStringLiteral("cat; echo finished"));
        // Left open, the input would hold `cat` until the deadline, and the run would time out.
        const RunOutcome outcome = runScript(script, 20.0);
        QVERIFY2(outcome, describe(outcome));
        QCOMPARE(outcome->stdout, QStringLiteral("finished\n"));
    }

    void environmentAndWorkingFolderAreTheChilds()
    {
        const QString script = m_scripts.writeScript(
            QStringLiteral("env.sh"),
            QStringLiteral(
                "printf '%s|%s|%s|%s' \"$VC_GIVEN\" \"$VC_INHERITED\" \"${VC_REPLACED}\" \"$(pwd)\""));
        const QString folder = m_scripts.makeFolder(QStringLiteral("work folder"));
        qputenv("VC_INHERITED", "from the app");
        qputenv("VC_REPLACED", "app value");

        const ProcessRunner::Environment given = {
            {QStringLiteral("VC_GIVEN"), QStringLiteral("given ✓")},
            {QStringLiteral("VC_REPLACED"), QStringLiteral("given value")}};
        RunOutcome outcome = ProcessRunner::run(script, {}, given, folder, 20.0, {});
        QVERIFY2(outcome, describe(outcome));
        QCOMPARE(outcome->stdout, QStringLiteral("given ✓|from the app|given value|") + folder);

        outcome = ProcessRunner::run(script, {}, std::nullopt, QString(), 20.0, {});
        QVERIFY2(outcome, describe(outcome));
        QCOMPARE(outcome->stdout, QStringLiteral("|from the app|app value|") + QDir::currentPath());
        qunsetenv("VC_INHERITED");
        qunsetenv("VC_REPLACED");
    }

    // The adapters hand over the whole environment as read (text); a variable whose bytes are not
    // UTF-8 (a Latin-1 HOME) must still reach the tool as the app has it, not re-encoded.
    void inheritedBytesSurviveAnEnvironmentGivenAsText()
    {
        const QString script = m_scripts.writeScript(
            QStringLiteral("bytes-env.sh"),
            QStringLiteral("[ \"$VC_LATIN1\" = \"$(printf 'caf\\351')\" ] && printf same || printf changed\n"
                           "printf ' %s' \"$VC_CHANGED\""));
        qputenv("VC_LATIN1", "caf\xe9");
        qputenv("VC_CHANGED", "old \xe9");
        ProcessRunner::Environment environment = HostSystem::environment();
        environment.insert(QStringLiteral("VC_CHANGED"), QStringLiteral("new"));
        const RunOutcome outcome = ProcessRunner::run(script, {}, environment, QString(), 20.0, {});
        qunsetenv("VC_LATIN1");
        qunsetenv("VC_CHANGED");
        QVERIFY2(outcome, describe(outcome));
        QCOMPARE(outcome->stdout, QStringLiteral("same new"));
    }

    void argumentsArriveAsSeparateWords()
    {
        const QString script = m_scripts.writeScript(
            QStringLiteral("args.sh"), QStringLiteral("for a in \"$@\"; do printf '[%s]' \"$a\"; done"));
        const RunOutcome outcome = ProcessRunner::run(
            script, {QStringLiteral("two words"), QString(), QStringLiteral("it's $HOME; `x`")}, std::nullopt,
            QString(), 20.0, {});
        QVERIFY2(outcome, describe(outcome));
        QCOMPARE(outcome->stdout, QStringLiteral("[two words][][it's $HOME; `x`]"));
    }

    // Its own session makes the child the leader of a process group the stop sequence can signal
    // as a whole; no descriptor of the app (database, lock file, sockets) may leak into it.
    void childRunsInItsOwnSessionWithoutOurDescriptors()
    {
        const int leaked = open("/dev/null", O_RDONLY); // deliberately without O_CLOEXEC
        QVERIFY(leaked > 2);
        const QString script = m_scripts.writeScript(
            QStringLiteral("session.sh"), QStringLiteral("set -- $(cut -d' ' -f5,6 /proc/$$/stat)\n"
                                                         "echo \"$$ $1 $2\"\n"
                                                         "[ -e /proc/$$/fd/%1 ] && echo open || echo closed")
                                              .arg(leaked));
        const RunOutcome outcome = runScript(script);
        close(leaked);
        QVERIFY2(outcome, describe(outcome));
        const QStringList lines = outcome->stdout.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 2);
        const QStringList ids = lines[0].split(QLatin1Char(' '));
        QCOMPARE(ids.size(), 3);
        QCOMPARE(ids[1], ids[0]); // process group
        QCOMPARE(ids[2], ids[0]); // session
        QCOMPARE(lines[1], QStringLiteral("closed"));
    }

    // A descriptor another thread opens without O_CLOEXEC while a tool starts never reaches it.
    void descriptorsOpenedMeanwhileDoNotLeak()
    {
        std::atomic<bool> stop{false};
        std::thread opener([&stop] {
            std::vector<int> held;
            while (!stop.load()) {
                held.push_back(open("/dev/null", O_RDONLY)); // deliberately without O_CLOEXEC
                if (held.size() == 64) {
                    for (int fd : held)
                        close(fd);
                    held.clear();
                }
            }
            for (int fd : held)
                close(fd);
        });
        QStringList listings;
        for (int run = 0; run < 20; ++run) {
            const RunOutcome outcome =
                ProcessRunner::run(QStringLiteral("/bin/ls"), {QStringLiteral("/proc/self/fd")}, std::nullopt,
                                   QString(), 20.0, {});
            listings.append(outcome ? outcome->stdout.split(QLatin1Char('\n'), Qt::SkipEmptyParts).join(u' ')
                                    : outcome.error().description());
        }
        stop = true;
        opener.join();
        // 3 is the listing's own.
        QCOMPARE(listings, QStringList(20, QStringLiteral("0 1 2 3")));
    }

    // The child's steps before exec (working folder, standard streams, closing, signals) are its
    // own and change nothing of the application's, though the child starts out sharing its memory.
    void childStepsLeaveTheApplicationAlone()
    {
        const QString folder = m_scripts.makeFolder(QStringLiteral("child folder"));
        const QByteArray folderBefore = QDir::currentPath().toLocal8Bit();
        const int kept = open("/dev/null", O_RDONLY); // without O_CLOEXEC, as the child closes it
        QVERIFY(kept > 2);
        const int inputFlags = fcntl(STDIN_FILENO, F_GETFL);
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        struct sigaction previousUsr1 {};
        sigaction(SIGUSR1, &ignore, &previousUsr1);

        const RunOutcome outcome =
            ProcessRunner::run(QStringLiteral("/bin/pwd"), {}, std::nullopt, folder, 20.0, {});

        struct sigaction usr1 {};
        sigaction(SIGUSR1, &previousUsr1, &usr1);
        const bool keptOpen = fcntl(kept, F_GETFD) != -1;
        close(kept);
        QVERIFY2(outcome, describe(outcome));
        QCOMPARE(outcome->stdout, folder + QLatin1Char('\n'));
        QCOMPARE(QDir::currentPath().toLocal8Bit(), folderBefore);
        QVERIFY(keptOpen);
        QCOMPARE(fcntl(STDIN_FILENO, F_GETFL), inputFlags);
        QVERIFY(usr1.sa_handler == SIG_IGN);
    }

    // The application's end kills a tool at once, before the tool group guard's grace: the
    // parent-death signal is set, also for tools started from a thread that has ended since.
    void toolsGetTheParentDeathSignal()
    {
        std::vector<std::future<RunOutcome>> runs;
        for (int run = 0; run < 4; ++run)
            runs.push_back(std::async(std::launch::async, [] {
                return ProcessRunner::run(QStringLiteral(VC_PARENT_DEATH_PROBE), {}, std::nullopt, QString(),
                                          20.0, {});
            }));
        for (auto &run : runs) {
            const RunOutcome outcome = run.get();
            QVERIFY2(outcome, describe(outcome));
            QCOMPARE(outcome->stdout, QString::number(SIGKILL));
        }
    }

    void startFailuresCarryTheirReason_data()
    {
        QTest::addColumn<QString>("executable");
        QTest::addColumn<QString>("workingFolder");
        QTest::addColumn<int>("argumentBytes");
        QTest::addColumn<int>("argumentCount");
        QTest::addColumn<QString>("expected"); // "%1" is the script folder
        QTest::addColumn<bool>("prefixOnly");
        QTest::newRow("missing file")
            << "%1/missing-tool"
            << "" << 0 << 0 << "Could not start missing-tool: No such file or directory" << false;
        QTest::newRow("not executable")
            << "%1/plain.txt"
            << "" << 0 << 0 << "Could not start plain.txt: Permission denied" << false;
        QTest::newRow("a folder") << "%1/tool-folder"
                                  << "" << 0 << 0 << "Could not start tool-folder: Permission denied"
                                  << false;
        QTest::newRow("no interpreter line")
            << "%1/no-shebang"
            << "" << 0 << 0 << "Could not start no-shebang: Exec format error" << false;
        QTest::newRow("missing working folder")
            << "/bin/true"
            << "%1/gone" << 0 << 0 << "Could not start true: the working folder %1/gone does not exist"
            << false;
        QTest::newRow("one argument too long") << "/bin/true"
                                               << "" << 200000 << 1
                                               << "Could not start true: the command line is too long (an "
                                                  "argument of 200000 bytes; the limit is "
                                                  "131072 bytes per argument)"
                                               << false;
        QTest::newRow("all arguments too long")
            << "/bin/true"
            << "" << 120000 << 60
            << "Could not start true: the command line is too long (arguments and environment of " << true;
    }
    void startFailuresCarryTheirReason()
    {
        QFETCH(QString, executable);
        QFETCH(QString, workingFolder);
        QFETCH(int, argumentBytes);
        QFETCH(int, argumentCount);
        QFETCH(QString, expected);
        QFETCH(bool, prefixOnly);
        m_scripts.writeFile(QStringLiteral("plain.txt"), "#!/bin/sh\nexit 0\n", 0644);
        m_scripts.writeFile(QStringLiteral("no-shebang"), "exit 0\n", 0755);
        m_scripts.makeFolder(QStringLiteral("tool-folder"));

        const QStringList arguments(argumentCount, QString(argumentBytes, QLatin1Char('x')));
        workingFolder.replace(QLatin1String("%1"), m_scripts.path());
        executable.replace(QLatin1String("%1"), m_scripts.path());
        const RunOutcome outcome =
            ProcessRunner::run(executable, arguments, std::nullopt, workingFolder, 20.0, {});
        QVERIFY(!outcome);
        QCOMPARE(outcome.error().kind, Error::Kind::startFailed);
        const QString message = outcome.error().description();
        expected.replace(QLatin1String("%1"), m_scripts.path());
        if (prefixOnly)
            QVERIFY2(message.startsWith(expected), qPrintable(message));
        else
            QCOMPARE(message, expected);
    }

    // The prompt travels as one argument, and exec takes C strings: a NUL character (pasted text,
    // a text input read from a binary file) would cut the prompt short without a word.
    void nulCharactersAreRefusedBeforeStarting_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("variableName");
        QTest::addColumn<QString>("variableValue");
        QTest::addColumn<QString>("expected");
        const QString nul(QChar(0));
        QTest::newRow("in an argument")
            << QStringLiteral("before") + nul + QStringLiteral("after") << "VC_FINE"
            << "fine"
            << "Could not start marker.sh: an argument holds a NUL character, which a command line "
               "cannot carry";
        QTest::newRow("in a variable's value")
            << "fine"
            << "VC_BROKEN" << QStringLiteral("a") + nul + QStringLiteral("b")
            << "Could not start marker.sh: the variable VC_BROKEN holds a NUL character, which an "
               "environment cannot carry";
    }
    void nulCharactersAreRefusedBeforeStarting()
    {
        QFETCH(QString, argument);
        QFETCH(QString, variableName);
        QFETCH(QString, variableValue);
        QFETCH(QString, expected);
        const QString script = m_scripts.writeScript(
            QStringLiteral("marker.sh"),
            QStringLiteral("touch %1").arg(m_scripts.filePath(QStringLiteral("nul-started"))));
        const ProcessRunner::Environment environment = {{variableName, variableValue}};
        // Once the guard is up, the children before and after tell whether a tool was started.
        (void)runScript(m_scripts.writeScript(QStringLiteral("nothing.sh"), QString()), 20.0, {});
        const QStringList before = childProcesses();
        const RunOutcome outcome =
            ProcessRunner::run(script, {QStringLiteral("ok"), argument}, environment, QString(), 20.0, {});
        QVERIFY(!outcome);
        QCOMPARE(outcome.error().kind, Error::Kind::startFailed);
        QCOMPARE(outcome.error().description(), expected);
        QCOMPARE(childProcesses(), before);
        QVERIFY(!m_scripts.exists(QStringLiteral("nul-started")));
    }

    // Reading one pipe after the other would deadlock as soon as the child fills the other one.
    void megabytesOnBothPipesAreCollectedCompletely()
    {
        const QString script = m_scripts.writeScript(
            QStringLiteral("flood.sh"), QStringLiteral("head -c 3000000 /dev/zero | tr '\\000' a &\n"
                                                       "head -c 2000000 /dev/zero | tr '\\000' b >&2\n"
                                                       "wait\n"
                                                       "printf end"));
        const RunOutcome outcome = runScript(script, 60.0);
        QVERIFY2(outcome, describe(outcome));
        QCOMPARE(outcome->stdout.size(), 3000003);
        QCOMPARE(outcome->stdout.count(QLatin1Char('a')), 3000000);
        QVERIFY(outcome->stdout.endsWith(QLatin1String("end")));
        QCOMPARE(outcome->stderr, QString(2000000, QLatin1Char('b')));
    }

    // Tools start servers and shells that inherit the pipes; the run ends with the child itself.
    void descendantsKeepingThePipesOpenDoNotHoldTheRun()
    {
        const QString script = m_scripts.writeScript(
            QStringLiteral("daemon.sh"), QStringLiteral("sleep 30 &\n"
                                                        "echo $! > %1\n"
                                                        "head -c 50000 /dev/zero | tr '\\000' z\n"
                                                        "echo last line")
                                             .arg(m_scripts.filePath(QStringLiteral("daemon.pid"))));
        // Waiting for the pipes to close would outlast the deadline: the run would time out.
        const RunOutcome outcome = runScript(script, 25.0);
        const pid_t daemon = pid_t(m_scripts.read(QStringLiteral("daemon.pid")).trimmed().toInt());
        if (daemon > 0)
            kill(daemon, SIGKILL);
        QVERIFY2(outcome, describe(outcome));
        QCOMPARE(outcome->stdout, QString(50000, QLatin1Char('z')) + QStringLiteral("last line\n"));
        QCOMPARE(outcome->exitCode, 0);
    }

    // What a tool starts in its group ends with the tool, whatever its exit status: TERM first,
    // KILL after the grace for what ignores TERM.
    void nothingOfTheGroupOutlivesTheTool_data()
    {
        QTest::addColumn<QString>("background");
        QTest::addColumn<int>("status");
        QTest::newRow("success") << "sleep 300 &" << 0;
        QTest::newRow("failure") << "sleep 300 &" << 3;
        // The tool goes on only once the background shell ignores TERM: TERM at the tool's exit
        // would otherwise end it before the trap, and KILL would never be needed.
        QTest::newRow("TERM ignored")
            << "sh -c 'trap \"\" TERM; echo > \"$0\"; exec sleep 300' \"$ready\" &\nread -r _ < \"$ready\""
            << 0;
    }
    void nothingOfTheGroupOutlivesTheTool()
    {
        QFETCH(QString, background);
        QFETCH(int, status);
        const QString pidFile = m_scripts.filePath(QStringLiteral("leaver.pid"));
        QFile::remove(pidFile);
        const QString ready = m_scripts.filePath(QStringLiteral("leaver.ready"));
        QFile::remove(ready);
        QVERIFY(mkfifo(QFile::encodeName(ready).constData(), 0600) == 0);
        const QString script = m_scripts.writeScript(QStringLiteral("leaver.sh"),
                                                     QStringLiteral("ready=%1\n%2\necho $$ > %3\nexit %4")
                                                         .arg(ready, background, pidFile)
                                                         .arg(status));
        const RunOutcome outcome = runScript(script);
        QVERIFY2(outcome, describe(outcome));
        QCOMPARE(outcome->exitCode, status);
        const pid_t group = pid_t(m_scripts.read(QStringLiteral("leaver.pid")).trimmed().toInt());
        QVERIFY(group > 0);
        QVERIFY2(waitForGroupToEnd(group, 6000), "a process the tool started outlived it");
    }

    // kill -9 of the application: every tool, and what each started in its group, ends within a
    // few seconds.
    void toolsAndTheirGroupsEndWithTheApplication()
    {
        const QString records = m_scripts.makeFolder(QStringLiteral("agents"));
        const QString script = m_scripts.writeScript(
            QStringLiteral("agent.sh"),
            QStringLiteral("sleep 300 &\necho $! > %1/$$.tmp && mv %1/$$.tmp %1/$$\nwait").arg(records));
        QProcess application;
        application.start(QStringLiteral(VC_TOOL_RUNNER_HELPER), {script, QStringLiteral("3")});
        QVERIFY(application.waitForStarted());
        // Each tool renames its record into place once it is whole.
        const auto started = [&records] {
            QList<pid_t> groups;
            for (const QString &name : QDir(records).entryList(QDir::Files)) {
                if (!name.endsWith(QLatin1String(".tmp")))
                    groups.append(pid_t(name.toInt()));
            }
            return groups;
        };
        QVERIFY2(QTest::qWaitFor([&] { return started().size() == 3; }, 10000), "the tools did not start");
        const QList<pid_t> groups = started();
        QCOMPARE(groups.size(), 3);
        // The tool and its sleep; the mv that put the record in place may still be on its way out.
        for (pid_t group : groups)
            QTRY_COMPARE(livingMembers(group), 2);

        kill(pid_t(application.processId()), SIGKILL);
        QVERIFY(application.waitForFinished());
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         return std::all_of(groups.cbegin(), groups.cend(),
                                            [](pid_t group) { return livingMembers(group) == 0; });
                     },
                     5000),
                 "a tool or what it started outlived the application");
    }

    // The input is written while the outputs are read: a child that prints a lot before it reads
    // would deadlock a runner that writes first. A child that never reads does not hold the run.
    void standardInputIsWrittenWholeThenClosed_data()
    {
        QTest::addColumn<QString>("body"); // %1: the file the child copies its input to
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<bool>("copied");
        QByteArray large(1024 * 1024 + 7, 'x');
        for (qsizetype i = 0; i < large.size(); i += 997)
            large[i] = char(i % 256); // NUL, line breaks and bytes that are not UTF-8
        QTest::newRow("text with blanks and quotes")
            << "cat > %1" << QByteArray("- \"a b\" 'c'\n--help") << true;
        QTest::newRow("a megabyte, output first")
            << "head -c 1048576 /dev/zero | tr '\\000' a; cat > %1" << large << true;
        QTest::newRow("never read") << "exit 0 # %1" << large << false;
    }
    void standardInputIsWrittenWholeThenClosed()
    {
        QFETCH(QString, body);
        QFETCH(QByteArray, input);
        QFETCH(bool, copied);
        const QString copy = m_scripts.filePath(QStringLiteral("input.copy"));
        QFile::remove(copy);
        const QString script = m_scripts.writeScript(QStringLiteral("reader.sh"), body.arg(copy));
        const RunOutcome outcome = ProcessRunner::run(script, {}, std::nullopt, QString(), 30.0, {},
                                                      ProcessRunner::maximumOutputBytes, input);
        QVERIFY2(outcome, describe(outcome));
        QCOMPARE(outcome->exitCode, 0);
        if (copied)
            QCOMPARE(m_scripts.read(QStringLiteral("input.copy")), input);
    }

    void invalidUtf8BecomesReplacementCharacters()
    {
        const QString script = m_scripts.writeScript(
            QStringLiteral("bytes.sh"), QStringLiteral("printf 'ok \\377 end'; printf 'gr\\303\\274n' >&2"));
        const RunOutcome outcome = runScript(script);
        QVERIFY2(outcome, describe(outcome));
        QCOMPARE(outcome->stdout, QStringLiteral("ok \uFFFD end"));
        QCOMPARE(outcome->stderr, QStringLiteral("grün"));
    }

    // A child that survives SIGINT and SIGTERM: the run ends at its deadline, INT comes then, TERM
    // 0.25 s later and KILL 2 s after INT, to the whole group; everything is reaped.
    void timeOutStopsTheWholeGroupInSteps()
    {
        const QString script =
            m_scripts.writeFile(QStringLiteral("stubborn.sh"),
                                // bash records the time without starting a process. The run closes its
                                // pipes when it returns: a shell reporting its killed jobs on them would
                                // die of SIGPIPE before the sequence is over.
                                QStringLiteral("#!/bin/bash\n"
                                               "exec >/dev/null 2>&1\n"
                                               "trap 'echo \"INT ${EPOCHREALTIME/,/.}\" >> %1' INT\n"
                                               "trap 'echo \"TERM ${EPOCHREALTIME/,/.}\" >> %1' TERM\n"
                                               "sh -c 'trap \"\" INT TERM; while :; do sleep 1; done' &\n"
                                               "echo $$ > %2\n"
                                               "while :; do sleep 1 & wait $!; done\n")
                                    .arg(m_scripts.filePath(QStringLiteral("signals")),
                                         m_scripts.filePath(QStringLiteral("stubborn.pid")))
                                    .toUtf8(),
                                0755);
        const CancellationToken token;
        const double started = nowSeconds();
        const RunOutcome outcome = runScript(script, 0.5, token);
        const double returned = nowSeconds();
        QVERIFY(!outcome);
        QCOMPARE(outcome.error().kind, Error::Kind::timedOut);
        QCOMPARE(outcome.error().description(), QStringLiteral("Run timed out."));
        QVERIFY2(returned - started >= 0.45, qPrintable(QString::number(returned - started)));
        token.cancel(); // too late to change anything

        QVERIFY(m_scripts.waitForFile(QStringLiteral("stubborn.pid")));
        const pid_t pid = pid_t(m_scripts.read(QStringLiteral("stubborn.pid")).trimmed().toInt());
        QVERIFY(pid > 0);
        QVERIFY2(QTest::qWaitFor([pid] { return !processExists(pid); }, 6000), "the child was not reaped");
        const double ended = nowSeconds();
        QVERIFY2(waitForGroupToEnd(pid, 30000), "a process of the child's group is still running");

        const QHash<QString, double> times = signalTimes(m_scripts.read(QStringLiteral("signals")));
        QVERIFY2(times.contains(QStringLiteral("INT")) && times.contains(QStringLiteral("TERM")),
                 m_scripts.read(QStringLiteral("signals")).constData());
        const double interrupt = times.value(QStringLiteral("INT"));
        const double terminate = times.value(QStringLiteral("TERM"));
        // Each step waits its turn; how late a step comes depends on the machine's load.
        QVERIFY2(interrupt - started > 0.4, qPrintable(QString::number(interrupt - started)));
        QVERIFY2(terminate - interrupt > 0.2, qPrintable(QString::number(terminate - interrupt)));
        QVERIFY2(ended - interrupt > 1.8, qPrintable(QString::number(ended - interrupt)));
    }

    // Real tools print while they handle SIGINT and SIGTERM (saving a session, stopping their own
    // children). A stop must not kill them with SIGPIPE halfway: the leader prints more than a pipe
    // holds in its INT handler, and a helper of its group prints in its TERM handler after the
    // leader has gone.
    void stoppedToolsMayPrintWhileTheyStop_data()
    {
        QTest::addColumn<bool>("cancel");
        QTest::newRow("time-out") << false;
        QTest::newRow("cancellation") << true;
    }
    void stoppedToolsMayPrintWhileTheyStop()
    {
        QFETCH(bool, cancel);
        const QString log = m_scripts.filePath(QStringLiteral("handlers"));
        QFile::remove(log);
        QFile::remove(m_scripts.filePath(QStringLiteral("printer.pid")));
        const QString armed = m_scripts.filePath(QStringLiteral("printer.armed"));
        QFile::remove(armed);
        QVERIFY(mkfifo(QFile::encodeName(armed).constData(), 0600) == 0);
        // Background commands of a script ignore SIGINT, so the helper can only trap TERM. The pid,
        // which lets the stop begin, is written only once both have their traps: the helper says so
        // through a FIFO. The leader notes INT before it prints, as TERM follows 0.25 s later and its
        // handler ends the script; the TERM note shows that the printing did not kill the leader.
        const QString script = m_scripts.writeFile(
            QStringLiteral("printer.sh"),
            QStringLiteral(
                "#!/bin/bash\n"
                "log=%1\n"
                "( trap 'sleep 0.2; echo helper stopping; echo helper stopping >&2; "
                "echo helper-TERM >> $log; exit 0' TERM\n"
                "  echo armed > %3\n"
                "  while :; do sleep 1 & wait $!; done ) &\n"
                "read -r _ < %3\n"
                "pad=200000\n"
                "trap 'echo INT >> $log; printf \"%${pad}s\\n\" saving; echo interrupted >&2' INT\n"
                "trap 'echo terminating; echo terminating >&2; echo TERM >> $log; exit 0' TERM\n"
                "echo $$ > %2\n"
                "while :; do sleep 1 & wait $!; done\n")
                .arg(log, m_scripts.filePath(QStringLiteral("printer.pid")), armed)
                .toUtf8(),
            0755);
        const CancellationToken token;
        auto pending =
            std::async(std::launch::async, [&] { return runScript(script, cancel ? 30.0 : 1.0, token); });
        QVERIFY(m_scripts.waitForFile(QStringLiteral("printer.pid")));
        const pid_t pid = pid_t(m_scripts.read(QStringLiteral("printer.pid")).trimmed().toInt());
        if (cancel)
            token.cancel();
        QVERIFY(pending.wait_for(std::chrono::seconds(10)) == std::future_status::ready);
        const RunOutcome outcome = pending.get();
        QVERIFY(!outcome);
        QCOMPARE(outcome.error().kind, cancel ? Error::Kind::cancelled : Error::Kind::timedOut);

        QVERIFY2(waitForGroupToEnd(pid, 5000), "a process of the child's group is still running");
        const QList<QByteArray> handled = m_scripts.read(QStringLiteral("handlers")).split('\n');
        QVERIFY2(handled.contains("INT") && handled.contains("TERM") && handled.contains("helper-TERM"),
                 m_scripts.read(QStringLiteral("handlers")).constData());
    }

    // A flood is cut at the limit: the tool is stopped and the run fails at once, long before its
    // time-out, with a text that names the limit.
    void outputPastTheLimitStopsTheTool_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<QString>("message");
        QTest::newRow("standard output, endless") << "echo $$ > %1; exec yes" << qint64(1024 * 1024)
                                                  << "Output exceeded 1 MiB; the tool was stopped.";
        QTest::newRow("standard error, endless") << "echo $$ > %1; exec yes >&2" << qint64(1024 * 1024)
                                                 << "Output exceeded 1 MiB; the tool was stopped.";
        QTest::newRow("one byte more than the limit, then silence")
            << "echo $$ > %1; head -c 65537 /dev/zero; sleep 30" << qint64(64 * 1024)
            << "Output exceeded 64 KiB; the tool was stopped.";
    }
    void outputPastTheLimitStopsTheTool()
    {
        QFETCH(QString, body);
        QFETCH(qint64, limit);
        QFETCH(QString, message);
        QFile::remove(m_scripts.filePath(QStringLiteral("flood.pid")));
        const QString script = m_scripts.writeScript(
            QStringLiteral("flood-limit.sh"), body.arg(m_scripts.filePath(QStringLiteral("flood.pid"))));
        // The tools never end on their own: a run that missed the limit would end at its deadline,
        // as timed out.
        const RunOutcome outcome =
            ProcessRunner::run(script, {}, std::nullopt, QString(), 60.0, CancellationToken(), limit);
        QVERIFY(!outcome);
        QCOMPARE(outcome.error().kind, Error::Kind::outputTooLarge);
        QCOMPARE(outcome.error().description(), message);
        QVERIFY(m_scripts.waitForFile(QStringLiteral("flood.pid")));
        const pid_t pid = pid_t(m_scripts.read(QStringLiteral("flood.pid")).trimmed().toInt());
        QVERIFY2(waitForGroupToEnd(pid, 5000), "the flooding tool was not stopped");
    }

    void outputUpToTheLimitIsKept()
    {
        const QString script = m_scripts.writeScript(
            QStringLiteral("exact.sh"), QStringLiteral("head -c 65536 /dev/zero | tr '\\000' a; "
                                                       "head -c 65536 /dev/zero | tr '\\000' b >&2"));
        const RunOutcome outcome =
            ProcessRunner::run(script, {}, std::nullopt, QString(), 60.0, CancellationToken(), 64 * 1024);
        QVERIFY2(outcome, describe(outcome));
        QCOMPARE(outcome->stdout, QString(65536, QLatin1Char('a')));
        QCOMPARE(outcome->stderr, QString(65536, QLatin1Char('b')));
    }

    void defaultLimitIsNamedInTheMessage()
    {
        QCOMPARE(Error::outputTooLarge(ProcessRunner::maximumOutputBytes).description(),
                 QStringLiteral("Output exceeded 128 MiB; the tool was stopped."));
    }

    // A zero time-out is already over, not "no time-out": the sleep would otherwise end with success.
    void zeroTimeOutCompletesAtOnce()
    {
        const RunOutcome outcome = ProcessRunner::run(QStringLiteral("/bin/sleep"), {QStringLiteral("10")},
                                                      std::nullopt, QString(), 0.0, {});
        QVERIFY(!outcome);
        QCOMPARE(outcome.error().kind, Error::Kind::timedOut);
    }

    // Cancelling interrupts the child; the run reports the cancellation once the child has ended,
    // even though the child exits with status 0.
    void cancellingInterruptsAndWinsOverTheExitStatus()
    {
        const QString script = m_scripts.writeScript(
            QStringLiteral("polite.sh"), QStringLiteral("trap 'echo INT >> %1; exit 0' INT\n"
                                                        "echo ready > %2\n"
                                                        "while :; do sleep 1 & wait $!; done")
                                             .arg(m_scripts.filePath(QStringLiteral("polite.signals")),
                                                  m_scripts.filePath(QStringLiteral("polite.ready"))));
        const CancellationToken token;
        auto pending = std::async(std::launch::async, [&] { return runScript(script, 30.0, token); });
        QVERIFY(m_scripts.waitForFile(QStringLiteral("polite.ready")));
        token.cancel();
        QVERIFY(pending.wait_for(std::chrono::seconds(10)) == std::future_status::ready);
        const RunOutcome outcome = pending.get();
        QVERIFY(!outcome);
        QCOMPARE(outcome.error().kind, Error::Kind::cancelled);
        QCOMPARE(m_scripts.read(QStringLiteral("polite.signals")), QByteArray("INT\n"));
    }

    // The leader dies of SIGINT, but a descendant that ignores it must still get SIGTERM. The pid,
    // which lets the cancellation begin, is written once the background command runs, and so
    // ignores SIGINT: one cut short before would die of SIGINT and never need TERM.
    void cancellingStopsDescendantsToo()
    {
        const QString ready = m_scripts.filePath(QStringLiteral("parent.ready"));
        QFile::remove(ready);
        QVERIFY(mkfifo(QFile::encodeName(ready).constData(), 0600) == 0);
        const QString script = m_scripts.writeScript(
            QStringLiteral("parent.sh"), QStringLiteral("sh -c 'echo > \"$0\"; exec sleep 300' %2 &\n"
                                                        "read -r _ < %2\n"
                                                        "echo $$ > %1\n"
                                                        "wait")
                                             .arg(m_scripts.filePath(QStringLiteral("parent.pid")), ready));
        const CancellationToken token;
        auto pending = std::async(std::launch::async, [&] { return runScript(script, 30.0, token); });
        QVERIFY(m_scripts.waitForFile(QStringLiteral("parent.pid")));
        const pid_t pid = pid_t(m_scripts.read(QStringLiteral("parent.pid")).trimmed().toInt());
        token.cancel();
        QVERIFY(pending.wait_for(std::chrono::seconds(10)) == std::future_status::ready);
        const RunOutcome outcome = pending.get();
        QVERIFY(!outcome);
        QCOMPARE(outcome.error().kind, Error::Kind::cancelled);
        // The sleep would live 300 s: any wait far below that tells a stopped group from a missed
        // one, and a loaded machine needs the room.
        QVERIFY2(waitForGroupToEnd(pid, 30000), "the background sleep outlived the stop sequence");
    }

    void cancelledTokenStartsNothing()
    {
        const QString script = m_scripts.writeScript(
            QStringLiteral("marker.sh"),
            QStringLiteral("touch %1").arg(m_scripts.filePath(QStringLiteral("started"))));
        (void)runScript(m_scripts.writeScript(QStringLiteral("nothing.sh"), QString()), 20.0, {});
        const QStringList before = childProcesses();
        const CancellationToken token;
        token.cancel();
        const RunOutcome outcome = runScript(script, 20.0, token);
        QVERIFY(!outcome);
        QCOMPARE(outcome.error().kind, Error::Kind::cancelled);
        // Nothing was started to touch the marker later.
        QCOMPARE(childProcesses(), before);
        QVERIFY(!m_scripts.exists(QStringLiteral("started")));
    }

    // Cancellations landing anywhere around the start: every run ends, with its result or cancelled.
    void cancellationRacingTheStartNeverHangs()
    {
        for (int i = 0; i < 40; ++i) {
            const CancellationToken token;
            auto pending = std::async(std::launch::async, [&] {
                return ProcessRunner::run(QStringLiteral("/bin/sleep"), {QStringLiteral("0.05")},
                                          std::nullopt, QString(), 20.0, token);
            });
            std::this_thread::sleep_for(std::chrono::microseconds(250 * (i % 8)));
            token.cancel();
            QVERIFY2(pending.wait_for(std::chrono::seconds(10)) == std::future_status::ready, "a run hung");
            const RunOutcome outcome = pending.get();
            QVERIFY(outcome ? outcome->exitCode == 0 : outcome.error().kind == Error::Kind::cancelled);
        }
    }

    // Starts that fail and starts that succeed at the same time each report their own outcome.
    void startFailuresFromManyThreadsStayApart()
    {
        const QString script =
            m_scripts.writeScript(QStringLiteral("echo-word.sh"), QStringLiteral("printf '%s' \"$1\""));
        std::vector<std::future<QString>> workers;
        for (int thread = 0; thread < 8; ++thread) {
            workers.push_back(std::async(std::launch::async, [this, &script, thread] {
                for (int run = 0; run < 10; ++run) {
                    const QString word = QStringLiteral("t%1r%2").arg(thread).arg(run);
                    const bool missing = (thread + run) % 2 == 0;
                    const QString tool = missing ? m_scripts.filePath(word) : script;
                    const RunOutcome outcome =
                        ProcessRunner::run(tool, {word}, std::nullopt, QString(), 30.0, {});
                    const QString expected =
                        missing ? QStringLiteral("Could not start %1: No such file or directory").arg(word)
                                : word;
                    const QString got = outcome ? outcome->stdout : outcome.error().description();
                    if (got != expected)
                        return QStringLiteral("%1: %2").arg(word, got);
                }
                return QString();
            }));
        }
        for (auto &worker : workers)
            QCOMPARE(worker.get(), QString());
    }

    void runsFromManyThreadsStayApart()
    {
        const QString script = m_scripts.writeScript(
            QStringLiteral("echo.sh"), QStringLiteral("printf '%s' \"$1\"; printf '%s' \"$1\" >&2"));
        std::vector<std::future<bool>> workers;
        for (int thread = 0; thread < 8; ++thread) {
            workers.push_back(std::async(std::launch::async, [&script, thread] {
                for (int run = 0; run < 10; ++run) {
                    const QString word = QStringLiteral("t%1r%2").arg(thread).arg(run);
                    const RunOutcome outcome =
                        ProcessRunner::run(script, {word}, std::nullopt, QString(), 30.0, {});
                    if (!outcome || outcome->stdout != word || outcome->stderr != word ||
                        outcome->exitCode != 0)
                        return false;
                }
                return true;
            }));
        }
        for (auto &worker : workers)
            QVERIFY(worker.get());
    }
};

QTEST_GUILESS_MAIN(tst_ProcessRunner)
#include "tst_ProcessRunner.moc"
