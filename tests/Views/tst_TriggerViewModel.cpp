// The triggers model on a real encrypted library with a watcher that records its reloads: what
// create, save and delete store, select and re-arm, what they refuse, the selection repair of a
// reload, the list's search and summaries, and the delete question.
#include "TriggerLibraryFixture.h"
#include "support/LogRecorder.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

// The usual path through a test is to put prompts and triggers straight into the library with the
// fixture, call reload() so the model picks them up, act on the model, then compare the model, the
// stored row and the watcher log. The fixture holds all the state the tests share.
class tst_TriggerViewModel : public QObject {
    Q_OBJECT

    std::unique_ptr<TriggerLibraryFixture> f;

    // What the log holds after exactly one re-arm. The whole list is compared, so a second reload
    // in the same step fails as well. take() also empties the log, which is why one test can
    // compare against this twice.
    const QStringList rearmed{u"watcher.reload"_s};

private Q_SLOTS:
    // QtTest runs this before each test function and again before each data row, so a fixture
    // whose writes are refused or whose triggers are deleted cannot affect the next case.
    void init() { f = std::make_unique<TriggerLibraryFixture>(); }
    void cleanup() { f.reset(); }

    // Each of the three prompts tests one rule: the runtime prompt is pinned and has the largest
    // number but is passed over for its mode, and the pinned fixed prompt with 10 wins over the
    // unpinned one with 50.
    void createPicksThePinnedFixedPromptAndSelectsTheNewTrigger()
    {
        f->addPrompt(u"Runtime"_s, AIProfileMode::chooseAtRuntime, true, 55);
        f->addPrompt(u"Newer"_s, AIProfileMode::fixed, false, 50);
        const Prompt pinned = f->addPrompt(u"Pinned"_s, AIProfileMode::fixed, true, 10);
        f->model.reload();
        // This query does not match "New Trigger", so the new row would stay hidden if creating
        // did not clear the search.
        f->model.setSearchQuery(u"nothing"_s);

        f->model.createTrigger();

        QCOMPARE(f->model.triggers().size(), 1);
        const Trigger created = f->model.triggers().first();
        // Compares whole values, so the field checks below on the model's copy hold for the stored
        // row too.
        QCOMPARE(f->stored(created.id), created);
        QCOMPARE(created.name, u"New Trigger"_s);
        QVERIFY(created.description.isEmpty());
        // The chosen prompt goes into promptID alone and the list stays empty. That is the reason
        // the summary checked further down reads "No prompts" although a prompt was picked.
        QCOMPARE(created.promptID, pinned.id);
        QVERIFY(created.promptIDs.isEmpty());
        QVERIFY(created.enabled);
        QVERIFY(created.watchedFolder);
        const WatchedFolderConfig &folder = *created.watchedFolder;
        QVERIFY(folder.folderPath.isEmpty());
        QVERIFY(folder.recursive && folder.ignoreHidden);
        QVERIFY(folder.allowedEvents.isEmpty());
        QVERIFY(folder.commonFileTypes.isEmpty() && folder.fileExtensions.isEmpty());
        QCOMPARE(folder.sizeFilter.comparison, WatchedFolderSizeComparison::any);
        QCOMPARE(folder.sizeFilter.minimumMB, 1.0);
        QCOMPARE(folder.sizeFilter.maximumMB, 10.0);
        QCOMPARE(folder.debounceMs, 500);
        QCOMPARE(folder.cooldownMs, 2000);
        QCOMPARE(folder.maxRunsPerMinute, 20);
        QCOMPARE(f->model.selectedID(), created.id);
        QCOMPARE(f->model.selectedTrigger(), created);
        QVERIFY(f->model.searchQuery().isEmpty());
        QVERIFY(!f->model.draftTrigger());
        QCOMPARE(f->model.promptSummary(created), u"No prompts"_s);
        QCOMPARE(f->log.take(), rearmed);
    }

