#include "ExecutionServiceFixture.h"
#include "Services/Execution/ExecutionTriggerRunStarter.h"
#include "Services/Watching/WatchedFolderService.h"
#include "Storage/RunRepository.h"
#include "Storage/TriggerRepository.h"
#include "Utilities/MonotonicClock.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

QList<Run> storedRuns(ExecutionServiceFixture &f)
{
    auto runs = f.committedRuns().fetchRecentRuns(1000);
    return runs ? *runs : QList<Run>();
}

bool settled(ExecutionServiceFixture &f, qsizetype runCount)
{
    const QList<Run> runs = storedRuns(f);
    if (runs.size() != runCount)
        return false;
    for (const Run &run : runs) {
        if (!isTerminal(run.status))
            return false;
    }
    return f.service->queueSnapshot().active == 0 && f.service->queueSnapshot().pending == 0;
}

// The stored runs, for a failure message.
QByteArray describe(ExecutionServiceFixture &f)
{
    QStringList lines;
    for (const Run &run : storedRuns(f))
        lines.append(run.inputSummary + QLatin1Char(' ') + label(run.status) + QLatin1Char(' ') +
                     run.errorMessage.value_or(QString()));
    return lines.join(QLatin1Char('\n')).toUtf8();
}

void writeFile(const QString &path, const QByteArray &bytes, QIODevice::OpenMode mode = QIODevice::WriteOnly)
{
    QFile file(path);
    QVERIFY(file.open(mode));
    QCOMPARE(file.write(bytes), bytes.size());
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// An answer of `output` with one image artifact, "Sketch.png".
RunResult answerWithSketch(const QString &output)
{
    RunResult result;
    result.output = output;
    RunArtifactResult artifact;
    artifact.kind = RunArtifactKind::image;
    artifact.displayName = QStringLiteral("Sketch.png");
    artifact.data = QByteArray("img");
    result.artifacts = {artifact};
    return result;
}

// A trigger named "Inbox" that runs `prompt` by `rules`, and the folder watcher that fires it, started.
// Real time for the quiet period: the tool's writes come as the processes run.
struct WatchedInbox {
    WatchedInbox(ExecutionServiceFixture &f, const Prompt &prompt, const WatchedFolderConfig &rules)
        : starter(*f.service),
          watcher(TriggerRepository(f.library.pool), PromptRepository(f.library.pool), f.settings, starter,
                  f.promptSaves, systemFolderEventStreamFactory(), MonotonicClock::system())
    {
        if (!TriggerRepository(f.library.pool)
                 .saveTrigger(Trigger(UuidText::generate(), QStringLiteral("Inbox"), QString(), prompt.id,
                                      true, rules, f.clock.now())))
            qFatal("the trigger was not stored");
        watcher.start();
    }

    ExecutionTriggerRunStarter starter;
    WatchedFolderService watcher;
};

} // namespace

