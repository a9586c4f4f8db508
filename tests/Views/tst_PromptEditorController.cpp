// The prompt editor's controller on a real encrypted library, on a clock the test moves: the code
// that follows the title, the debounced save and its badge, the code checks and the reference question,
// loading a prompt, and the guards that keep an edit from being lost, undone or falsely reported.
#include "PromptEditorFixture.h"
#include "support/LogRecorder.h"
#include "support/ManualClock.h"

#include <QMutex>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <atomic>

namespace {

using namespace std::chrono_literals;

const QString referencingText = QStringLiteral("First {{PROMPT:summarize-paper}} then more.");

// The prompt text as its editor hands it over: read now, or as a snapshot of the text at that
// moment written out later on the save's worker, which the test may hold there (a long text being
// written out there; the GUI thread writes its own when it needs the text meanwhile).
struct TypedText {
    QString text;
    std::atomic<bool> held{false};
    QSemaphore release;
    QMutex mutex;
    QStringList written;          // what the worker wrote out, in order
    std::atomic<int> readsNow{0}; // the text read on the GUI thread, at once

    EditorText handOver()
    {
        return {[this] {
                    ++readsNow;
                    return text;
                },
                [this] {
                    return std::function<QString()>([this, snapshot = text] {
                        if (QThread::currentThread() != QCoreApplication::instance()->thread() && held)
                            release.acquire();
                        const QMutexLocker lock(&mutex);
                        written.append(snapshot);
                        return snapshot;
                    });
                }};
    }
    QStringList writtenTexts()
    {
        const QMutexLocker lock(&mutex);
        return written;
    }
};

} // namespace

class PromptEditorControllerTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<PromptEditorFixture> fixture;
    std::unique_ptr<ManualClock> clock;
    std::unique_ptr<PromptEditorController> editor;

    const Prompt &summarize() const { return fixture->library.researchPrompts.at(0); }

    Prompt stored(const QUuid &id) const { return *fixture->stored(id); }

    // The other three seeded prompts name the summary's code in their text.
    void referenceSummaryFromOthers()
    {
        const auto &research = fixture->library.researchPrompts;
        for (const Prompt &other : {research.at(1), research.at(2), fixture->library.marketingPrompt})
            fixture->storeText(other, referencingText);
    }

    // Lets `milliseconds` pass, then what they queued run, the saves they started included.
    void pass(qint64 milliseconds)
    {
        clock->advance(milliseconds);
        QCoreApplication::processEvents();
        QTRY_VERIFY(!editor || !editor->isSaving());
    }

    // Lets the debounce end without waiting for the save it starts.
    void fireDebounce()
    {
        clock->advance(PromptEditorController::saveDebounce.count());
        QCoreApplication::processEvents();
    }

    // Waits out the debounce that the last edit started.
    void waitForDebounce()
    {
        pass(PromptEditorController::saveDebounce.count());
        QVERIFY(!editor->isSaveScheduled());
    }

