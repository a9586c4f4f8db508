// Workflow chains through the real execution service on a library file: PROMPT and CHAIN tokens of
// a succeeded run start further runs, fed with their parent's output and linked to it, within the
// depth limit and without loops.
#include "Backends/AIBackendRegistry.h"
#include "Backends/ScriptFolder.h"
#include "ExecutionServiceFixture.h"
#include "Services/Execution/RunQueueActor.h"
#include "Services/Execution/RunSnapshots.h"
#include "Services/Library/PromptSaveWriter.h"
#include "Storage/PromptAttachmentRepository.h"
#include "Storage/RunRepository.h"
#include "support/LogRecorder.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWaitCondition>

#include <algorithm>

namespace {

// Answers each backend call with "<prompt name>(<its text input>)", so every output shows what it
// was fed; fails the prompts named in `failing`, and keeps the calls of closed prompts waiting
// until they are opened. Shared with the adapter's reply, so it outlives every call.
class ChainScript {
public:
    static std::shared_ptr<ChainScript> install(ScriptedBackendAdapter &adapter)
    {
        auto script = std::make_shared<ChainScript>();
        adapter.answer([script](const RunRequest &request) { return script->reply(request); });
        return script;
    }

    void fail(const QString &name)
    {
        QMutexLocker lock(&m_mutex);
        m_failing.insert(name);
    }
    void close(const QString &name)
    {
        QMutexLocker lock(&m_mutex);
        m_closed.insert(name);
    }
    void open(const QString &name)
    {
        QMutexLocker lock(&m_mutex);
        m_closed.remove(name);
        m_opened.wakeAll();
    }
    int waiting(const QString &name) const
    {
        QMutexLocker lock(&m_mutex);
        return int(m_waiting.count(name));
    }

private:
    Expected<RunResult, BackendFailure> reply(const RunRequest &request)
    {
        const QString name = request.prompt.name;
        QMutexLocker lock(&m_mutex);
        // Bounded, so a failing test cannot hang the pool at shutdown.
        QDeadlineTimer deadline(20000);
        m_waiting.append(name);
        while (m_closed.contains(name) && !deadline.hasExpired())
            m_opened.wait(&m_mutex, deadline);
        m_waiting.removeOne(name);
        if (m_failing.contains(name))
            return unexpected(BackendFailure(RunError::other(name + QStringLiteral(" failed."))));
        QString input;
        for (const InputAsset &asset : request.inputs) {
            if (asset.type == InputAssetType::text) {
                input = asset.content.value_or(QString());
                break;
            }
        }
        RunResult result;
        result.output = name + u'(' + input + u')';
        result.exitCode = 0;
        return result;
    }

    mutable QMutex m_mutex;
    QWaitCondition m_opened;
    QSet<QString> m_failing;
    QSet<QString> m_closed;
    QStringList m_waiting;
};

// A stored prompt with a name and a code of its own.
Prompt coded(ExecutionServiceFixture &f, const QString &name, const QString &code, const QString &text,
             const std::function<void(Prompt &)> &adjust = {})
{
    return f.prompt(text, [&](Prompt &prompt) {
        prompt.name = name;
        prompt.chainCode = code;
        if (adjust)
            adjust(prompt);
    });
}

QList<Run> chainRuns(ExecutionServiceFixture &f, const QUuid &rootID)
{
    const auto runs = f.committedRuns().fetchChainRuns(rootID);
    return runs ? *runs : QList<Run>();
}

// The one run of the chain with that prompt name; an invalid run when there is none or several.
Run runNamed(ExecutionServiceFixture &f, const QUuid &rootID, const QString &name)
{
    QList<Run> found;
    for (const Run &run : chainRuns(f, rootID)) {
        if (run.promptNameSnapshot == name)
            found.append(run);
    }
    return found.size() == 1 ? found.first() : Run{};
}

QStringList namesOf(const QList<Run> &runs)
{
    QStringList names;
    for (const Run &run : runs)
        names.append(run.promptNameSnapshot);
    names.sort();
    return names;
}

// Delivers every write notice and queued call so far, a few rounds over, so whatever they start
// (a chained run is started from the notice of its parent's end) has started.
void drain(ExecutionServiceFixture &f)
{
    for (int round = 0; round < 3; ++round) {
        f.service->ledger().waitForWrites();
        QCoreApplication::processEvents();
    }
}

// Lets the event loop run until the chain has `count` runs, all final, nothing in flight, and no
// further run follows once every notice is delivered.
bool waitForChain(ExecutionServiceFixture &f, const QUuid &rootID, qsizetype count, int timeoutMs = 15000)
{
    const bool settled = QTest::qWaitFor(
        [&] {
            const QList<Run> runs = chainRuns(f, rootID);
            return runs.size() == count && f.service->activeRuns().isEmpty() &&
                   std::all_of(runs.begin(), runs.end(),
                               [](const Run &run) { return isTerminal(run.status); });
        },
        timeoutMs);
    if (settled) {
        drain(f);
        return chainRuns(f, rootID).size() == count && f.service->activeRuns().isEmpty();
    }
    qWarning() << "chain runs:" << namesOf(chainRuns(f, rootID));
    return false;
}

QList<InputAsset> inputsOf(const Run &run)
{
    return InputAsset::listFromSnapshot(run.inputSnapshot.value_or(QByteArray()))
        .value_or(QList<InputAsset>());
}

// The attachment as a run's input; the id is new with every run, so it is left out.
InputAsset attachmentInput(const PromptAttachment &attachment, const QUuid &id)
{
    InputAsset input = attachment.asInputAsset();
    input.id = id;
    return input;
}

PromptAttachment storeAttachment(ExecutionServiceFixture &f, const Prompt &prompt, const QString &name,
                                 qint64 secondsAgo)
{
    QDir().mkpath(f.data.path() + QStringLiteral("/Attachments"));
    PromptAttachment attachment;
    attachment.id = UuidText::generate();
    attachment.promptID = prompt.id;
    attachment.displayName = name;
    attachment.storedPath = f.data.path() + QStringLiteral("/Attachments/") + UuidText::format(attachment.id);
    QFile file(attachment.storedPath);
    if (!file.open(QIODevice::WriteOnly) || file.write("abc") != 3)
        qFatal("the attachment file was not written");
    attachment.sizeBytes = 3;
    attachment.createdAt = f.clock.now().addSecs(-secondsAgo);
    if (!PromptAttachmentRepository(f.library.pool).saveAttachment(attachment))
        qFatal("the attachment was not stored");
    return attachment;
}

// A stored run that a chained start can take as its parent.
Run storedParent(ExecutionServiceFixture &f, const std::optional<QUuid> &promptID, qint64 depth,
                 const QString &output = QStringLiteral("parent output"),
                 const std::optional<QUuid> &rootID = std::nullopt, qint64 startedSecondsAgo = 10)
{
    Run run;
    run.id = UuidText::generate();
    run.promptID = promptID;
    run.promptNameSnapshot = QStringLiteral("Parent");
    run.status = RunStatus::succeeded;
    run.startedAt = f.clock.now().addSecs(-startedSecondsAgo);
    run.completedAt = run.startedAt.addSecs(1);
    run.durationMs = 1000;
    run.output = output;
    run.triggerType = depth > 0 ? RunOrigin::chained : RunOrigin::manual;
    run.chainDepth = depth;
    run.rootRunId = rootID;
    if (depth > 0 && !rootID)
        run.rootRunId = UuidText::generate();
    f.service->ledger().persistRun(run);
    return run;
}

QString depthMessage(qint64 maximum)
{
    return QStringLiteral("Maximum chained prompt depth of %1 was exceeded. Chained execution stopped.")
        .arg(maximum);
}

} // namespace

