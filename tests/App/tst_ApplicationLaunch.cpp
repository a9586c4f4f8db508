// Launches of the application itself on throw-away data folders, with the test session's keyring:
// a second launch hands over to the first and quits before it opens anything, and a launch that is
// refused never takes the lock or opens the library.
#include "App/AppInstanceLock.h"
#include "App/HandOverClient.h"
#include "App/HandOverRequest.h"
#include "App/SingleInstance.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

namespace {

const QString runLink = QStringLiteral("vellumcraft://run/6F9619FF-8B86-D011-B42D-00C04FC964FF");

} // namespace

class tst_ApplicationLaunch : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;
    QProcessEnvironment m_environment;
    SingleInstance::Paths m_paths;

    void start(QProcess &process, const QStringList &arguments)
    {
        process.setProcessEnvironment(m_environment);
        process.start(QStringLiteral(VC_APP_BINARY), arguments);
        QVERIFY(process.waitForStarted(10000));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        const QString data = m_home.filePath(QStringLiteral("data"));
        const QString runtime = m_home.filePath(QStringLiteral("run"));
        QVERIFY(QDir().mkpath(runtime));
        QFile::setPermissions(runtime,
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        m_environment = QProcessEnvironment::systemEnvironment();
        m_environment.insert(QStringLiteral("XDG_DATA_HOME"), data);
        m_environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral("config")));
        m_environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        m_environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // Its log on stderr, for this test to read, and nowhere else.
        m_environment.insert(QStringLiteral("QT_FORCE_STDERR_LOGGING"), QStringLiteral("1"));
        m_paths = SingleInstance::pathsFor(QDir(data).filePath(QStringLiteral("Vellumcraft")), runtime);
    }

    void aLaunchWithATooLongLinkTakesNothing()
    {
        // A data folder of its own: nothing of the other launches is in it.
        QTemporaryDir home;
        QVERIFY(home.isValid());
        const QString data = home.filePath(QStringLiteral("data"));
        QProcessEnvironment environment = m_environment;
        environment.insert(QStringLiteral("XDG_DATA_HOME"), data);
        const QString tooLong = QStringLiteral("vellumcraft://run/") +
                                QString(HandOverRequest::maximumLinkSize, QLatin1Char('x'));

        QProcess refused;
        refused.setProcessEnvironment(environment);
        refused.start(QStringLiteral(VC_APP_BINARY), {tooLong});
        QVERIFY(refused.waitForStarted(10000));
        // Its alert then waits for the user: by now the lock was either taken or never will be.
        QByteArray log;
        QTRY_VERIFY_WITH_TIMEOUT((log += refused.readAllStandardError()).contains("This launch was refused"),
                                 60000);
        const QStringList left = QDir(QDir(data).filePath(QStringLiteral("Vellumcraft")))
                                     .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        refused.kill();
        QVERIFY(refused.waitForFinished(10000));
        QVERIFY2(left.isEmpty(), qPrintable(left.join(u' ')));
        QVERIFY2(!log.contains(".storage"), log.constData());
    }

    void aSecondLaunchHandsOverAndTheFirstEndsInOrder()
    {
        QProcess first;
        start(first, {});
        // Up once it answers: the library is open and the event loop runs.
        const bool answered = QTest::qWaitFor(
            [&] {
                return first.state() != QProcess::Running ||
                       HandOverClient::send(m_paths.socket, {}, std::chrono::milliseconds(200));
            },
            60000);
        QVERIFY2(answered && first.state() == QProcess::Running, first.readAllStandardError().constData());
        QFile lock(m_paths.lockFile);
        QVERIFY(lock.open(QIODevice::ReadOnly));
        QCOMPARE(lock.readAll(), QByteArray::number(first.processId()) + '\n');

        QProcess second;
        start(second, {QStringLiteral("--ignored"), runLink});
        QVERIFY(second.waitForFinished(60000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        // It never reached the library (nothing of the storage was logged) and left the lock alone.
        const QByteArray secondLog = second.readAllStandardError();
        QVERIFY2(!secondLog.contains(".storage"), secondLog.constData());
        lock.seek(0);
        QCOMPARE(lock.readAll(), QByteArray::number(first.processId()) + '\n');

        QByteArray firstLog;
        QTRY_VERIFY_WITH_TIMEOUT((firstLog += first.readAllStandardError()).contains(runLink.toUtf8()),
                                 60000);
        // Our own probes above count too; some may have been answered only once the library was open.
        QVERIFY(firstLog.count("Another launch asked this copy to come forward.") >= 2);
        QCOMPARE(firstLog.count(runLink.toUtf8()), 1);

        // SIGTERM ends it through the event loop: the listener goes, then the lock.
        ::kill(pid_t(first.processId()), SIGTERM);
        QVERIFY(first.waitForFinished(60000));
        QCOMPARE(first.exitStatus(), QProcess::NormalExit);
        QCOMPARE(first.exitCode(), 0);
        QVERIFY(!QFile::exists(m_paths.socket));
        QVERIFY(AppInstanceLock::acquire(m_paths.lockFile));
    }
};

QTEST_GUILESS_MAIN(tst_ApplicationLaunch)
#include "tst_ApplicationLaunch.moc"
