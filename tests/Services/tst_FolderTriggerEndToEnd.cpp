#include "Backends/ProcessRunner.h"
#include "Backends/ScriptFolder.h"
#include "Services/SettingsService.h"
#include "Services/TriggerRunStarter.h"
#include "Services/WatchedFolderService.h"
#include "Storage/RepositoryTestSupport.h"
#include "Utilities/Clock.h"
#include "support/InMemoryUserDefaultsStore.h"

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

    void startTriggeredRuns(const Prompt &prompt, const QString &inputText, const QList<InputAsset> &inputs,
                            const QUuid &, const QString &triggerName) override
    {
        const QString input = inputs.isEmpty() ? inputText : inputs.first().path.value_or(QString());
        const QString events =
            inputs.isEmpty() ? QString() : inputs.first().metadata.value(InputAsset::triggeredByKey());
        auto result = ProcessRunner::run(m_tool, {triggerName, prompt.name, events, input}, std::nullopt,
                                         QString(), 10, CancellationToken());
        if (!result || result->exitCode != 0)
            qWarning("the tool failed");
    }

private:
    QString m_tool;
};

} // namespace

class tst_FolderTriggerEndToEnd : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void fileDroppedIntoTheFolderRunsTheToolOncePerLock()
    {
        Library library;
        QVERIFY(library.insert(ProjectRecord(project(1, QStringLiteral("Inbox"), true))));
        QVERIFY(library.insert(PromptRecord(prompt(2, uuid(1), QStringLiteral("Summarise"), QStringLiteral("sum")))));
        QTemporaryDir folder;
        QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("incoming")));
        WatchedFolderConfig rules;
        rules.folderPath = folder.path();
        rules.debounceMs = 100;
        rules.fileExtensions = {QStringLiteral("txt")};
        QVERIFY(library.insert(TriggerRecord(Trigger(uuid(10), QStringLiteral("Inbox watcher"), QString(), uuid(2),
                                                     {uuid(2)}, true, rules, at(0)))));

        ScriptFolder scripts;
        const QString log = scripts.filePath(QStringLiteral("runs.log"));
        const QString tool =
            scripts.writeScript(QStringLiteral("tool"), QStringLiteral("printf '%s|%s|%s|%s\\n' \"$1\" \"$2\" \"$3\" "
                                                                       "\"$4\" >> '%1'\n")
                                                            .arg(log));
        InMemoryUserDefaultsStore store;
        SettingsService settings(store);
        ToolRunStarter starter(tool);
        WatchedFolderService service(TriggerRepository(library.pool), PromptRepository(library.pool), settings,
                                     starter, systemFSEventStreamFactory(), Clock::system());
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

        QTRY_VERIFY(QFileInfo(log).size() > 0);
        QTest::qWait(400);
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
        QCOMPARE(library.integer(QStringLiteral("SELECT COUNT(*) FROM trigger_fire_locks WHERE inputPath = ?"),
                                 {path}),
                 1);

        // Changed again while its lock lives: nothing runs.
        QVERIFY(file.open(QIODevice::Append));
        QVERIFY(file.write(" and more") > 0);
        file.close();
        QTest::qWait(600);
        QCOMPARE(QFileInfo(log).size(), written.size());
    }
};

QTEST_GUILESS_MAIN(tst_FolderTriggerEndToEnd)
#include "tst_FolderTriggerEndToEnd.moc"
