#include "Backends/ProcessRunner.h"
#include "Backends/ScriptFolder.h"
#include "Services/Execution/TriggerRunStarter.h"
#include "Services/Library/PromptSaveWriter.h"
#include "Services/Notifications/linux/FreedesktopNotificationCenter.h"
#include "Services/Settings/SettingsService.h"
#include "Services/Watching/WatchedFolderService.h"
#include "Storage/RepositoryTestSupport.h"
#include "support/FakeNotificationServer.h"
#include "support/InMemorySettingsStore.h"
#include "support/ManualClock.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace RepositoryTestSupport;

namespace {

// Stands in for the execution service: runs a small tool as a real child process with the run's
// input, the way a CLI backend would.
class ToolRunStarter final : public TriggerRunStarter {
public:
    explicit ToolRunStarter(QString tool) : m_tool(std::move(tool)) {}

    Question startTriggeredRuns(const Prompt &prompt, const QString &inputText,
                                const QList<InputAsset> &inputs, const QUuid &, const QString &triggerName,
                                RunStartReads &) override
    {
        const QString input = inputs.isEmpty() ? inputText : inputs.first().path.value_or(QString());
        const QString events =
            inputs.isEmpty() ? QString() : inputs.first().metadata.value(InputAsset::triggeredByKey());
        auto result = ProcessRunner::run(m_tool, {triggerName, prompt.name, events, input}, std::nullopt,
                                         QString(), 10, CancellationToken());
        if (!result || result->exitCode != 0)
            qWarning("the tool failed");
        return Question::none;
    }

private:
    QString m_tool;
};

QStringList loggedLines(const QString &log)
{
    QFile file(log);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

// A library with one prompt and the trigger "Inbox watcher" on `rules`, a tool that logs each run
// to "runs.log", and the watcher over real inotify, telling the stand-in notification server.
struct WatchedInbox {
    explicit WatchedInbox(const WatchedFolderConfig &rules) : quietMs(rules.debounceMs)
    {
        if (!server.registerOnBus())
            qFatal("the stand-in notification server is not on the bus");
        if (!library.insert(ProjectRecord(project(1, QStringLiteral("Inbox"), true))) ||
            !library.insert(
                PromptRecord(prompt(2, uuid(1), QStringLiteral("Summarise"), QStringLiteral("sum")))) ||
            !library.insert(TriggerRecord(Trigger(uuid(10), QStringLiteral("Inbox watcher"), QString(),
                                                  uuid(2), {uuid(2)}, true, rules, at(0)))))
            qFatal("the library was not filled");
        service.setNotificationCenter(&center);
        service.start();
    }

    QStringList runs() const { return loggedLines(log); }

    // Lets the event loop run until `done`, ending each quiet period on the clock once the
    // watcher holds events for it.
    template <class Done> bool settleUntil(Done done, int timeoutMs = 10000)
    {
        QDeadlineTimer deadline(timeoutMs);
        while (!done()) {
            if (deadline.hasExpired())
                return false;
            if (service.hasPendingFire(uuid(10)))
                clock.advance(quietMs);
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        return true;
    }

    qint64 quietMs;
    FakeNotificationServer server{{QStringLiteral("body")}};
    FreedesktopNotificationCenter center;
    Library library;
    ScriptFolder scripts;
    QString log = scripts.filePath(QStringLiteral("runs.log"));
    QString tool = scripts.writeScript(QStringLiteral("tool"),
                                       QStringLiteral("printf '%s\\n' \"$4\" >> '%1'\n").arg(log));
    InMemorySettingsStore store;
    SettingsService settings{store};
    ToolRunStarter starter{tool};
    ManualClock clock;
    PromptSaveWriter saves{PromptRepository(library.pool)};
    WatchedFolderService service{TriggerRepository(library.pool),
                                 PromptRepository(library.pool),
                                 settings,
                                 starter,
                                 saves,
                                 systemFolderEventStreamFactory(),
                                 clock};
};

// A firing starts one file's runs per event loop turn: runs the turns a small batch has left.
void finishFiring()
{
    for (int turn = 0; turn < 20; ++turn)
        QCoreApplication::sendPostedEvents();
}

void touch(const QString &path)
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
}

} // namespace

class tst_FolderTriggerEndToEnd : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void fileDroppedIntoTheFolderRunsTheToolOncePerLock()
    {
        Library library;
        QVERIFY(library.insert(ProjectRecord(project(1, QStringLiteral("Inbox"), true))));
        QVERIFY(library.insert(
            PromptRecord(prompt(2, uuid(1), QStringLiteral("Summarise"), QStringLiteral("sum")))));
        QTemporaryDir folder;
        QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("incoming")));
        WatchedFolderConfig rules;
        rules.folderPath = folder.path();
        rules.debounceMs = 100;
        rules.fileExtensions = {QStringLiteral("txt")};
        QVERIFY(library.insert(TriggerRecord(Trigger(uuid(10), QStringLiteral("Inbox watcher"), QString(),
                                                     uuid(2), {uuid(2)}, true, rules, at(0)))));

        ScriptFolder scripts;
        const QString log = scripts.filePath(QStringLiteral("runs.log"));
        const QString tool = scripts.writeScript(
            QStringLiteral("tool"), QStringLiteral("printf '%s|%s|%s|%s\\n' \"$1\" \"$2\" \"$3\" "
                                                   "\"$4\" >> '%1'\n")
                                        .arg(log));
        InMemorySettingsStore store;
        SettingsService settings(store);
        ToolRunStarter starter(tool);
        ManualClock clock;
        PromptSaveWriter saves(PromptRepository(library.pool));
        WatchedFolderService service(TriggerRepository(library.pool), PromptRepository(library.pool),
                                     settings, starter, saves, systemFolderEventStreamFactory(), clock);
        service.start();
        QVERIFY(service.isRunning());

        // Written in a folder that existed before, in pieces, next to a file the rules leave out.
        const QString path = folder.filePath(QStringLiteral("incoming/report.txt"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.write("first half, ") > 0 && file.flush());
        QVERIFY(file.write("second half") > 0);
        file.close();
        QFile other(folder.filePath(QStringLiteral("incoming/picture.png")));
        QVERIFY(other.open(QIODevice::WriteOnly));
        other.close();

        // The quiet period ends on the clock once the events are in; the tool runs within the firing.
        QTRY_VERIFY(service.hasPendingFire(uuid(10)));
        clock.advance(100);
        finishFiring();
        QVERIFY(QFileInfo(log).size() > 0);
        QFile written(log);
        QVERIFY(written.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(written.readAll()).split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 1);
        const QStringList fields = lines.first().split(u'|');
        QCOMPARE(fields.size(), 4);
        QCOMPARE(fields.at(0), QStringLiteral("Inbox watcher"));
        QCOMPARE(fields.at(1), QStringLiteral("Summarise"));
        // Both writes fall in one latency window unless the machine stalls in between.
        QVERIFY2(fields.at(2) == QLatin1String("file created") ||
                     fields.at(2) == QLatin1String("file created, file updated"),
                 qPrintable(fields.at(2)));
        QCOMPARE(fields.at(3), path);
        QCOMPARE(library.integer(
                     QStringLiteral("SELECT COUNT(*) FROM trigger_fire_locks WHERE inputPath = ?"), {path}),
                 1);

        // Changed again while its lock lives: nothing runs.
        QVERIFY(file.open(QIODevice::Append));
        QVERIFY(file.write(" and more") > 0);
        file.close();
        QTRY_VERIFY(service.hasPendingFire(uuid(10)));
        clock.advance(100);
        finishFiring();
        QVERIFY(!service.hasPendingFire(uuid(10)));
        QCOMPARE(QFileInfo(log).size(), written.size());
    }

    // The limit keeps protecting the user's spending, but the files it leaves out are told: one
    // notification for the trigger and minute with their count, and the count on the service.
    void burstPastTheRunLimitIsToldOnce()
    {
        QTemporaryDir folder;
        WatchedFolderConfig rules;
        rules.folderPath = folder.path();
        rules.debounceMs = 300;
        rules.maxRunsPerMinute = 3;
        WatchedInbox inbox(rules);
        QVERIFY(inbox.service.isRunning());

        for (int n = 0; n < 10; ++n)
            touch(folder.filePath(QStringLiteral("scan-%1.txt").arg(n)));
        QVERIFY(inbox.settleUntil([&] {
            const auto drops = inbox.service.runLimitDrops(uuid(10));
            return drops && drops->files == 7;
        }));
        QCOMPARE(inbox.runs().size(), 3);
        QCOMPARE(inbox.service.runLimitDrops(uuid(10))->lastDroppedAt, inbox.clock.now());

        QTRY_VERIFY(!inbox.server.received.isEmpty());
        const QString expected =
            QStringLiteral("Trigger \u201CInbox watcher\u201D reached its limit of 3 runs per "
                           "minute; 7 files were not processed.");
        QTRY_COMPARE(inbox.server.received.last().body, expected);
        QCOMPARE(inbox.server.received.first().summary, QStringLiteral("Inbox watcher"));
        // Should the burst reach the watcher in two lists, the second updates the same notification.
        for (qsizetype index = 1; index < inbox.server.received.size(); ++index)
            QCOMPARE(inbox.server.received.at(index).replacesID, 1u);

        // A minute later the limit lets files through again; a new drop starts a new count.
        inbox.clock.advance(61'000);
        for (int n = 10; n < 15; ++n)
            touch(folder.filePath(QStringLiteral("scan-%1.txt").arg(n)));
        QVERIFY(inbox.settleUntil([&] {
            const auto drops = inbox.service.runLimitDrops(uuid(10));
            return inbox.runs().size() == 6 && drops && drops->files == 2;
        }));
        QTRY_COMPARE(
            inbox.server.received.last().body,
            QStringLiteral("Trigger \u201CInbox watcher\u201D reached its limit of 3 runs per minute; 2 "
                           "files were not processed."));
    }

    // A second burst while the first one's locks live: its locked files are passed over without
    // using the limit, and the files past the limit are dropped and keep no lock.
    void secondBurstMeetsTheFirstOnesLocks()
    {
        QTemporaryDir folder;
        WatchedFolderConfig rules;
        rules.folderPath = folder.path();
        rules.debounceMs = 300;
        rules.maxRunsPerMinute = 3;
        WatchedInbox inbox(rules);
        QVERIFY(inbox.service.isRunning());
        const auto write = [&](int n) {
            const QString path = folder.filePath(QStringLiteral("scan-%1.txt").arg(n));
            QFile file(path);
            QVERIFY2(file.open(QIODevice::Append) && file.write("page") == 4, qPrintable(path));
        };
        const auto paths = [&](const QList<int> &numbers) {
            QStringList list;
            for (int n : numbers)
                list.append(folder.filePath(QStringLiteral("scan-%1.txt").arg(n)));
            return list;
        };

        write(1);
        write(3);
        QVERIFY(inbox.settleUntil([&] { return inbox.runs().size() == 2; }));
        for (int n = 1; n <= 5; ++n)
            write(n);
        QVERIFY(inbox.settleUntil([&] {
            const auto drops = inbox.service.runLimitDrops(uuid(10));
            return drops && drops->files == 3;
        }));
        QCOMPARE(inbox.runs(), paths({1, 3, 2}));
        QCOMPARE(inbox.library.texts(
                     QStringLiteral("SELECT inputPath FROM trigger_fire_locks ORDER BY inputPath")),
                 paths({1, 2, 3}));
    }

    // A watched folder deleted with its parent and made again is watched again; the user hears of
    // the loss once, and the service's state clears when the watch is back.
    void removedFolderIsWatchedAgainWhenItComesBack()
    {
        QTemporaryDir root;
        const QString parent = root.filePath(QStringLiteral("work"));
        const QString watched = parent + QStringLiteral("/inbox");
        QVERIFY(QDir().mkpath(watched));
        WatchedFolderConfig rules;
        rules.folderPath = watched;
        rules.debounceMs = 50;
        rules.allowedEvents = {WatchedFolderEvent::fileAdded};
        WatchedInbox inbox(rules);
        QVERIFY(inbox.service.isRunning());
        const QList<FolderWatchProblem> removed{FolderWatchProblem::folderRemoved};

        QVERIFY(QDir(parent).removeRecursively());
        QTRY_COMPARE(inbox.service.watchProblems(uuid(10)), removed);
        QTRY_COMPARE(inbox.server.received.size(), 1);
        QCOMPARE(inbox.server.received.first().summary, QStringLiteral("Inbox watcher"));
        QVERIFY2(inbox.server.received.first().body.contains(watched),
                 qPrintable(inbox.server.received.first().body));

        // Back in two steps: the parent first, then the folder, and a file in it at once.
        QVERIFY(QDir().mkdir(parent));
        QVERIFY(QDir().mkdir(watched));
        touch(watched + QStringLiteral("/first.txt"));
        QTRY_COMPARE(inbox.service.watchProblems(uuid(10)), QList<FolderWatchProblem>());
        QVERIFY(inbox.settleUntil([&] { return !inbox.runs().isEmpty(); }));
        QCOMPARE(inbox.runs(), QStringList{watched + QStringLiteral("/first.txt")});
        touch(watched + QStringLiteral("/second.txt"));
        QVERIFY(inbox.settleUntil([&] { return inbox.runs().size() == 2; }));
        QCOMPARE(inbox.server.received.size(), 1);

        // Gone again: told again, and back again.
        QVERIFY(QDir(watched).removeRecursively());
        QTRY_COMPARE(inbox.server.received.size(), 2);
        QCOMPARE(inbox.service.watchProblems(uuid(10)), removed);
        QVERIFY(QDir().mkdir(watched));
        touch(watched + QStringLiteral("/third.txt"));
        QVERIFY(inbox.settleUntil([&] { return inbox.runs().size() == 3; }));
        QCOMPARE(inbox.runs().last(), watched + QStringLiteral("/third.txt"));
        QCOMPARE(inbox.service.watchProblems(uuid(10)), QList<FolderWatchProblem>());
    }

    void folderReplacedByALinkIsToldWithTheLinksTarget_data()
    {
        QTest::addColumn<QString>("targetName");
        QTest::addColumn<QString>("shownName");
        QTest::newRow("plain") << QStringLiteral("elsewhere") << QStringLiteral("elsewhere");
        // A name that would start a line of its own, or turn what follows around, reads as escapes.
        QTest::newRow("line break") << QStringLiteral("else\nwhere") << QStringLiteral("else\\nwhere");
        QTest::newRow("tab and bell") << QStringLiteral("a\tb\x07") << QStringLiteral("a\\tb\\x07");
        QTest::newRow("bidirectional controls")
            << QStringLiteral("a\u202Egpj.exe\u2066") << QStringLiteral("a\\u202egpj.exe\\u2066");
    }

    // The watched folder gives way to a link: the notification names where the link points, so
    // the user can choose that folder in the trigger.
    void folderReplacedByALinkIsToldWithTheLinksTarget()
    {
        QFETCH(QString, targetName);
        QFETCH(QString, shownName);
        QTemporaryDir root;
        const QString watched = root.filePath(QStringLiteral("inbox"));
        const QString target = root.filePath(targetName);
        QVERIFY(QDir().mkdir(watched));
        QVERIFY(QDir().mkdir(target));
        WatchedFolderConfig rules;
        rules.folderPath = watched;
        rules.debounceMs = 50;
        WatchedInbox inbox(rules);
        QVERIFY(inbox.service.isRunning());

        QVERIFY(QDir(watched).removeRecursively());
        QVERIFY(QFile::link(target, watched));
        QTRY_VERIFY(inbox.service.watchProblems(uuid(10)).contains(FolderWatchProblem::folderIsLink));
        const auto linkNotice = [&] {
            for (const auto &notice : std::as_const(inbox.server.received)) {
                if (notice.body.contains(QStringLiteral("symbolic link")))
                    return notice.body;
            }
            return QString();
        };
        QTRY_VERIFY(!linkNotice().isEmpty());
        const QString body = linkNotice();
        QVERIFY2(body.contains(QStringLiteral("symbolic link to ") + root.filePath(shownName)),
                 qPrintable(body));
        QVERIFY2(!body.contains(u'\n') && !body.contains(u'\t') && !body.contains(QChar(0x202E)) &&
                     !body.contains(QChar(0x2066)),
                 qPrintable(body));
    }
};

QTEST_GUILESS_MAIN(tst_FolderTriggerEndToEnd)
#include "tst_FolderTriggerEndToEnd.moc"