// A triggered prompt whose output file lands in the watched folder, through the real execution
// service, a fake claude tool and real inotify: the application's own writes never fire the
// trigger again; a user's change of the output does.
class tst_FolderTriggerOwnWrites : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void outputBesideTheInputDoesNotFireAgain_data()
    {
        QTest::addColumn<int>("policy");
        QTest::newRow("createNew") << int(OutputFileConflictPolicy::createNew);
        QTest::newRow("overwrite") << int(OutputFileConflictPolicy::overwrite);
        QTest::newRow("append") << int(OutputFileConflictPolicy::append);
    }

    void outputBesideTheInputDoesNotFireAgain()
    {
        QFETCH(int, policy);
        ExecutionServiceFixture f;
        f.build([](ExecutionService::Environment &environment) {
            environment.adapterLookup = AIBackendRegistry::adapter;
        });
        const ScriptFolder &scripts = f.login.folder();
        const QString calls = scripts.filePath(QStringLiteral("calls"));
        // Logs the prompt it was given on standard input and answers "out-N" for its N-th call.
        const QString tool = scripts.writeScript(
            QStringLiteral("claude"),
            QStringLiteral("last=$(cat)\n"
                           "printf '%s\\n' \"$last\" | head -n 1 >> \"%1\"\n"
                           "n=$(wc -l < \"%1\" | tr -d ' ')\n"
                           "printf '{\"type\":\"result\",\"subtype\":\"success\",\"is_error\":false,"
                           "\"result\":\"out-%s\"}\\n' \"$n\"\n")
                .arg(calls));
        const AIProfile profile = f.profile(AIBackend::claudeCLI, {{QStringLiteral("executablePath"), tool}});
        const Prompt prompt = f.prompt(QStringLiteral("Summarise {{VAR:input-file-name}}."), [&](Prompt &p) {
            p.aiProfileMode = AIProfileMode::fixed;
            p.defaultAIProfileID = profile.id;
            p.outputFilePath = QStringLiteral("result.md");
            p.outputFileConflictPolicy = OutputFileConflictPolicy(policy);
        });

        QTemporaryDir inbox;
        WatchedFolderConfig rules;
        rules.folderPath = inbox.path();
        rules.recursive = true;
        rules.debounceMs = 50;
        rules.fileExtensions = {QStringLiteral("txt"), QStringLiteral("md")};
        WatchedInbox watched(f, prompt, rules);
        QVERIFY(watched.watcher.isRunning());

        // Each dropped file runs once. The first run creates result.md, the later ones meet it
        // (a new name, a replacement, an append); the next file is dropped only after a run has
        // written, so an output that fired would show up as an extra run.
        const QStringList dropped{QStringLiteral("one.txt"), QStringLiteral("two.txt"),
                                  QStringLiteral("three.txt")};
        for (qsizetype index = 0; index < dropped.size(); ++index) {
            writeFile(inbox.filePath(dropped.at(index)), "notes");
            QTRY_VERIFY2_WITH_TIMEOUT(settled(f, index + 1), describe(f).constData(), 20000);
        }
        QCOMPARE(readFile(calls),
                 QByteArray("Summarise one.txt.\nSummarise two.txt.\nSummarise three.txt.\n"));
        const QString result = inbox.filePath(QStringLiteral("result.md"));
        switch (OutputFileConflictPolicy(policy)) {
        case OutputFileConflictPolicy::createNew:
            QCOMPARE(readFile(result), QByteArray("out-1"));
            QCOMPARE(readFile(inbox.filePath(QStringLiteral("result 3.md"))), QByteArray("out-3"));
            break;
        case OutputFileConflictPolicy::overwrite:
            QCOMPARE(readFile(result), QByteArray("out-3"));
            break;
        default:
            QVERIFY2(readFile(result).startsWith("out-1") && readFile(result).contains("out-3"),
                     readFile(result).constData());
            break;
        }

        // A file in a subfolder (its output goes there) runs once the watcher has seen the last
        // write of result.md: the edit below comes after it, not within the same moment.
        QVERIFY(QDir(inbox.path()).mkdir(QStringLiteral("later")));
        writeFile(inbox.filePath(QStringLiteral("later/four.txt")), "notes");
        QTRY_VERIFY2_WITH_TIMEOUT(settled(f, 4), describe(f).constData(), 20000);

        // A user's later edit of the output is an ordinary change.
        writeFile(result, "edited by hand\n", QIODevice::Append);
        QTRY_VERIFY_WITH_TIMEOUT(readFile(calls).contains("Summarise result.md."), 20000);
        QTRY_VERIFY2_WITH_TIMEOUT(settled(f, 5), describe(f).constData(), 20000);
    }

    // Folders a run makes in the watched folder (its output's, its artifacts', every level of them)
    // are the application's own writes as its files are: at a limit that would let a chain of runs
    // go on for ever, one dropped file gives one run.
    void foldersARunMakesDoNotFire_data()
    {
        QTest::addColumn<bool>("realTool");
        QTest::addColumn<QString>("outputFile");
        QTest::addColumn<QString>("artifactFolder");
        QTest::addColumn<QString>("written");
        QTest::newRow("an output folder named for the input")
            << true << "{{VAR:input-file-basename}}-out/result.md"
            << ""
            << "one-out/result.md";
        QTest::newRow("fixed output and artifact folders") << false << "made-by-app/x.md"
                                                           << "made-by-app/art/pictures"
                                                           << "made-by-app/x.md";
    }

    void foldersARunMakesDoNotFire()
    {
        QFETCH(bool, realTool);
        QFETCH(QString, outputFile);
        QFETCH(QString, artifactFolder);
        QFETCH(QString, written);
        ExecutionServiceFixture f;
        AIProfile profile;
        if (realTool) {
            f.build([](ExecutionService::Environment &environment) {
                environment.adapterLookup = AIBackendRegistry::adapter;
            });
            const QString tool = f.login.folder().writeScript(
                QStringLiteral("claude"), QStringLiteral("cat > /dev/null\n"
                                                         "printf '{\"type\":\"result\",\"subtype\":"
                                                         "\"success\",\"is_error\":false,\"result\":"
                                                         "\"done\"}\\n'\n"));
            profile = f.profile(AIBackend::claudeCLI, {{QStringLiteral("executablePath"), tool}});
        } else {
            f.adapter->answerResult(answerWithSketch(QStringLiteral("done")));
            profile = f.profile();
        }
        const Prompt prompt = f.prompt(QStringLiteral("Summarise {{VAR:input-file-name}}."), [&](Prompt &p) {
            p.aiProfileMode = AIProfileMode::fixed;
            p.defaultAIProfileID = profile.id;
            p.outputFilePath = outputFile;
            p.outputFileConflictPolicy = OutputFileConflictPolicy::overwrite;
            if (!artifactFolder.isEmpty())
                p.artifactFolderPath = artifactFolder;
        });

        QTemporaryDir inbox;
        WatchedFolderConfig rules;
        rules.folderPath = inbox.path();
        rules.recursive = true;
        rules.debounceMs = 50;
        rules.maxRunsPerMinute = 600;
        WatchedInbox watched(f, prompt, rules);
        QVERIFY(watched.watcher.isRunning());

        writeFile(inbox.filePath(QStringLiteral("one.txt")), "notes");
        QTRY_VERIFY2_WITH_TIMEOUT(settled(f, 1), describe(f).constData(), 20000);
        QCOMPARE(storedRuns(f).constFirst().outputFilePath, std::optional<QString>(inbox.filePath(written)));
        if (!artifactFolder.isEmpty()) {
            const QStringList runFolders =
                QDir(inbox.filePath(artifactFolder)).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
            QCOMPARE(runFolders.size(), 1);
            QCOMPARE(readFile(inbox.filePath(artifactFolder + u'/' + runFolders.constFirst() +
                                             QStringLiteral("/Sketch.png"))),
                     QByteArray("img"));
        }

        // A later file's events come after those of every folder the first run made: once its run
        // is over, a folder that had fired would have started a run before it.
        writeFile(inbox.filePath(QStringLiteral("two.txt")), "notes");
        const auto secondDone = [&] {
            const QList<Run> runs = storedRuns(f);
            return std::any_of(runs.cbegin(), runs.cend(),
                               [](const Run &run) {
                                   return run.inputSummary.contains(QStringLiteral("two.txt")) &&
                                          isTerminal(run.status);
                               }) &&
                   f.service->queueSnapshot().active == 0 && f.service->queueSnapshot().pending == 0;
        };
        QTRY_VERIFY2_WITH_TIMEOUT(secondDone(), describe(f).constData(), 20000);
        QVERIFY2(settled(f, 2), describe(f).constData());
        for (const Run &run : storedRuns(f))
            QCOMPARE(run.status, RunStatus::succeeded);
    }

    // A folder inside the watched folder swapped for a link to the user's own files while the run
    // works: the run's output and artifacts never go through it, whatever the policy; the run
    // names the link, and the files the link points to stay as they were.
    void aFolderSwappedForALinkDuringTheRunTakesNothingOut_data()
    {
        QTest::addColumn<int>("policy");
        QTest::addColumn<QString>("artifactFolder");
        QTest::newRow("overwrite") << int(OutputFileConflictPolicy::overwrite) << QString();
        QTest::newRow("append") << int(OutputFileConflictPolicy::append) << QString();
        QTest::newRow("create new") << int(OutputFileConflictPolicy::createNew) << QString();
        QTest::newRow("artifacts beside the input") << int(OutputFileConflictPolicy::overwrite) << "art";
    }

    void aFolderSwappedForALinkDuringTheRunTakesNothingOut()
    {
        QFETCH(int, policy);
        QFETCH(QString, artifactFolder);
        ExecutionServiceFixture f;
        f.adapter->answerResult(answerWithSketch(QStringLiteral("the answer")));
        f.adapter->hold();
        const AIProfile profile = f.profile();
        const Prompt prompt = f.prompt(QStringLiteral("Summarise {{VAR:input-file-name}}."), [&](Prompt &p) {
            p.aiProfileMode = AIProfileMode::fixed;
            p.defaultAIProfileID = profile.id;
            p.outputFilePath = QStringLiteral("{{VAR:input-file-basename}}.md");
            p.outputFileConflictPolicy = OutputFileConflictPolicy(policy);
            if (!artifactFolder.isEmpty())
                p.artifactFolderPath = artifactFolder;
        });

        QTemporaryDir home;
        const QString inbox = home.filePath(QStringLiteral("w"));
        const QString notes = home.filePath(QStringLiteral("notes"));
        QVERIFY(QDir().mkpath(inbox + QStringLiteral("/o/sub")));
        QVERIFY(QDir().mkpath(notes));
        writeFile(notes + QStringLiteral("/todo.md"), "mine\n");
        WatchedFolderConfig rules;
        rules.folderPath = inbox;
        rules.recursive = true;
        rules.debounceMs = 50;
        // The swap's own events (a folder gone, a link made) start nothing.
        rules.allowedEvents = {WatchedFolderEvent::fileAdded};
        rules.fileExtensions = {QStringLiteral("txt")};
        WatchedInbox watched(f, prompt, rules);
        QVERIFY(watched.watcher.isRunning());

        writeFile(inbox + QStringLiteral("/o/sub/todo.txt"), "notes");
        QTRY_COMPARE_WITH_TIMEOUT(f.adapter->waiting(), 1, 20000);
        // The input's folder becomes a link to the user's notes while the tool works.
        const QString sub = inbox + QStringLiteral("/o/sub");
        QVERIFY(QDir(sub).removeRecursively());
        QVERIFY(QFile::link(notes, sub));
        f.adapter->release();
        QTRY_VERIFY2_WITH_TIMEOUT(settled(f, 1), describe(f).constData(), 20000);

        QCOMPARE(QDir(notes).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("todo.md")});
        QCOMPARE(readFile(notes + QStringLiteral("/todo.md")), QByteArray("mine\n"));
        const Run run = storedRuns(f).constFirst();
        QCOMPARE(run.status, RunStatus::succeeded);
        QCOMPARE(run.outputFilePath, std::nullopt);
        QVERIFY2(run.errorMessage.value_or(QString()).contains(sub + QStringLiteral(" is a symbolic link")),
                 qPrintable(run.errorMessage.value_or(QString())));
    }

    // A dropped file's name cannot steer a run's output out of the watched folder: "...txt" has the
    // basename "..", which becomes a folder's name inside it.
    void aFileNameNeverTakesTheOutputOutOfTheWatchedFolder()
    {
        ExecutionServiceFixture f;
        RunResult result;
        result.output = QStringLiteral("done");
        f.adapter->answerResult(result);
        const AIProfile profile = f.profile();
        const Prompt prompt = f.prompt(QStringLiteral("Summarise {{VAR:input-file-name}}."), [&](Prompt &p) {
            p.aiProfileMode = AIProfileMode::fixed;
            p.defaultAIProfileID = profile.id;
            p.outputFilePath = QStringLiteral("{{VAR:input-file-basename}}/result.md");
            p.outputFileConflictPolicy = OutputFileConflictPolicy::overwrite;
        });

        QTemporaryDir above;
        const QString inbox = above.filePath(QStringLiteral("inbox"));
        QVERIFY(QDir().mkpath(inbox));
        WatchedFolderConfig rules;
        rules.folderPath = inbox;
        rules.ignoreHidden = false;
        rules.debounceMs = 50;
        WatchedInbox watched(f, prompt, rules);
        QVERIFY(watched.watcher.isRunning());

        writeFile(inbox + QStringLiteral("/...txt"), "notes");
        QTRY_VERIFY2_WITH_TIMEOUT(settled(f, 1), describe(f).constData(), 20000);
        const QString written = inbox + QStringLiteral("/__/result.md");
        QCOMPARE(storedRuns(f).constFirst().outputFilePath, std::optional<QString>(written));
        QCOMPARE(readFile(written), QByteArray("done"));
        QCOMPARE(QDir(above.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("inbox")});
    }
};

QTEST_GUILESS_MAIN(tst_FolderTriggerOwnWrites)
#include "tst_FolderTriggerOwnWrites.moc"
