/*
 * Tests that one copy of the application runs per library folder: the copy holding the lock file
 * listens on a local socket, and a later launch sends its request there and quits. Some tests call
 * the lock, client and server directly. Others start probe processes and judge them by the lines
 * they print, their exit status and the process id in the lock file. The usual path is lock, then
 * listen, then hand over, and the failure cases break it at one step: a dead holder, a silent one,
 * a late one or a malformed message. The tests share one temporary folder, and `init` gives them
 * their paths inside it.
 */
#include "App/AppInstanceLock.h"
#include "App/HandOverClient.h"
#include "App/HandOverRequest.h"
#include "App/HandOverServer.h"
#include "App/SingleInstance.h"
#include "App/linux/UnixSocketAddress.h"
#include "ProbeProcess.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalSocket>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A file that cannot be opened yields a marker text instead of an empty array, so a missing lock
// file is not mistaken for an empty one and a failed comparison shows which it was.
QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Follows links. When `stat` fails, the zeroed structure makes the result 0, which matches none of
// the modes expected here.
mode_t modeOf(const QString &path)
{
    struct stat info {};
    ::stat(QFile::encodeName(path).constData(), &info);
    // The mask drops the file type bits and keeps the permissions with the setuid, setgid and
    // sticky bits, so a result can be compared with a plain value such as 0600.
    return info.st_mode & 07777;
}

// A Unix socket bound at `path`, or -1.
int boundSocket(const QString &path)
{
    // The address is optional: when none could be made for the path, no socket is opened and the
    // -1 falls through to the check below.
    const auto address = unixSocketAddress(QFile::encodeName(path));
    const int fd = address ? ::socket(AF_UNIX, SOCK_STREAM, 0) : -1;
    if (fd < 0)
        return -1;
    // Binding creates the socket file but does not listen, so connections to it are refused until
    // a caller calls `listen`. The caller owns the returned descriptor.
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&*address), sizeof *address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// A socket file whose server is gone, as a copy that crashed leaves it.
void leaveDeadSocket(const QString &path)
{
    // Closing a bound descriptor does not remove its file. What stays is a path that exists but
    // refuses connections.
    const int fd = boundSocket(path);
    QVERIFY(fd >= 0);
    ::close(fd);
    QVERIFY(QFile::exists(path));
}

// The link that launches pass on. Tests compare it whole with what the first copy reports, so a
// cut or altered link would show.
const QString runLink = QStringLiteral("vellumcraft://run/6F9619FF-8B86-D011-B42D-00C04FC964FF");

} // namespace

// Each test gets its own runtime folder, so a socket left by one cannot answer another. Probe
// processes stand in for other copies where a separate process id, a kill or an exit code matters.
class tst_SingleInstance : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_library;
    QString m_runtime;
    // Numbers the runtime folders, giving names such as r1 and r2 that stay short however long the
    // test's name is.
    int m_case = 0;

