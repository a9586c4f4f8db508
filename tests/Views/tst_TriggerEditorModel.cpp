// The trigger editor without widgets, over the real triggers model and library: hydration and the
// next-turn hold, the 350 ms autosave on a manual clock, the prompt check, failed writes, the save
// that still runs when the editor goes, the folder bindings, the chooser, the prompt list and
// picker, and the header's texts.
#include "TriggerLibraryFixture.h"
#include "Views/Triggers/TriggerEditorModel.h"
#include "support/FakeFileSelectionPanel.h"
#include "support/ManualClock.h"

#include <QCoreApplication>
#include <QLocale>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

// Lets the enum be a test data column in sizeComparisonAndBounds. The macro specialises a Qt
// template, so it has to stand outside the anonymous namespace.
Q_DECLARE_METATYPE(WatchedFolderSizeComparison)

namespace {

// No event loop runs during a test, so queued calls wait until this is called. That lets a test
// look at the state both before and after the turn. Posted events go first, then whatever else is
// pending.
void nextTurn()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

// Keeps the order and the repeats of the list, so comparing two results also checks the order.
QStringList rawValues(const QList<WatchedFolderCommonFileType> &types)
{
    QStringList raw;
    for (WatchedFolderCommonFileType type : types)
        raw.append(rawValue(type));
    return raw;
}

// Serves both as the chips to press and as the expected result in one fileTypeChips row, in the
// order allCases() gives.
QStringList allTypeValues()
{
    return rawValues(allCases<WatchedFolderCommonFileType>());
}

} // namespace

// Most tests follow one path: plainTrigger() stores a trigger, editorFor() opens an editor on it,
// the test edits, and the clock is advanced past the save delay. The outcome is read from three
// places: the editor's working copy, the stored trigger and the fixture's log. Saves start only
// when a test advances the clock, or turns the event loop after an editor has gone or taken
// another trigger.
class tst_TriggerEditorModel : public QObject {
    Q_OBJECT

    std::unique_ptr<TriggerLibraryFixture> f;
    // Time stands still unless a test calls advance(), so the delays below are exact to the
    // millisecond.
    std::unique_ptr<ManualClock> clock;
    // Unlike the fixture and the clock this is not rebuilt by init(), so what it has recorded adds
    // up over the whole class. theFolderChooser can expect an open count of 1 because no other
    // test opens it.
    FakeFileSelectionPanel chooser;
    // Both prompts have a fixed profile and are added anew by init(). Plain triggers select the
    // first, which has a description; the second has none and is there to be added.
    Prompt a;
    Prompt b;

    // What the log holds after exactly one successful save. Comparing with it rules out both a
    // missing save and a second one.
    const QStringList oneSave{u"watcher.reload"_s};

    // An editor shown for `trigger`, past its hydration turn.
    std::unique_ptr<TriggerEditorModel> editorFor(const Trigger &trigger)
    {
        // The order matters: the model is reloaded so that it knows the trigger just stored, the
        // turn ends the hold on saves that hydration sets, and the log is emptied last so that a
        // test sees only its own entries.
        f->model.reload();
        auto editor = std::make_unique<TriggerEditorModel>(f->model, trigger, *clock, &chooser);
        nextTurn();
        f->log.take();
        return editor;
    }
    // An enabled trigger called "Scans" with one usable prompt. Passing std::nullopt gives a
    // trigger with no folder configuration at all, which differs from one with default values.
    Trigger
    plainTrigger(const std::optional<WatchedFolderConfig> &folder = TriggerViewModel::defaultFolderConfig())
    {
        return f->storeTrigger(u"Scans"_s, {a.id}, true, folder);
    }

private Q_SLOTS:
    // Runs before every data row, so rows share neither stored triggers nor a clock.
    void init()
    {
        f = std::make_unique<TriggerLibraryFixture>();
        clock = std::make_unique<ManualClock>();
        a = f->addPrompt(u"Alpha"_s, AIProfileMode::fixed, false, 40, u"Reads invoices"_s);
        b = f->addPrompt(u"Beta"_s, AIProfileMode::fixed, false, 30);
    }
    void cleanup()
    {
        // Editors are locals of the tests and are gone by now, and one with an unsaved edit has
        // left a queued save behind. The turn lets that save run while the fixture it writes to
        // still exists.
        nextTurn();
        f.reset();
        clock.reset();
    }

    void hydrationLoadsBothCopiesAndHoldsSavesUntilTheNextTurn()
    {
        const Prompt runtime = f->addPrompt(u"Runtime"_s, AIProfileMode::chooseAtRuntime);
        const Trigger trigger = f->storeTrigger(u"Scans"_s, {a.id, runtime.id});
        f->model.reload();
        // Built directly, since editorFor() would already have passed the turn this test looks at.
        TriggerEditorModel editor(f->model, trigger, *clock, &chooser);
        QCOMPARE(editor.edited(), trigger);
        QCOMPARE(editor.lastPersistedTrigger(), trigger);
        // The prompt check runs as part of hydration: the message is there without an edit or a
        // save.
        QCOMPARE(editor.validationError(),
                 u"Triggers cannot use prompts set to choose an AI profile at runtime."_s);
        QVERIFY(editor.isHydratingTrigger());
        QVERIFY(!editor.isSaveScheduled());

        // A save whose delay ends before the next turn stores nothing.
        editor.edit([&](Trigger &t) { t.promptIDs = {a.id}; });
        // The edit above removed the runtime prompt, so the trigger would pass the prompt check.
        // Only the hold can be what keeps it from being stored.
        clock->advance(TriggerEditorModel::saveDelayMilliseconds);
        QVERIFY(f->log.take().isEmpty());
        nextTurn();
        QVERIFY(!editor.isHydratingTrigger());

        // Hydration cancels a pending save.
        editor.setName(u"Renamed"_s);
        QVERIFY(editor.isSaveScheduled());
        // Hydrating the same trigger again drops the new name, and the pending save goes with it,
        // or it would write a copy the editor no longer shows.
        editor.hydrateTrigger(trigger);
        QVERIFY(!editor.isSaveScheduled());
        nextTurn();
        // Well past the 350 ms delay, so a save that had merely been postponed would show up in
        // the log.
        clock->advance(1000);
        QVERIFY(f->log.take().isEmpty());
        QCOMPARE(f->stored(trigger.id), trigger);
    }

