/*
 * Checks the rules behind a sidebar row without building a widget: when a prompt may run, when it
 * opens its panel instead, and what each way of starting a run passes on. `Row` wraps one model
 * and records the calls of its run callback, which the tests read straight after an action. What
 * the panel holds (text, variable values, profile and pending inputs) is set through the model,
 * and the tests follow what running, cancelling and dropping each keep or clear. Shadows, status
 * badges and last-run texts are compared with fixed values.
 */
#include "Views/PromptSidebar/PromptSidebarRowModel.h"
#include "Views/PromptSidebar/SidebarShadows.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// Keeps all five callback arguments, so a test can show not only that a run started but also that
// nothing left in the panel went along with it.
struct RunCall {
    QList<InputAsset> inputs;
    QString text;
    PromptVariableResolver::Values values;
    std::optional<QUuid> profileID;
    bool openHistory = false;
};

// The name is the same for every prompt because the summary tests expect their text to begin with
// "Summarise".
Prompt makePrompt(bool requiresInput, const QString &text, AIProfileMode mode)
{
    Prompt prompt;
    prompt.id = QUuid::createUuid();
    prompt.name = QStringLiteral("Summarise");
    prompt.promptText = text;
    prompt.requiresInput = requiresInput;
    prompt.aiProfileMode = mode;
    return prompt;
}

// Only describes a file. Nothing is written to or read from the path, so the tests can name files
// that do not exist.
InputAsset fileInput(const QString &path)
{
    InputAsset input;
    input.id = QUuid::createUuid();
    input.path = path;
    return input;
}

AIProfile profile(const QString &name, bool isDefault)
{
    AIProfile p;
    p.id = QUuid::createUuid();
    p.name = name;
    p.isDefault = isDefault;
    return p;
}

// A row whose runs are recorded.
struct Row {
    // The callback captures `this`, so a `Row` has to stay where it was built; the tests keep it
    // as a local. The flash time is a parameter so that a test waiting for its end can make it
    // very short.
    explicit Row(Prompt prompt, QList<AIProfile> profiles = {},
                 std::chrono::milliseconds flash = PromptSidebarRowModel::defaultFlashDuration)
    {
        PromptSidebarRowModel::Content content;
        content.prompt = std::move(prompt);
        content.projectName = QStringLiteral("Research");
        content.profiles = std::move(profiles);
        model = std::make_unique<PromptSidebarRowModel>(
            content,
            [this](const QList<InputAsset> &inputs, const QString &text,
                   const PromptVariableResolver::Values &values, const std::optional<QUuid> &profileID,
                   bool openHistory) {
                calls.append({inputs, text, values, profileID, openHistory});
            },
            nullptr, flash);
    }
    std::unique_ptr<PromptSidebarRowModel> model;
    QList<RunCall> calls;
};

// The call must look like a run started without the panel. A failed check returns from this helper
// and not from the test that called it, but Qt Test still marks the running test as failed.
void checkPlainCall(const RunCall &call)
{
    QCOMPARE(call.text, QString());
    QVERIFY(call.values.isEmpty());
    QVERIFY(!call.profileID);
    QVERIFY(!call.openHistory);
}

// Its one marker makes a prompt need the variable "topic", which is enough to send a drop to the
// panel and not straight into a run.
const QString oneVariable = QStringLiteral("Write about {{VAR:topic}}");

} // namespace

