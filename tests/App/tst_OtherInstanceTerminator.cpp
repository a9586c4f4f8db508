/*
 * Checks how other running copies of the program are picked out and ended. The name and matching
 * tests start no process: they compare a list and hand made-up process records to isOtherCopy. The
 * later tests call terminateOthers on the real system, where the processes meant to match are
 * copies of small system programs under random names. The wait before the forced end runs on a
 * ManualClock that the test advances, while actual exits are awaited through QProcess.
 */
#include "App/OtherInstanceTerminator.h"
#include "support/LogRecorder.h"
#include "support/ManualClock.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <unistd.h>

namespace {

// A unique program name per run, so no other process on the machine can match it.
QString uniqueName(const char *stem)
{
    // The number is padded to eight hex digits, so 255 with the stem "polite" gives
    // "polite-000000ff".
    return QStringLiteral("%1-%2")
        .arg(QLatin1String(stem))
        .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
}

// Starts a copy of a system program under another file name.
class NamedProcess {
public:
    NamedProcess(const QTemporaryDir &dir, const QString &name, const QString &program,
                 const QStringList &arguments)
    {
        const QString path = dir.filePath(name);
        // The copy is what gives the process its name: the program is the same, but it runs from a
        // file called `name`.
        QFile::copy(program, path);
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        process.start(path, arguments);
        process.waitForStarted(5000);
    }
    ~NamedProcess()
    {
        // Also reached when a failed check leaves the test early, so no sleeper outlives it. It
        // has to be kill(), since one of the programs ignores SIGTERM.
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
    QProcess process;
};

using Process = OtherInstanceTerminator::Process;

} // namespace

class tst_OtherInstanceTerminator : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

private Q_SLOTS:
    // Runs once before the first test function, so the name is set whenever namesOfOtherCopies()
    // is called.
    void initTestCase() { QCoreApplication::setApplicationName(QStringLiteral("Vellumcraft")); }

    void namesOfOtherCopiesHaveNoRepeats()
    {
        // Order counts in this comparison, and so does letter case: "Cobblestrand" and
        // "cobblestrand" are two entries, not a repeat.
        QCOMPARE(OtherInstanceTerminator::namesOfOtherCopies(),
                 (QStringList{QStringLiteral("Vellumcraft"), QStringLiteral("Cobblestrand"),
                              QStringLiteral("cobblestrand"), QStringLiteral("Driftwoodsentinel")}));
    }

    void otherCopiesAreThisUsersProcessesOfTheNames_data()
    {
        QTest::addColumn<qint64>("pid");
        QTest::addColumn<quint32>("uid");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("isOtherCopy");
        // The test passes 100 as its own process and 1000 as its own user. Each row expecting
        // false differs from this one in a single field, so it shows that this field alone rules a
        // process out.
        QTest::newRow("older copy") << qint64(200) << quint32(1000) << "Vellumcraft" << true;
        QTest::newRow("other product name") << qint64(200) << quint32(1000) << "Driftwoodsentinel" << true;
        QTest::newRow("lower-case name listed") << qint64(200) << quint32(1000) << "cobblestrand" << true;
        QTest::newRow("letter case differs") << qint64(200) << quint32(1000) << "driftwoodsentinel" << false;
        QTest::newRow("this program's file") << qint64(200) << quint32(1000) << "vellumcraft" << false;
        QTest::newRow("this process") << qint64(100) << quint32(1000) << "Vellumcraft" << false;
        QTest::newRow("another user's") << qint64(200) << quint32(0) << "Vellumcraft" << false;
        QTest::newRow("name as a prefix") << qint64(200) << quint32(1000) << "Vellumcraft-helper" << false;
    }
    void otherCopiesAreThisUsersProcessesOfTheNames()
    {
        QFETCH(qint64, pid);
        QFETCH(quint32, uid);
        QFETCH(QString, name);
        QFETCH(bool, isOtherCopy);
        QCOMPARE(OtherInstanceTerminator::isOtherCopy(Process{pid, uid, name}, 100, 1000,
                                                      OtherInstanceTerminator::namesOfOtherCopies()),
                 isOtherCopy);
    }

    void nothingFoundMeansNothingToWaitFor()
    {
        ManualClock clock;
        OtherInstanceTerminator terminator(clock);
        QSignalSpy forced(&terminator, &OtherInstanceTerminator::forceTerminationFinished);
        // With no match the call returns false and leaves no timer, so even a full delay later no
        // signal is emitted.
        QVERIFY(!terminator.terminateOthers({uniqueName("nobody")}));
        QCOMPARE(clock.pendingTimers(), 0);
        clock.advance(OtherInstanceTerminator::forceDelay.count());
        QCOMPARE(forced.size(), 0);
    }

    void olderCopiesAreAskedToQuitAndForcedAfterTwoSeconds()
    {
        const QString polite = uniqueName("polite");
        const QString stubborn = uniqueName("stubborn");
        // Differs from the polite name in letter case alone: "polite-000000ff" becomes
        // "POLITE-000000FF".
        const QString bystander = polite.toUpper();
        NamedProcess quits(m_dir, polite, QStringLiteral("/bin/sleep"), {QStringLiteral("60")});
        // Ignores SIGTERM and waits on its open standard input.
        NamedProcess ignores(m_dir, stubborn, QStringLiteral("/bin/dash"),
                             {QStringLiteral("-c"), QStringLiteral("trap '' TERM; echo ready; read line")});
        NamedProcess unrelated(m_dir, bystander, QStringLiteral("/bin/sleep"), {QStringLiteral("60")});
        // The script prints its line after setting the trap. Without this wait SIGTERM could
        // arrive first and end the shell like any other process.
        QVERIFY(ignores.process.waitForReadyRead(5000));

        ManualClock clock;
        OtherInstanceTerminator terminator(clock);
        QSignalSpy forced(&terminator, &OtherInstanceTerminator::forceTerminationFinished);
        LogRecorder log;
        QVERIFY(terminator.terminateOthers({polite, stubborn}));

        // The clock has not moved yet, so this exit is owed to the first request and not to the
        // forced end.
        QVERIFY(quits.process.waitForFinished(5000));
        QCOMPARE(quits.process.exitStatus(), QProcess::CrashExit);
        QCOMPARE(quits.process.exitCode(), SIGTERM); // the signal that ended it
        // One step short of the delay nothing may be forced; the single step below then crosses
        // it.
        clock.advance(OtherInstanceTerminator::forceDelay.count() - 1);
        QCOMPARE(ignores.process.state(), QProcess::Running);
        QCOMPARE(forced.size(), 0);

        clock.advance(1);
        QCOMPARE(forced.size(), 1);
        // Two processes were asked to quit, but the polite one is gone by now, so the signal
        // reports just the stubborn one.
        QCOMPARE(forced.at(0).at(0).toInt(), 1);
        QVERIFY(ignores.process.waitForFinished(5000));
        QCOMPARE(ignores.process.exitStatus(), QProcess::CrashExit);
        QCOMPARE(ignores.process.exitCode(), SIGKILL);
        // Letter case counts: the bystander runs on.
        QCOMPARE(unrelated.process.state(), QProcess::Running);
        QVERIFY(log.contains(QStringLiteral("Asked an older copy")));
    }
};

// No widgets are used, so a QCoreApplication is enough and no display is needed.
QTEST_GUILESS_MAIN(tst_OtherInstanceTerminator)
#include "tst_OtherInstanceTerminator.moc"