    // The two faults are combined to fix their priority: with both present only the message about
    // the missing prompt is shown.
    void theValidationMessages_data()
    {
        QTest::addColumn<bool>("missing");
        QTest::addColumn<bool>("runtime");
        QTest::addColumn<QString>("message");
        QTest::newRow("both: the missing prompt first")
            << true << true << u"One or more selected prompts could not be found."_s;
        QTest::newRow("runtime") << false << true
                                 << u"Triggers cannot use prompts set to choose an AI profile at runtime."_s;
        QTest::newRow("none") << false << false << QString();
    }
    void theValidationMessages()
    {
        QFETCH(bool, missing);
        QFETCH(bool, runtime);
        QFETCH(QString, message);
        const Prompt runtimePrompt = f->addPrompt(u"Runtime"_s, AIProfileMode::chooseAtRuntime);
        auto editor = editorFor(plainTrigger());
        // Starts from two valid prompts, so it takes just one bad id in the list to block the
        // save.
        QList<QUuid> ids{a.id, b.id};
        if (missing)
            ids.append(UuidText::generate());
        if (runtime)
            ids.append(runtimePrompt.id);
        editor->edit([&](Trigger &t) { t.promptIDs = ids; });
        clock->advance(TriggerEditorModel::saveDelayMilliseconds);
        // The editor returns no value when all is well; value_or() turns that into the empty text
        // the "none" row expects.
        QCOMPARE(editor->validationError().value_or(QString()), message);
        // A message and a save exclude each other: a trigger that fails the check is not written,
        // and a valid one is written once.
        QCOMPARE(f->log.take().size(), message.isEmpty() ? 1 : 0);
    }

    void fiveEditsHandOnOneTriggerAfterTheLast()
    {
        const Trigger trigger = plainTrigger();
        auto editor = editorFor(trigger);
        QString name;
        // Keystrokes fall at 0, 200, 400, 600 and 800 ms. Each comes before the 350 ms of the one
        // before are over and starts the delay again, so nothing is stored while typing goes on.
        for (const QChar c : u"Mails"_s) {
            name.append(c);
            editor->setName(name);
            clock->advance(200);
        }
        QVERIFY(f->log.take().isEmpty());
        // The loop ends at 1000 ms, 200 after the last keystroke. Advancing by 350 - 201 = 149
        // reaches 1149, one millisecond before the save is due at 800 + 350 = 1150.
        clock->advance(TriggerEditorModel::saveDelayMilliseconds - 201);
        QVERIFY(f->log.take().isEmpty());
        clock->advance(1);
        QCOMPARE(f->log.take(), oneSave);
        QCOMPARE(f->stored(trigger.id)->name, u"Mails"_s);
        QCOMPARE(editor->lastPersistedTrigger().name, u"Mails"_s);
        // The stored copy coming back with the same id keeps the working copy.
        QCOMPARE(editor->edited().name, u"Mails"_s);
        // No earlier keystroke's delay is left to fire a second save.
        clock->advance(1000);
        QVERIFY(f->log.take().isEmpty());
    }

    void aChangeUndoneWithinTheDelayHandsOnNothing()
    {
        auto editor = editorFor(plainTrigger());
        // The second toggle restores the trigger as it was last stored, so when the delay ends
        // there is nothing to hand on.
        editor->toggleEvent(WatchedFolderEvent::fileAdded);
        editor->toggleEvent(WatchedFolderEvent::fileAdded);
        clock->advance(1000);
        QVERIFY(f->log.take().isEmpty());
    }

    void theHandedOnTriggerHasItsPromptIDsNormalised()
    {
        const Trigger trigger = plainTrigger();
        auto editor = editorFor(trigger);
        // Starts with a repeated id and a promptID that is not the first of the list. Saving keeps
        // the first occurrence of each id, giving b, a, and sets promptID to the first of them, b.
        editor->edit([&](Trigger &t) {
            t.promptIDs = {b.id, a.id, b.id};
            t.promptID = a.id;
        });
        clock->advance(TriggerEditorModel::saveDelayMilliseconds);
        const Trigger stored = *f->stored(trigger.id);
        QCOMPARE(stored.promptIDs, (QList<QUuid>{b.id, a.id}));
        QCOMPARE(stored.promptID, b.id);
        // The working copy takes on the normalised form too, so the editor and the store do not
        // differ after the save.
        QCOMPARE(editor->edited(), stored);
    }

    void aSameIDHandOverKeepsTheWorkingCopy()
    {
        const Trigger trigger = plainTrigger();
        auto editor = editorFor(trigger);
        editor->setPromptSearchQuery(u"al"_s);
        editor->setName(u"Typing"_s);
        Trigger outside = trigger;
        outside.name = u"Outside"_s;
        // Passes the same id with other contents, as happens when the library reloads. The id
        // alone decides: the typed name, the search text and the pending save all stay, and the
        // name from outside is not taken over.
        editor->setTrigger(outside);
        QCOMPARE(editor->edited().name, u"Typing"_s);
        QCOMPARE(editor->promptSearchQuery(), u"al"_s);
        QVERIFY(editor->isSaveScheduled());
    }

    void aFailedWriteIsShownAndTriedAgain()
    {
        const Trigger trigger = plainTrigger();
        auto editor = editorFor(trigger);
        // From here on the fixture makes trigger writes fail, with the "disk full" text expected
        // below.
        f->refuseTriggerWrites();
        editor->toggleEnabled();
        QVERIFY(!editor->edited().enabled);
        clock->advance(TriggerEditorModel::saveDelayMilliseconds);
        QVERIFY(editor->saveError().contains(u"disk full"_s));
        // After a failure the last persisted copy keeps its old value and the working copy keeps
        // the edit, so the difference between them remains to be saved.
        QVERIFY(editor->lastPersistedTrigger().enabled);
        QVERIFY(f->stored(trigger.id)->enabled);
        QVERIFY(!editor->edited().enabled);

        f->allowTriggerWrites();
        // In this test the next edit is what starts the second attempt. It stores the whole
        // working copy, so the switch that failed to save before goes along with the new name, and
        // the error text is cleared.
        editor->setName(u"Again"_s);
        clock->advance(TriggerEditorModel::saveDelayMilliseconds);
        QVERIFY(editor->saveError().isEmpty());
        QVERIFY(!f->stored(trigger.id)->enabled);
        QCOMPARE(f->stored(trigger.id)->name, u"Again"_s);
    }