class tst_PromptSidebarRowModel : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The card's shadow is deeper while hovered, and the hover blends between the two.
    void shadowsFollowTheHover()
    {
        const SidebarShadow resting = SidebarShadows::card(false);
        const SidebarShadow hovered = SidebarShadows::card(true);
        QCOMPARE(resting, (SidebarShadow{0.03, 4, QPointF(0, 1)}));
        QCOMPARE(hovered, (SidebarShadow{0.07, 8, QPointF(0, 3)}));
        QCOMPARE(SidebarShadows::blend(resting, hovered, 0), resting);
        QCOMPARE(SidebarShadows::blend(resting, hovered, 1), hovered);
        // Halfway, each part is the mean of the two ends: opacity (0.03 + 0.07) / 2 = 0.05, radius
        // (4 + 8) / 2 = 6 and vertical offset (1 + 3) / 2 = 2. The first two are compared with a
        // tolerance because floating-point sums may be off in the last digits.
        const SidebarShadow half = SidebarShadows::blend(resting, hovered, 0.5);
        QVERIFY(qFuzzyCompare(half.opacity, 0.05) && qFuzzyCompare(half.radius, 6.0) &&
                half.offset == QPointF(0, 2));
    }

    // The last two columns answer different questions. `needsInput` depends on the prompt alone
    // and stays true once everything is filled in, while `canRun` depends on what has been given
    // so far. Text made up of blanks and line breaks counts as not given.
    void needsInputAndCanRun_data()
    {
        QTest::addColumn<bool>("requiresInput");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("chooseAtRuntime");
        QTest::addColumn<bool>("pending");
        QTest::addColumn<QString>("inputText");
        QTest::addColumn<QString>("topic");
        QTest::addColumn<bool>("profileSelected");
        QTest::addColumn<bool>("needsInput");
        QTest::addColumn<bool>("canRun");
        const QString plain = QStringLiteral("Plain");
        QTest::newRow("nothing needed") << false << plain << false << false << ""
                                        << "" << false << false << true;
        QTest::newRow("requires input, nothing given") << true << plain << false << false << ""
                                                       << "" << false << true << false;
        QTest::newRow("requires input, blank text") << true << plain << false << false << " \n\t "
                                                    << "" << false << true << false;
        QTest::newRow("requires input, typed text") << true << plain << false << false << " x "
                                                    << "" << false << true << true;
        // Pending inputs stand in for the text (a prompt with a variable keeps its drop pending).
        QTest::newRow("requires input, pending inputs") << true << oneVariable << false << true << ""
                                                        << "cats" << false << true << true;
        QTest::newRow("variable blank") << false << oneVariable << false << false << ""
                                        << "  " << false << true << false;
        QTest::newRow("variable filled") << false << oneVariable << false << false << ""
                                         << "cats" << false << true << true;
        QTest::newRow("run-time profile, none picked") << false << plain << true << false << ""
                                                       << "" << false << true << false;
        QTest::newRow("run-time profile, picked") << false << plain << true << false << ""
                                                  << "" << true << true << true;
        QTest::newRow("all three filled") << true << oneVariable << true << true << ""
                                          << "cats" << true << true << true;
    }
    void needsInputAndCanRun()
    {
        QFETCH(bool, requiresInput);
        QFETCH(QString, text);
        QFETCH(bool, chooseAtRuntime);
        QFETCH(bool, pending);
        QFETCH(QString, inputText);
        QFETCH(QString, topic);
        QFETCH(bool, profileSelected);
        QFETCH(bool, needsInput);
        QFETCH(bool, canRun);
        Row row(makePrompt(requiresInput, text,
                           chooseAtRuntime ? AIProfileMode::chooseAtRuntime : AIProfileMode::fixed));
        // Asked before anything is filled in, which shows that the answer comes from the prompt
        // and not from the panel's state.
        QCOMPARE(row.model->needsInput(), needsInput);
        // Must go to a prompt that keeps its drop. A fixed prompt without variables would run at
        // once and have nothing pending when `canRun` is asked.
        if (pending)
            row.model->handleDroppedInputs({fileInput(QStringLiteral("/tmp/a.txt"))});
        row.model->setInputText(inputText);
        // An empty column means the variable is never set, while the two blanks of "variable
        // blank" are set and must still count as missing.
        if (!topic.isEmpty())
            row.model->setVariableValue(QStringLiteral("topic"), topic);
        // The id belongs to no profile, as this row has none. `canRun` only asks whether one has
        // been picked.
        if (profileSelected)
            row.model->setSelectedProfileID(QUuid::createUuid());
        QCOMPARE(row.model->canRun(), canRun);
    }

    // A drop has three outcomes here: a run at once, a panel that holds the files, or nothing. A
    // variable or a profile to be chosen leads to the panel, because the files alone cannot answer
    // either question.
    void dropRunsAtOnceOnlyForFixedPromptsWithoutVariables()
    {
        Row fixed(makePrompt(true, QStringLiteral("Plain"), AIProfileMode::fixed));
        const QList<InputAsset> two{fileInput(QStringLiteral("/tmp/a")), fileInput(QStringLiteral("/tmp/b"))};
        fixed.model->handleDroppedInputs(two);
        QCOMPARE(fixed.calls.size(), 1);
        QCOMPARE(fixed.calls[0].inputs, two);
        checkPlainCall(fixed.calls[0]);
        QVERIFY(!fixed.model->isExpanded());
        QVERIFY(fixed.model->flashDrop());

        Row withVariable(makePrompt(false, oneVariable, AIProfileMode::fixed));
        withVariable.model->handleDroppedInputs(two);
        withVariable.model->handleDroppedInputs({two[1]});
        QVERIFY(withVariable.calls.isEmpty());
        QVERIFY(withVariable.model->isExpanded());
        QCOMPARE(withVariable.model->pendingInputs(), QList<InputAsset>{two[1]}); // replaced, not appended
        QCOMPARE(withVariable.model->pendingCountText(), QStringLiteral("1 item"));
        // The pending file takes the place of typed input, so the panel leaves out the text
        // editor.
        QVERIFY(!withVariable.model->showsInputEditor());

        Row runtime(makePrompt(false, QStringLiteral("Plain"), AIProfileMode::chooseAtRuntime));
        runtime.model->handleDroppedInputs(two);
        QVERIFY(runtime.calls.isEmpty());
        QVERIFY(runtime.model->isExpanded());

        // An empty drop is ignored altogether, without even the flash. An empty paste differs, as
        // it does flash.
        Row empty(makePrompt(false, QStringLiteral("Plain"), AIProfileMode::fixed));
        empty.model->handleDroppedInputs({});
        QVERIFY(empty.calls.isEmpty());
        QVERIFY(!empty.model->flashDrop());
    }

    void runActionOpensThePanelExactlyWhenInputIsNeeded()
    {
        Row plain(makePrompt(false, QStringLiteral("Plain"), AIProfileMode::fixed));
        plain.model->runAction();
        QCOMPARE(plain.calls.size(), 1);
        QVERIFY(plain.calls[0].inputs.isEmpty());
        checkPlainCall(plain.calls[0]);
        QVERIFY(!plain.model->isExpanded());

        Row needing(makePrompt(true, QStringLiteral("Plain"), AIProfileMode::fixed));
        // The drop meets the need for input, so it runs at once and leaves nothing pending. The
        // Run action after it therefore finds the need unmet again and opens the panel, and the
        // count stays at 1.
        needing.model->handleDroppedInputs({fileInput(QStringLiteral("/tmp/a"))});
        QCOMPARE(needing.calls.size(), 1);
        needing.model->runAction();
        QCOMPARE(needing.calls.size(), 1);
        QVERIFY(needing.model->isExpanded());
        QVERIFY(needing.model->pendingInputs().isEmpty());
        QVERIFY(needing.model->showsInputEditor());
    }

    // Cancelling drops the files, which belonged to that one drop, but keeps what took effort to
    // enter: the text, the variable and the profile. The odd blanks and line breaks show that the
    // values are kept exactly as typed.
    void cancelKeepsTypedValuesAndDropsPendingInputs()
    {
        const AIProfile first = profile(QStringLiteral("First"), false);
        Row row(makePrompt(true, oneVariable, AIProfileMode::chooseAtRuntime), {first});
        row.model->selectDefaultProfile();
        row.model->handleDroppedInputs(
            {fileInput(QStringLiteral("/tmp/a")), fileInput(QStringLiteral("/tmp/b"))});
        QCOMPARE(row.model->pendingCountText(), QStringLiteral("2 items"));
        row.model->setInputText(QStringLiteral("  typed \n"));
        row.model->setVariableValue(QStringLiteral("topic"), QStringLiteral("cats "));
        row.model->cancel();
        QVERIFY(row.calls.isEmpty());
        QVERIFY(!row.model->isExpanded());
        QVERIFY(row.model->pendingInputs().isEmpty());
        QCOMPARE(row.model->inputText(), QStringLiteral("  typed \n"));
        QCOMPARE(row.model->variableValue(QStringLiteral("topic")), QStringLiteral("cats "));
        QCOMPARE(row.model->selectedProfileID(), std::optional<QUuid>(first.id));
    }

    // Running sends the values untrimmed, even though blanks are ignored when deciding whether a
    // value was given. Afterwards only the profile stays, so the next run has to be filled in
    // afresh but keeps the same choice.
    void runSendsThePanelAsTypedThenClearsAllButTheProfile()
    {
        const AIProfile first = profile(QStringLiteral("First"), false);
        Row row(makePrompt(false, oneVariable, AIProfileMode::chooseAtRuntime), {first});
        row.model->selectDefaultProfile();
        const InputAsset file = fileInput(QStringLiteral("/tmp/a"));
        row.model->handleDroppedInputs({file});
        row.model->setInputText(QStringLiteral(" note "));
        row.model->setVariableValue(QStringLiteral("topic"), QStringLiteral(" cats\n"));
        row.model->run(true);
        QCOMPARE(row.calls.size(), 1);
        // Refers into the list, so it is used only before the next `run`, which could append to
        // the list and move its elements.
        const RunCall &call = row.calls[0];
        QCOMPARE(call.inputs, QList<InputAsset>{file});
        QCOMPARE(call.text, QStringLiteral(" note "));
        QCOMPARE(call.values.value(QStringLiteral("topic")), QStringLiteral(" cats\n"));
        QCOMPARE(call.profileID, std::optional<QUuid>(first.id));
        QVERIFY(call.openHistory);
        QVERIFY(!row.model->isExpanded());
        QVERIFY(row.model->pendingInputs().isEmpty());
        QVERIFY(row.model->inputText().isEmpty());
        QVERIFY(row.model->variableValues().isEmpty());
        QCOMPARE(row.model->selectedProfileID(), std::optional<QUuid>(first.id));

        // Blank again, so a second Run does nothing.
        row.model->run(true);
        QCOMPARE(row.calls.size(), 1);
    }

    // The text left in the model is the bait: running now, pasting and choosing a file must each
    // send an empty text. These make three calls, and the empty path, which stands for a closed
    // file dialog, adds none.
    void otherPathsNeverPassPanelValues()
    {
        Row row(makePrompt(false, QStringLiteral("Plain"), AIProfileMode::fixed));
        row.model->setInputText(QStringLiteral("left over"));
        row.model->runNow();
        row.model->pasteInputs({fileInput(QStringLiteral("/tmp/pasted"))});
        row.model->runWithFile(QStringLiteral("/tmp/chosen"));
        row.model->runWithFile(QString()); // nothing chosen
        QCOMPARE(row.calls.size(), 3);
        for (const RunCall &call : row.calls)
            checkPlainCall(call);
        QCOMPARE(row.calls[2].inputs.size(), 1);
        QCOMPARE(row.calls[2].inputs[0].path, std::optional<QString>(QStringLiteral("/tmp/chosen")));
        QCOMPARE(row.calls[2].inputs[0].type, InputAssetType::file);
        // The input made for a chosen file records where it came from.
        QCOMPARE(row.calls[2].inputs[0].metadata.value(InputAsset::sourceKey()),
                 QStringLiteral("file-picker"));
    }

    void emptyPasteOnlyFlashesForItsDuration()
    {
        Row row(makePrompt(false, QStringLiteral("Plain"), AIProfileMode::fixed), {},
                std::chrono::milliseconds(1));
        // Nothing to paste starts no run but still flashes, so the key press gets an answer.
        row.model->pasteInputs({});
        QVERIFY(row.calls.isEmpty());
        QVERIFY(row.model->flashDrop());
        // No events have been processed since the paste, so even a 1 ms timer cannot have fired
        // yet. The poll below runs the event loop that lets it.
        QVERIFY(row.model->isFlashResetPending());
        QTRY_VERIFY(!row.model->flashDrop());
    }

    // What gets selected is the first profile in the list and not the one marked as default:
    // `first` is unmarked and is still chosen. The mark only changes the label, and a choice
    // already made is left alone.
    void selectDefaultProfile()
    {
        const AIProfile first = profile(QStringLiteral("First"), false);
        const AIProfile second = profile(QStringLiteral("Second"), true);
        Row runtime(makePrompt(false, QStringLiteral("Plain"), AIProfileMode::chooseAtRuntime),
                    {first, second});
        runtime.model->selectDefaultProfile();
        QCOMPARE(runtime.model->selectedProfileID(), std::optional<QUuid>(first.id));
        runtime.model->setSelectedProfileID(second.id);
        runtime.model->selectDefaultProfile();
        QCOMPARE(runtime.model->selectedProfileID(), std::optional<QUuid>(second.id));
        QCOMPARE(runtime.model->profileChoiceLabels(),
                 (QStringList{first.choiceLabel(), second.choiceLabel()}));
        QVERIFY(runtime.model->profileChoiceLabels()[1].startsWith(QStringLiteral("(default) ")));

        // Without any profile there is nothing to select, so a prompt that asks for one at run
        // time cannot run.
        Row none(makePrompt(false, QStringLiteral("Plain"), AIProfileMode::chooseAtRuntime));
        none.model->selectDefaultProfile();
        QVERIFY(!none.model->selectedProfileID());
        QVERIFY(!none.model->canRun());

        // A fixed prompt brings its own profile, so a selection left on the row is cleared here
        // and not kept.
        Row fixed(makePrompt(false, QStringLiteral("Plain"), AIProfileMode::fixed), {first});
        fixed.model->setSelectedProfileID(first.id);
        fixed.model->selectDefaultProfile();
        QVERIFY(!fixed.model->selectedProfileID());
    }

    // Queued and running share one larger blue badge and are the two states that offer Stop.
    // Failed and timed out look the same as well, so only the spoken word tells them apart.
    void statusTable_data()
    {
        QTest::addColumn<RunStatus>("status");
        QTest::addColumn<QString>("badge");
        QTest::addColumn<PromptSidebarRowModel::BadgeColor>("color");
        QTest::addColumn<qreal>("pointSize");
        QTest::addColumn<QString>("word");
        QTest::addColumn<bool>("inProgress");
        using C = PromptSidebarRowModel::BadgeColor;
        QTest::newRow("queued") << RunStatus::queued << "\u2699" << C::blue << 15.0 << "Queued" << true;
        QTest::newRow("running") << RunStatus::running << "\u2699" << C::blue << 15.0 << "Running" << true;
        QTest::newRow("succeeded") << RunStatus::succeeded << "\u2713" << C::green << 13.0 << "Succeeded"
                                   << false;
        QTest::newRow("failed") << RunStatus::failed << "\u2715" << C::red << 13.0 << "Failed" << false;
        QTest::newRow("timeout") << RunStatus::timeout << "\u2715" << C::red << 13.0 << "Timed out" << false;
        QTest::newRow("skipped") << RunStatus::skipped << "!" << C::orange << 13.0 << "Skipped" << false;
        QTest::newRow("cancelled") << RunStatus::cancelled << "\u25A0" << C::secondary << 13.0 << "Stopped"
                                   << false;
    }
    void statusTable()
    {
        QFETCH(RunStatus, status);
        QFETCH(QString, badge);
        QFETCH(PromptSidebarRowModel::BadgeColor, color);
        QFETCH(qreal, pointSize);
        QFETCH(QString, word);
        QFETCH(bool, inProgress);
        const auto shown = PromptSidebarRowModel::badge(status);
        QCOMPARE(shown.text, badge);
        QCOMPARE(shown.color, color);
        QCOMPARE(shown.pointSize, pointSize);

        Prompt prompt = makePrompt(false, QStringLiteral("Plain"), AIProfileMode::fixed);
        prompt.isPinned = true;
        PromptSidebarRowModel::Content content;
        content.prompt = prompt;
        content.projectName = QStringLiteral("Research");
        // The detail is filled in so that the exact comparison of the summary below would fail if
        // it ever leaked into it.
        content.runState = SidebarRunState{status, QStringLiteral("detail never shown")};
        content.latestRunID = QUuid::createUuid();
        // The callback is left empty because this row is never run. The run id is set above, so
        // whether Stop shows depends on the status alone.
        PromptSidebarRowModel row(content, {});
        QCOMPARE(row.accessibilitySummary(), QStringLiteral("Summarise, pinned, Research, ") + word);
        QCOMPARE(row.showsStop(), inProgress);
    }

    // The project has a name, but its pill is switched off, so the summary skips it, and an
    // unpinned prompt adds no word for that either. What is read out matches what the row shows.
    void summaryLeavesOutWhatIsNotShown()
    {
        PromptSidebarRowModel::Content content;
        content.prompt = makePrompt(false, QStringLiteral("Plain"), AIProfileMode::fixed);
        content.projectName = QStringLiteral("Research");
        content.showsProjectPill = false;
        content.runState = SidebarRunState{RunStatus::running, {}};
        PromptSidebarRowModel row(content, {});
        QCOMPARE(row.accessibilitySummary(), QStringLiteral("Summarise, Running"));
        QVERIFY(!row.showsStop()); // in progress, but no run to stop
    }

    // Without a date the text is just "Last run". The date 300 seconds back must give a 5, and
    // only the start and that digit are checked, which leaves the wording of the unit free.
    void lastRunText()
    {
        PromptSidebarRowModel::Content content;
        content.prompt = makePrompt(false, QStringLiteral("Plain"), AIProfileMode::fixed);
        PromptSidebarRowModel row(content, {});
        QCOMPARE(row.lastRunText(), QStringLiteral("Last run"));
        const QDateTime now = QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);
        content.latestRunDate = now.addSecs(-300);
        row.setContent(content);
        const QString text = row.lastRunText(now);
        QVERIFY2(text.startsWith(QStringLiteral("Last run ")) && text.contains(QLatin1Char('5')),
                 qPrintable(text));
    }

    // Three calls give two signals, because the repeated `true` changes nothing. A sidebar
    // counting on these signals would otherwise answer the same change twice.
    void dropTargetReportsEachChangeOnce()
    {
        Row row(makePrompt(false, QStringLiteral("Plain"), AIProfileMode::fixed));
        QSignalSpy spy(row.model.get(), &PromptSidebarRowModel::dropTargetChanged);
        row.model->setDropTargeted(true);
        row.model->setDropTargeted(true);
        row.model->setDropTargeted(false);
        QCOMPARE(spy.size(), 2);
        QCOMPARE(spy[0][0].toBool(), true);
        QCOMPARE(spy[1][0].toBool(), false);
    }
};

// No window is needed, so this creates only a `QCoreApplication`. That still provides the event
// loop which the flash timer depends on.
QTEST_GUILESS_MAIN(tst_PromptSidebarRowModel)
#include "tst_PromptSidebarRowModel.moc"