    void createWithoutAFixedProfilePromptDoesNothing()
    {
        // The seeded prompts all choose their profile at run time.
        f->model.reload();
        // Shows that prompts are loaded, so the refusal comes from their profile mode and not from
        // an empty list.
        QVERIFY(!f->model.prompts().isEmpty());
        QVERIFY(!f->model.hasAutomatablePrompt());
        f->model.setSearchQuery(u"abc"_s);
        // The list is empty before and after, so only the spy can tell a refused create from one
        // that changed the list and put it back.
        QSignalSpy triggers(&f->model, &TriggerViewModel::triggersChanged);

        f->model.createTrigger();
        QVERIFY(f->model.triggers().isEmpty());
        QCOMPARE(triggers.size(), 0);
        QCOMPARE(f->model.searchQuery(), u"abc"_s);
        QVERIFY(!f->model.selectedID());
        QVERIFY(f->log.take().isEmpty());
        QVERIFY(f->repository.fetchAllTriggers()->isEmpty());
    }

    // A failed write is not the same as a refused create: the attempt has already begun, so the id
    // stays selected and the watcher is re-armed, while the draft and the list entry are gone.
    void aFailedCreateIsLoggedOnceAndLeavesNoDetail()
    {
        f->addPrompt(u"Fixed"_s);
        f->model.reload();
        f->refuseTriggerWrites();
        LogRecorder logs;

        f->model.createTrigger();
        QVERIFY(f->model.triggers().isEmpty());
        // The selected id now belongs to a trigger that was never stored. Code that needs a
        // trigger has to test selectedTrigger(), since a set selectedID() does not prove there is
        // one.
        QVERIFY(f->model.selectedID());
        QVERIFY(!f->model.selectedTrigger());
        QVERIFY(!f->model.draftTrigger());
        QCOMPARE(f->log.take(), rearmed);
        const QStringList errors = logs.messages(AppLog::storage(), AppLog::Level::Error);
        QCOMPARE(errors.size(), 1);
        QVERIFY(errors.first().contains(u"disk full"_s));
    }

    // The reload happens inside the draft signal, nested in createTrigger(). A reload normally
    // repairs a selection that the list lacks, so this pins down that a draft counts as present
    // and keeps its selection.
    void aReloadDuringTheFirstWriteKeepsTheDraftSelected()
    {
        f->addPrompt(u"Fixed"_s);
        f->model.reload();
        std::optional<QUuid> keptDuringWrite;
        connect(&f->model, &TriggerViewModel::draftTriggerChanged, this, [this, &keptDuringWrite] {
            // Covers an emission without a draft, such as the one for clearing it, where
            // dereferencing draftTrigger() below would be undefined.
            if (!f->model.draftTrigger())
                return;
            f->model.setSelectedID(f->model.draftTrigger()->id);
            f->model.reload();
            keptDuringWrite = f->model.selectedID();
            // A failing QCOMPARE returns only from the lambda. The test is marked as failed, but
            // createTrigger() still runs on to its end.
            QCOMPARE(f->model.selectedTrigger(), f->model.draftTrigger());
        });
        f->model.createTrigger();
        // Stays empty if the handler never saw a draft, so the test cannot pass without the nested
        // reload having run.
        QVERIFY(keptDuringWrite);
        QCOMPARE(keptDuringWrite, f->model.selectedID());
    }

    void saveStoresTheListWithoutRepeatsAndSelectsIt()
    {
        const Prompt a = f->addPrompt(u"A"_s);
        const Prompt b = f->addPrompt(u"B"_s);
        const Trigger other =
            f->storeTrigger(u"Other"_s, {a.id}, true, TriggerViewModel::defaultFolderConfig(), 1);
        Trigger trigger = f->storeTrigger(u"Mine"_s, {b.id});
        f->model.reload();
        // Selects a different trigger first, so the check after saving proves that the save moved
        // the selection.
        f->model.setSelectedID(other.id);

        // The list wins over promptID: {a, a, b} is stored as {a, b} with the order of first
        // appearance kept, and promptID changes from b to a, the first entry of the cleaned list.
        trigger.promptIDs = {a.id, a.id, b.id};
        trigger.promptID = b.id;
        QVERIFY(f->model.saveTrigger(trigger));
        const Trigger stored = *f->stored(trigger.id);
        QCOMPARE(stored.promptIDs, (QList<QUuid>{a.id, b.id}));
        QCOMPARE(stored.promptID, a.id);
        QCOMPARE(f->model.selectedID(), trigger.id);
        // The model's own copy matches the store.
        QCOMPARE(f->model.selectedTrigger(), stored);
        QCOMPARE(f->log.take(), rearmed);

        // An empty list keeps promptID.
        trigger = stored;
        trigger.promptIDs.clear();
        QVERIFY(f->model.saveTrigger(trigger));
        QVERIFY(f->stored(trigger.id)->promptIDs.isEmpty());
        QCOMPARE(f->stored(trigger.id)->promptID, a.id);
    }