    void leavingStoresWhatWasPendingInAQueuedCall()
    {
        const Trigger trigger = plainTrigger();
        auto editor = editorFor(trigger);
        editor->setName(u"Pending"_s);
        // Destroys the editor before the delay is over; the clock has not moved since the edit.
        editor.reset();
        // Never inside the destructor: the editor may go inside the model's own change.
        QCOMPARE(f->stored(trigger.id)->name, u"Scans"_s);
        // The queued call holds what it needs to store, as the editor no longer exists when it
        // runs.
        nextTurn();
        QCOMPARE(f->stored(trigger.id)->name, u"Pending"_s);
        QCOMPARE(f->log.take(), oneSave);
        // The delayed save must have ended with the editor. Were it still waiting on the clock, it
        // would fire here for an object that is gone.
        clock->advance(1000);
        QVERIFY(f->log.take().isEmpty());

        // Nothing pending, nothing written.
        editor = editorFor(*f->stored(trigger.id));
        editor.reset();
        nextTurn();
        QVERIFY(f->log.take().isEmpty());
    }

    void aTriggerDeletedWhileAnEditWaitsIsNotWrittenAgain()
    {
        const Trigger trigger = plainTrigger();
        auto editor = editorFor(trigger);
        editor->setName(u"Pending"_s);
        // Deleted while the edit still waits, and the editor goes after that. The save queued on
        // leaving has to notice that the id is no longer in the library, or it would bring the
        // trigger back.
        f->model.deleteTrigger(trigger.id);
        editor.reset();
        nextTurn();
        QVERIFY(!f->stored(trigger.id));
        QVERIFY(f->model.triggers().isEmpty());
    }

    void takingOverAnotherTriggerStoresTheOldOnesEdit()
    {
        const Trigger first = plainTrigger();
        const Trigger second =
            f->storeTrigger(u"Second"_s, {b.id}, true, TriggerViewModel::defaultFolderConfig(), 3);
        auto editor = editorFor(first);
        editor->setPromptSearchQuery(u"be"_s);
        editor->toggleEvent(WatchedFolderEvent::fileDeleted);
        // Another id means a real change of trigger: the edit of the first is put in a queued
        // save, the second replaces the working copy and the search text is cleared. Contrast
        // aSameIDHandOverKeepsTheWorkingCopy, where all of it stays.
        editor->setTrigger(second);
        QCOMPARE(editor->edited(), second);
        QVERIFY(editor->promptSearchQuery().isEmpty());
        nextTurn();
        QCOMPARE(f->stored(first.id)->watchedFolder->allowedEvents, QList{WatchedFolderEvent::fileDeleted});
        QCOMPARE(f->stored(second.id), second);
        clock->advance(1000);
        // One save in total: the first trigger's edit. Taking over the second trigger writes
        // nothing for it.
        QCOMPARE(f->log.take(), oneSave);
    }

    void bindingsWithoutAConfiguration()
    {
        auto editor = editorFor(plainTrigger(std::nullopt));
        // With no configuration the two switches read as on, while numbers read as 0 and texts and
        // lists as empty. These are not simply the default configuration's values: its debounce is
        // 500, as integersCommitOnlyWhatParses shows.
        QVERIFY(editor->folderSettings().boolField(&WatchedFolderConfig::recursive));
        QVERIFY(editor->folderSettings().boolField(&WatchedFolderConfig::ignoreHidden));
        QVERIFY(editor->folderSettings().stringField(&WatchedFolderConfig::folderPath).isEmpty());
        QVERIFY(editor->folderSettings().listFieldText(&WatchedFolderConfig::fileNameContains).isEmpty());
        for (auto field : {&WatchedFolderConfig::debounceMs, &WatchedFolderConfig::cooldownMs,
                           &WatchedFolderConfig::maxRunsPerMinute})
            QCOMPARE(editor->folderSettings().integerField(field), 0);
        QCOMPARE(editor->folderSettings().sizeComparison(), WatchedFolderSizeComparison::any);
        QCOMPARE(editor->folderSettings().sizeBound(&WatchedFolderSizeFilter::minimumMB), 0.0);
        QCOMPARE(editor->folderSettings().sizeBound(&WatchedFolderSizeFilter::maximumMB), 0.0);
        QVERIFY(editor->selectedEvents().isEmpty());
        for (WatchedFolderCommonFileType type : allCases<WatchedFolderCommonFileType>())
            QVERIFY(!editor->folderSettings().fileTypeSelected(type));

        QSignalSpy changes(editor.get(), &TriggerEditorModel::editedChanged);
        // The first write to a field creates the default configuration and then sets that field.
        // The reading above created nothing, and both steps together are announced by one signal.
        QVERIFY(editor->folderSettings().commitIntegerFieldText(&WatchedFolderConfig::debounceMs, u"750"_s));
        QCOMPARE(changes.size(), 1);
        WatchedFolderConfig expected = TriggerViewModel::defaultFolderConfig();
        expected.debounceMs = 750;
        QCOMPARE(editor->edited().watchedFolder, expected);
    }