private Q_SLOTS:
    void init()
    {
        fixture = std::make_unique<PromptEditorFixture>();
        clock = std::make_unique<ManualClock>();
        editor = fixture->makeController(*clock);
    }

    void cleanup()
    {
        editor.reset();
        QCoreApplication::processEvents();
        fixture.reset();
        clock.reset();
    }

    void theCodeFollowsTheTitleAndABurstSavesOnce()
    {
        const Prompt draft = fixture->createFollowingPrompt(QStringLiteral("Draft"));
        PromptEditorFixture::load(*editor, draft);
        const int before = fixture->saves(draft.id);

        const QString title = QStringLiteral("Weekly Report");
        for (qsizetype n = 1; n <= title.size(); ++n) {
            editor->setTitle(title.left(n));
            QCOMPARE(editor->edited().chainCode, PromptChainCode::slug(title.left(n)));
            QVERIFY(!editor->edited().isCodeLocked);
            pass(20);
        }
        QCOMPARE(fixture->saves(draft.id), before);
        // The save comes 0.4 s after the last key, not before.
        pass(399 - 20);
        QCOMPARE(fixture->saves(draft.id), before);
        pass(1);
        QCOMPARE(fixture->saves(draft.id), before + 1);
        pass(500);
        QCOMPARE(fixture->saves(draft.id), before + 1);
        QCOMPARE(stored(draft.id).chainCode, QStringLiteral("weekly-report"));
        QVERIFY(!stored(draft.id).isCodeLocked);
        QVERIFY(!editor->chainCodeError());
    }

    void twoEditsPointThreeSecondsApartGiveOneSave()
    {
        PromptEditorFixture::load(*editor, summarize());
        const int before = fixture->saves(summarize().id);
        editor->edit([](Prompt &p) { p.description = QStringLiteral("one"); });
        pass(300);
        editor->edit([](Prompt &p) { p.description = QStringLiteral("two"); });
        pass(399);
        QCOMPARE(fixture->saves(summarize().id), before);
        pass(1);
        QCOMPARE(fixture->saves(summarize().id), before + 1);
        pass(500);
        QCOMPARE(fixture->saves(summarize().id), before + 1);
        QCOMPARE(stored(summarize().id).description, QStringLiteral("two"));

        // An edit that changes nothing schedules nothing.
        editor->edit([](Prompt &p) { p.description = QStringLiteral("two"); });
        QVERIFY(!editor->isSaveScheduled());
    }

    void typedCodes_data()
    {
        QTest::addColumn<bool>("startLocked");
        QTest::addColumn<QStringList>("typed");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("locked");
        QTest::addColumn<QString>("message");

        const QString none;
        QTest::newRow("capital lower-cased at once")
            << false << QStringList{"Final"} << "final" << true << none;
        QTest::newRow("the title's slug keeps following")
            << false << QStringList{"weekly-notes"} << "weekly-notes" << false << none;
        QTest::newRow("back to the stored code keeps following")
            << false << QStringList{"weekly-notes", "weekly-2"} << "weekly-2" << false << none;
        QTest::newRow("leading space") << true << QStringList{" lead"} << " lead" << true
                                       << "Prompt code cannot start or end with whitespace.";
        QTest::newRow("empty") << true << QStringList{""} << "" << true << "Prompt code is required.";
        QTest::newRow("too short") << true << QStringList{"a"} << "a" << true
                                   << "Prompt code must be 2-64 characters.";
        QTest::newRow("space inside")
            << true << QStringList{"Weekly Report"} << "weekly report" << true
            << "Prompt code can only contain lowercase letters, numbers, dashes, and underscores.";
        QTest::newRow("held by another prompt") << true << QStringList{"launch-post"} << "launch-post" << true
                                                << "A prompt with code @launch-post already exists.";
    }

    void typedCodes()
    {
        QFETCH(bool, startLocked);
        QFETCH(QStringList, typed);
        QFETCH(QString, shown);
        QFETCH(bool, locked);
        QFETCH(QString, message);

        Prompt prompt = summarize();
        if (!startLocked) {
            // "Weekly Notes" stored as "weekly-2": a code made unique by storage, still following.
            fixture->createFollowingPrompt(QStringLiteral("Weekly"));
            prompt = fixture->createFollowingPrompt(QStringLiteral("Weekly Notes"));
            QVERIFY(fixture->library.exec(
                QStringLiteral(
                    "UPDATE prompts SET chainCode = 'weekly-2', chainCodeKey = 'weekly-2' WHERE id = '%1'")
                    .arg(UuidText::format(prompt.id))));
            prompt = stored(prompt.id);
            QCOMPARE(prompt.chainCode, QStringLiteral("weekly-2"));
        }
        PromptEditorFixture::load(*editor, prompt);
        for (const QString &code : typed)
            editor->setCode(code);
        QCOMPARE(editor->edited().chainCode, shown);
        QCOMPARE(editor->edited().isCodeLocked, locked);
        QCOMPARE(editor->chainCodeError().value_or(QString()), message);
        QCOMPARE(editor->canRun(), message.isEmpty());

        if (!message.isEmpty()) {
            // The rest is saved with the stored code; the working copy keeps what was typed.
            editor->edit([](Prompt &p) { p.description = QStringLiteral("kept"); });
            waitForDebounce();
            QCOMPARE(stored(prompt.id).description, QStringLiteral("kept"));
            QCOMPARE(stored(prompt.id).chainCode, prompt.chainCode);
            QCOMPARE(editor->lastPersistedPrompt().chainCode, prompt.chainCode);
            QCOMPARE(editor->edited().chainCode, shown);
            QVERIFY(editor->showNotice());
        }
    }

    // The check runs at every save and code change on the GUI thread: a code free among the
    // prompts model's lists is free without a read of the library (with none possible here, a read
    // would be logged as failed); a code the lists show taken is looked up, and when that fails
    // the lists' answer stands.
    void theCodeCheckReadsTheLibraryOnlyForACodeTheListsShowTaken()
    {
        PromptEditorFixture::load(*editor, summarize());
        QVERIFY(fixture->library.exec(QStringLiteral("ALTER TABLE prompts RENAME TO prompts_away")));
        LogRecorder log;
        editor->setCode(QStringLiteral("launch-post-2"));
        QVERIFY(!editor->chainCodeError());
        QVERIFY(editor->validateChainCode());
        QVERIFY(!log.contains(QStringLiteral("looking up a prompt code failed")));

        editor->setCode(QStringLiteral("launch-post"));
        QCOMPARE(editor->chainCodeError().value_or(QString()),
                 QStringLiteral("A prompt with code @launch-post already exists."));
        QVERIFY(log.contains(QStringLiteral("looking up a prompt code failed")));
        QVERIFY(fixture->library.exec(QStringLiteral("ALTER TABLE prompts_away RENAME TO prompts")));
    }

    void aLockedCodeIsLeftAloneByLaterTitles()
    {
        const Prompt draft = fixture->createFollowingPrompt(QStringLiteral("Draft"));
        PromptEditorFixture::load(*editor, draft);
        editor->setCode(QStringLiteral("mine"));
        QVERIFY(editor->edited().isCodeLocked);
        QCoreApplication::processEvents();
        editor->setTitle(QStringLiteral("Another title"));
        QCOMPARE(editor->edited().chainCode, QStringLiteral("mine"));
        waitForDebounce();
        QCOMPARE(stored(draft.id).chainCode, QStringLiteral("mine"));
        QCOMPARE(stored(draft.id).name, QStringLiteral("Another title"));
        QVERIFY(stored(draft.id).isCodeLocked);
    }

    void theNextCheckClearsAConflictThatIsGone()
    {
        PromptEditorFixture::load(*editor, summarize());
        QSignalSpy canRun(editor.get(), &PromptEditorController::canRunChanged);
        editor->setCode(QStringLiteral("launch-post"));
        QVERIFY(!editor->canRun());
        QCOMPARE(canRun.size(), 1);

        Prompt other = stored(fixture->library.marketingPrompt.id);
        other.chainCode = QStringLiteral("launch-post-old");
        QVERIFY(fixture->library.promptRepository().updatePrompt(other));
        QVERIFY(editor->validateChainCode());
        QVERIFY(!editor->chainCodeError());
        QVERIFY(editor->canRun());
        QCOMPARE(canRun.size(), 2);
    }

    void whichCodeChangesAsk_data()
    {
        QTest::addColumn<bool>("following");
        QTest::addColumn<bool>("referenced");
        QTest::addColumn<QStringList>("typed");
        QTest::addColumn<bool>("asks");

        QTest::newRow("fixed code, named by others") << false << true << QStringList{"summary"} << true;
        QTest::newRow("fixed code, named by none") << false << false << QStringList{"summary"} << false;
        QTest::newRow("code still following its title") << true << true << QStringList{"summary"} << false;
        QTest::newRow("same normalised code")
            << false << true << QStringList{"summarize-paper ", "summarize-paper"} << false;
    }

    void whichCodeChangesAsk()
    {
        QFETCH(bool, following);
        QFETCH(bool, referenced);
        QFETCH(QStringList, typed);
        QFETCH(bool, asks);

        Prompt prompt = summarize();
        if (following) {
            QVERIFY(
                fixture->library.exec(QStringLiteral("UPDATE prompts SET isCodeLocked = 0 WHERE id = '%1'")
                                          .arg(UuidText::format(prompt.id))));
            prompt = stored(prompt.id);
        }
        if (referenced)
            referenceSummaryFromOthers();
        PromptEditorFixture::load(*editor, prompt);
        const int before = fixture->saves(prompt.id);
        editor->edit([](Prompt &p) { p.description = QStringLiteral("changed"); });
        for (const QString &code : typed)
            editor->setCode(code);
        waitForDebounce();

        QCOMPARE(editor->pendingCodeChange().has_value(), asks);
        QCOMPARE(fixture->saves(prompt.id), asks ? before : before + 1);
        QCOMPARE(stored(prompt.id).description, asks ? prompt.description : QStringLiteral("changed"));
        if (asks) {
            const CodeChangeConfirmation &question = *editor->pendingCodeChange();
            QCOMPARE(question.referenceCount, 3);
            QCOMPARE(question.oldCode, QStringLiteral("summarize-paper"));
            QCOMPARE(question.newCode, QStringLiteral("summary"));
        } else {
            QCOMPARE(stored(prompt.id).chainCode, PromptChainCode::normalized(typed.last()));
        }
    }

    void theReferenceAnswers_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("storedCode");
        QTest::addColumn<QString>("otherText");
        QTest::addColumn<QString>("workingCode");

        QTest::newRow("Update References") << "update"
                                           << "summary"
                                           << "First {{PROMPT:summary}} then more."
                                           << "summary";
        QTest::newRow("Keep Existing References") << "keep"
                                                  << "summary" << referencingText << "summary";
        QTest::newRow("Cancel") << "cancel"
                                << "summarize-paper" << referencingText << "summarize-paper";
    }

    void theReferenceAnswers()
    {
        QFETCH(QString, answer);
        QFETCH(QString, storedCode);
        QFETCH(QString, otherText);
        QFETCH(QString, workingCode);

        referenceSummaryFromOthers();
        PromptEditorFixture::load(*editor, summarize());
        editor->edit([](Prompt &p) { p.description = QStringLiteral("changed"); });
        editor->setCode(QStringLiteral("summary"));
        waitForDebounce();
        QVERIFY(editor->pendingCodeChange());
        const CodeChangeConfirmation question = *editor->pendingCodeChange();

        if (answer == QLatin1String("cancel")) {
            editor->cancelCodeChange();
            QVERIFY(editor->isSaveScheduled());
            waitForDebounce();
            // The other fields are stored, with the old code.
            QCOMPARE(stored(summarize().id).description, QStringLiteral("changed"));
        } else {
            editor->applyCodeChange(question, answer == QLatin1String("update"));
            QVERIFY(editor->showNotice());
            QCOMPARE(editor->lastPersistedPrompt().chainCode, storedCode);
        }
        QVERIFY(!editor->pendingCodeChange());
        QCOMPARE(editor->edited().chainCode, workingCode);
        QCOMPARE(stored(summarize().id).chainCode, storedCode);
        QCOMPARE(stored(fixture->library.marketingPrompt.id).promptText, otherText);
        QCOMPARE(stored(fixture->library.researchPrompts.at(2).id).promptText, otherText);
    }

    void theBadgeShowsFromTheFirstSaveFor1point2Seconds()
    {
        PromptEditorFixture::load(*editor, summarize());
        QSignalSpy badge(editor.get(), &PromptEditorController::savedNoticeChanged);
        // A pin is stored by the writer: the badge shows once it has landed.
        editor->togglePin();
        pass(0);
        QVERIFY(editor->showNotice());
        pass(1000);
        editor->togglePin();
        pass(0);
        QVERIFY(editor->showNotice());
        pass(199);
        QVERIFY(editor->showNotice());
        pass(1);
        QVERIFY(!editor->showNotice());
        pass(400);
        QVERIFY(!editor->showNotice());
        QCOMPARE(badge.size(), 2);
        QCOMPARE(badge.at(0), (QVariantList{true, true}));
        QCOMPARE(badge.at(1), (QVariantList{false, true}));

        // With reduce motion the badge comes and goes without animation.
        fixture->motion.setReduceMotion(true);
        badge.clear();
        editor->togglePin();
        pass(0);
        pass(PromptEditorController::savedNoticeDuration.count());
        QCOMPARE(badge.size(), 2);
        QCOMPARE(badge.at(0), (QVariantList{true, false}));
        QCOMPARE(badge.at(1), (QVariantList{false, false}));
    }

    void loadingAnotherPromptReplacesWhatBelongsToThePrompt()
    {
        PromptEditorFixture::load(*editor, summarize());
        editor->runState().setInlineOutput(QStringLiteral("output"));
        editor->runState().setInlineError(QStringLiteral("error"));
        editor->runState().setAttachmentError(QStringLiteral("attachment"));
        editor->runState().setRunning(true);
        editor->setCode(QStringLiteral("launch-post"));
        QVERIFY(editor->chainCodeError());

        QSignalSpy loaded(editor.get(), &PromptWorkingCopy::promptLoaded);
        const Prompt other = stored(fixture->library.researchPrompts.at(1).id);
        editor->showPrompt(other);
        QCOMPARE(editor->edited(), other);
        QCOMPARE(editor->lastPersistedPrompt(), other);
        QVERIFY(!editor->chainCodeError());
        QCOMPARE(loaded.size(), 1);
        QCOMPARE(editor->runState().inlineOutput(), QString());
        QVERIFY(!editor->runState().inlineError());
        QVERIFY(!editor->runState().attachmentError());
        QVERIFY(editor->runState().isRunning());
        QVERIFY(editor->isHydratingPrompt());
        QCoreApplication::processEvents();
        QVERIFY(!editor->isHydratingPrompt());

        auto profiles = fixture->profileRepository.fetchAllAIProfiles();
        QVERIFY(profiles);
        QCOMPARE(editor->profiles(), *profiles);
    }

    void loadingAUniqueCodeThatDiffersFromTheSlugWritesNothing()
    {
        fixture->createFollowingPrompt(QStringLiteral("Draft"));
        const Prompt second = fixture->createFollowingPrompt(QStringLiteral("Draft"));
        QCOMPARE(second.chainCode, QStringLiteral("draft-2"));
        QVERIFY(!second.isCodeLocked);
        const int before = fixture->saves(second.id);
        PromptEditorFixture::load(*editor, second);
        pass(600);
        QCOMPARE(editor->edited(), second);
        QCOMPARE(fixture->saves(second.id), before);
        QCOMPARE(stored(second.id), second);
    }

    void openRunInHistoryReloadsSelectsThenShowsRunHistory()
    {
        const QUuid previous = fixture->library.runs.at(0).id;
        const QUuid run = fixture->library.runs.at(1).id;
        fixture->runs.m_selected = previous;
        QSignalSpy section(&fixture->appState, &AppState::sidebarSelectionChanged);
        fixture->appState.setSidebarSelection(SidebarSection::Kind::allPrompts);
        section.clear();

        editor->runState().openRunInHistory(run);
        QCOMPARE(fixture->runs.calls,
                 (QStringList{QStringLiteral("reload"), QStringLiteral("select ") + UuidText::format(run),
                              QStringLiteral("didChange ") + UuidText::format(previous)}));
        QCOMPARE(section.size(), 1);
        QCOMPARE(fixture->appState.sidebarSelection(), SidebarSection(SidebarSection::Kind::runHistory));
        // The editor's screen goes: the keyboard is asked onto the run's row.
        QVERIFY(fixture->runs.takeKeyboardRequest());
    }

    // --- Guards ---------------------------------------------------------------------------------

    void aPendingEditIsStoredWhenAnotherPromptIsLoaded()
    {
        PromptEditorFixture::load(*editor, summarize());
        editor->edit([](Prompt &p) { p.description = QStringLiteral("typed just now"); });
        editor->showPrompt(stored(fixture->library.researchPrompts.at(1).id));
        // Queued: not inside the hand-over.
        QCOMPARE(stored(summarize().id).description, summarize().description);
        QTRY_COMPARE(stored(summarize().id).description, QStringLiteral("typed just now"));
        pass(600);
        QCOMPARE(stored(fixture->library.researchPrompts.at(1).id).description,
                 fixture->library.researchPrompts.at(1).description);
    }

    // Back to a prompt at once, while the edit made before leaving it is still being written: the
    // editor shows that edit, not the older copy the library still holds, once the writer has
    // written its text out (until then the text is loading, and a text typed into an editor that
    // shows another prompt's is not taken), and what is typed next is stored on top of it.
    void goingBackWhileTheLeftEditIsWrittenShowsAndKeepsIt()
    {
        PromptEditorFixture::load(*editor, summarize());
        const QUuid id = summarize().id;
        TypedText first;
        first.held = true;
        first.text = summarize().promptText + QStringLiteral(" A");
        editor->editPromptText(first.handOver());
        editor->showPrompt(stored(fixture->library.researchPrompts.at(1).id));
        QCoreApplication::processEvents();
        // The list's copy, without "A": the save is held on the writer.
        QSignalSpy changes(editor.get(), &PromptWorkingCopy::editedChanged);
        editor->showPrompt(stored(id));
        QVERIFY(editor->isLoadingText());
        QVERIFY(!editor->holdsEditorText());
        TypedText elsewhere;
        elsewhere.text = QStringLiteral("the prompt shown before");
        editor->editPromptText(elsewhere.handOver());
        QCOMPARE(editor->edited().promptText, first.text);
        QCoreApplication::processEvents();
        QVERIFY(editor->isLoadingText());

        changes.clear();
        first.held = false;
        first.release.release();
        QTRY_VERIFY(!editor->isLoadingText());
        QCOMPARE(changes.size(), 1);
        QCOMPARE(editor->edited().promptText, first.text);
        TypedText second;
        second.text = first.text + QStringLiteral(" B");
        editor->editPromptText(second.handOver());
        fireDebounce();
        QTRY_VERIFY(!editor->isSaving());
        QTRY_COMPARE(stored(id).promptText, second.text);
        // The landed copies handed over as the prompts list reloads: merged, nothing undone.
        editor->showPrompt(stored(id));
        QCOMPARE(editor->edited().promptText, second.text);
        pass(PromptEditorController::saveDebounce.count());
        QCOMPARE(stored(id).promptText, second.text);
    }

    // Pinned and moved from the list while the edit made before leaving the prompt is still being
    // written: the edit, the pin and the move are all stored, whichever lands first.
    void pinAndMoveFromTheListWhileTheLeftEditIsWrittenKeepAll()
    {
        PromptEditorFixture::load(*editor, summarize());
        const QUuid id = summarize().id;
        TypedText typed;
        typed.held = true;
        typed.text = summarize().promptText + QStringLiteral(" edited");
        editor->editPromptText(typed.handOver());
        editor->showPrompt(stored(fixture->library.researchPrompts.at(1).id));
        QCoreApplication::processEvents();

        fixture->prompts.setPinned(id, !summarize().isPinned);
        fixture->prompts.movePromptToProject(stored(id), fixture->library.marketing.id);
        typed.held = false;
        typed.release.release();
        QTRY_COMPARE(stored(id).promptText, typed.text);
        QTRY_COMPARE(stored(id).projectID, fixture->library.marketing.id);
        QCOMPARE(stored(id).isPinned, !summarize().isPinned);
        QCOMPARE(stored(id).promptText, typed.text);
    }

    void aPendingEditWaitingForTheReferenceAnswerKeepsTheStoredCode()
    {
        referenceSummaryFromOthers();
        PromptEditorFixture::load(*editor, summarize());
        editor->edit([](Prompt &p) { p.description = QStringLiteral("changed"); });
        editor->setCode(QStringLiteral("summary"));
        waitForDebounce();
        QVERIFY(editor->pendingCodeChange());

        editor->showPrompt(stored(fixture->library.researchPrompts.at(1).id));
        QVERIFY(!editor->pendingCodeChange());
        QTRY_COMPARE(stored(summarize().id).description, QStringLiteral("changed"));
        QCOMPARE(stored(summarize().id).chainCode, QStringLiteral("summarize-paper"));
        QCOMPARE(stored(fixture->library.marketingPrompt.id).promptText, referencingText);
    }

    void aPendingEditIsStoredWhenTheEditorGoesAndAtQuit()
    {
        PromptEditorFixture::load(*editor, summarize());
        editor->edit([](Prompt &p) { p.description = QStringLiteral("before teardown"); });
        editor.reset();
        QTRY_COMPARE(stored(summarize().id).description, QStringLiteral("before teardown"));

        editor = fixture->makeController(*clock);
        PromptEditorFixture::load(*editor, stored(summarize().id));
        editor->edit([](Prompt &p) { p.description = QStringLiteral("before quit"); });
        QVERIFY(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit"));
        // At once: the event loop does not run again after quitting.
        QCOMPARE(stored(summarize().id).description, QStringLiteral("before quit"));
        const int saves = fixture->saves(summarize().id);
        editor.reset();
        QCoreApplication::processEvents();
        QCOMPARE(fixture->saves(summarize().id), saves);
    }

    void outsideChangesAreMergedIntoFieldsTheUserLeftAlone()
    {
        // The host hands the prompt over again after every change of the lists, also inside the
        // editor's own save.
        connect(&fixture->prompts, &PromptsViewModel::promptsChanged, editor.get(), [this] {
            if (auto prompt = fixture->stored(summarize().id))
                editor->showPrompt(*prompt);
        });
        PromptEditorFixture::load(*editor, stored(summarize().id));
        editor->edit([](Prompt &p) { p.promptText = QStringLiteral("my text"); });

        // The list pins it and moves it meanwhile.
        Prompt outside = stored(summarize().id);
        outside.isPinned = true;
        outside.projectID = fixture->library.writing.id;
        outside.promptText = QStringLiteral("their text");
        QVERIFY(fixture->prompts.save(outside));
        QVERIFY(editor->edited().isPinned);
        QCOMPARE(editor->edited().projectID, fixture->library.writing.id);
        QCOMPARE(editor->edited().promptText, QStringLiteral("my text"));

        waitForDebounce();
        const Prompt after = stored(summarize().id);
        QVERIFY(after.isPinned);
        QCOMPARE(after.projectID, fixture->library.writing.id);
        QCOMPARE(after.promptText, QStringLiteral("my text"));
        // The hand-over inside that save left nothing to store.
        QCOMPARE(editor->edited(), editor->lastPersistedPrompt());
        QCOMPARE(editor->lastPersistedPrompt(), after);
    }

    void aFailedSaveIsShownAndTriedAgain()
    {
        PromptEditorFixture::load(*editor, summarize());
        QVERIFY(fixture->library.exec(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON prompts BEGIN "
                                                     "SELECT RAISE(ABORT, 'disk is full'); END")));
        editor->edit([](Prompt &p) { p.description = QStringLiteral("first try"); });
        waitForDebounce();
        QVERIFY(editor->saveError());
        QVERIFY2(editor->saveError()->contains(QStringLiteral("disk is full")),
                 qPrintable(*editor->saveError()));
        QVERIFY(!editor->showNotice());
        QCOMPARE(editor->lastPersistedPrompt(), summarize());

        QVERIFY(fixture->library.exec(QStringLiteral("DROP TRIGGER refuse")));
        editor->edit([](Prompt &p) { p.description = QStringLiteral("second try"); });
        waitForDebounce();
        QVERIFY(!editor->saveError());
        QVERIFY(editor->showNotice());
        QCOMPARE(stored(summarize().id).description, QStringLiteral("second try"));
    }

    void typingGoesOnWhileASaveIsWrittenAndTheLatestIsStored()
    {
        PromptEditorFixture::load(*editor, summarize());
        const QUuid id = summarize().id;
        const int before = fixture->saves(id);
        TypedText typed;
        typed.held = true;
        typed.text = QStringLiteral("first");
        editor->editPromptText(typed.handOver());
        fireDebounce();
        // The save holds a snapshot of the text and waits on the worker; the editor is free.
        QVERIFY(editor->isSaving());
        typed.text = QStringLiteral("second");
        editor->editPromptText(typed.handOver());
        fireDebounce();
        typed.text = QStringLiteral("third");
        editor->editPromptText(typed.handOver());
        fireDebounce();
        QCOMPARE(fixture->saves(id), before);
        QCOMPARE(stored(id).promptText, summarize().promptText);

        typed.held = false;
        typed.release.release();
        QTRY_VERIFY(!editor->isSaving());
        // The first save wrote the text of its own moment; of the two made meanwhile only the
        // latest was stored.
        QCOMPARE(typed.writtenTexts(), (QStringList{QStringLiteral("first"), QStringLiteral("third")}));
        QCOMPARE(fixture->saves(id), before + 2);
        QCOMPARE(stored(id).promptText, QStringLiteral("third"));
        QCOMPARE(editor->edited().promptText, QStringLiteral("third"));
        QCOMPARE(editor->lastPersistedPrompt().promptText, QStringLiteral("third"));
        QVERIFY(editor->showNotice());
        // Nothing is left to store.
        pass(PromptEditorController::saveDebounce.count());
        QCOMPARE(fixture->saves(id), before + 2);
    }

    // What a run asks for while a save is written: a save of the text shown then, handed over at
    // once, answered once it has landed and before a save of what was typed afterwards starts, so
    // that the library read in the answer holds exactly that text. With nothing new to store, at once.
    void aStoreAskedForWhileASaveIsWrittenIsAnsweredWithTheTextShownThen()
    {
        PromptEditorFixture::load(*editor, summarize());
        const QUuid id = summarize().id;
        QStringList answers; // the stored text at each answer
        const auto answer = [&](const std::optional<QString> &failure) {
            QVERIFY(!failure);
            answers.append(stored(id).promptText);
        };
        editor->storeThen(answer);
        QCOMPARE(answers, QStringList{summarize().promptText});

        TypedText typed;
        typed.held = true;
        typed.text = QStringLiteral("first");
        editor->editPromptText(typed.handOver());
        fireDebounce();
        QVERIFY(editor->isSaving());
        typed.text = QStringLiteral("second");
        editor->editPromptText(typed.handOver());
        editor->storeThen(answer);
        // Typed after the request, past its debounce: it waits for the store.
        typed.text = QStringLiteral("third");
        editor->editPromptText(typed.handOver());
        fireDebounce();
        QCOMPARE(answers.size(), 1);

        typed.held = false;
        typed.release.release();
        QTRY_COMPARE(answers.size(), 2);
        QCOMPARE(answers.last(), QStringLiteral("second"));
        QTRY_VERIFY(!editor->isSaving());
        QCOMPARE(stored(id).promptText, QStringLiteral("third"));
        QCOMPARE(typed.readsNow.load(), 0);
    }

    void quittingWhileASaveIsWrittenKeepsTheLastText()
    {
        PromptEditorFixture::load(*editor, summarize());
        const QUuid id = summarize().id;
        TypedText typed;
        typed.held = true;
        typed.text = QStringLiteral("saved while typing");
        editor->editPromptText(typed.handOver());
        fireDebounce();
        QVERIFY(editor->isSaving());
        typed.text = QStringLiteral("typed last");
        editor->editPromptText(typed.handOver());
        typed.held = false;
        typed.release.release();
        QVERIFY(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit"));
        // At once, and the earlier save did not land after it.
        QCOMPARE(stored(id).promptText, QStringLiteral("typed last"));
        QVERIFY(!editor->isSaving());
        QCoreApplication::processEvents();
        QCOMPARE(stored(id).promptText, QStringLiteral("typed last"));
    }

    void aPinToggledWhileASaveIsWrittenLandsAfterItWithoutWaiting()
    {
        PromptEditorFixture::load(*editor, summarize());
        const QUuid id = summarize().id;
        TypedText typed;
        typed.held = true;
        typed.text = QStringLiteral("typed before the pin");
        editor->editPromptText(typed.handOver());
        fireDebounce();
        QVERIFY(editor->isSaving());
        // Returns while the save is held on the writer: the GUI thread does not wait for it.
        editor->togglePin();
        QVERIFY(editor->edited().isPinned);
        QVERIFY(!stored(id).isPinned);
        QVERIFY(editor->isSaving());

        typed.held = false;
        typed.release.release();
        QTRY_VERIFY(stored(id).isPinned);
        QCOMPARE(stored(id).promptText, QStringLiteral("typed before the pin"));
        // Stored on the writer's thread before its outcome comes back here.
        QTRY_VERIFY(!editor->isSaving());
        QVERIFY(editor->lastPersistedPrompt().isPinned);
        QVERIFY(editor->showNotice());
    }

    // Typing, then a field beside the text right away: the text its editor holds goes to the
    // writer as a snapshot, never written out on the GUI thread, and is stored with the field.
    void aFieldEditedRightAfterTypingLeavesTheTextToTheWriter_data()
    {
        QTest::addColumn<QString>("field");
        QTest::newRow("title") << "title";
        QTest::newRow("code") << "code";
        QTest::newRow("description") << "description";
        QTest::newRow("pin") << "pin";
    }
    void aFieldEditedRightAfterTypingLeavesTheTextToTheWriter()
    {
        QFETCH(QString, field);
        PromptEditorFixture::load(*editor, summarize());
        const QUuid id = summarize().id;
        TypedText typed;
        typed.text = QStringLiteral("typed just before");
        editor->editPromptText(typed.handOver());
        if (field == QLatin1String("title"))
            editor->setTitle(QStringLiteral("Summarize the paper"));
        else if (field == QLatin1String("code"))
            editor->setCode(QStringLiteral("summary-two"));
        else if (field == QLatin1String("description"))
            editor->edit([](Prompt &p) { p.description = QStringLiteral("beside"); });
        else
            editor->togglePin();
        QVERIFY(editor->holdsEditorText());
        if (field != QLatin1String("pin"))
            fireDebounce();
        QTRY_VERIFY(!editor->isSaving());
        QCOMPARE(typed.readsNow.load(), 0);
        QCOMPARE(typed.writtenTexts(), QStringList{typed.text});
        const Prompt saved = stored(id);
        QCOMPARE(saved.promptText, typed.text);
        QCOMPARE(saved.name, editor->editedFields().name);
        QCOMPARE(saved.chainCode, editor->editedFields().chainCode);
        QCOMPARE(saved.description, editor->editedFields().description);
        QCOMPARE(saved.isPinned, field == QLatin1String("pin"));
        QVERIFY(editor->showNotice());
    }

    void aFailedTextSaveIsShownAndTheTextKept()
    {
        PromptEditorFixture::load(*editor, summarize());
        QVERIFY(fixture->library.exec(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON prompts BEGIN "
                                                     "SELECT RAISE(ABORT, 'disk is full'); END")));
        TypedText typed;
        typed.text = QStringLiteral("refused");
        editor->editPromptText(typed.handOver());
        waitForDebounce();
        QVERIFY(editor->saveError());
        QVERIFY2(editor->saveError()->contains(QStringLiteral("disk is full")),
                 qPrintable(*editor->saveError()));
        QVERIFY(!editor->showNotice());
        QCOMPARE(editor->lastPersistedPrompt(), summarize());
        QCOMPARE(editor->edited().promptText, QStringLiteral("refused"));
        QCOMPARE(stored(summarize().id).promptText, summarize().promptText);
    }

    void aDeletedPromptIsNotWrittenAgain()
    {
        PromptEditorFixture::load(*editor, summarize());
        editor->edit([](Prompt &p) { p.description = QStringLiteral("late"); });
        QVERIFY(fixture->library.promptRepository().deletePrompt(summarize().id));
        waitForDebounce();
        QVERIFY(!fixture->stored(summarize().id));
        QVERIFY(!editor->saveError());
        QVERIFY(!editor->showNotice());

        editor->togglePin();
        editor.reset();
        QCoreApplication::processEvents();
        QVERIFY(!fixture->stored(summarize().id));
    }

    void aFailedReferenceRewriteStoresNothing()
    {
        referenceSummaryFromOthers();
        PromptEditorFixture::load(*editor, summarize());
        editor->setCode(QStringLiteral("summary"));
        waitForDebounce();
        QVERIFY(editor->pendingCodeChange());
        // Refuse the rewrite of one of the other prompts: the code change must not stay alone.
        QVERIFY(fixture->library.exec(
            QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE OF promptText ON prompts WHEN OLD.id = '%1' "
                           "BEGIN SELECT RAISE(ABORT, 'refused'); END")
                .arg(UuidText::format(fixture->library.marketingPrompt.id))));
        const int before = fixture->saves(summarize().id);
        editor->applyCodeChange(*editor->pendingCodeChange(), true);
        QVERIFY(!editor->pendingCodeChange());
        QVERIFY(editor->saveError());
        QVERIFY(!editor->showNotice());
        QCOMPARE(fixture->saves(summarize().id), before);
        QCOMPARE(stored(summarize().id).chainCode, QStringLiteral("summarize-paper"));
        QCOMPARE(stored(fixture->library.researchPrompts.at(1).id).promptText, referencingText);
    }

    void theHeaderActions()
    {
        PromptEditorFixture::load(*editor, summarize());
        QCOMPARE(editor->chainedRunToken(), QStringLiteral("{{PROMPT:summarize-paper}}"));
        editor->setTitle(QStringLiteral("Typed title"));
        editor->requestDelete();
        QVERIFY(fixture->prompts.pendingDeletion());
        QCOMPARE(fixture->prompts.pendingDeletion()->title, QStringLiteral("Delete Typed title?"));

        QSignalSpy run(editor.get(), &PromptEditorController::runRequested);
        editor->requestRun();
        QCOMPARE(run.size(), 1);
        editor->runState().setRunning(true);
        editor->requestRun();
        QCOMPARE(run.size(), 1);
    }
};

QTEST_GUILESS_MAIN(PromptEditorControllerTest)
#include "tst_PromptEditorController.moc"
