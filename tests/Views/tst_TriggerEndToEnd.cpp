// A trigger made in the editor reaches the real folder watcher: over a real library, real inotify
// and a fake `claude` tool run as a child process for every run the watcher starts. The editor's
// autosave stores it and re-arms the watcher; a file added to the folder then runs the tool, and
// after pausing it does not.
#include "../Backends/ScriptFolder.h"
#include "Backends/ProcessRunner.h"
#include "Services/Execution/TriggerRunStarter.h"
#include "Services/Library/PromptSaveWriter.h"
#include "Services/Settings/SettingsService.h"
#include "Services/Watching/FolderEventStream.h"
#include "Services/Watching/WatchedFolderService.h"
#include "TriggerLibraryFixture.h"
#include "Utilities/MonotonicClock.h"
#include "Views/Triggers/TriggerEditorModel.h"
#include "support/FakeFileSelectionPanel.h"
#include "support/InMemorySettingsStore.h"
#include "support/ManualClock.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Stands in for the execution service: runs the fake tool with the trigger's name, the prompt's
// name and the file, as a CLI backend runs its tool.
class ToolRunStarter final : public TriggerRunStarter {
public:
    explicit ToolRunStarter(QString tool) : m_tool(std::move(tool)) {}

    Question startTriggeredRuns(const Prompt &prompt, const QString &inputText,
                                const QList<InputAsset> &inputs, const QUuid &, const QString &triggerName,
                                RunStartReads &) override
    {
        const QString input = inputs.isEmpty() ? inputText : inputs.first().path.value_or(QString());
        auto result = ProcessRunner::run(m_tool, {triggerName, prompt.name, input}, std::nullopt, QString(),
                                         10, CancellationToken());
        if (!result || result->exitCode != 0)
            qWarning("the tool failed");
        return Question::none;
    }

private:
    QString m_tool;
};

// The screens' handle on the real watcher.
class ServiceWatcher final : public FolderWatcherControl {
public:
    explicit ServiceWatcher(WatchedFolderService &service) : m_service(service) {}
    void reload() override { m_service.reload(); }
    void stop() override { m_service.stop(); }

private:
    WatchedFolderService &m_service;
};

} // namespace

class tst_TriggerEndToEnd : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void aTriggerMadeInTheEditorRunsUntilItIsPaused()
    {
        TriggerLibraryFixture f;
        const Prompt summarise = f.addPrompt(u"Summarise"_s);
        QTemporaryDir inbox;
        // Every output stays outside the watched folder, or the trigger would fire on it.
        ScriptFolder scripts;
        const QString log = scripts.filePath(u"runs.log"_s);
        const QString claude = scripts.writeScript(
            u"claude"_s, u"printf '%s|%s|%s\\n' \"$1\" \"$2\" \"$3\" >> '%1'\n"_s.arg(log));
        const auto runs = [&log] {
            QFile file(log);
            return file.open(QIODevice::ReadOnly)
                       ? QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts)
                       : QStringList();
        };

        InMemorySettingsStore store;
        SettingsService settings(store);
        ToolRunStarter starter(claude);
        PromptSaveWriter saves(f.library.promptRepository());
        WatchedFolderService service(TriggerRepository(f.library.pool()), f.library.promptRepository(),
                                     settings, starter, saves, systemFolderEventStreamFactory(),
                                     MonotonicClock::system());
        ServiceWatcher watcher(service);
        TriggerViewModel triggers(f.repository, f.library.promptRepository(), watcher);
        service.start();

        triggers.reload();
        triggers.createTrigger();
        QVERIFY(triggers.selectedTrigger());
        ManualClock clock;
        FakeFileSelectionPanel chooser;
        TriggerEditorModel editor(triggers, *triggers.selectedTrigger(), clock, &chooser);
        QCoreApplication::processEvents();
        editor.chooseFolder();
        chooser.confirm({inbox.path()});
        editor.toggleEvent(WatchedFolderEvent::fileAdded);
        editor.setPromptSearchQuery(u"summ"_s);
        QCOMPARE(editor.promptSearchResults().size(), 1);
        editor.addPrompt(editor.promptSearchResults().first());
        QVERIFY(editor.folderSettings().commitIntegerFieldText(&WatchedFolderConfig::debounceMs, u"50"_s));
        clock.advance(TriggerEditorModel::saveDelayMilliseconds);
        const Trigger stored = *f.stored(editor.edited().id);
        QCOMPARE(stored.watchedFolder->folderPath, inbox.path());
        QCOMPARE(stored.promptIDs, QList<QUuid>{summarise.id});

        const QString first = inbox.filePath(u"report.txt"_s);
        QVERIFY(QFile(first).open(QIODevice::WriteOnly));
        QTRY_COMPARE_WITH_TIMEOUT(runs(), QStringList{u"New Trigger|Summarise|"_s + first}, 10000);

        // A second, stored trigger on the same folder shows when the watcher has seen a file.
        WatchedFolderConfig control = *stored.watchedFolder;
        f.storeTrigger(u"Control"_s, {summarise.id}, true, control, 9);
        editor.toggleEnabled();
        clock.advance(TriggerEditorModel::saveDelayMilliseconds);
        QVERIFY(!f.stored(stored.id)->enabled);

        const QString second = inbox.filePath(u"second.txt"_s);
        QVERIFY(QFile(second).open(QIODevice::WriteOnly));
        QTRY_VERIFY_WITH_TIMEOUT(runs().contains(u"Control|Summarise|"_s + second), 10000);
        QVERIFY(!runs().contains(u"New Trigger|Summarise|"_s + second));
        QCOMPARE(runs().size(), 2);
    }
};

QTEST_GUILESS_MAIN(tst_TriggerEndToEnd)
#include "tst_TriggerEndToEnd.moc"