    void commaLists_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<QString>("shown");
        // The text is split at commas, each piece is trimmed and empty pieces are dropped. For ",
        // invoice ,, receipt , " the pieces are "", "invoice", "", "receipt" and "", which leaves
        // two words, shown again joined by a comma and a space.
        QTest::newRow("two") << u"invoice, receipt"_s << QStringList{u"invoice"_s, u"receipt"_s}
                             << u"invoice, receipt"_s;
        QTest::newRow("doubled and trailing commas")
            << u", invoice ,, receipt , "_s << QStringList{u"invoice"_s, u"receipt"_s}
            << u"invoice, receipt"_s;
        QTest::newRow("only commas") << u" , ,, "_s << QStringList{} << QString();
        // Only blanks at the ends of a piece go; the one inside "tax return" belongs to the word.
        QTest::newRow("inner spaces")
            << u"tax return,scan"_s << QStringList{u"tax return"_s, u"scan"_s} << u"tax return, scan"_s;
        QTest::newRow("repeats kept") << u"a,a"_s << QStringList{u"a"_s, u"a"_s} << u"a, a"_s;
    }
    void commaLists()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, stored);
        QFETCH(QString, shown);
        auto editor = editorFor(plainTrigger());
        editor->folderSettings().setListFieldText(&WatchedFolderConfig::fileNameContains, typed);
        QCOMPARE(editor->edited().watchedFolder->fileNameContains, stored);
        QCOMPARE(editor->folderSettings().listFieldText(&WatchedFolderConfig::fileNameContains), shown);
    }

    void integersCommitOnlyWhatParses_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<qint64>("stored");
        // Negative numbers are stored as typed here, unlike the size bounds, where they become 0.
        QTest::newRow("negative") << u"-5"_s << true << qint64(-5);
        QTest::newRow("zero") << u"0"_s << true << qint64(0);
        // Formatted with the current locale, for instance as 12,000, so the row holds wherever the
        // test runs and shows that group separators are accepted.
        QTest::newRow("grouped") << QLocale().toString(qint64(12000)) << true << qint64(12000);
        // Rejected text leaves the default of 500 in place.
        QTest::newRow("letters") << u"abc"_s << false << qint64(500);
        QTest::newRow("empty") << QString() << false << qint64(500);
    }
    void integersCommitOnlyWhatParses()
    {
        QFETCH(QString, typed);
        QFETCH(bool, taken);
        QFETCH(qint64, stored);
        auto editor = editorFor(plainTrigger());
        QCOMPARE(editor->folderSettings().commitIntegerFieldText(&WatchedFolderConfig::debounceMs, typed),
                 taken);
        QCOMPARE(editor->edited().watchedFolder->debounceMs, stored);
        // The field's text is made from the stored number, so after rejected input it reads 500
        // again and not what was typed.
        QCOMPARE(editor->folderSettings().integerFieldText(&WatchedFolderConfig::debounceMs),
                 QLocale().toString(stored));
    }

    void sizeComparisonAndBounds_data()
    {
        QTest::addColumn<double>("minimum");
        QTest::addColumn<double>("maximum");
        QTest::addColumn<WatchedFolderSizeComparison>("comparison");
        QTest::addColumn<double>("storedMinimum");
        QTest::addColumn<double>("storedMaximum");
        // Choosing a comparison fills in just the bounds it uses, and only where they are not
        // positive: a minimum becomes 1, a maximum 10. "Between" uses both, so 0 and 0 become 1
        // and 10.
        QTest::newRow("between from zeros")
            << 0.0 << 0.0 << WatchedFolderSizeComparison::between << 1.0 << 10.0;
        QTest::newRow("at least keeps its 3 and the unused 0")
            << 3.0 << 0.0 << WatchedFolderSizeComparison::atLeast << 3.0 << 0.0;
        // The maximum of -2 is replaced by 10, while the minimum of -1 stays because "at most"
        // does not use it.
        QTest::newRow("at most") << -1.0 << -2.0 << WatchedFolderSizeComparison::atMost << -1.0 << 10.0;
        QTest::newRow("any keeps the bounds") << 0.0 << 0.0 << WatchedFolderSizeComparison::any << 0.0 << 0.0;
        QTest::newRow("at least from zeros raises the minimum only")
            << 0.0 << 0.0 << WatchedFolderSizeComparison::atLeast << 1.0 << 0.0;
        QTest::newRow("at most from zeros raises the maximum only")
            << 0.0 << 0.0 << WatchedFolderSizeComparison::atMost << 0.0 << 10.0;
        // Positive bounds are left alone even when the minimum is above the maximum; nothing is
        // swapped or adjusted.
        QTest::newRow("between keeps positive bounds, even crossed")
            << 50.0 << 5.0 << WatchedFolderSizeComparison::between << 50.0 << 5.0;
    }
    void sizeComparisonAndBounds()
    {
        QFETCH(double, minimum);
        QFETCH(double, maximum);
        QFETCH(WatchedFolderSizeComparison, comparison);
        QFETCH(double, storedMinimum);
        QFETCH(double, storedMaximum);
        WatchedFolderConfig config = TriggerViewModel::defaultFolderConfig();
        config.sizeFilter.minimumMB = minimum;
        config.sizeFilter.maximumMB = maximum;
        auto editor = editorFor(plainTrigger(config));
        editor->folderSettings().setSizeComparison(comparison);
        QCOMPARE(editor->folderSettings().sizeComparison(), comparison);
        QCOMPARE(editor->folderSettings().sizeBound(&WatchedFolderSizeFilter::minimumMB), storedMinimum);
        QCOMPARE(editor->folderSettings().sizeBound(&WatchedFolderSizeFilter::maximumMB), storedMaximum);

        // Setting a bound directly turns a negative value into 0 and does not fill in the 10. That
        // happens only when a comparison is chosen.
        editor->folderSettings().setSizeBound(&WatchedFolderSizeFilter::maximumMB, -2);
        QCOMPARE(editor->folderSettings().sizeBound(&WatchedFolderSizeFilter::maximumMB), 0.0);
        editor->folderSettings().setSizeBound(&WatchedFolderSizeFilter::minimumMB, 2.5);
        QCOMPARE(editor->folderSettings().sizeBound(&WatchedFolderSizeFilter::minimumMB), 2.5);
    }

    // Typed bounds are stored at once: negative as 0, decimals kept, unreadable text ignored. An
    // entered 0 stays until the comparison changes again.
    void sizeBoundTexts_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<double>("stored");
        // Counts as taken although the stored value differs from the typed one. "Not taken" is
        // kept for text that is not a number, which leaves the 4 in place.
        QTest::newRow("negative") << u"-3"_s << true << 0.0;
        QTest::newRow("decimal") << QLocale().toString(2.5) << true << 2.5;
        QTest::newRow("zero") << u"0"_s << true << 0.0;
        QTest::newRow("blanks around") << u" 7 "_s << true << 7.0;
        QTest::newRow("letters") << u"ten"_s << false << 4.0;
        QTest::newRow("empty") << QString() << false << 4.0;
    }
    void sizeBoundTexts()
    {
        QFETCH(QString, typed);
        QFETCH(bool, taken);
        QFETCH(double, stored);
        WatchedFolderConfig config = TriggerViewModel::defaultFolderConfig();
        // Starts with a minimum of 4 and a maximum of 40, neither of which equals a value used for
        // filling in, so a bound that was replaced would show.
        config.sizeFilter = {WatchedFolderSizeComparison::atLeast, 4, 40};
        auto editor = editorFor(plainTrigger(config));
        QCOMPARE(editor->folderSettings().commitSizeBoundText(&WatchedFolderSizeFilter::minimumMB, typed),
                 taken);
        QCOMPARE(editor->folderSettings().sizeBound(&WatchedFolderSizeFilter::minimumMB), stored);
        QCOMPARE(editor->folderSettings().sizeBoundText(&WatchedFolderSizeFilter::minimumMB),
                 QLocale().toString(stored));
        QCOMPARE(editor->folderSettings().sizeBound(&WatchedFolderSizeFilter::maximumMB), 40.0);
        // Choosing a comparison is the moment when a 0 is replaced: the "negative" and "zero" rows
        // go from 0 to 1, while 2.5, 7 and the kept 4 stay.
        editor->folderSettings().setSizeComparison(WatchedFolderSizeComparison::between);
        QCOMPARE(editor->folderSettings().sizeBound(&WatchedFolderSizeFilter::minimumMB),
                 stored > 0 ? stored : 1.0);
    }

    // Each row starts from a configuration (or none), presses chips in order ("all" for "All file
    // types") and checks what is stored and which chips read as selected.
    void fileTypeChips_data()
    {
        QTest::addColumn<bool>("configured");
        QTest::addColumn<QStringList>("categories");
        QTest::addColumn<QStringList>("extensions");
        QTest::addColumn<QStringList>("presses");
        QTest::addColumn<QStringList>("storedCategories");
        QTest::addColumn<QStringList>("storedExtensions");
        QTest::addColumn<bool>("allSelected");
        const QStringList none;
        // "All" is not stored as a value of its own. It is what empty categories together with
        // empty extensions read as.
        QTest::newRow("no configuration reads as all")
            << false << none << none << none << none << none << true;
        QTest::newRow("a category deselects all")
            << true << none << none << QStringList{u"pdfs"_s} << QStringList{u"pdfs"_s} << none << false;
        // The extension still narrows the files, so "all" is off, but it belongs to no category
        // and lights no chip.
        QTest::newRow("an extension alone selects no chip")
            << true << none << QStringList{u"heic"_s} << none << none << QStringList{u"heic"_s} << false;
        QTest::newRow("all empties categories and extensions")
            << true << QStringList{u"images"_s, u"code"_s} << QStringList{u"heic"_s} << QStringList{u"all"_s}
            << none << none << true;
        QTest::newRow("all when already all")
            << true << none << none << QStringList{u"all"_s} << none << none << true;
        // The first press adds pdfs and the second removes it. Both lists are then empty, which
        // reads as "all" again.
        QTest::newRow("last category off selects all again")
            << true << none << none << QStringList{u"pdfs"_s, u"pdfs"_s} << none << none << true;
        // The same two presses, but the extension is left over, so the result is neither "all" nor
        // any category.
        QTest::newRow("last category off with an extension selects nothing")
            << true << none << QStringList{u"heic"_s} << QStringList{u"pdfs"_s, u"pdfs"_s} << none
            << QStringList{u"heic"_s} << false;
        // Choosing each category one by one is not turned into "all"; the nine values stay in the
        // list.
        QTest::newRow("nine categories stay nine")
            << true << none << none << allTypeValues() << allTypeValues() << none << false;
        QTest::newRow("images then code") << true << none << none << QStringList{u"images"_s, u"code"_s}
                                          << QStringList{u"images"_s, u"code"_s} << none << false;
        // Pressed in the opposite order to the row above and stored the same way: the declaration
        // order decides, not the order of presses.
        QTest::newRow("code then images") << true << none << none << QStringList{u"code"_s, u"images"_s}
                                          << QStringList{u"images"_s, u"code"_s} << none << false;
        QTest::newRow("without a configuration a press stores the defaults")
            << false << none << none << QStringList{u"video"_s} << QStringList{u"video"_s} << none << false;
    }
    void fileTypeChips()
    {
        QFETCH(bool, configured);
        QFETCH(QStringList, categories);
        QFETCH(QStringList, extensions);
        QFETCH(QStringList, presses);
        QFETCH(QStringList, storedCategories);
        QFETCH(QStringList, storedExtensions);
        QFETCH(bool, allSelected);
        WatchedFolderConfig config = TriggerViewModel::defaultFolderConfig();
        // The other fields get values that differ from the defaults, so a chip that rebuilt the
        // configuration instead of changing it would be caught by the comparison at the end.
        config.folderPath = u"/home/me/Inbox"_s;
        config.regexPattern = u"scan"_s;
        config.allowedEvents = {WatchedFolderEvent::fileAdded};
        config.debounceMs = 90;
        for (const QString &raw : categories)
            config.commonFileTypes.append(*fromRawValue<WatchedFolderCommonFileType>(raw));
        config.fileExtensions = extensions;
        // In the unconfigured rows the prepared configuration is left unused and the trigger has
        // none at all.
        auto editor = editorFor(plainTrigger(configured ? std::optional(config) : std::nullopt));
        for (const QString &press : presses) {
            if (press == u"all")
                editor->folderSettings().selectAllFileTypes();
            else
                editor->folderSettings().toggleFileType(*fromRawValue<WatchedFolderCommonFileType>(press));
        }
        // folderConfig() returns a configuration even when the trigger has none, so the checks
        // below work for those rows too. Whether one was really stored is checked at the end.
        const WatchedFolderConfig edited = editor->folderSettings().folderConfig();
        QCOMPARE(rawValues(edited.commonFileTypes), storedCategories);
        QCOMPARE(edited.fileExtensions, storedExtensions);
        QCOMPARE(editor->folderSettings().allFileTypesSelected(), allSelected);
        for (WatchedFolderCommonFileType type : allCases<WatchedFolderCommonFileType>())
            QCOMPARE(editor->folderSettings().fileTypeSelected(type),
                     storedCategories.contains(rawValue(type)));
        // The chips change nothing else of the configuration.
        WatchedFolderConfig rest = edited;
        rest.commonFileTypes.clear();
        rest.fileExtensions.clear();
        WatchedFolderConfig expected = configured ? config : TriggerViewModel::defaultFolderConfig();
        expected.commonFileTypes.clear();
        expected.fileExtensions.clear();
        // A configuration exists if there was one before or a chip was pressed. With neither,
        // reading the chips must not have created one.
        if (configured || !presses.isEmpty())
            QCOMPARE(rest, expected);
        else
            QVERIFY(!editor->edited().watchedFolder);
    }

    // The editor's warning and the watcher's filter agree: the line shows exactly for patterns
    // that let no file through, and a pattern is stored as typed, blanks included.
    void regexCheckAgreesWithTheWatcher_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<bool>("valid");
        QTest::newRow("empty") << QString() << true;
        // A pattern made of blanks counts as no pattern, so it gives no error and lets the file
        // through.
        QTest::newRow("blanks") << u"  \t \n"_s << true;
        // The blanks stay in the stored text but take no part in matching, or this pattern would
        // not find "invoice-12.pdf".
        QTest::newRow("valid with blanks around") << u"  invoice-[0-9]+\\.pdf  "_s << true;
        // Anchored at the start and beginning with a letter, it matches "invoice-12.pdf" but could
        // not match the full path, which begins with a slash. So it is the file name that is
        // tested.
        QTest::newRow("unicode property") << u"^\\p{L}+-\\d+"_s << true;
        QTest::newRow("unclosed class") << u"invoice-[0-9+"_s << false;
        QTest::newRow("unclosed class with blanks") << u" [a-z "_s << false;
        QTest::newRow("unclosed group") << u"(invoice"_s << false;
        // A shell-style pattern is not a regular expression: the star has nothing before it to
        // repeat.
        QTest::newRow("nothing to repeat") << u"*.pdf"_s << false;
    }
    void regexCheckAgreesWithTheWatcher()
    {
        QFETCH(QString, pattern);
        QFETCH(bool, valid);
        auto editor = editorFor(plainTrigger());
        // The editor stores an invalid pattern as well and reports it beside the field instead of
        // refusing it.
        editor->folderSettings().setStringField(&WatchedFolderConfig::regexPattern, pattern);
        QCOMPARE(editor->folderSettings().stringField(&WatchedFolderConfig::regexPattern).toUtf8(),
                 pattern.toUtf8());
        QCOMPARE(editor->folderSettings().regexErrorText(),
                 valid ? QString() : u"Invalid regular expression."_s);
        QCOMPARE(WatchedFolderConfig::isRegexPatternValid(pattern), valid);
        // A file every valid row's pattern finds.
        const QString path = u"/home/me/Inbox/invoice-12.pdf"_s;
        // The default configuration has no other filter that stops this file, so the pattern alone
        // decides. An invalid one lets nothing through instead of being ignored.
        QCOMPARE(editor->folderSettings().folderConfig().matches(path, {WatchedFolderEvent::fileAdded}),
                 valid);
    }

    void theAdvancedSectionOpensOnlyByItsHeader()
    {
        const Trigger first = plainTrigger();
        auto editor = editorFor(first);
        QVERIFY(!editor->isAdvancedSettingsExpanded());
        // Counts the changes so that the end of the test can tell two header clicks from a section
        // that closed and opened again in between.
        QSignalSpy changes(editor.get(), &TriggerEditorModel::advancedSettingsExpandedChanged);
        editor->toggleAdvancedSettings();
        QVERIFY(editor->isAdvancedSettingsExpanded());
        // Hydration and a save of the same trigger leave it as it is.
        editor->setName(u"Renamed"_s);
        clock->advance(TriggerEditorModel::saveDelayMilliseconds);
        editor->setTrigger(*f->stored(first.id));
        // Even loading a trigger with another id leaves the section open, since it belongs to the
        // editor's view and not to the trigger.
        editor->hydrateTrigger(f->storeTrigger(u"Other"_s, {a.id}));
        QVERIFY(editor->isAdvancedSettingsExpanded());
        editor->toggleAdvancedSettings();
        QVERIFY(!editor->isAdvancedSettingsExpanded());
        QCOMPARE(changes.size(), 2);
    }

    void chipsKeepDeclarationOrderWithoutRepeats()
    {
        WatchedFolderConfig config = TriggerViewModel::defaultFolderConfig();
        // A stored list may contain repeats. One toggle removes both copies; if it took away just
        // one, the event would still read as selected.
        config.allowedEvents = {WatchedFolderEvent::fileUpdated, WatchedFolderEvent::fileUpdated};
        auto editor = editorFor(plainTrigger(config));
        QVERIFY(editor->folderSettings().eventSelected(WatchedFolderEvent::fileUpdated));
        editor->toggleEvent(WatchedFolderEvent::fileUpdated);
        QVERIFY(editor->selectedEvents().isEmpty());
        // Deleted is pressed before added, yet the result lists added first, in declaration order.
        editor->toggleEvent(WatchedFolderEvent::fileDeleted);
        editor->toggleEvent(WatchedFolderEvent::fileAdded);
        QCOMPARE(editor->selectedEvents(),
                 (QList{WatchedFolderEvent::fileAdded, WatchedFolderEvent::fileDeleted}));

        editor->folderSettings().setFileTypeSelected(WatchedFolderCommonFileType::pdfs, true);
        // Set to true twice on purpose: setting a chip that is already on adds no second entry,
        // which is what sets it apart from toggling.
        editor->folderSettings().setFileTypeSelected(WatchedFolderCommonFileType::images, true);
        editor->folderSettings().setFileTypeSelected(WatchedFolderCommonFileType::images, true);
        QCOMPARE(editor->edited().watchedFolder->commonFileTypes,
                 (QList{WatchedFolderCommonFileType::images, WatchedFolderCommonFileType::pdfs}));
        editor->folderSettings().setFileTypeSelected(WatchedFolderCommonFileType::pdfs, false);
        QCOMPARE(editor->edited().watchedFolder->commonFileTypes, QList{WatchedFolderCommonFileType::images});
    }

    void theFolderChooser()
    {
        WatchedFolderConfig config = TriggerViewModel::defaultFolderConfig();
        // The blanks around the path are removed for the chooser's starting directory, but the "~"
        // is passed on unexpanded.
        config.folderPath = u"  ~/Inbox  "_s;
        config.allowedEvents = {WatchedFolderEvent::fileAdded};
        auto editor = editorFor(plainTrigger(config));
        editor->chooseFolder();
        QCOMPARE(chooser.openCount(), 1);
        const FileSelectionPanel::OpenConfiguration asked = chooser.asked().last();
        QCOMPARE(asked.title, u"Choose Watched Folder"_s);
        QVERIFY(!asked.prompt);
        QVERIFY(asked.canChooseDirectories && !asked.canChooseFiles);
        QVERIFY(!asked.allowsMultipleSelection && !asked.canCreateDirectories);
        QVERIFY(!asked.allowedContentTypes);
        QCOMPARE(asked.startingDirectory, u"~/Inbox"_s);

        // Edits made while it is open stay.
        editor->setName(u"While open"_s);
        // The chosen path is stored without its trailing slash. It goes into the working copy as
        // it is now and not as it was when the chooser opened, so the name typed in between is
        // kept.
        chooser.confirm({u"/tmp/My Folder/"_s});
        QCOMPARE(editor->edited().watchedFolder->folderPath, u"/tmp/My Folder"_s);
        QCOMPARE(editor->edited().name, u"While open"_s);
        QCOMPARE(editor->selectedEvents(), QList{WatchedFolderEvent::fileAdded});

        editor->chooseFolder();
        chooser.cancel();
        QCOMPARE(editor->edited().watchedFolder->folderPath, u"/tmp/My Folder"_s);

        // A blank path starts nowhere in particular; a cancel keeps the absent configuration.
        auto bare = editorFor(plainTrigger(std::nullopt));
        bare->chooseFolder();
        QVERIFY(!chooser.asked().last().startingDirectory);
        chooser.cancel();
        QVERIFY(!bare->edited().watchedFolder);
    }

    void promptRowsAndSubtitles()
    {
        // Its description is two blanks. A blank description counts as none, so the subtitle falls
        // back to the prompt's text.
        const Prompt textOnly = f->addPrompt(u"Text only"_s, AIProfileMode::fixed, false, 20, u"  "_s);
        Prompt blank = f->addPrompt(u"Blank"_s, AIProfileMode::fixed, false, 21);
        auto editor = editorFor(plainTrigger());
        // Holds a repeated id and one that belongs to no prompt. The rows keep the order of the
        // ids and show each known prompt once, so four ids give two rows.
        editor->edit([&](Trigger &t) { t.promptIDs = {b.id, a.id, b.id, UuidText::generate()}; });
        QList<QUuid> rows;
        for (const Prompt &prompt : editor->selectedPrompts())
            rows.append(prompt.id);
        QCOMPARE(rows, (QList<QUuid>{b.id, a.id}));

        QCOMPARE(TriggerEditorModel::promptSubtitle(a), u"Reads invoices"_s);
        QCOMPARE(TriggerEditorModel::promptSubtitle(textOnly), u"Read the file."_s);
        // Changes the local copy only, which is enough because promptSubtitle() is static and
        // works from the prompt it is given.
        blank.promptText = u" \n "_s;
        QCOMPARE(TriggerEditorModel::promptSubtitle(blank), u"No description"_s);
    }

    void thePickerOffersFixedUnselectedMatchesSixAtMost()
    {
        // Given a higher number than the other prompts here, so it would head the list of results
        // if runtime prompts were offered.
        const Prompt runtime = f->addPrompt(u"Invoice runtime"_s, AIProfileMode::chooseAtRuntime, false, 59);
        QList<QUuid> matching;
        // The numbers rise from 41 to 49 while each id goes to the front, so the list runs from
        // "Invoice 8" down to "Invoice 0", newest first.
        for (int i = 0; i < 9; ++i)
            matching.prepend(f->addPrompt(u"Invoice %1"_s.arg(i), AIProfileMode::fixed, false, 41 + i).id);
        auto editor = editorFor(plainTrigger());
        editor->edit([&](Trigger &t) { t.promptIDs = {matching.first()}; });

        // A blank query offers nothing rather than the whole library.
        editor->setPromptSearchQuery(u"   "_s);
        QVERIFY(editor->promptSearchResults().isEmpty());
        editor->setPromptSearchQuery(u" invoice "_s);
        QList<QUuid> offered;
        for (const Prompt &prompt : editor->promptSearchResults())
            offered.append(prompt.id);
        // Newest first, as the prompt list is; the selected one, the runtime one and a description
        // match beyond the sixth are not offered.
        QCOMPARE(offered, matching.mid(1, 6));
        QVERIFY(!offered.contains(runtime.id));

        // Name and description joined by one space.
        editor->setPromptSearchQuery(u"alpha reads"_s);
        QCOMPARE(editor->promptSearchResults().size(), 1);
        QCOMPARE(editor->promptSearchResults().first().id, a.id);
    }

    void addAndRemovePrompts()
    {
        auto editor = editorFor(plainTrigger());
        // Adds an id that matches no prompt; the message appears once the delay is over and the
        // save is attempted.
        editor->edit([&](Trigger &t) { t.promptIDs = {a.id, UuidText::generate()}; });
        clock->advance(TriggerEditorModel::saveDelayMilliseconds);
        QCOMPARE(editor->validationError(), u"One or more selected prompts could not be found."_s);

        editor->setPromptSearchQuery(u"beta"_s);
        // Adding appends the prompt, empties the search and clears the message at once, even
        // though the unknown id is still in the list.
        editor->addPrompt(b);
        QCOMPARE(editor->edited().promptIDs.size(), 3);
        QCOMPARE(editor->edited().promptIDs.last(), b.id);
        QVERIFY(editor->promptSearchQuery().isEmpty());
        QVERIFY(!editor->validationError());

        // Removing asks first; the message comes back at once for the id that matches nothing.
        editor->requestPromptRemoval(a);
        const std::optional<DestructiveConfirmation> question = editor->promptRemovalQuestion();
        QVERIFY(question);
        QCOMPARE(question->title, u"Remove prompt?"_s);
        QCOMPARE(question->message, u"This removes Alpha from this trigger."_s);
        QCOMPARE(question->actionLabel, u"Remove Alpha"_s);
        question->action();
        // The list now holds the unknown id and then the second prompt. promptID follows the first
        // entry even though no prompt belongs to it, and just one row is shown.
        QCOMPARE(editor->edited().promptIDs.first(), editor->edited().promptID);
        QCOMPARE(editor->selectedPrompts().size(), 1);
        QCOMPARE(editor->validationError(), u"One or more selected prompts could not be found."_s);

        // Removing the last known prompt of a clean list keeps promptID and shows nothing.
        auto clean = editorFor(plainTrigger());
        clean->removePrompt(a);
        QVERIFY(clean->edited().promptIDs.isEmpty());
        QCOMPARE(clean->edited().promptID, a.id);
        QVERIFY(!clean->validationError());
        // A runtime prompt is turned away with its message.
        const Prompt runtime = f->addPrompt(u"Runtime"_s, AIProfileMode::chooseAtRuntime);
        // Refused before it enters the list, so the message appears immediately and there is no
        // bad entry to take out again.
        clean->addPrompt(runtime);
        QVERIFY(clean->edited().promptIDs.isEmpty());
        QCOMPARE(clean->validationError(),
                 u"Triggers cannot use prompts set to choose an AI profile at runtime."_s);
    }

    // What the user typed comes back byte for byte after a save of another field.
    void typedTextsSurviveASave_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QStringList>("words");
        // These texts look like Markdown lists, emphasis or headings, so any step that read them
        // as markup would change them.
        QTest::newRow("numbered list")
            << u"1. Scan\n2. File"_s << u"/home/me/1. Inbox"_s << QStringList{u"1. a"_s};
        QTest::newRow("markdown") << u"**Invoices** _due_ `now`"_s << u"/srv/[drop]/*"_s
                                  << QStringList{u"# title"_s, u"*.pdf"_s};
        QTest::newRow("trailing spaces") << u"Scans  "_s << u"  ~/Inbox  "_s << QStringList{u"tax return"_s};
        // Contains letters followed by a separate combining accent, a character outside the 16-bit
        // range and right-to-left text. Normalising the accents would alter the bytes and fail the
        // comparison.
        QTest::newRow("unicode") << u"Re\u0301sume\u0301 \U0001F4C4 \u05E9\u05DC\u05D5\u05DD"_s
                                 << u"/home/me/\u00C9t\u00E9 \U0001F4C1"_s << QStringList{u"\u00FCber"_s};
    }
    void typedTextsSurviveASave()
    {
        QFETCH(QString, name);
        QFETCH(QString, path);
        QFETCH(QStringList, words);
        WatchedFolderConfig config = TriggerViewModel::defaultFolderConfig();
        config.folderPath = path;
        config.fileNameContains = words;
        const Trigger trigger = f->storeTrigger(name, {a.id}, true, config);
        // Opened on the copy read back from the store, so the checks cover storing and loading as
        // well as the editor.
        auto editor = editorFor(*f->stored(trigger.id));
        QCOMPARE(editor->edited().name.toUtf8(), name.toUtf8());
        QCOMPARE(editor->folderSettings().stringField(&WatchedFolderConfig::folderPath).toUtf8(),
                 path.toUtf8());
        // The list field shows what it stores, and writing that back changes nothing.
        editor->folderSettings().setListFieldText(
            &WatchedFolderConfig::fileNameContains,
            editor->folderSettings().listFieldText(&WatchedFolderConfig::fileNameContains));
        // The save is started by a different field, which shows that writing the whole trigger
        // leaves the typed texts alone.
        editor->toggleEnabled();
        clock->advance(TriggerEditorModel::saveDelayMilliseconds);
        const Trigger stored = *f->stored(trigger.id);
        QVERIFY(!stored.enabled);
        QCOMPARE(stored.name.toUtf8(), name.toUtf8());
        QCOMPARE(stored.watchedFolder->folderPath.toUtf8(), path.toUtf8());
        QCOMPARE(stored.watchedFolder->fileNameContains, words);
    }

    void headerTexts_data()
    {
        QTest::addColumn<std::optional<WatchedFolderConfig>>("folder");
        QTest::addColumn<QList<QUuid>>("promptIDs");
        QTest::addColumn<QString>("folderText");
        QTest::addColumn<QString>("events");
        QTest::addColumn<QString>("count");
        WatchedFolderConfig spaces = TriggerViewModel::defaultFolderConfig();
        // A path of blanks is treated like no path, so the header asks for a folder.
        spaces.folderPath = u"   "_s;
        WatchedFolderConfig two = TriggerViewModel::defaultFolderConfig();
        two.folderPath = u"  /home/me/Scans "_s;
        // Kept in this order in the header, "Deleted, Added", whereas pressing the chips would
        // sort the two.
        two.allowedEvents = {WatchedFolderEvent::fileDeleted, WatchedFolderEvent::fileAdded};
        WatchedFolderConfig all = TriggerViewModel::defaultFolderConfig();
        // With all three events present the header says "All changes", whatever their order.
        all.allowedEvents = {WatchedFolderEvent::fileUpdated, WatchedFolderEvent::fileDeleted,
                             WatchedFolderEvent::fileAdded};
        WatchedFolderConfig updated = TriggerViewModel::defaultFolderConfig();
        updated.allowedEvents = {WatchedFolderEvent::fileUpdated};
        QTest::newRow("no configuration") << std::optional<WatchedFolderConfig>() << QList<QUuid>{}
                                          << u"Choose a folder"_s << u"No events"_s << u"0 prompts"_s;
        QTest::newRow("blank path") << std::optional(spaces) << QList<QUuid>{} << u"Choose a folder"_s
                                    << u"No events"_s << u"0 prompts"_s;
        // The id belongs to no prompt and is not counted, hence "0 prompts" although the list has
        // one entry.
        QTest::newRow("two events in stored order")
            << std::optional(two) << QList<QUuid>{UuidText::generate()} << u"/home/me/Scans"_s
            << u"Deleted, Added"_s << u"0 prompts"_s;
        QTest::newRow("all") << std::optional(all) << QList<QUuid>{} << u"Choose a folder"_s
                             << u"All changes"_s << u"0 prompts"_s;
        QTest::newRow("one") << std::optional(updated) << QList<QUuid>{} << u"Choose a folder"_s
                             << u"Updated"_s << u"0 prompts"_s;
    }
    void headerTexts()
    {
        QFETCH(std::optional<WatchedFolderConfig>, folder);
        QFETCH(QList<QUuid>, promptIDs);
        QFETCH(QString, folderText);
        QFETCH(QString, events);
        QFETCH(QString, count);
        auto editor = editorFor(plainTrigger(folder));
        editor->edit([&](Trigger &t) { t.promptIDs = promptIDs; });
        QCOMPARE(editor->folderSummaryText(), folderText);
        QCOMPARE(editor->eventsSummaryText(), events);
        QCOMPARE(editor->promptCountText(), count);
        // A repeated id counts once, and a count of one uses the singular.
        editor->edit([&](Trigger &t) { t.promptIDs = {a.id, a.id}; });
        QCOMPARE(editor->promptCountText(), u"1 prompt"_s);
        editor->edit([&](Trigger &t) { t.promptIDs = {a.id, b.id}; });
        QCOMPARE(editor->promptCountText(), u"2 prompts"_s);
    }
};

// Creates a QCoreApplication only. That is enough for queued calls and posted events, and this
// test creates no widgets.
QTEST_GUILESS_MAIN(tst_TriggerEditorModel)
#include "tst_TriggerEditorModel.moc"
