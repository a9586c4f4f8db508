#include "ProbeProcess.h"

#include <QDialog>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

class tst_QuitSignalHandler : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void quitSignalsEndThroughTheEventLoop_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << SIGTERM;
        QTest::newRow("SIGINT") << SIGINT;
    }
    void quitSignalsEndThroughTheEventLoop()
    {
        QFETCH(int, signal);
        ProbeProcess probe({QStringLiteral("signals")});
        QCOMPARE(probe.waitForLine(QString()), QStringLiteral("ready"));
        ::kill(pid_t(probe.pid()), signal);
        QVERIFY(probe.waitForExit());
        // The shutdown steps hang off aboutToQuit: they ran, and the process ended normally.
        QCOMPARE(probe.lines(),
                 (QStringList{QStringLiteral("ready"), QStringLiteral("quit-requested %1").arg(signal),
                              QStringLiteral("about-to-quit")}));
        QCOMPARE(probe.process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(probe.process().exitCode(), 0);
    }

    // A signal that comes before any event loop or handler object exists (the library opens first)
    // waits for the first loop instead of killing the process.
    void aQuitSignalBeforeTheApplicationObjectWaitsForItsLoop()
    {
        ProbeProcess probe({QStringLiteral("early")});
        QVERIFY(probe.waitForExit());
        QCOMPARE(probe.lines(), (QStringList{QStringLiteral("caught"), QStringLiteral("ready"),
                                             QStringLiteral("quit-requested %1").arg(SIGTERM),
                                             QStringLiteral("about-to-quit")}));
        QCOMPARE(probe.process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(probe.process().exitCode(), 0);
    }

    // A quit signal ends a modal dialog's loop, wherever it runs, and then the main loop.
    void quitSignalsEndModalDialogs_data()
    {
        QTest::addColumn<QString>("when");
        QTest::addColumn<int>("signal");
        QTest::newRow("before the main loop, SIGTERM") << "before" << SIGTERM;
        QTest::newRow("before the main loop, SIGINT") << "before" << SIGINT;
        QTest::newRow("in the main loop, SIGTERM") << "during" << SIGTERM;
        QTest::newRow("in the main loop, SIGINT") << "during" << SIGINT;
    }
    void quitSignalsEndModalDialogs()
    {
        QFETCH(QString, when);
        QFETCH(int, signal);
        ProbeProcess probe({QStringLiteral("dialog"), when});
        QCOMPARE(probe.waitForLine(QStringLiteral("dialog-open")), QStringLiteral("dialog-open"));
        ::kill(pid_t(probe.pid()), signal);
        QVERIFY(probe.waitForExit());
        // Rejected, as by Escape; then the ordinary end.
        QCOMPARE(probe.lines(), (QStringList{QStringLiteral("dialog-open"),
                                             QStringLiteral("dialog-closed %1").arg(QDialog::Rejected),
                                             QStringLiteral("about-to-quit")}));
        QCOMPARE(probe.process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(probe.process().exitCode(), 0);
    }

    // The application itself, on a library that cannot be opened: its alert does not keep it.
    void theApplicationEndsOnSignalWhileItsLaunchAlertIsOpen()
    {
        QTemporaryDir home;
        QVERIFY(home.isValid());
        const QString runtime = home.filePath(QStringLiteral("run"));
        QVERIFY(QDir().mkpath(runtime));
        QFile::setPermissions(runtime,
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // No keyring (no session bus) and a temporary folder that is a file: neither the library nor
        // a temporary one opens.
        const QString notAFolder = home.filePath(QStringLiteral("tmp"));
        QFile file(notAFolder);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_STATE_HOME"), home.filePath(QStringLiteral("state")));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        environment.insert(QStringLiteral("TMPDIR"), notAFolder);
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                           QStringLiteral("unix:path=") + home.filePath(QStringLiteral("no-bus")));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // Its log on stderr, for this test to read, and nowhere else.
        environment.insert(QStringLiteral("QT_FORCE_STDERR_LOGGING"), QStringLiteral("1"));

        QProcess app;
        app.setProcessEnvironment(environment);
        app.start(QStringLiteral(VC_APP_BINARY), {});
        QVERIFY(app.waitForStarted(10000));
        // The last word before the alert.
        QByteArray log;
        const QDeadlineTimer deadline(60000);
        while (!log.contains("Failed to open temporary recovery database")) {
            QVERIFY2(!deadline.hasExpired(), log.constData());
            QVERIFY2(app.state() == QProcess::Running, log.constData());
            app.waitForReadyRead(200);
            log += app.readAllStandardError();
        }
        ::kill(pid_t(app.processId()), SIGTERM);
        // Its own end is the event; the bound is only against a hang.
        QVERIFY2(app.waitForFinished(30000), log.constData());
        QCOMPARE(app.exitStatus(), QProcess::NormalExit);
        QCOMPARE(app.exitCode(), 1);
    }
};

QTEST_GUILESS_MAIN(tst_QuitSignalHandler)
#include "tst_QuitSignalHandler.moc"
