#include "ProbeProcess.h"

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
        QCOMPARE(probe.lines(), (QStringList{QStringLiteral("ready"), QStringLiteral("quit-requested %1").arg(signal),
                                             QStringLiteral("about-to-quit")}));
        QCOMPARE(probe.process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(probe.process().exitCode(), 0);
    }
};

QTEST_GUILESS_MAIN(tst_QuitSignalHandler)
#include "tst_QuitSignalHandler.moc"