    void saveRefusesUnknownAndRuntimePromptsWithoutAnyChange_data()
    {
        QTest::addColumn<bool>("unknown");
        QTest::addColumn<QString>("message");
        QTest::newRow("deleted prompt") << true << u"One or more selected prompts could not be found."_s;
        QTest::newRow("choose at runtime")
            << false << u"Triggers cannot use prompts set to choose an AI profile at runtime."_s;
    }
    // A refusal happens before anything is touched: the stored row, the selection, the list signal
    // and the watcher all stay as they were, and the caller gets the message as the error.
    void saveRefusesUnknownAndRuntimePromptsWithoutAnyChange()
    {
        QFETCH(bool, unknown);
        QFETCH(QString, message);
        const Prompt fixed = f->addPrompt(u"Fixed"_s);
        const Prompt runtime = f->addPrompt(u"Runtime"_s, AIProfileMode::chooseAtRuntime);
        const Trigger trigger = f->storeTrigger(u"Mine"_s, {fixed.id});
        const Trigger other =
            f->storeTrigger(u"Other"_s, {fixed.id}, true, TriggerViewModel::defaultFolderConfig(), 1);
        f->model.reload();
        f->model.setSelectedID(other.id);
        QSignalSpy triggers(&f->model, &TriggerViewModel::triggersChanged);

        Trigger edited = trigger;
        edited.name = u"Renamed"_s;
        // The valid prompt comes first in both rows, so a check that looked only at the first id
        // would let the bad second one through.
        edited.promptIDs = {fixed.id, unknown ? UuidText::generate() : runtime.id};
        const auto saved = f->model.saveTrigger(edited);
        QVERIFY(!saved);
        QCOMPARE(saved.error(), message);
        QCOMPARE(f->stored(trigger.id), trigger);
        QCOMPARE(f->model.selectedID(), other.id);
        QCOMPARE(triggers.size(), 0);
        QVERIFY(f->log.take().isEmpty());
    }

    // Unlike a refused prompt list, a write that fails in the store comes after validation, so the
    // trigger ends up selected and the watcher is re-armed although the row keeps its old values.
    void aFailedSaveGivesItsTextAndStillRearms()
    {
        const Prompt fixed = f->addPrompt(u"Fixed"_s);
        Trigger trigger = f->storeTrigger(u"Mine"_s, {fixed.id});
        f->model.reload();
        f->refuseTriggerWrites();

        trigger.enabled = false;
        const auto saved = f->model.saveTrigger(trigger);
        QVERIFY(!saved);
        QVERIFY(saved.error().contains(u"disk full"_s));
        QVERIFY(f->stored(trigger.id)->enabled);
        // Nothing was selected before the save, so this selection comes from the failed save
        // itself.
        QCOMPARE(f->model.selectedID(), trigger.id);
        QCOMPARE(f->log.take(), rearmed);
    }

    void deleteClearsOnlyItsOwnSelection()
    {
        const Prompt fixed = f->addPrompt(u"Fixed"_s);
        const Trigger older = f->storeTrigger(u"Older"_s, {fixed.id});
        const Trigger newer =
            f->storeTrigger(u"Newer"_s, {fixed.id}, true, TriggerViewModel::defaultFolderConfig(), 5);
        f->model.reload();
        // The larger last argument lists first, here 5 ahead of the default.
        QCOMPARE(f->listedNames(), (QStringList{u"Newer"_s, u"Older"_s}));
        f->model.setSelectedID(older.id);

        // Deletes the trigger that is not selected, so the selection has to survive. The second
        // delete removes the selected one and has to leave no selection behind.
        f->model.deleteTrigger(newer.id);
        QCOMPARE(f->model.selectedID(), older.id);
        QCOMPARE(f->listedNames(), QStringList{u"Older"_s});
        QVERIFY(!f->stored(newer.id));
        QCOMPARE(f->log.take(), rearmed);

        f->model.deleteTrigger(older.id);
        QVERIFY(!f->model.selectedID());
        QVERIFY(f->model.triggers().isEmpty());
        QCOMPARE(f->log.take(), rearmed);
    }