class tst_WorkflowChains : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A CHAIN feeds each member the output of the one before and holds back the commands after
    // it; a PROMPT before it starts its run and lets the CHAIN follow at once.
    void promptAndChainTokensInTheirOrder_data()
    {
        QTest::addColumn<QString>("rootText");
        QTest::addColumn<QString>("held");
        QTest::newRow("chain first") << "Root {{CHAIN:alpha-step|beta-step}} then {{PROMPT:gamma-step}}"
                                     << "Alpha";
        QTest::newRow("prompt first") << "Root {{PROMPT:gamma-step}} then {{CHAIN:alpha-step|beta-step}}"
                                      << "Gamma";
    }
    void promptAndChainTokensInTheirOrder()
    {
        QFETCH(QString, rootText);
        QFETCH(QString, held);
        ExecutionServiceFixture f;
        auto script = ChainScript::install(*f.adapter);
        const AIProfile profile = f.profile();
        const Prompt root = coded(f, QStringLiteral("Root"), QStringLiteral("root-step"), rootText);
        coded(f, QStringLiteral("Alpha"), QStringLiteral("alpha-step"), QStringLiteral("Alpha step"));
        coded(f, QStringLiteral("Beta"), QStringLiteral("beta-step"), QStringLiteral("Beta step"));
        coded(f, QStringLiteral("Gamma"), QStringLiteral("gamma-step"), QStringLiteral("Gamma step"));

        script->close(held);
        const QUuid rootID = f.start(root, profile);
        QTRY_COMPARE(script->waiting(held), 1);
        if (held == QStringLiteral("Alpha")) {
            // The CHAIN holds back the PROMPT after it.
            drain(f);
            QCOMPARE(namesOf(chainRuns(f, rootID)), (QStringList{"Alpha", "Root"}));
        } else {
            // The PROMPT's run is not waited for: the whole CHAIN ends while it is still running.
            QTRY_COMPARE_WITH_TIMEOUT(runNamed(f, rootID, QStringLiteral("Beta")).status,
                                      RunStatus::succeeded, 10000);
            QCOMPARE(f.status(runNamed(f, rootID, QStringLiteral("Gamma")).id), RunStatus::running);
        }
        script->open(held);
        QVERIFY(waitForChain(f, rootID, 4));

        const Run rootRun = *f.stored(rootID);
        const Run alpha = runNamed(f, rootID, QStringLiteral("Alpha"));
        const Run beta = runNamed(f, rootID, QStringLiteral("Beta"));
        const Run gamma = runNamed(f, rootID, QStringLiteral("Gamma"));
        QCOMPARE(rootRun.output, QStringLiteral("Root()"));
        QCOMPARE(alpha.output, QStringLiteral("Alpha(Root())"));
        QCOMPARE(beta.output, QStringLiteral("Beta(Alpha(Root()))"));
        QCOMPARE(gamma.output, QStringLiteral("Gamma(Root())"));
        // A CHAIN member's parent is the member before it, not the run that held the token.
        const struct {
            const Run &run;
            const Run &parent;
            qint64 depth;
        } links[] = {{alpha, rootRun, 1}, {beta, alpha, 2}, {gamma, rootRun, 1}};
        for (const auto &link : links) {
            QCOMPARE(link.run.status, RunStatus::succeeded);
            QCOMPARE(link.run.triggerType, RunOrigin::chained);
            QCOMPARE(link.run.parentRunId, std::optional<QUuid>(link.parent.id));
            QCOMPARE(link.run.rootRunId, std::optional<QUuid>(rootID));
            QCOMPARE(link.run.chainDepth, link.depth);
            QCOMPARE(link.run.triggerNameSnapshot, std::optional<QString>(QStringLiteral("Chained from ") +
                                                                          link.parent.promptNameSnapshot));
            const QList<InputAsset> inputs = inputsOf(link.run);
            QCOMPARE(inputs.size(), 1);
            QCOMPARE(inputs.first().type, InputAssetType::text);
            QCOMPARE(inputs.first().content, std::optional<QString>(link.parent.output));
            QVERIFY(inputs.first().metadata.isEmpty());
        }
        QCOMPARE(rootRun.chainDepth, qint64(0));
        QCOMPARE(rootRun.rootRunId, std::optional<QUuid>());
        QVERIFY(f.service->workflowCommandsByRunID().isEmpty());
        QVERIFY(f.notifier.runs.isEmpty());
    }

    // A member that ends any other way than succeeded ends its CHAIN; the run's later commands
    // still follow.
    void chainStopsAtAMemberThatDoesNotSucceed_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("secondName");
        QTest::addColumn<int>("secondStatus");
        QTest::newRow("failed") << "fail"
                                << "Beta" << int(RunStatus::failed);
        QTest::newRow("cancelled") << "cancel"
                                   << "Beta" << int(RunStatus::cancelled);
        QTest::newRow("skipped for its variables") << "variables"
                                                   << "Beta" << int(RunStatus::skipped);
        QTest::newRow("refused: unknown code") << "unknown"
                                               << "@nowhere-step" << int(RunStatus::failed);
    }
    void chainStopsAtAMemberThatDoesNotSucceed()
    {
        QFETCH(QString, how);
        QFETCH(QString, secondName);
        QFETCH(int, secondStatus);
        ExecutionServiceFixture f;
        auto script = ChainScript::install(*f.adapter);
        const AIProfile profile = f.profile();
        const QString second =
            how == QStringLiteral("unknown") ? QStringLiteral("nowhere-step") : QStringLiteral("beta-step");
        const Prompt root = coded(
            f, QStringLiteral("Root"), QStringLiteral("root-step"),
            QStringLiteral("Root {{CHAIN:alpha-step|%1|gamma-step}} {{PROMPT:delta-step}}").arg(second));
        coded(f, QStringLiteral("Alpha"), QStringLiteral("alpha-step"), QStringLiteral("Alpha step"));
        coded(f, QStringLiteral("Beta"), QStringLiteral("beta-step"),
              how == QStringLiteral("variables") ? QStringLiteral("Beta in a {{VAR:tone}} tone")
                                                 : QStringLiteral("Beta step"));
        coded(f, QStringLiteral("Gamma"), QStringLiteral("gamma-step"), QStringLiteral("Gamma step"));
        coded(f, QStringLiteral("Delta"), QStringLiteral("delta-step"), QStringLiteral("Delta step"));
        if (how == QStringLiteral("fail"))
            script->fail(QStringLiteral("Beta"));
        if (how == QStringLiteral("cancel"))
            script->close(QStringLiteral("Beta"));

        const QUuid rootID = f.start(root, profile);
        if (how == QStringLiteral("cancel")) {
            QTRY_COMPARE_WITH_TIMEOUT(script->waiting(QStringLiteral("Beta")), 1, 10000);
            const QUuid betaID = runNamed(f, rootID, QStringLiteral("Beta")).id;
            bool stopped = false;
            f.service->cancelRun(betaID, [&stopped] { stopped = true; });
            QTRY_VERIFY(stopped);
            script->open(QStringLiteral("Beta"));
        }
        QVERIFY(waitForChain(f, rootID, 4));

        QStringList expected{"Alpha", "Delta", "Root", secondName};
        expected.sort();
        QCOMPARE(namesOf(chainRuns(f, rootID)), expected);
        const Run stopping = runNamed(f, rootID, secondName);
        QCOMPARE(int(stopping.status), secondStatus);
        QCOMPARE(stopping.parentRunId, std::optional<QUuid>(runNamed(f, rootID, QStringLiteral("Alpha")).id));
        QCOMPARE(stopping.chainDepth, qint64(2));
        // The run after the CHAIN follows from the run that held the tokens.
        const Run delta = runNamed(f, rootID, QStringLiteral("Delta"));
        QCOMPARE(delta.status, RunStatus::succeeded);
        QCOMPARE(delta.parentRunId, std::optional<QUuid>(rootID));
        QCOMPARE(delta.output, QStringLiteral("Delta(Root())"));
    }

    // Every run of a chain, however deep, carries the root's first input file; the chained text
    // input comes first, the prompt's attachments after it.
    void chainedInputsCarryTheRootFileAndTheAttachments()
    {
        ExecutionServiceFixture f;
        auto script = ChainScript::install(*f.adapter);
        const AIProfile profile = f.profile();
        QTemporaryDir files;
        const QString first = files.filePath(QStringLiteral("first.txt"));
        const QString second = files.filePath(QStringLiteral("second.txt"));
        for (const QString &path : {first, second}) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write("x") == 1);
        }
        const Prompt root = coded(f, QStringLiteral("Root"), QStringLiteral("root-step"),
                                  QStringLiteral("Root {{PROMPT:alpha-step}}"));
        const Prompt alpha = coded(f, QStringLiteral("Alpha"), QStringLiteral("alpha-step"),
                                   QStringLiteral("Alpha {{PROMPT:beta-step}}"));
        const PromptAttachment older = storeAttachment(f, alpha, QStringLiteral("older.txt"), 100);
        const PromptAttachment newer = storeAttachment(f, alpha, QStringLiteral("newer.txt"), 10);
        coded(f, QStringLiteral("Beta"), QStringLiteral("beta-step"), QStringLiteral("Beta step"));

        const QUuid rootID =
            f.start(root, profile,
                    {ExecutionServiceFixture::textInput(QStringLiteral("typed")),
                     ExecutionServiceFixture::fileInput(first), ExecutionServiceFixture::fileInput(second)});
        QVERIFY(waitForChain(f, rootID, 3));

        const StringDictionary rootFile{{ExecutionService::chainedRunInputMetadataKey(), first}};
        const QList<InputAsset> alphaInputs = inputsOf(runNamed(f, rootID, QStringLiteral("Alpha")));
        QCOMPARE(alphaInputs.size(), 3);
        QCOMPARE(alphaInputs.at(0).content, std::optional<QString>(QStringLiteral("Root(typed)")));
        QCOMPARE(alphaInputs.at(0).metadata, rootFile);
        QCOMPARE(alphaInputs.at(1), attachmentInput(older, alphaInputs.at(1).id));
        QCOMPARE(alphaInputs.at(2), attachmentInput(newer, alphaInputs.at(2).id));
        const Run beta = runNamed(f, rootID, QStringLiteral("Beta"));
        QCOMPARE(beta.chainDepth, qint64(2));
        QCOMPARE(inputsOf(beta).size(), 1);
        QCOMPARE(inputsOf(beta).first().metadata, rootFile);
    }

    void rootInputFilePathLooksAtTheFirstFileOnly_data()
    {
        QTest::addColumn<QByteArray>("snapshot");
        QTest::addColumn<QString>("expected"); // "-": none
        const auto inputs = [](const QList<InputAsset> &list) {
            return *RunSnapshots::encodeInputSnapshot(list);
        };
        const auto file = [](const QString &path) { return ExecutionServiceFixture::fileInput(path); };
        InputAsset pathless = file(QString());
        pathless.path.reset();
        QTest::newRow("trimmed") << inputs({ExecutionServiceFixture::textInput("t"), file(" \n/in/a.txt\t")})
                                 << "/in/a.txt";
        QTest::newRow("first file only") << inputs({file("  "), file("/in/b.txt")}) << "-";
        QTest::newRow("first file without a path") << inputs({pathless, file("/in/b.txt")}) << "-";
        QTest::newRow("no file") << inputs({ExecutionServiceFixture::textInput("t")}) << "-";
        QTest::newRow("undecodable") << QByteArray("[{\"id\": 1}]") << "-";
        QTest::newRow("no snapshot") << QByteArray() << "-";
    }
    void rootInputFilePathLooksAtTheFirstFileOnly()
    {
        QFETCH(QByteArray, snapshot);
        QFETCH(QString, expected);
        ExecutionServiceFixture f;
        Run root;
        root.id = UuidText::generate();
        root.status = RunStatus::succeeded;
        root.startedAt = f.clock.now();
        if (!snapshot.isEmpty())
            root.inputSnapshot = snapshot;
        f.service->ledger().persistRun(root);
        Run child = storedParent(f, std::nullopt, 2, QStringLiteral("x"), root.id);
        const std::optional<QString> want =
            expected == QStringLiteral("-") ? std::nullopt : std::optional<QString>(expected);
        QCOMPARE(f.service->workflowChains().rootInputFilePath(child), want);
        // The root itself reads its own inputs; a root that cannot be read gives nothing.
        QCOMPARE(f.service->workflowChains().rootInputFilePath(root), want);
        child.rootRunId = UuidText::generate();
        QCOMPARE(f.service->workflowChains().rootInputFilePath(child), std::optional<QString>());
    }

    // Every refused start is a failed chained record that says why, and nothing else happens.
    void refusedStartsAreRecorded_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("namesPrompt");
        QTest::addColumn<qint64>("childDepth");
        QTest::newRow("too deep, before the lookup")
            << "deep"
            << "nowhere-code" << depthMessage(3) << false << qint64(4);
        QTest::newRow("unknown code")
            << ""
            << " Nowhere-Code\n"
            << "Referenced chained prompt @nowhere-code was not found" << false << qint64(1);
        const QString loop = QStringLiteral(
            "Chained prompt \"Target\" was not run because it already appears earlier in this chain.");
        QTest::newRow("prompt naming itself") << "self"
                                              << "target-step" << loop << true << qint64(1);
        QTest::newRow("earlier in the chain") << "earlier"
                                              << "target-step" << loop << true << qint64(2);
        QTest::newRow("blank output, input required")
            << "requires input"
            << "target-step"
            << "This prompt requires input before it can run." << true << qint64(1);
        QTest::newRow("profile chosen at run time")
            << "runtime profile"
            << "target-step"
            << "Choose an AI profile before running this prompt from the sidebar." << true << qint64(1);
        QTest::newRow("no profile") << "no profile"
                                    << "target-step"
                                    << "No AI profile configured. Create one in the AI Profiles section."
                                    << true << qint64(1);
        QTest::newRow("batch declined") << "batch"
                                        << "target-step"
                                        << "Batch run cancelled." << true << qint64(1);
    }
    void refusedStartsAreRecorded()
    {
        QFETCH(QString, setup);
        QFETCH(QString, code);
        QFETCH(QString, message);
        QFETCH(bool, namesPrompt);
        QFETCH(qint64, childDepth);
        ExecutionServiceFixture f;
        if (setup != QStringLiteral("no profile"))
            f.profile();
        const Prompt target = coded(f, QStringLiteral("Target"), QStringLiteral("target-step"),
                                    QStringLiteral("Target text"), [&](Prompt &p) {
                                        p.requiresInput = setup == QStringLiteral("requires input");
                                        p.runOncePerFile = setup == QStringLiteral("batch");
                                        if (setup == QStringLiteral("runtime profile"))
                                            p.aiProfileMode = AIProfileMode::chooseAtRuntime;
                                    });
        if (setup == QStringLiteral("requires input"))
            storeAttachment(f, target, QStringLiteral("always.txt"), 5);
        if (setup == QStringLiteral("batch")) {
            for (int i = 0; i < 100; ++i)
                storeAttachment(f, target, QStringLiteral("file %1.txt").arg(i), 1000 - i);
        }

        Run parent;
        if (setup == QStringLiteral("deep")) {
            parent = storedParent(f, std::nullopt, 3);
        } else if (setup == QStringLiteral("self")) {
            parent = storedParent(f, target.id, 0);
        } else if (setup == QStringLiteral("earlier")) {
            // The root ran the prompt; the parent is a later run of another prompt in its chain.
            const Run root = storedParent(f, target.id, 0, QStringLiteral("r"), std::nullopt, 60);
            parent = storedParent(f, UuidText::generate(), 1, QStringLiteral("p"), root.id, 30);
        } else if (setup == QStringLiteral("requires input")) {
            parent = storedParent(f, std::nullopt, 0, QStringLiteral(" \n\t "));
        } else {
            parent = storedParent(f, std::nullopt, 0);
        }
        const qsizetype runsBefore = f.committedRuns().fetchRecentRuns(1000)->size();
        QSignalSpy updates(f.service.get(), &ExecutionService::lastRunUpdateChanged);
        f.clock.advance(5000);

        const QUuid id = f.service->workflowChains().startChainedPrompt(code, parent, parent.output);
        ExecutionServiceFixture::settle();

        const std::optional<Run> run = f.stored(id);
        QVERIFY(run);
        QCOMPARE(run->status, RunStatus::failed);
        QCOMPARE(run->errorMessage, std::optional<QString>(message));
        QCOMPARE(run->triggerType, RunOrigin::chained);
        QCOMPARE(run->triggerID, std::optional<QUuid>());
        const QString trigger = QStringLiteral("Chained from Parent");
        QCOMPARE(run->triggerNameSnapshot, std::optional<QString>(trigger));
        QCOMPARE(run->inputSummary, trigger);
        QCOMPARE(run->parentRunId, std::optional<QUuid>(parent.id));
        QCOMPARE(run->rootRunId, std::optional<QUuid>(parent.rootRunId.value_or(parent.id)));
        QCOMPARE(run->chainDepth, childDepth);
        QCOMPARE(run->startedAt, f.clock.now());
        QCOMPARE(run->completedAt, std::optional<QDateTime>(run->startedAt));
        QCOMPARE(run->durationMs, std::optional<qint64>(0));
        QCOMPARE(run->model, QString());
        QCOMPARE(run->output, QString());
        QVERIFY(!run->aiProfileSnapshot && !run->inputSnapshot && !run->variableValuesSnapshot &&
                !run->requestSnapshot);
        if (namesPrompt) {
            QCOMPARE(run->promptID, std::optional<QUuid>(target.id));
            QCOMPARE(run->promptNameSnapshot, QStringLiteral("Target"));
            QCOMPARE(run->promptSnapshot, QStringLiteral("Target text"));
            QVERIFY(run->promptDataSnapshot);
        } else {
            QCOMPARE(run->promptID, std::optional<QUuid>());
            QCOMPARE(run->promptNameSnapshot, QStringLiteral("@nowhere-code"));
            QCOMPARE(run->promptSnapshot, QString());
            QVERIFY(!run->promptDataSnapshot);
        }
        // The refusal is the only new record, never in flight, with the error sound and no notice.
        QCOMPARE(f.committedRuns().fetchRecentRuns(1000)->size(), runsBefore + 1);
        QVERIFY(f.service->activeRuns().isEmpty());
        QCOMPARE(f.service->queueSnapshot(), RunQueueSnapshot::empty());
        QCOMPARE(f.sounds.played(), QStringList{"errored"});
        QVERIFY(f.notifier.runs.isEmpty());
        QVERIFY(!updates.isEmpty());
        QVERIFY(f.prompter.profileQuestions.isEmpty());
        QCOMPARE(f.prompter.batchQuestions,
                 setup == QStringLiteral("batch") ? QList<qint64>{100} : QList<qint64>{});

        // A refusal is final at once: a wait on it ends within its call.
        bool ended = false;
        f.service->workflowChains().waitForRunToFinish(id, f.service.get(), [&ended] { ended = true; });
        QVERIFY(ended);
    }

    // A chained start reads the prompt it names as stored: an edit of it handed to the editors'
    // writer before the parent ended (here still being written out until the test lets it go)
    // lands first, and an edit that could not be stored refuses the start with its reason rather
    // than run the older copy.
    void aChainedStartWaitsForTheEditsHandedOver_data()
    {
        QTest::addColumn<bool>("fails");
        QTest::newRow("stored") << false;
        QTest::newRow("failed") << true;
    }
    void aChainedStartWaitsForTheEditsHandedOver()
    {
        QFETCH(bool, fails);
        ExecutionServiceFixture f;
        PromptSaveWriter writer(PromptRepository(f.library.pool));
        f.build([&writer](ExecutionService::Environment &environment) { environment.promptSaves = writer; });
        auto script = ChainScript::install(*f.adapter);
        const AIProfile profile = f.profile();
        const Prompt root = coded(f, QStringLiteral("Root"), QStringLiteral("root-step"),
                                  QStringLiteral("Root {{PROMPT:beta-step}}"));
        const Prompt beta =
            coded(f, QStringLiteral("Beta"), QStringLiteral("beta-step"), QStringLiteral("Beta as before"));

        // Shared with the writer's thread, which may outlive this scope, and opened however the test ends.
        const auto writtenOut = std::make_shared<QSemaphore>();
        const auto openAtEnd = qScopeGuard([writtenOut] { writtenOut->release(); });
        PromptSave edit;
        edit.prompt = beta;
        // A code another prompt holds: the library refuses the write.
        if (fails)
            edit.prompt.chainCode = QStringLiteral("root-step");
        edit.persisted = edit.prompt;
        // Bounded, so a failing test cannot hang the writer at teardown.
        edit.text = [writtenOut] {
            writtenOut->tryAcquire(1, 20000);
            return QStringLiteral("Beta as edited");
        };
        std::optional<bool> stored;
        writer.write(std::move(edit),
                     [&stored](PromptSaveOutcome &outcome) { stored = bool(outcome.result); });

        const QUuid rootID = f.start(root, profile);
        QTRY_VERIFY_WITH_TIMEOUT(f.stored(rootID) && f.stored(rootID)->status == RunStatus::succeeded, 15000);
        drain(f);
        QCOMPARE(chainRuns(f, rootID).size(), 1);

        writtenOut->release();
        QVERIFY(waitForChain(f, rootID, 2));
        QCOMPARE(stored, std::optional<bool>(!fails));
        const Run chained = runNamed(f, rootID, QStringLiteral("Beta"));
        QCOMPARE(chained.promptID, std::optional<QUuid>(beta.id));
        if (fails) {
            QCOMPARE(chained.status, RunStatus::failed);
            QCOMPARE(chained.promptSnapshot, QStringLiteral("Beta as before"));
            QVERIFY2(chained.errorMessage && chained.errorMessage->startsWith(QStringLiteral(
                                                 "Chained prompt \"Beta\" was not run because its latest "
                                                 "edit could not be stored: ")),
                     qPrintable(chained.errorMessage.value_or(QString())));
        } else {
            QCOMPARE(chained.status, RunStatus::succeeded);
            QCOMPARE(chained.promptSnapshot, QStringLiteral("Beta as edited"));
        }
        // The service goes before the writer it was handed.
        f.build();
    }

    // The maximum depth setting is clamped to 1...8 where it is read.
    void depthLimitOfAChainedStart_data()
    {
        QTest::addColumn<qint64>("setting");
        QTest::addColumn<qint64>("parentDepth");
        QTest::addColumn<qint64>("refusedAt"); // 0: started
        QTest::newRow("0 acts as 1") << qint64(0) << qint64(1) << qint64(1);
        QTest::newRow("negative acts as 1") << qint64(-4) << qint64(1) << qint64(1);
        QTest::newRow("1, from a first run") << qint64(1) << qint64(0) << qint64(0);
        QTest::newRow("1, one level down") << qint64(1) << qint64(1) << qint64(1);
        QTest::newRow("3, at 2") << qint64(3) << qint64(2) << qint64(0);
        QTest::newRow("20 acts as 8, at 7") << qint64(20) << qint64(7) << qint64(0);
        QTest::newRow("20 acts as 8, at 8") << qint64(20) << qint64(8) << qint64(8);
    }
    void depthLimitOfAChainedStart()
    {
        QFETCH(qint64, setting);
        QFETCH(qint64, parentDepth);
        QFETCH(qint64, refusedAt);
        ExecutionServiceFixture f;
        f.profile();
        f.adapter->hold();
        coded(f, QStringLiteral("Target"), QStringLiteral("target-step"), QStringLiteral("Target text"));
        AppSettings settings = f.settings.settings();
        settings.maximumChainDepth = setting;
        f.settings.setSettings(settings);
        const Run parent = storedParent(f, std::nullopt, parentDepth);

        const Run run = *f.stored(f.service->workflowChains().startChainedPrompt(
            QStringLiteral("target-step"), parent, parent.output));
        QCOMPARE(run.chainDepth, parentDepth + 1);
        if (refusedAt) {
            QCOMPARE(run.status, RunStatus::failed);
            QCOMPARE(run.errorMessage, std::optional<QString>(depthMessage(refusedAt)));
            QCOMPARE(run.promptID, std::optional<QUuid>());
        } else {
            QCOMPARE(run.status, RunStatus::queued);
            QVERIFY(f.service->activeRuns().contains(run.id));
        }
        f.adapter->release();
    }

    // With the effective maximum 1, a chained run that succeeds holding tokens is stored again as
    // failed and starts nothing; one without tokens stays succeeded.
    void succeededRunAtTheLimitStopsItsWorkflow()
    {
        ExecutionServiceFixture f;
        auto script = ChainScript::install(*f.adapter);
        f.settings.set(&AppSettings::maximumChainDepth, 0);
        const AIProfile profile = f.profile();
        const Prompt root = coded(f, QStringLiteral("Root"), QStringLiteral("root-step"),
                                  QStringLiteral("Root {{PROMPT:alpha-step}} {{PROMPT:gamma-step}}"));
        coded(f, QStringLiteral("Alpha"), QStringLiteral("alpha-step"),
              QStringLiteral("Alpha {{PROMPT:beta-step}}"));
        coded(f, QStringLiteral("Beta"), QStringLiteral("beta-step"), QStringLiteral("Beta step"));
        coded(f, QStringLiteral("Gamma"), QStringLiteral("gamma-step"), QStringLiteral("Gamma step"));

        const QUuid rootID = f.start(root, profile);
        QVERIFY(waitForChain(f, rootID, 3));
        const Run alpha = runNamed(f, rootID, QStringLiteral("Alpha"));
        QCOMPARE(alpha.status, RunStatus::failed);
        QCOMPARE(alpha.errorMessage, std::optional<QString>(depthMessage(1)));
        QCOMPARE(alpha.output, QStringLiteral("Alpha(Root())"));
        QVERIFY(alpha.completedAt && alpha.durationMs);
        QCOMPARE(runNamed(f, rootID, QStringLiteral("Gamma")).status, RunStatus::succeeded);
        QCOMPARE(f.stored(rootID)->status, RunStatus::succeeded);
        QVERIFY(f.notifier.runs.isEmpty());
        QCOMPARE(f.sounds.played().count(QStringLiteral("errored")), 1);
        QVERIFY(f.service->workflowCommandsByRunID().isEmpty());
    }

    void stoppingAtTheLimitKeepsTheStoredRun()
    {
        ExecutionServiceFixture f;
        // The parent's own write reports an update too, from the writer's thread: it is let in first.
        QSignalSpy parentWritten(f.service.get(), &ExecutionService::lastRunUpdateChanged);
        const Run run = storedParent(f, std::nullopt, 3, QStringLiteral("kept output"));
        QTRY_COMPARE(parentWritten.size(), 1);
        f.clock.advance(60'000);
        QSignalSpy updates(f.service.get(), &ExecutionService::lastRunUpdateChanged);
        f.service->workflowChains().stopWorkflowAtDepthLimit(run, 3);
        ExecutionServiceFixture::settle();
        Run expected = run;
        expected.status = RunStatus::failed;
        expected.errorMessage = depthMessage(3);
        QCOMPARE(*f.stored(run.id), expected);
        QCOMPARE(f.service->lastRunUpdate(), f.clock.now());
        QCOMPARE(updates.size(), 1);
        QCOMPARE(f.sounds.played(), QStringList{"errored"});

        // Without a stored record nothing is written.
        Run missing = run;
        missing.id = UuidText::generate();
        f.service->workflowChains().stopWorkflowAtDepthLimit(missing, 3);
        QVERIFY(!f.stored(missing.id));
        QCOMPARE(updates.size(), 1);
    }

    // Switched off, succeeded runs keep their tokens unfollowed; a CHAIN already under way goes on.
    void chainingSwitchedOff()
    {
        ExecutionServiceFixture f;
        auto script = ChainScript::install(*f.adapter);
        const AIProfile profile = f.profile();
        const Prompt root = coded(f, QStringLiteral("Root"), QStringLiteral("root-step"),
                                  QStringLiteral("Root {{CHAIN:alpha-step|beta-step}}"));
        coded(f, QStringLiteral("Alpha"), QStringLiteral("alpha-step"), QStringLiteral("Alpha step"));
        coded(f, QStringLiteral("Beta"), QStringLiteral("beta-step"),
              QStringLiteral("Beta {{PROMPT:gamma-step}}"));
        coded(f, QStringLiteral("Gamma"), QStringLiteral("gamma-step"), QStringLiteral("Gamma step"));

        script->close(QStringLiteral("Alpha"));
        const QUuid rootID = f.start(root, profile);
        QTRY_COMPARE_WITH_TIMEOUT(script->waiting(QStringLiteral("Alpha")), 1, 10000);
        f.settings.set(&AppSettings::chainedPromptExecutionEnabled, false);
        script->open(QStringLiteral("Alpha"));
        QVERIFY(waitForChain(f, rootID, 3));
        const Run beta = runNamed(f, rootID, QStringLiteral("Beta"));
        QCOMPARE(beta.status, RunStatus::succeeded);
        QCOMPARE(beta.output, QStringLiteral("Beta(Alpha(Root()))"));
        // Beta's own token waits in memory, unfollowed.
        QCOMPARE(f.service->workflowCommandsByRunID().value(beta.id).size(), 1);

        const QUuid second = f.start(root, profile);
        QVERIFY(waitForChain(f, second, 1));
        QCOMPARE(f.stored(second)->status, RunStatus::succeeded);
        QVERIFY(f.service->workflowCommandsByRunID().contains(second));
    }

    // The loop test compares prompt ids over the parent and every run of the chain that started at
    // or before it, in any branch and of any status.
    void loopTestLooksAtEarlierRunsOfTheWholeChain()
    {
        ExecutionServiceFixture f;
        const QUuid target = UuidText::generate();
        const QUuid other = UuidText::generate();
        Prompt prompt;
        prompt.id = target;
        const Run root = storedParent(f, other, 0, QStringLiteral("r"), std::nullopt, 100);
        const Run parent = storedParent(f, other, 1, QStringLiteral("p"), root.id, 50);
        QVERIFY(!f.service->workflowChains().chainAlreadyHasPrompt(prompt, parent, root.id));

        // A later run of the prompt in another branch does not count, nor does another chain's.
        storedParent(f, target, 1, QStringLiteral("later"), root.id, 10);
        storedParent(f, target, 0, QStringLiteral("elsewhere"), std::nullopt, 200);
        QVERIFY(!f.service->workflowChains().chainAlreadyHasPrompt(prompt, parent, root.id));

        // A sibling branch that ran it before the parent started counts, failed or not.
        Run sibling = storedParent(f, target, 1, QStringLiteral("sibling"), root.id, 70);
        sibling.status = RunStatus::failed;
        f.service->ledger().persistRun(sibling);
        QVERIFY(f.service->workflowChains().chainAlreadyHasPrompt(prompt, parent, root.id));

        // The parent itself.
        Run self = parent;
        self.promptID = target;
        QVERIFY(f.service->workflowChains().chainAlreadyHasPrompt(prompt, self, UuidText::generate()));
        QVERIFY(WorkflowChainRunner::isEarlierInChain(parent, parent));
    }

    // A runOncePerFile prompt with two or more attachments starts one chained run per attachment;
    // the start gives the first. The code is looked up in its normal form.
    void perFilePromptStartsOneRunPerAttachment()
    {
        ExecutionServiceFixture f;
        f.profile();
        f.adapter->hold();
        const Prompt target = coded(f, QStringLiteral("Target"), QStringLiteral("per-file"),
                                    QStringLiteral("Each file"), [](Prompt &p) { p.runOncePerFile = true; });
        const PromptAttachment older = storeAttachment(f, target, QStringLiteral("a.txt"), 100);
        const PromptAttachment newer = storeAttachment(f, target, QStringLiteral("b.txt"), 10);
        const Run parent = storedParent(f, std::nullopt, 0);

        const QUuid first = f.service->workflowChains().startChainedPrompt(QStringLiteral(" Per-FILE "),
                                                                           parent, parent.output);
        QList<Run> started;
        for (const Run &run : chainRuns(f, parent.id)) {
            if (run.id != parent.id)
                started.append(run);
        }
        QCOMPARE(started.size(), 2);
        QCOMPARE(first, started.first().id);
        const QList<PromptAttachment> attachments{older, newer};
        for (qsizetype i = 0; i < started.size(); ++i) {
            QCOMPARE(started.at(i).status, RunStatus::queued);
            QCOMPARE(started.at(i).parentRunId, std::optional<QUuid>(parent.id));
            const QList<InputAsset> inputs = inputsOf(started.at(i));
            QCOMPARE(inputs.size(), 2);
            QCOMPARE(inputs.at(0).content, std::optional<QString>(parent.output));
            QCOMPARE(inputs.at(1), attachmentInput(attachments.at(i), inputs.at(1).id));
        }
        QVERIFY(f.prompter.batchQuestions.isEmpty());
        f.adapter->release();
    }

    // The wait ends for a final run at once, for a run that ends soon after, and for a run that has
    // no record and is not in flight (it would never become final).
    void waitingForARun()
    {
        ExecutionServiceFixture f;
        bool ended = false;
        f.service->workflowChains().waitForRunToFinish(UuidText::generate(), f.service.get(),
                                                       [&ended] { ended = true; });
        QVERIFY(ended);

        f.adapter->hold();
        const QUuid id = f.start(f.prompt(QStringLiteral("Go.")), f.profile());
        ended = false;
        f.service->workflowChains().waitForRunToFinish(id, f.service.get(), [&ended] { ended = true; });
        QTRY_COMPARE(f.adapter->waiting(), 1);
        // Every write notice so far delivered: a running run's notices do not end the wait.
        f.service->ledger().waitForWrites();
        QCoreApplication::processEvents();
        QVERIFY(!ended);
        f.adapter->release();
        QTRY_VERIFY_WITH_TIMEOUT(f.status(id) == RunStatus::succeeded, 10000);
        // Ends with the notice of the run's end, not at a later retry.
        drain(f);
        QVERIFY(ended);

        // A run whose end could not be written stays open in the library; nothing will end it, and
        // the wait ends with the notice that the write was given up.
        QVERIFY(LibrarySql::exec(
            *f.library.pool,
            QStringLiteral("CREATE TRIGGER refuseEnd BEFORE UPDATE ON runs WHEN NEW.status = "
                           "'succeeded' BEGIN SELECT RAISE(ABORT, 'refused'); END")));
        LogRecorder log;
        f.adapter->hold();
        const QUuid unended = f.start(f.prompt(QStringLiteral("Go.")), f.profile());
        QTRY_COMPARE(f.adapter->waiting(), 1);
        f.service->ledger().waitForWrites(); // its row exists, running
        ended = false;
        f.service->workflowChains().waitForRunToFinish(unended, f.service.get(), [&ended] { ended = true; });
        f.adapter->release();
        QTRY_VERIFY_WITH_TIMEOUT(ended, 10000);
        QCOMPARE(f.status(unended), RunStatus::running);
        QVERIFY(log.contains(QStringLiteral("Failed to persist run")));
    }

    // A member whose record could not be stored ends its CHAIN with one line in the log, instead
    // of being waited for without end.
    void memberWithoutARecordEndsTheChain()
    {
        ExecutionServiceFixture f;
        auto script = ChainScript::install(*f.adapter);
        const AIProfile profile = f.profile();
        const Prompt root = coded(f, QStringLiteral("Root"), QStringLiteral("root-step"),
                                  QStringLiteral("Root {{CHAIN:lost-step|alpha-step}}"));
        coded(f, QStringLiteral("Alpha"), QStringLiteral("alpha-step"), QStringLiteral("Alpha step"));
        QVERIFY(
            LibrarySql::exec(*f.library.pool, QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON runs "
                                                             "WHEN NEW.promptNameSnapshot = '@lost-step' "
                                                             "BEGIN SELECT RAISE(ABORT, 'refused'); END")));
        LogRecorder log;
        const QUuid rootID = f.start(root, profile);
        QVERIFY(waitForChain(f, rootID, 1));
        const QStringList lines = log.messages(AppLog::execution(), AppLog::Level::Error);
        QCOMPARE(lines.size(), 1);
        QVERIFY2(QRegularExpression(QStringLiteral("^Chained run [0-9A-F-]{36} has no stored record"))
                     .match(lines.first())
                     .hasMatch(),
                 qPrintable(lines.first()));
        QCOMPARE(f.adapter->calls(), 1);
    }

    // A member held back by the per-minute limit starts when the window moves on, and its chain
    // goes on from there by itself.
    void memberHeldBackByThePerMinuteLimit()
    {
        ExecutionServiceFixture f;
        f.settings.set(&AppSettings::maxRunsPerMinute, 1);
        ExecutionServiceFixture::settle();
        auto script = ChainScript::install(*f.adapter);
        const AIProfile profile = f.profile();
        const Prompt root = coded(f, QStringLiteral("Root"), QStringLiteral("root-step"),
                                  QStringLiteral("Root {{CHAIN:alpha-step|beta-step}}"));
        coded(f, QStringLiteral("Alpha"), QStringLiteral("alpha-step"), QStringLiteral("Alpha step"));
        coded(f, QStringLiteral("Beta"), QStringLiteral("beta-step"), QStringLiteral("Beta step"));

        const QUuid rootID = f.start(root, profile);
        for (const QString &name : {QStringLiteral("Alpha"), QStringLiteral("Beta")}) {
            QTRY_VERIFY_WITH_TIMEOUT(runNamed(f, rootID, name).id != QUuid(), 10000);
            drain(f);
            QCOMPARE(runNamed(f, rootID, name).status, RunStatus::queued);
            f.clock.advance(RunQueueActor::windowMilliseconds + 1);
        }
        QVERIFY(waitForChain(f, rootID, 3));
        QCOMPARE(runNamed(f, rootID, QStringLiteral("Beta")).output, QStringLiteral("Beta(Alpha(Root()))"));
        QCOMPARE(f.adapter->calls(), 3);
    }

    // The real claude adapter on a fake tool: each member's tool call gets the previous output.
    void chainThroughAFakeClaudeTool()
    {
        ExecutionServiceFixture f;
        f.build([](ExecutionService::Environment &environment) {
            environment.adapterLookup = AIBackendRegistry::adapter;
        });
        const ScriptFolder &folder = f.login.folder();
        const QString tool = folder.writeScript(
            QStringLiteral("claude"),
            QStringLiteral("last=$(cat)\n"
                           "printf '%s\\n=====\\n' \"$last\" >> \"%1\"\n"
                           "case \"$last\" in\n"
                           "  Alpha*) answer=alpha-out ;;\n"
                           "  Beta*) answer=beta-out ;;\n"
                           "  *) answer=root-out ;;\n"
                           "esac\n"
                           "printf '{\"type\":\"result\",\"subtype\":\"success\",\"is_error\":false,"
                           "\"result\":\"%s\"}\\n' \"$answer\"\n")
                .arg(folder.filePath(QStringLiteral("calls"))));
        const AIProfile profile = f.profile(AIBackend::claudeCLI, {{QStringLiteral("executablePath"), tool}});
        const Prompt root = coded(f, QStringLiteral("Root"), QStringLiteral("root-step"),
                                  QStringLiteral("Root step {{CHAIN:alpha-step|beta-step}}"));
        coded(f, QStringLiteral("Alpha"), QStringLiteral("alpha-step"), QStringLiteral("Alpha step"));
        coded(f, QStringLiteral("Beta"), QStringLiteral("beta-step"), QStringLiteral("Beta step"));

        const QUuid rootID = f.start(root, profile);
        QVERIFY(waitForChain(f, rootID, 3, 60000));
        QCOMPARE(runNamed(f, rootID, QStringLiteral("Alpha")).output, QStringLiteral("alpha-out"));
        QCOMPARE(runNamed(f, rootID, QStringLiteral("Beta")).output, QStringLiteral("beta-out"));
        QCOMPARE(runNamed(f, rootID, QStringLiteral("Beta")).parentRunId,
                 std::optional<QUuid>(runNamed(f, rootID, QStringLiteral("Alpha")).id));
        const QByteArray log = folder.read(QStringLiteral("calls"));
        // Three tool calls, in chain order, each fed the output before it.
        const qsizetype alphaAt = log.indexOf("Alpha step");
        const qsizetype betaAt = log.indexOf("Beta step");
        QVERIFY(log.startsWith("Root step"));
        QVERIFY(alphaAt > 0 && betaAt > alphaAt);
        QVERIFY(log.mid(alphaAt, betaAt - alphaAt).contains("root-out"));
        QVERIFY(log.mid(betaAt).contains("alpha-out"));
        QCOMPARE(log.count("====="), 3);
    }
};

QTEST_GUILESS_MAIN(tst_WorkflowChains)
#include "tst_WorkflowChains.moc"
