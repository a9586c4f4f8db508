// The editor's run action, input sheet rules, watches, Stop and recent runs, without a display:
// a real encrypted library, a scripted run service and a scripted sheet.
#include "Services/Shell/AppState.h"
#include "Views/Formatting/RelativeRunTime.h"

#include "PromptRunFixture.h"

#include <QTest>

namespace {

const QString inputRequired = QStringLiteral("This prompt requires input before it can run.");

RunInputSheetAnswer sheetAnswer(const QString &text, const std::optional<QString> &file = std::nullopt,
                                bool openHistory = false)
{
    return {text, file, openHistory};
}

// Runs the editor's action as the Run button does (the request is handled in a later turn).
void pressRun(PromptEditorController &editor)
{
    editor.requestRun();
    QCoreApplication::processEvents();
}

} // namespace

class tst_PromptRunController : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A broken code or a cancelled or empty sheet starts nothing and leaves the last cards.
    void stopsBeforeStarting()
    {
        PromptRunFixture f;
        f.loadPrompt([](Prompt &p) { p.requiresInput = true; });
        f.editor->runState().setInlineOutput(QStringLiteral("old output"));
        f.editor->runState().setInlineError(QStringLiteral("old error"));

        // Cancelled: nothing written, nothing said.
        f.service.openHistory = true;
        f.runner->runEditedPrompt();
        QCOMPARE(f.sheet->shownWith, QList<bool>{true});
        QVERIFY(f.service.openHistoryWrites.isEmpty());
        QVERIFY(f.service.calls.isEmpty());
        QVERIFY(f.announcer.announcements.isEmpty());
        QCOMPARE(f.editor->runState().inlineOutput(), QStringLiteral("old output"));
        QCOMPARE(f.editor->runState().inlineError(), QStringLiteral("old error"));

        // Run with blanks only: the error card, "Input is required", and the checkbox still stored.
        f.sheet->answers.append(sheetAnswer(QStringLiteral("  \n\t \n"), std::nullopt, false));
        f.runner->runEditedPrompt();
        QVERIFY(f.service.calls.isEmpty());
        QCOMPARE(f.service.openHistoryWrites, QList<bool>{false});
        QCOMPARE(f.editor->runState().inlineError(), inputRequired);
        QCOMPARE(f.editor->runState().inlineOutput(), QStringLiteral("old output"));
        QCOMPARE(f.announcer.announcements, QStringList{QStringLiteral("Input is required")});
        QVERIFY(!f.editor->runState().isRunning());

        // An invalid code: no sheet at all.
        f.editor->setCode(QStringLiteral("bad code!"));
        QVERIFY(f.editor->chainCodeError());
        f.runner->runEditedPrompt();
        QCOMPARE(f.sheet->shownWith.size(), 2);
        QVERIFY(f.service.calls.isEmpty());
        QCOMPARE(f.editor->runState().inlineError(), inputRequired);
    }

    // What the sheet gives reaches the service trimmed, with the chosen file.
    void sheetInputReachesTheService_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("file"); // "" for none
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("files");
        QTest::newRow("text only, trimmed") << "\n\n  notes  \n"
                                            << ""
                                            << "notes" << 0;
        QTest::newRow("file only") << "  "
                                   << "/tmp/in.txt"
                                   << "" << 1;
        QTest::newRow("both") << "a\nb "
                              << "/tmp/in.txt"
                              << "a\nb" << 1;
    }
    void sheetInputReachesTheService()
    {
        QFETCH(QString, typed);
        QFETCH(QString, file);
        QFETCH(QString, text);
        QFETCH(int, files);
        PromptRunFixture f;
        f.loadPrompt([](Prompt &p) { p.requiresInput = true; });
        f.service.prepareRuns(1);
        f.sheet->answers.append(
            sheetAnswer(typed, file.isEmpty() ? std::nullopt : std::optional<QString>(file), true));
        f.runner->runEditedPrompt();
        QCOMPARE(f.service.calls.size(), 1);
        const RunPromptOptions &options = f.service.calls.first().options;
        QCOMPARE(options.text, text);
        QCOMPARE(options.files.size(), files);
        if (files)
            QCOMPARE(options.files.first(), QUrl::fromLocalFile(file));
        QCOMPARE(f.service.openHistoryWrites, QList<bool>{true});
    }

    // One run: the arguments, the state, the demo hook, the announcement, one watch. The service
    // reads the working copy from the store, saved just before it starts.
    void startsOneRun()
    {
        PromptRunFixture f;
        const Prompt prompt = f.loadPrompt();
        f.editor->runState().setInlineOutput(QStringLiteral("old output"));
        f.editor->runState().setInlineError(QStringLiteral("old error"));
        f.editor->edit([](Prompt &p) { p.promptText = QStringLiteral("Fresh text"); });
        const QList<QUuid> ids = f.service.prepareRuns(1);
        std::optional<Prompt> storedAtStart;
        bool runningAtStart = false;
        bool cardsClearedAtStart = false;
        f.service.onRun = [&](const Prompt &, const RunPromptOptions &) -> Expected<QList<QUuid>, RunError> {
            storedAtStart = f.stored(prompt.id);
            runningAtStart = f.editor->runState().isRunning();
            cardsClearedAtStart =
                f.editor->runState().inlineOutput().isEmpty() && !f.editor->runState().inlineError();
            return ids;
        };

        pressRun(*f.editor);
        QCOMPARE(f.sheet->shownWith.size(), 0);
        // Once the writer has stored the edit.
        QTRY_COMPARE(f.service.calls.size(), 1);
        QVERIFY(runningAtStart);
        QVERIFY(cardsClearedAtStart);
        QVERIFY(storedAtStart);
        QCOMPARE(storedAtStart->promptText, QStringLiteral("Fresh text"));
        const ScriptedPromptRunService::Call &call = f.service.calls.first();
        QCOMPARE(call.prompt.promptText, QStringLiteral("Fresh text"));
        QCOMPARE(call.options.text, QString());
        QVERIFY(call.options.files.isEmpty());
        QVERIFY(call.options.extraInputs.isEmpty());
        QCOMPARE(call.options.additionalContext, QString());
        QVERIFY(!call.options.presetProfile);
        QVERIFY(call.options.allowsRuntimeChoice);
        QCOMPARE(call.options.start.origin, RunOrigin::manual);
        QVERIFY(!call.options.start.triggerID && !call.options.start.triggerName);
        QVERIFY(!call.options.start.presetValues);
        QVERIFY(!call.options.start.parentRunID && !call.options.start.rootRunID);
        QCOMPARE(call.options.start.chainDepth, 0);

        QVERIFY(f.editor->runState().isRunning());
        QVERIFY(!f.editor->canRun());
        QCOMPARE(f.editor->runState().currentRunID(), ids.first());
        QCOMPARE(f.editor->runState().currentRunIDs(), QSet<QUuid>{ids.first()});
        QCOMPARE(f.demo.hooks, QStringList{QStringLiteral("started ") + UuidText::format(ids.first())});
        QCOMPARE(f.announcer.announcements, QStringList{QStringLiteral("Run started")});
        QVERIFY(f.runner->watch());
        QCOMPARE(f.runner->watch()->remainingRunIDs(), ids);
        QVERIFY(f.runner->watch()->parent() == &f.service);
    }

    // Several runs: every id watched, the count announced, and with the preference set, Run
    // History opens on the first run before any watch has looked.
    void startsABatchAndOpensRunHistory()
    {
        PromptRunFixture f;
        f.loadPrompt();
        f.service.openHistory = true;
        const QList<QUuid> ids = f.service.prepareRuns(3);
        f.runner->runEditedPrompt();
        QCOMPARE(f.announcer.announcements, QStringList{QStringLiteral("3 runs started")});
        QCOMPARE(f.editor->runState().currentRunID(), ids.first());
        QCOMPARE(f.editor->runState().currentRunIDs(), QSet<QUuid>(ids.cbegin(), ids.cend()));
        QCOMPARE(f.runner->watch()->remainingRunIDs(), ids);
        QCOMPARE(f.appState.sidebarSelection().kind(), SidebarSection::Kind::runHistory);
        QCOMPARE(f.service.lookups, 0);
        QVERIFY(f.runs.calls.contains(QStringLiteral("select ") + UuidText::format(ids.first())));
    }

    // Every way the start can fail: the error card, "Run failed", the tour ended, idle again.
    void startFailures_data()
    {
        QTest::addColumn<QString>("message"); // "" for an empty list of ids
        QTest::addColumn<QString>("shown");
        for (const char *text : {"Run cancelled while waiting for an AI profile.",
                                 "No AI profile configured. Create one in the AI Profiles section.",
                                 "Batch run cancelled.", "Exit 2: tool crashed"})
            QTest::newRow(text) << QString::fromUtf8(text) << QString::fromUtf8(text);
        QTest::newRow("no id") << QString() << "No prompt runs were queued.";
    }
    void startFailures()
    {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        PromptRunFixture f;
        f.loadPrompt();
        f.editor->runState().setInlineOutput(QStringLiteral("old output"));
        if (!message.isEmpty())
            f.service.answer = unexpected(message.startsWith(QLatin1String("Exit 2"))
                                              ? RunError::nonZeroExit(2, QStringLiteral("tool crashed"))
                                              : RunError::other(message));
        f.runner->runEditedPrompt();
        QCOMPARE(f.editor->runState().inlineError(), shown);
        QCOMPARE(f.editor->runState().inlineOutput(), QString());
        QVERIFY(!f.editor->runState().isRunning());
        QVERIFY(f.editor->canRun());
        QCOMPARE(f.editor->runState().currentRunID(), std::nullopt);
        QVERIFY(f.editor->runState().currentRunIDs().isEmpty());
        QCOMPARE(f.demo.hooks, QStringList{QStringLiteral("abandon")});
        // The words of the card are said: it may lie below the fold.
        QCOMPARE(f.announcer.announcements, QStringList{QStringLiteral("Run failed: ") + shown});
        // Only the refusal for want of a profile offers the way to AI Profiles.
        const bool missingProfile = shown == ExecutionService::noProfileMessage();
        QCOMPARE(f.editor->runState().inlineErrorAction() ==
                     PromptRunState::InlineErrorAction::openAIProfiles,
                 missingProfile);
        QVERIFY(!f.runner->watch());
        // A new error of another kind offers nothing more.
        f.editor->runState().setInlineError(QStringLiteral("other"));
        QCOMPARE(f.editor->runState().inlineErrorAction(), PromptRunState::InlineErrorAction::none);
    }

    // Another screen's run of the prompt shown (the command bar, the sidebar) starts from the
    // service's whenStored: the editor stores the text on screen first. Of another prompt, at once.
    void anotherScreensRunWaitsForTheEditorsStore()
    {
        PromptRunFixture f;
        const Prompt prompt = f.loadPrompt();
        f.editor->editPromptText({[] { return QStringLiteral("typed, not saved yet"); }, {}});
        QObject screen;
        std::optional<QString> storedText;
        f.service.whenStored(prompt.id, &screen, [&](const std::optional<QString> &failure) {
            QVERIFY(!failure);
            storedText = f.stored(prompt.id)->promptText;
        });
        QVERIFY(!storedText);
        QTRY_VERIFY(storedText);
        QCOMPARE(*storedText, QStringLiteral("typed, not saved yet"));

        bool answered = false;
        f.service.whenStored(f.library.marketingPrompt.id, &screen,
                             [&](const std::optional<QString> &) { answered = true; });
        QVERIFY(answered);
    }

    // A save that fails does not run the stored, older prompt: the run fails with the save's text.
    void failedSaveStartsNothing()
    {
        PromptRunFixture f;
        const Prompt prompt = f.loadPrompt();
        f.service.prepareRuns(1);
        f.editor->edit([](Prompt &p) { p.promptText = QStringLiteral("Unsaved text"); });
        QVERIFY(f.library.exec(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON prompts BEGIN SELECT "
                                              "RAISE(ABORT, 'disk is full'); END")));
        f.runner->runEditedPrompt();
        QTRY_VERIFY(f.editor->saveError());
        QVERIFY(f.service.calls.isEmpty());
        QVERIFY(f.editor->saveError()->contains(QStringLiteral("disk is full")));
        QCOMPARE(f.editor->runState().inlineError(), f.editor->saveError());
        QCOMPARE(f.announcer.announcements,
                 QStringList{QStringLiteral("Run failed: ") + *f.editor->saveError()});
        QVERIFY(!f.editor->runState().isRunning());
        QCOMPARE(f.stored(prompt.id)->promptText, prompt.promptText);
        // The edit left behind is stored when the editor goes.
        QVERIFY(f.library.exec(QStringLiteral("DROP TRIGGER refuse")));
    }

    // Each final status: the card it fills and the announcement after the last run.
    void watchShowsTheFinalStatus_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("message");   // "" for none
        QTest::addColumn<QString>("errorCard"); // "" for no error card
        QTest::addColumn<QString>("announcement");
        QTest::newRow("succeeded") << int(RunStatus::succeeded) << "All done"
                                   << ""
                                   << ""
                                   << "Run succeeded";
        QTest::newRow("succeeded empty") << int(RunStatus::succeeded) << ""
                                         << ""
                                         << ""
                                         << "Run succeeded";
        QTest::newRow("failed") << int(RunStatus::failed) << ""
                                << ""
                                << "Run failed."
                                << "Run failed";
        QTest::newRow("timeout") << int(RunStatus::timeout) << ""
                                 << ""
                                 << "Run timeout."
                                 << "Run timed out";
        QTest::newRow("skipped with reason") << int(RunStatus::skipped) << ""
                                             << "Output file already exists: /x"
                                             << "Output file already exists: /x"
                                             << "Run skipped";
        QTest::newRow("stopped") << int(RunStatus::cancelled) << ""
                                 << "Run stopped by user."
                                 << "Run stopped by user."
                                 << "Run stopped";
        QTest::newRow("cancelled plain") << int(RunStatus::cancelled) << ""
                                         << ""
                                         << "Run cancelled."
                                         << "Run stopped";
    }
    void watchShowsTheFinalStatus()
    {
        QFETCH(int, status);
        QFETCH(QString, output);
        QFETCH(QString, message);
        QFETCH(QString, errorCard);
        QFETCH(QString, announcement);
        PromptRunFixture f;
        f.loadPrompt();
        const QUuid id = f.service.prepareRuns(1, RunStatus::running).first();
        f.runner->runEditedPrompt();
        // Still running after a few looks.
        QTRY_VERIFY(f.service.lookups >= 2);
        QVERIFY(f.editor->runState().isRunning());
        f.service.finish(id, RunStatus(status), output,
                         message.isEmpty() ? std::nullopt : std::optional<QString>(message));
        QVERIFY(f.waitForWatches());
        QCOMPARE(f.editor->runState().inlineOutput(), output);
        QCOMPARE(f.editor->runState().inlineError(),
                 errorCard.isEmpty() ? std::nullopt : std::optional<QString>(errorCard));
        QVERIFY(!f.editor->runState().isRunning());
        QCOMPARE(f.editor->runState().currentRunID(), std::nullopt);
        QVERIFY(f.editor->runState().currentRunIDs().isEmpty());
        QCOMPARE(f.announcer.announcements, (QStringList{QStringLiteral("Run started"), announcement}));
        QCOMPARE(f.demo.hooks.last(), QStringLiteral("updated ") + UuidText::format(id) + QLatin1Char(' ') +
                                          rawValue(RunStatus(status)));
    }

    // Two runs, the first succeeds, the second fails: both cards, the current run moves on, one
    // announcement at the end naming the last run.
    void twoRunsFillBothCards()
    {
        PromptRunFixture f;
        f.loadPrompt();
        const QList<QUuid> ids = f.service.prepareRuns(2, RunStatus::running);
        f.runner->runEditedPrompt();
        f.service.finish(ids[0], RunStatus::succeeded, QStringLiteral("first output"));
        QTRY_COMPARE(f.editor->runState().inlineOutput(), QStringLiteral("first output"));
        QCOMPARE(f.editor->runState().currentRunID(), ids[1]);
        QCOMPARE(f.editor->runState().currentRunIDs(), QSet<QUuid>{ids[1]});
        QVERIFY(f.editor->runState().isRunning());
        QCOMPARE(f.announcer.announcements.size(), 1);

        f.service.finish(ids[1], RunStatus::failed, QString(), QStringLiteral("Exit 1: broke"));
        QVERIFY(f.waitForWatches());
        QCOMPARE(f.editor->runState().inlineOutput(), QStringLiteral("first output"));
        QCOMPARE(f.editor->runState().inlineError(), QStringLiteral("Exit 1: broke"));
        QVERIFY(!f.editor->runState().isRunning());
        QCOMPARE(f.announcer.announcements,
                 (QStringList{QStringLiteral("2 runs started"), QStringLiteral("Run failed")}));
    }

    // Stop asks only for the runs still queued or running, in a later turn; their watches then
    // show the stop.
    void stopCancelsOnlyActiveRuns()
    {
        PromptRunFixture f;
        f.loadPrompt();
        const QList<QUuid> ids = f.service.prepareRuns(3, RunStatus::queued);
        f.service.runs[ids[0]].status = RunStatus::succeeded;
        f.service.runs[ids[2]].status = RunStatus::running;
        f.runner->runEditedPrompt();
        f.runner->stopActiveRuns();
        QVERIFY(f.service.cancelled.isEmpty());
        QCoreApplication::processEvents();
        QCOMPARE(f.service.cancelled, (QList<QUuid>{ids[1], ids[2]}));
        QVERIFY(f.waitForWatches());
        QCOMPARE(f.editor->runState().inlineError(), QStringLiteral("Run stopped by user."));
        QCOMPARE(f.announcer.announcements.last(), QStringLiteral("Run stopped"));

        // Idle, with only a current run that has ended: nothing to stop.
        f.editor->runState().setCurrentRunID(ids[1]);
        f.runner->stopActiveRuns();
        QCoreApplication::processEvents();
        QCOMPARE(f.service.cancelled.size(), 2);
    }

    // A run that can no longer be found ends its watch: the editor does not stay running.
    void vanishedRunEndsTheRunningState()
    {
        PromptRunFixture f;
        f.loadPrompt();
        const QList<QUuid> ids = f.service.prepareRuns(2, RunStatus::running);
        f.runner->runEditedPrompt();
        f.service.runs.remove(ids[0]);
        QTRY_COMPARE(f.editor->runState().currentRunIDs(), QSet<QUuid>{ids[1]});
        QCOMPARE(f.editor->runState().currentRunID(), ids[1]);
        QCOMPARE(f.editor->runState().inlineError(), QStringLiteral("Run could not be found."));
        QVERIFY(f.editor->runState().isRunning());
        f.service.runs.remove(ids[1]);
        QVERIFY(f.waitForWatches());
        QVERIFY(!f.editor->runState().isRunning());
        QVERIFY(f.editor->canRun());
        QCOMPARE(f.announcer.announcements.last(), QStringLiteral("Run could not be found."));
    }

    // The editor goes away mid-run: the watch carries on alone and still reports the end.
    void watchOutlivesTheEditor()
    {
        PromptRunFixture f;
        f.loadPrompt();
        const QUuid id = f.service.prepareRuns(1, RunStatus::running).first();
        f.runner->runEditedPrompt();
        QPointer<RunCompletionWatch> watch = f.runner->watch();
        f.runner.reset();
        f.editor.reset();
        f.service.finish(id, RunStatus::succeeded, QStringLiteral("done"));
        QVERIFY(f.waitForWatches());
        QVERIFY(!watch);
        QCOMPARE(f.announcer.announcements.last(), QStringLiteral("Run succeeded"));
        QCOMPARE(f.demo.hooks.last(),
                 QStringLiteral("updated ") + UuidText::format(id) + QStringLiteral(" succeeded"));
    }

    // The newest eight runs of this prompt, reloaded on every run update and at a watch's end.
    void recentRuns()
    {
        PromptRunFixture f;
        const Prompt prompt = f.loadPrompt();
        QVERIFY(f.runner->runs().isEmpty());
        const QDateTime base = QDateTime::currentDateTimeUtc().addSecs(-3600);
        QList<QUuid> ids;
        for (int i = 0; i < 9; ++i)
            ids.append(f.storeRun(prompt, RunStatus::succeeded, base.addSecs(i * 60)).id);
        f.storeRun(f.library.marketingPrompt, RunStatus::failed, base.addSecs(3000));
        QVERIFY(f.runner->runs().isEmpty());
        // The runs are found by the prompt's id: a text its editor still holds stays there.
        f.editor->editPromptText({[] { return QStringLiteral("typed meanwhile"); }, {}});
        f.service.notifyRunUpdate();
        QVERIFY(f.editor->holdsEditorText());
        // Read on the pool: nothing changes before the turn that brings the runs.
        QVERIFY(f.runner->runs().isEmpty());
        QTRY_COMPARE(f.runner->runs().size(), 8);
        QCOMPARE(f.runner->runs().first().id, ids.last());
        QCOMPARE(f.runner->runs().last().id, ids[1]);
        // A burst of updates reads again once the read out has ended, and lands on the newest runs.
        const Run latest = f.storeRun(prompt, RunStatus::failed, base.addSecs(1200), [](Run &run) {
            run.output = QStringLiteral("a long answer");
            run.errorMessage = QStringLiteral("Exit 1: quota");
        });
        for (int i = 0; i < 5; ++i)
            f.service.notifyRunUpdate();
        QTRY_COMPARE(f.runner->runs().first().id, latest.id);
        QCOMPARE(f.runner->runs().size(), 8);
        // The card's fields only: the long texts stay in the library.
        QCOMPARE(f.runner->runs().first().errorMessage, latest.errorMessage);
        QVERIFY(f.runner->runs().first().output.isEmpty());

        // A watch's end reloads as well.
        const QUuid id = f.service.prepareRuns(1, RunStatus::running).first();
        f.runner->runEditedPrompt();
        QTRY_VERIFY(f.runner->watch());
        const Run newest = f.storeRun(prompt, RunStatus::succeeded, base.addSecs(1800));
        f.service.finish(id, RunStatus::succeeded);
        QVERIFY(f.waitForWatches());
        QTRY_COMPARE(f.runner->runs().first().id, newest.id);
    }

    void runTexts_data()
    {
        QTest::addColumn<int>("origin");
        QTest::addColumn<QString>("trigger"); // "-" for none
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("originText");
        QTest::newRow("manual, named by prompt") << int(RunOrigin::manual) << "-"
                                                 << ""
                                                 << "Old name"
                                                 << "Run manually";
        QTest::newRow("summary of blanks kept") << int(RunOrigin::manual) << "-"
                                                << "   "
                                                << "   "
                                                << "Run manually";
        QTest::newRow("trigger name") << int(RunOrigin::automated) << "Inbox watcher"
                                      << "report.txt"
                                      << "report.txt"
                                      << "Inbox watcher";
        QTest::newRow("trigger without name") << int(RunOrigin::automated) << "-"
                                              << ""
                                              << "Old name"
                                              << "Run by trigger";
        QTest::newRow("trigger with empty name") << int(RunOrigin::automated) << ""
                                                 << ""
                                                 << "Old name"
                                                 << "Run by trigger";
        QTest::newRow("chained") << int(RunOrigin::chained) << "-"
                                 << ""
                                 << "Old name"
                                 << "Chained run";
    }
    void runTexts()
    {
        QFETCH(int, origin);
        QFETCH(QString, trigger);
        QFETCH(QString, summary);
        QFETCH(QString, title);
        QFETCH(QString, originText);
        Run run;
        run.triggerType = RunOrigin(origin);
        if (trigger != QLatin1String("-"))
            run.triggerNameSnapshot = trigger;
        run.inputSummary = summary;
        run.promptNameSnapshot = QStringLiteral("Old name");
        run.status = RunStatus::timeout;
        const QDateTime now = QDateTime::currentDateTimeUtc();
        run.startedAt = now.addSecs(-300);
        QCOMPARE(PromptRunController::runTitle(run), title);
        QCOMPARE(PromptRunController::runOriginText(run), originText);
        QCOMPARE(PromptRunController::runAccessibilityLabel(run, now),
                 title + QStringLiteral(", Timed out, ") + originText + QStringLiteral(", ") +
                     relativeRunTime(run.startedAt, now));
    }
};

QTEST_GUILESS_MAIN(tst_PromptRunController)
#include "tst_PromptRunController.moc"