    void reloadRepairsAVanishedSelectionOnly()
    {
        const Prompt fixed = f->addPrompt(u"Fixed"_s);
        const Trigger older = f->storeTrigger(u"Older"_s, {fixed.id});
        const Trigger newer =
            f->storeTrigger(u"Newer"_s, {fixed.id}, true, TriggerViewModel::defaultFolderConfig(), 5);
        f->model.reload();
        // A reload without a selection does not choose a trigger, even though two are available.
        QVERIFY(!f->model.selectedID());

        f->model.setSelectedID(older.id);
        // Deletes through the repository and not the model, so the model still holds the trigger
        // and its selection until the next reload finds it missing and moves to the remaining one.
        QVERIFY(f->repository.deleteTrigger(older.id));
        f->model.reload();
        QCOMPARE(f->model.selectedID(), newer.id);

        QVERIFY(f->repository.deleteTrigger(newer.id));
        f->model.reload();
        QVERIFY(!f->model.selectedID());
        // Reloading never touches the watcher.
        QVERIFY(f->log.take().isEmpty());
    }

    // With a blank query the rows come out by falling number, 3, 2, 1, which gives Scans, Mail,
    // Bare. Each other query matches through a single field: "  invoice " is trimmed and finds
    // /home/me/Invoices whatever the case.
    void searchLooksAtNameSummaryAndFolder_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("blank") << u"   "_s << QStringList{u"Scans"_s, u"Mail"_s, u"Bare"_s};
        QTest::newRow("folder, any case, spaces around") << u"  invoice "_s << QStringList{u"Scans"_s};
        QTest::newRow("prompt summary") << u"summarize"_s << QStringList{u"Mail"_s};
        QTest::newRow("name") << u"BARE"_s << QStringList{u"Bare"_s};
        QTest::newRow("no match") << u"zzz"_s << QStringList{};
    }
    void searchLooksAtNameSummaryAndFolder()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, shown);
        const Prompt summarize = f->addPrompt(u"Summarize"_s);
        WatchedFolderConfig invoices = TriggerViewModel::defaultFolderConfig();
        invoices.folderPath = u"/home/me/Invoices"_s;
        // Has neither prompts nor a folder, so only its name can match a query such as "BARE".
        f->storeTrigger(u"Bare"_s, {}, true, std::nullopt, 1);
        f->storeTrigger(u"Mail"_s, {summarize.id}, true, TriggerViewModel::defaultFolderConfig(), 2);
        f->storeTrigger(u"Scans"_s, {}, true, invoices, 3);
        f->model.reload();

        f->model.setSearchQuery(query);
        QStringList names;
        for (const Trigger &trigger : f->model.filteredTriggers())
            names.append(trigger.name);
        QCOMPARE(names, shown);
        // The query is kept as typed, spaces included; trimming affects the matching only.
        QCOMPARE(f->model.searchQuery(), query);
    }

    void summariesAndRowTexts()
    {
        const Prompt a = f->addPrompt(u"Alpha"_s);
        const Prompt b = f->addPrompt(u"Beta"_s);
        f->model.reload();
        const QUuid gone = UuidText::generate();
        // Builds a trigger that is never stored, so the text depends only on the ids passed in and
        // the prompts loaded by the reload above.
        const auto summary = [this](const QList<QUuid> &ids) {
            return f->model.promptSummary(Trigger(QUuid(), u"T"_s, {}, QUuid(), ids, true, std::nullopt, {}));
        };
        QCOMPARE(summary({}), u"No prompts"_s);
        QCOMPARE(summary({gone}), u"Unknown prompt"_s);
        // Repeats are dropped before counting, so {a, a} gives "Alpha" and not "Alpha + 1 more".
        QCOMPARE(summary({a.id, a.id}), u"Alpha"_s);
        // The first id supplies the name and the rest are only counted, found or not: three ids
        // give one name "+ 2 more", and an unknown id in front shows as "Unknown prompt".
        QCOMPARE(summary({gone, a.id, b.id}), u"Unknown prompt + 2 more"_s);
        QCOMPARE(summary({b.id, a.id, gone}), u"Beta + 2 more"_s);

        WatchedFolderConfig empty = TriggerViewModel::defaultFolderConfig();
        const Trigger unnamed(QUuid(), QString(), {}, QUuid(), {}, false, empty, {});
        // An empty name falls back to the prompt summary, so the accessibility label below
        // contains "No prompts" twice, once as title and once as summary.
        QCOMPARE(f->model.rowTitle(unnamed), u"No prompts"_s);
        // A folder never chosen is no folder, shown and read as such: no empty last part.
        QCOMPARE(f->model.rowSubtitle(unnamed), u"No prompts \u2022 \u2014"_s);
        QCOMPARE(f->model.rowAccessibilityLabel(unnamed), u"No prompts, paused, No prompts, No folder"_s);
        const Trigger noFolder(QUuid(), u"  Scans "_s, {}, QUuid(), {a.id}, true, std::nullopt, {});
        // A name with visible characters is shown untrimmed.
        QCOMPARE(f->model.rowTitle(noFolder), u"  Scans "_s);
        QCOMPARE(f->model.rowSubtitle(noFolder), u"Alpha \u2022 \u2014"_s);
        QCOMPARE(f->model.rowAccessibilityLabel(noFolder), u"  Scans , enabled, Alpha, No folder"_s);
    }

    void theDeleteQuestion_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("title");
        QTest::newRow("plain") << u"Scans"_s << u"Delete Scans?"_s;
        // The name goes in unchanged, so its leading space adds to the one after "Delete". Only a
        // name that is empty or all spaces switches to the general wording.
        QTest::newRow("spaces kept") << u" Scans  "_s << u"Delete  Scans  ?"_s;
        QTest::newRow("blank") << u"   "_s << u"Delete trigger?"_s;
        QTest::newRow("empty") << QString() << u"Delete trigger?"_s;
    }
    void theDeleteQuestion()
    {
        QFETCH(QString, name);
        QFETCH(QString, title);
        const Prompt fixed = f->addPrompt(u"Fixed"_s);
        const Trigger trigger = f->storeTrigger(name, {fixed.id});
        f->model.reload();
        f->model.setSelectedID(trigger.id);

        f->model.requestDelete(trigger);
        QVERIFY(f->model.pendingDeletion());
        // Takes a copy, so running the action does not depend on the model still holding the
        // question.
        const DestructiveConfirmation question = *f->model.pendingDeletion();
        QCOMPARE(question.title, title);
        QCOMPARE(question.message, u"This will permanently delete the trigger and stop its automation."_s);
        QCOMPARE(question.actionLabel, u"Delete Trigger"_s);
        // Confirming has the same effects as deleteTrigger(): the row goes, its selection is
        // cleared and the watcher is re-armed once.
        question.action();
        QVERIFY(!f->stored(trigger.id));
        QVERIFY(!f->model.selectedID());
        QCOMPARE(f->log.take(), rearmed);
    }

    // The question is copied out and outlives the model that made it. Its action must notice that
    // the model is gone and do nothing, since calling into a destroyed model would be undefined.
    void aConfirmationAnsweredAfterTheModelWentDoesNothing()
    {
        const Prompt fixed = f->addPrompt(u"Fixed"_s);
        const Trigger trigger = f->storeTrigger(u"Scans"_s, {fixed.id});
        DestructiveConfirmation question;
        {
            // A second model on the fixture's repositories and watcher, destroyed at the end of
            // this block. The store and the log outlive it, so a late delete would show up in
            // both.
            TriggerViewModel model(f->repository, f->library.promptRepository(), f->watcher);
            model.reload();
            model.requestDelete(trigger);
            question = *model.pendingDeletion();
        }
        question.action();
        QVERIFY(f->stored(trigger.id));
        QVERIFY(f->log.take().isEmpty());
    }
};

// Runs with a QCoreApplication only, so nothing in these tests may need a window, a pixmap or a
// font.
QTEST_GUILESS_MAIN(tst_TriggerViewModel)
#include "tst_TriggerViewModel.moc"