private Q_SLOTS:
    // Runs before each test function and again before each data row. Rows of one test therefore
    // share the library folder, named after the function, but get separate runtime folders.
    void init()
    {
        m_library = m_dir.filePath(QStringLiteral("library-%1").arg(QTest::currentTestFunction()));
        // Short: socket paths must fit 108 bytes.
        m_runtime = m_dir.filePath(QStringLiteral("r%1").arg(++m_case));
        QVERIFY(QDir().mkpath(m_library));
        QVERIFY(QDir().mkpath(m_runtime));
    }

    // Starts from a leftover file with wrong contents and wrong permissions, takes the lock in an
    // inner scope, and looks at the file again after the scope has released it.
    void theLockFileHoldsTheOwnerAndOutlivesIt()
    {
        const QString path = QDir(m_library).filePath(QStringLiteral("Vellumcraft.lock"));
        // A longer leftover is cut, not overwritten in place.
        QFile leftover(path);
        QVERIFY(leftover.open(QIODevice::WriteOnly));
        // 20 bytes, longer than a process id with its newline. If the file were not cut, the end
        // of this text would remain after the new id and the comparison would fail.
        leftover.write("4294967295999\nstale\n");
        // Others may read the leftover, so the later check for 0600 proves that taking the lock
        // narrows an existing file's mode and does not rely on the mode given at creation.
        leftover.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
        leftover.close();

        {
            auto lock = AppInstanceLock::acquire(path);
            QVERIFY(lock);
            QCOMPARE(contents(path), QByteArray::number(qint64(::getpid())) + '\n');
            QCOMPARE(modeOf(path), mode_t(0600));
        }
        QVERIFY(QFile::exists(path));
        // The id outlives the lock, so the file's existence or contents alone do not mean that a
        // copy is running; only trying to take the lock tells.
        QCOMPARE(contents(path), QByteArray::number(qint64(::getpid())) + '\n');
    }

    // The same path is tried by two child processes, one while this process holds the lock and one
    // after it let go. Exit code 2 is the probe's answer for a lock that is held.
    void anotherProcessIsRefusedWhileTheLockIsHeld()
    {
        const QString path = QDir(m_library).filePath(QStringLiteral("Vellumcraft.lock"));
        auto lock = AppInstanceLock::acquire(path);
        QVERIFY(lock);
        {
            ProbeProcess second({QStringLiteral("lock"), path});
            // An empty search text accepts any line, so an unexpected outcome appears in the
            // comparison instead of being waited past.
            QCOMPARE(second.waitForLine(QString()), QStringLiteral("held"));
            QVERIFY(second.waitForExit());
            QCOMPARE(second.process().exitCode(), 2);
        }
        // The refused process must not have touched the file: the id may be written only once the
        // lock is won, or the file would name a process that does not hold it.
        QCOMPARE(contents(path), QByteArray::number(qint64(::getpid())) + '\n');

        (*lock).reset();
        // The lock was released explicitly just above, while the variable is still in scope, so
        // this process no longer stands in the way and the new holder's id replaces the old one.
        ProbeProcess third({QStringLiteral("lock"), path});
        QCOMPARE(third.waitForLine(QString()), QStringLiteral("acquired %1").arg(third.pid()));
        QCOMPARE(contents(path), QByteArray::number(third.pid()) + '\n');
    }

    // SIGKILL gives the holder no chance to clean up, so the lock has to be one that the system
    // frees when its process ends.
    void aKilledHolderLeavesTheLockFree()
    {
        const QString path = QDir(m_library).filePath(QStringLiteral("Vellumcraft.lock"));
        ProbeProcess holder({QStringLiteral("lock"), path, QStringLiteral("--hold")});
        QVERIFY(!holder.waitForLine(QStringLiteral("acquired")).isEmpty());
        // Shows that the holder really has the lock; without this, the success after the kill
        // would prove nothing.
        QVERIFY(!AppInstanceLock::acquire(path));

        ::kill(pid_t(holder.pid()), SIGKILL);
        // The kill is only a request. Trying again before the process is gone could still find the
        // lock held.
        QVERIFY(holder.waitForExit());
        auto lock = AppInstanceLock::acquire(path);
        QVERIFY(lock);
        QCOMPARE(contents(path), QByteArray::number(qint64(::getpid())) + '\n');
    }

    void aLockThatCannotBeOpenedNamesItsPathAndReason()
    {
        const QString missing = QDir(m_library).filePath(QStringLiteral("no such folder/Vellumcraft.lock"));
        auto lock = AppInstanceLock::acquire(missing);
        QVERIFY(!lock);
        QCOMPARE(lock.error().kind, AppInstanceLock::Error::Kind::failed);
        QCOMPARE(
            lock.error().description(),
            QStringLiteral("The lock file %1 could not be taken: No such file or directory.").arg(missing));

        // A link planted in the lock file's place is not followed.
        const QString target = QDir(m_library).filePath(QStringLiteral("elsewhere"));
        const QString linked = QDir(m_library).filePath(QStringLiteral("Vellumcraft.lock"));
        QVERIFY(QFile::link(target, linked));
        QVERIFY(!AppInstanceLock::acquire(linked));
        // The target never existed, so opening the lock file through the link and creating it
        // would have made this file. Its absence shows that the refusal came before anything was
        // created.
        QVERIFY(!QFile::exists(target));
    }

    void copiesOnDifferentLibrariesNeverShareASocket()
    {
        const SingleInstance::Paths one = SingleInstance::pathsFor(m_library, m_runtime);
        QCOMPARE(one.lockFile, QDir(m_library).filePath(QStringLiteral("Vellumcraft.lock")));
        // Sockets live in the runtime folder, which copies on different libraries share, so the
        // socket's name has to depend on the library. The lock file needs no such name, as it lies
        // inside the library.
        QVERIFY(one.socket.startsWith(m_runtime + QLatin1Char('/')));

        const QString other = m_dir.filePath(QStringLiteral("other library"));
        QVERIFY(QDir().mkpath(other));
        QVERIFY(SingleInstance::pathsFor(other, m_runtime).socket != one.socket);

        // The same folder through a link is the same library.
        const QString link = m_dir.filePath(QStringLiteral("linked library"));
        QVERIFY(QFile::link(m_library, link));
        // The name must come from the folder that the path leads to, not from its spelling.
        // Otherwise a copy started through the link would look for the holder at another socket.
        QCOMPARE(SingleInstance::pathsFor(link, m_runtime).socket, one.socket);
    }

    // Three processes use the same library: the first becomes the holder, the second passes a link
    // and the third passes none, which the first reports as "activate -".
    void aSecondLaunchHandsOverAndQuits()
    {
        ProbeProcess first({QStringLiteral("claim"), m_library, m_runtime});
        QVERIFY(!first.waitForLine(QStringLiteral("listening")).isEmpty());
        const QString lockFile = SingleInstance::pathsFor(m_library, m_runtime).lockFile;
        QCOMPARE(contents(lockFile), QByteArray::number(first.pid()) + '\n');

        ProbeProcess second({QStringLiteral("claim"), m_library, m_runtime, runLink});
        QCOMPARE(second.waitForLine(QString()), QStringLiteral("handed-over"));
        QVERIFY(second.waitForExit());
        QCOMPARE(second.process().exitCode(), 0);
        QCOMPARE(first.waitForLine(QStringLiteral("activate")), QStringLiteral("activate ") + runLink);

        ProbeProcess third({QStringLiteral("claim"), m_library, m_runtime});
        QCOMPARE(third.waitForLine(QString()), QStringLiteral("handed-over"));
        QCOMPARE(first.waitForLine(QStringLiteral("activate -")), QStringLiteral("activate -"));
        // The lock stayed with the first copy throughout.
        QCOMPARE(contents(lockFile), QByteArray::number(first.pid()) + '\n');

        // Ended by SIGTERM, the first copy stops listening and frees the lock.
        ::kill(pid_t(first.pid()), SIGTERM);
        QVERIFY(first.waitForExit());
        QCOMPARE(first.process().exitStatus(), QProcess::NormalExit);
        // The result is a temporary, so the lock taken here is released again at the end of the
        // statement.
        QVERIFY(AppInstanceLock::acquire(lockFile));
        QVERIFY(!QFile::exists(SingleInstance::pathsFor(m_library, m_runtime).socket));
    }

    // The socket file exists but nobody holds the lock, so the first probe may replace it. That
    // the second probe is answered shows that the new socket works at the same path.
    void aDeadCopysSocketIsReplacedByTheNextHolder()
    {
        const SingleInstance::Paths paths = SingleInstance::pathsFor(m_library, m_runtime);
        leaveDeadSocket(paths.socket);
        ProbeProcess first({QStringLiteral("claim"), m_library, m_runtime});
        QVERIFY(!first.waitForLine(QStringLiteral("listening")).isEmpty());
        ProbeProcess second({QStringLiteral("claim"), m_library, m_runtime, runLink});
        QCOMPARE(second.waitForLine(QString()), QStringLiteral("handed-over"));
    }

    void withoutAnAnswerTheLaunchFailsAndLeavesTheSocketAlone()
    {
        const SingleInstance::Paths paths = SingleInstance::pathsFor(m_library, m_runtime);
        // A holder that never listens, and a socket file that is not the launch's to remove.
        auto lock = AppInstanceLock::acquire(paths.lockFile);
        // The lock is held by this very process, and the claim below still has to find it taken. A
        // lock owned per process, such as a classic `fcntl` record lock, would be granted a second
        // time.
        QVERIFY(lock);
        leaveDeadSocket(paths.socket);

        QElapsedTimer elapsed;
        elapsed.start();
        // 600 ms is the limit for the holder's silence, and the failure text gives it back as 0.6
        // seconds along with this process's id, read as the holder's.
        const SingleInstance::Claim claim = SingleInstance::claim(paths, {}, std::chrono::milliseconds(600));
        QCOMPARE(claim.outcome, SingleInstance::Claim::Outcome::failed);
        QCOMPARE(claim.reason, SingleInstance::Claim::Reason::holderSilent);
        // It waited the whole time it was given for an answer.
        QVERIFY(elapsed.elapsed() >= 600);
        // It says what it waited for, and on whom.
        QCOMPARE(claim.failure,
                 QStringLiteral("Another copy (process %1) holds the lock file %2 but has not answered "
                                "for 0.6 seconds.")
                     .arg(QCoreApplication::applicationPid())
                     .arg(paths.lockFile));
        // Only the lock's holder may replace the socket file. A launch that removed it could cut
        // off a holder that is merely slow.
        QVERIFY(QFile::exists(paths.socket));
    }

    // Launches that start together end with one copy and one hand-over, never an alert.
    void launchesStartedTogetherNeverBothFail()
    {
        // Which launch wins is a race, so it is run several times. Rounds share the library, and
        // each must end with its primary gone, or both launches of the next round would hand over.
        for (int round = 0; round < 6; ++round) {
            ProbeProcess one({QStringLiteral("claim"), m_library, m_runtime});
            ProbeProcess other({QStringLiteral("claim"), m_library, m_runtime, runLink});
            QStringList outcomes{one.waitForLine(QString()), other.waitForLine(QString())};
            ProbeProcess &primary = outcomes.at(0) == QLatin1String("primary") ? one : other;
            // Sorting makes the result independent of who won, which is why the primary is picked
            // out before it.
            outcomes.sort();
            QCOMPARE(outcomes, (QStringList{QStringLiteral("handed-over"), QStringLiteral("primary")}));
            // Only the start of the line is checked: if `one` won it gets the link, and if `other`
            // won it gets a request without one.
            QVERIFY(!primary.waitForLine(QStringLiteral("activate")).isEmpty());
            ::kill(pid_t(primary.pid()), SIGTERM);
            QVERIFY(primary.waitForExit());
        }
    }

    // The first copy slow before it listens, or its GUI thread held up after: the launch waits for
    // the live holder, or is acknowledged at once, and its link is delivered once the GUI thread is free.
    void aSlowFirstCopyStillTakesTheLaunch_data()
    {
        QTest::addColumn<QStringList>("slowness");
        QTest::addColumn<bool>("answersAtOnce");
        QTest::newRow("slow to listen")
            << QStringList{QStringLiteral("--delay-listen"), QStringLiteral("2500")} << false;
        QTest::newRow("GUI thread busy") << QStringList{QStringLiteral("--busy")} << true;
    }
    void aSlowFirstCopyStillTakesTheLaunch()
    {
        QFETCH(QStringList, slowness);
        QFETCH(bool, answersAtOnce);
        ProbeProcess first(QStringList{QStringLiteral("claim"), m_library, m_runtime} + slowness);
        // "primary" is printed once the lock is taken and may come before listening, so the second
        // launch is sure to meet a holder, in the slow row one that does not listen yet.
        QCOMPARE(first.waitForLine(QString()), QStringLiteral("primary"));
        if (answersAtOnce)
            QVERIFY(!first.waitForLine(QStringLiteral("listening")).isEmpty());

        ProbeProcess second({QStringLiteral("claim"), m_library, m_runtime, runLink});
        QCOMPARE(second.waitForLine(QString()), QStringLiteral("handed-over"));
        if (answersAtOnce) {
            // Acknowledged while the first copy's GUI thread is still held; only then is it let go.
            QVERIFY(!first.hasLine(QStringLiteral("idle")));
            // A line on its standard input lets the busy probe go on; it then prints "idle", and
            // the activation must come after that.
            first.process().write("\n");
        }
        QCOMPARE(first.waitForLine(QStringLiteral("activate")), QStringLiteral("activate ") + runLink);
        if (answersAtOnce)
            QVERIFY(first.lines().indexOf(QStringLiteral("idle")) <
                    first.lines().indexOf(QStringLiteral("activate ") + runLink));
    }

    // Over the limit, the launch itself refuses the link at once and says the limit; at the limit, the
    // link arrives whole.
    void aLinkOverTheLimitIsRefusedByTheLaunch()
    {
        ProbeProcess first({QStringLiteral("claim"), m_library, m_runtime});
        QVERIFY(!first.waitForLine(QStringLiteral("listening")).isEmpty());

        const QString prefix = QStringLiteral("vellumcraft://run/");
        // 20480 characters after an 18-character prefix make 20498 bytes, over the limit of 16384.
        // The text is plain ASCII, so its length in characters is also its length in bytes.
        const QString tooLong = prefix + QString(20 * 1024, QLatin1Char('x'));
        ProbeProcess refused({QStringLiteral("claim"), m_library, m_runtime, tooLong});
        QCOMPARE(
            refused.waitForLine(QString()),
            QStringLiteral("failed The link is %1 bytes long; at most 16 KiB (16384 bytes) can be passed on.")
                .arg(tooLong.size()));
        QVERIFY(refused.waitForExit());
        QCOMPARE(refused.process().exitCode(), 1);

        const QString longest =
            prefix + QString(HandOverRequest::maximumLinkSize - prefix.size(), QLatin1Char('y'));
        ProbeProcess atTheLimit({QStringLiteral("claim"), m_library, m_runtime, longest});
        QCOMPARE(atTheLimit.waitForLine(QString()), QStringLiteral("handed-over"));
        // The refused link never reached the first copy: the next one it gets is the longest.
        QCOMPARE(first.waitForLine(QStringLiteral("activate")), QStringLiteral("activate ") + longest);
    }

    // Only this user may connect, from the moment the socket can be reached; it takes the place
    // of a dead copy's file, leaves nothing else behind, and goes when the server closes.
    void theSocketIsPrivateToTheUser()
    {
        const QString path = SingleInstance::pathsFor(m_library, m_runtime).socket;
        leaveDeadSocket(path);
        // The dead file is opened to everyone, so the 0700 found later cannot be inherited from
        // it.
        QVERIFY(::chmod(QFile::encodeName(path).constData(), 0777) == 0);
        HandOverServer server;
        QVERIFY(server.listen(path));
        struct stat info {};
        // `lstat` does not follow links, so the path itself must be a socket and not a link to
        // one.
        QVERIFY(::lstat(QFile::encodeName(path).constData(), &info) == 0);
        QVERIFY(S_ISSOCK(info.st_mode));
        QCOMPARE(modeOf(path), mode_t(0700));
        // Hidden and system entries are listed too, since a socket counts as a system entry; a
        // temporary file left from setting it up would show here.
        QCOMPARE(
            QDir(m_runtime).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
            QStringList{QFileInfo(path).fileName()});
        QVERIFY(HandOverClient::send(path, {}, std::chrono::seconds(5)));
        server.close();
        QVERIFY(!QFile::exists(path));
    }

    // A holder that takes the connection but never answers costs a launch its time limit, no more.
    void aHolderThatNeverAnswersCostsTheTimeLimit()
    {
        const QString path = SingleInstance::pathsFor(m_library, m_runtime).socket;
        const int fd = boundSocket(path);
        QVERIFY(fd >= 0);
        // The system completes connections to a listening socket by itself, before anyone accepts
        // them. The client therefore connects and then waits for an answer that never comes.
        QVERIFY(::listen(fd, 1) == 0);

        QElapsedTimer elapsed;
        elapsed.start();
        const auto sent =
            HandOverClient::send(path, HandOverRequest{runLink}, std::chrono::milliseconds(300));
        ::close(fd);
        QVERIFY(!sent);
        QCOMPARE(sent.error().message,
                 QStringLiteral("The running copy did not confirm the request in time."));
        // It waited the whole time it was given for an answer.
        QVERIFY(elapsed.elapsed() >= 300);
    }

    // A launch waiting for a copy that holds the lock but never answers (stopped, or hung) ends at
    // once on SIGTERM or Ctrl+C, whether it waits for the answer or between attempts.
    void aQuitSignalEndsTheWaitForASilentHolder_data()
    {
        QTest::addColumn<bool>("holderListens");
        QTest::addColumn<int>("signal");
        QTest::newRow("awaiting the answer, SIGTERM") << true << SIGTERM;
        QTest::newRow("awaiting the answer, SIGINT") << true << SIGINT;
        QTest::newRow("between attempts, SIGTERM") << false << SIGTERM;
    }
    // This process holds the lock, so the probe cannot become the holder. Whether the socket
    // listens decides where the probe waits: for an answer, or between refused connection
    // attempts.
    void aQuitSignalEndsTheWaitForASilentHolder()
    {
        QFETCH(bool, holderListens);
        QFETCH(int, signal);
        const SingleInstance::Paths paths = SingleInstance::pathsFor(m_library, m_runtime);
        auto lock = AppInstanceLock::acquire(paths.lockFile);
        QVERIFY(lock);
        // A socket whose connections queue up unanswered, as a stopped copy's do.
        const int fd = boundSocket(paths.socket);
        QVERIFY(fd >= 0);
        // A failed check returns from the test at once, so the descriptor is closed by a guard and
        // not by a last line that might be skipped.
        const auto closeSocket = qScopeGuard([fd] { ::close(fd); });
        if (holderListens)
            QVERIFY(::listen(fd, 8) == 0);

        // With the full silence limit: only the signal can end it in time.
        ProbeProcess waiting(
            {QStringLiteral("claim"), m_library, m_runtime, runLink, QStringLiteral("--say-waiting")});
        QCOMPARE(waiting.waitForLine(QString()), QStringLiteral("waiting"));
        if (holderListens) {
            // Its connection is queued: it waits for the answer.
            pollfd pending{fd, POLLIN, 0};
            // A listening socket becomes readable when a connection is queued, so the signal is
            // sent only after the probe has connected.
            QCOMPARE(::poll(&pending, 1, 10000), 1);
        }
        ::kill(pid_t(waiting.pid()), signal);
        QVERIFY(waiting.waitForExit(10000));
        // "stopped" comes only from the signal; a wait that ran out would report the silent holder.
        QCOMPARE(waiting.lines(), (QStringList{QStringLiteral("waiting"), QStringLiteral("stopped")}));
        // A normal exit means that the probe handled the signal and ended by itself; a process
        // killed by the signal would report a crash.
        QCOMPARE(waiting.process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(waiting.process().exitCode(), 0);
    }

    void aHolderThatStartsListeningLateStillGetsTheRequest()
    {
        const SingleInstance::Paths paths = SingleInstance::pathsFor(m_library, m_runtime);
        auto lock = AppInstanceLock::acquire(paths.lockFile);
        QVERIFY(lock);
        // Each attempt opens the lock file: two opens mean it found nobody listening and tried again.
        const int watch = ::inotify_init1(IN_CLOEXEC);
        QVERIFY(watch >= 0);
        const auto closeWatch = qScopeGuard([watch] { ::close(watch); });
        // The watch is set after this process took the lock, so its own opening of the file is not
        // counted, and before the probe starts, so the probe's first one is not missed.
        QVERIFY(::inotify_add_watch(watch, QFile::encodeName(paths.lockFile).constData(), IN_OPEN) >= 0);
        ProbeProcess second({QStringLiteral("claim"), m_library, m_runtime, runLink});
        int opens = 0;
        while (opens < 2) {
            pollfd ready{watch, POLLIN, 0};
            QCOMPARE(::poll(&ready, 1, 30000), 1);
            // Events are read in place through a cast, so the buffer needs their alignment. One
            // read may return several of them.
            alignas(inotify_event) char buffer[4096];
            const ssize_t length = ::read(watch, buffer, sizeof buffer);
            QVERIFY(length > 0);
            for (ssize_t at = 0; at < length;) {
                const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
                opens += (event->mask & IN_OPEN) ? 1 : 0;
                // Events vary in size: the fixed part is followed by `len` bytes of name, so the
                // step has to include both.
                at += ssize_t(sizeof(inotify_event)) + event->len;
            }
        }
        // No output yet means that the launch neither gave up nor succeeded after its first
        // attempt, so the success below is owed to the server started now.
        QVERIFY(!second.hasLine(QString()));

        HandOverServer server;
        QSignalSpy activations(&server, &HandOverServer::activationRequested);
        QVERIFY(server.listen(paths.socket));
        QTRY_VERIFY(second.hasLine(QStringLiteral("handed-over")));
        QTRY_COMPARE(activations.size(), 1);
        QCOMPARE(activations.at(0).at(0).value<std::optional<QString>>(), std::optional(runLink));
    }

    // `activate` must be the JSON value true, and a link, if given, must be text with the
    // application's scheme in either case. A null link counts as none.
    void requestsAreReadStrictly_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("url");
        QTest::newRow("activate") << QByteArray("{\"activate\":true}") << true << QString();
        QTest::newRow("with link") << QByteArray("{\"activate\":true,\"url\":\"vellumcraft://run/X\"}")
                                   << true << "vellumcraft://run/X";
        QTest::newRow("scheme in capitals")
            << QByteArray("{\"activate\":true,\"url\":\"VELLUMCRAFT:run\"}") << true << "VELLUMCRAFT:run";
        QTest::newRow("null link") << QByteArray("{\"activate\":true,\"url\":null}") << true << QString();
        QTest::newRow("not JSON") << QByteArray("activate") << false << QString();
        QTest::newRow("array") << QByteArray("[true]") << false << QString();
        QTest::newRow("no activation")
            << QByteArray("{\"url\":\"vellumcraft://run/X\"}") << false << QString();
        QTest::newRow("activation as text") << QByteArray("{\"activate\":\"true\"}") << false << QString();
        QTest::newRow("link not text") << QByteArray("{\"activate\":true,\"url\":5}") << false << QString();
        QTest::newRow("other scheme")
            << QByteArray("{\"activate\":true,\"url\":\"file:///etc/passwd\"}") << false << QString();
        // 12 is the length of "vellumcraft:", so the scheme and this filler together are exactly
        // at the limit. The row for a link too long adds one more x and is one byte over.
        const QByteArray longest(HandOverRequest::maximumLinkSize - 12, 'x');
        QTest::newRow("longest link")
            << QByteArray("{\"activate\":true,\"url\":\"vellumcraft:") + longest + QByteArray("\"}") << true
            << QStringLiteral("vellumcraft:") + QString::fromLatin1(longest);
        QTest::newRow("link too long")
            << QByteArray("{\"activate\":true,\"url\":\"vellumcraft:x") + longest + QByteArray("\"}") << false
            << QString();
    }
    void requestsAreReadStrictly()
    {
        QFETCH(QByteArray, line);
        QFETCH(bool, valid);
        QFETCH(QString, url);
        const auto request = HandOverRequest::decode(line);
        QCOMPARE(bool(request), valid);
        if (valid)
            QCOMPARE(request->url, url.isEmpty() ? std::nullopt : std::optional(url));
        else
            QVERIFY(!request.error().description().isEmpty());
    }

    void encodedRequestsReadBack()
    {
        for (const HandOverRequest &request : {HandOverRequest{}, HandOverRequest{runLink}}) {
            const QByteArray message = request.encode();
            // The header gives the length of the body that follows, without counting itself, so a
            // reader knows how much to wait for before it decodes anything.
            const auto length = HandOverRequest::messageLength(message.left(HandOverRequest::headerSize));
            QCOMPARE(length, std::optional(message.size() - HandOverRequest::headerSize));
            QCOMPARE(HandOverRequest::decode(message.mid(HandOverRequest::headerSize)).value(), request);
        }
        // An empty message, or one longer than any request can be, is refused from its header.
        QCOMPARE(HandOverRequest::messageLength(QByteArray(4, '\0')), std::nullopt);
        // The four bytes are read with the highest first: 0x7f787878 is 2138601592, far more than
        // a request may hold.
        QCOMPARE(HandOverRequest::messageLength(QByteArray("\x7fxxx")), std::nullopt);
        QCOMPARE(HandOverRequest::messageLength(QByteArray("\0\0\0")), std::nullopt);
    }

    void aMalformedRequestIsDroppedAndTheServerGoesOn()
    {
        const QString path = SingleInstance::pathsFor(m_library, m_runtime).socket;
        HandOverServer server;
        QSignalSpy activations(&server, &HandOverServer::activationRequested);
        QVERIFY(server.listen(path));

        QLocalSocket garbage;
        garbage.connectToServer(path);
        QVERIFY(garbage.waitForConnected(2000));
        const QByteArray json("{\"activate\":true,\"url\":\"javascript:alert(1)\"}");
        // A correct header written by hand: the body is 45 bytes long, so three zero bytes and one
        // byte of 45 give its length. The request is thus refused for its link's scheme and not
        // for its framing.
        garbage.write(QByteArray(3, '\0') + char(json.size()) + json);
        QTRY_COMPARE(garbage.state(), QLocalSocket::UnconnectedState);
        // The sender gets no acknowledgement, only the closed connection, so a launch cannot take
        // a dropped request for a delivered one.
        QCOMPARE(garbage.readAll(), QByteArray());

        // A client that announces more than any request can be is cut off too.
        QLocalSocket flood;
        flood.connectToServer(path);
        QVERIFY(flood.waitForConnected(2000));
        // The first four bytes, all x, already announce 2021161080 bytes, so the server can refuse
        // from the header without storing the rest.
        flood.write(QByteArray(HandOverRequest::maximumMessageSize * 2, 'x'));
        QTRY_COMPARE(flood.state(), QLocalSocket::UnconnectedState);
        QCOMPARE(activations.size(), 0);

        QLocalSocket good;
        good.connectToServer(path);
        QVERIFY(good.waitForConnected(2000));
        good.write(HandOverRequest{runLink}.encode());
        QTRY_COMPARE(activations.size(), 1);
        QByteArray answer;
        // The check is repeated until it holds, and each round adds what has arrived since, so an
        // answer that comes in pieces is still put together.
        QTRY_COMPARE((answer += good.readAll()), HandOverRequest::acknowledgement());
    }
};

// Runs with a core application and no GUI, which gives the sockets and signals an event loop
// without needing a display.
QTEST_GUILESS_MAIN(tst_SingleInstance)
#include "tst_SingleInstance.moc"
