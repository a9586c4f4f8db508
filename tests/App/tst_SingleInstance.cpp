#include "App/AppInstanceLock.h"
#include "App/HandOverClient.h"
#include "App/HandOverRequest.h"
#include "App/HandOverServer.h"
#include "App/SingleInstance.h"
#include "ProbeProcess.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

mode_t modeOf(const QString &path)
{
    struct stat info{};
    ::stat(QFile::encodeName(path).constData(), &info);
    return info.st_mode & 07777;
}

// A socket file whose server is gone, as a copy that crashed leaves it.
void leaveDeadSocket(const QString &path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray native = QFile::encodeName(path);
    std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
    QVERIFY(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0);
    ::close(fd);
    QVERIFY(QFile::exists(path));
}

const QString runLink = QStringLiteral("vellumcraft://run/6F9619FF-8B86-D011-B42D-00C04FC964FF");

} // namespace

class tst_SingleInstance : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_library;
    QString m_runtime;
    int m_case = 0;

private Q_SLOTS:
    void init()
    {
        m_library = m_dir.filePath(QStringLiteral("library-%1").arg(QTest::currentTestFunction()));
        // Short: socket paths must fit 108 bytes.
        m_runtime = m_dir.filePath(QStringLiteral("r%1").arg(++m_case));
        QVERIFY(QDir().mkpath(m_library));
        QVERIFY(QDir().mkpath(m_runtime));
    }

    void theLockFileHoldsTheOwnerAndOutlivesIt()
    {
        const QString path = QDir(m_library).filePath(QStringLiteral("Vellumcraft.lock"));
        // A longer leftover is cut, not overwritten in place.
        QFile leftover(path);
        QVERIFY(leftover.open(QIODevice::WriteOnly));
        leftover.write("4294967295999\nstale\n");
        leftover.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
        leftover.close();

        {
            auto lock = AppInstanceLock::acquire(path);
            QVERIFY(lock);
            QCOMPARE(contents(path), QByteArray::number(qint64(::getpid())) + '\n');
            QCOMPARE(modeOf(path), mode_t(0600));
        }
        QVERIFY(QFile::exists(path));
        QCOMPARE(contents(path), QByteArray::number(qint64(::getpid())) + '\n');
    }

    void anotherProcessIsRefusedWhileTheLockIsHeld()
    {
        const QString path = QDir(m_library).filePath(QStringLiteral("Vellumcraft.lock"));
        auto lock = AppInstanceLock::acquire(path);
        QVERIFY(lock);
        {
            ProbeProcess second({QStringLiteral("lock"), path});
            QCOMPARE(second.waitForLine(QString()), QStringLiteral("held"));
            QVERIFY(second.waitForExit());
            QCOMPARE(second.process().exitCode(), 2);
        }
        QCOMPARE(contents(path), QByteArray::number(qint64(::getpid())) + '\n');

        (*lock).reset();
        ProbeProcess third({QStringLiteral("lock"), path});
        QCOMPARE(third.waitForLine(QString()), QStringLiteral("acquired %1").arg(third.pid()));
        QCOMPARE(contents(path), QByteArray::number(third.pid()) + '\n');
    }

    void aKilledHolderLeavesTheLockFree()
    {
        const QString path = QDir(m_library).filePath(QStringLiteral("Vellumcraft.lock"));
        ProbeProcess holder({QStringLiteral("lock"), path, QStringLiteral("--hold")});
        QVERIFY(!holder.waitForLine(QStringLiteral("acquired")).isEmpty());
        QVERIFY(!AppInstanceLock::acquire(path));

        ::kill(pid_t(holder.pid()), SIGKILL);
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
        QCOMPARE(lock.error().description(),
                 QStringLiteral("The lock file %1 could not be taken: No such file or directory.").arg(missing));

        // A link planted in the lock file's place is not followed.
        const QString target = QDir(m_library).filePath(QStringLiteral("elsewhere"));
        const QString linked = QDir(m_library).filePath(QStringLiteral("Vellumcraft.lock"));
        QVERIFY(QFile::link(target, linked));
        QVERIFY(!AppInstanceLock::acquire(linked));
        QVERIFY(!QFile::exists(target));
    }

    void copiesOnDifferentLibrariesNeverShareASocket()
    {
        const SingleInstance::Paths one = SingleInstance::pathsFor(m_library, m_runtime);
        QCOMPARE(one.lockFile, QDir(m_library).filePath(QStringLiteral("Vellumcraft.lock")));
        QVERIFY(one.socket.startsWith(m_runtime + QLatin1Char('/')));

        const QString other = m_dir.filePath(QStringLiteral("other library"));
        QVERIFY(QDir().mkpath(other));
        QVERIFY(SingleInstance::pathsFor(other, m_runtime).socket != one.socket);

        // The same folder through a link is the same library.
        const QString link = m_dir.filePath(QStringLiteral("linked library"));
        QVERIFY(QFile::link(m_library, link));
        QCOMPARE(SingleInstance::pathsFor(link, m_runtime).socket, one.socket);
    }

    void aSecondLaunchHandsOverAndQuits()
    {
        ProbeProcess first({QStringLiteral("claim"), m_library, m_runtime});
        QVERIFY(!first.waitForLine(QStringLiteral("listening")).isEmpty());
        const QString lockFile = SingleInstance::pathsFor(m_library, m_runtime).lockFile;
        QCOMPARE(contents(lockFile), QByteArray::number(first.pid()) + '\n');

        QElapsedTimer elapsed;
        elapsed.start();
        ProbeProcess second({QStringLiteral("claim"), m_library, m_runtime, runLink});
        QCOMPARE(second.waitForLine(QString()), QStringLiteral("handed-over"));
        QVERIFY(second.waitForExit());
        QCOMPARE(second.process().exitCode(), 0);
        QVERIFY(elapsed.elapsed() < 3000);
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
        QVERIFY(AppInstanceLock::acquire(lockFile));
        QVERIFY(!QFile::exists(SingleInstance::pathsFor(m_library, m_runtime).socket));
    }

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
        QVERIFY(lock);
        leaveDeadSocket(paths.socket);

        QElapsedTimer elapsed;
        elapsed.start();
        const SingleInstance::Claim claim = SingleInstance::claim(paths, {}, std::chrono::milliseconds(600));
        QCOMPARE(claim.outcome, SingleInstance::Claim::Outcome::failed);
        QVERIFY(elapsed.elapsed() >= 600);
        QVERIFY(elapsed.elapsed() < 3000);
        QCOMPARE(claim.failure, QStringLiteral("The lock file %1 could not be taken: %2.")
                                    .arg(paths.lockFile, qt_error_string(EWOULDBLOCK)));
        QVERIFY(QFile::exists(paths.socket));
    }

    void aHolderThatStartsListeningLateStillGetsTheRequest()
    {
        const SingleInstance::Paths paths = SingleInstance::pathsFor(m_library, m_runtime);
        auto lock = AppInstanceLock::acquire(paths.lockFile);
        QVERIFY(lock);
        ProbeProcess second({QStringLiteral("claim"), m_library, m_runtime, runLink});
        QTest::qWait(500);
        QVERIFY(!second.hasLine(QString()));

        HandOverServer server;
        QSignalSpy activations(&server, &HandOverServer::activationRequested);
        QVERIFY(server.listen(paths.socket));
        QTRY_VERIFY(second.hasLine(QStringLiteral("handed-over")));
        QTRY_COMPARE(activations.size(), 1);
        QCOMPARE(activations.at(0).at(0).value<std::optional<QString>>(), std::optional(runLink));
    }

    void requestsAreReadStrictly_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("url");
        QTest::newRow("activate") << QByteArray("{\"activate\":true}") << true << QString();
        QTest::newRow("with link") << QByteArray("{\"activate\":true,\"url\":\"vellumcraft://run/X\"}") << true
                                   << "vellumcraft://run/X";
        QTest::newRow("scheme in capitals") << QByteArray("{\"activate\":true,\"url\":\"VELLUMCRAFT:run\"}") << true
                                            << "VELLUMCRAFT:run";
        QTest::newRow("null link") << QByteArray("{\"activate\":true,\"url\":null}") << true << QString();
        QTest::newRow("not JSON") << QByteArray("activate") << false << QString();
        QTest::newRow("array") << QByteArray("[true]") << false << QString();
        QTest::newRow("no activation") << QByteArray("{\"url\":\"vellumcraft://run/X\"}") << false << QString();
        QTest::newRow("activation as text") << QByteArray("{\"activate\":\"true\"}") << false << QString();
        QTest::newRow("link not text") << QByteArray("{\"activate\":true,\"url\":5}") << false << QString();
        QTest::newRow("other scheme") << QByteArray("{\"activate\":true,\"url\":\"file:///etc/passwd\"}") << false
                                      << QString();
        QTest::newRow("too long") << QByteArray("{\"activate\":true,\"url\":\"vellumcraft:") +
                                         QByteArray(HandOverRequest::maximumLineSize, 'x') + QByteArray("\"}")
                                  << false << QString();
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
            QByteArray line = request.encode();
            QVERIFY(line.endsWith('\n'));
            line.chop(1);
            QVERIFY(!line.contains('\n'));
            QCOMPARE(HandOverRequest::decode(line).value(), request);
        }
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
        garbage.write("{\"activate\":true,\"url\":\"javascript:alert(1)\"}" "\n");
        QTRY_COMPARE(garbage.state(), QLocalSocket::UnconnectedState);
        QCOMPARE(garbage.readAll(), QByteArray());

        // A client that sends an endless line is cut off too.
        QLocalSocket flood;
        flood.connectToServer(path);
        QVERIFY(flood.waitForConnected(2000));
        flood.write(QByteArray(HandOverRequest::maximumLineSize * 2, 'x'));
        QTRY_COMPARE(flood.state(), QLocalSocket::UnconnectedState);
        QCOMPARE(activations.size(), 0);

        QLocalSocket good;
        good.connectToServer(path);
        QVERIFY(good.waitForConnected(2000));
        good.write(HandOverRequest{runLink}.encode());
        QTRY_COMPARE(activations.size(), 1);
        QByteArray answer;
        QTRY_COMPARE((answer += good.readAll()), HandOverRequest::acknowledgement());
    }
};

QTEST_GUILESS_MAIN(tst_SingleInstance)
#include "tst_SingleInstance.moc"
