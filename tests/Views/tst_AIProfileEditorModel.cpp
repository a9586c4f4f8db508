// The profile editor's model on a real library with a clock the test moves: when edits are stored,
// what the provider and model choices do, Make Default, the system prompt, and the save when the
// editor goes.
#include "AIProfileLibraryFixture.h"
#include "Views/AIProfiles/AIProfileEditorModel.h"
#include "support/ManualClock.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
namespace Keys = AIProfileConfigKeys;

// Each test builds its own editor as a local over the shared fixture and clock. Delayed saves run
// when the test advances the clock, while queued ones need the event loop, so the two kinds can be
// told apart.
class tst_AIProfileEditorModel : public QObject {
    Q_OBJECT

    std::unique_ptr<AIProfileLibraryFixture> f;
    // Stands in for real time: a scheduled save stays pending until a test calls advance().
    std::unique_ptr<ManualClock> clock;

    // The editor the detail column builds for the selected profile, fed with every new stored copy.
    std::unique_ptr<AIProfileEditorModel> openEditor(const AIProfile &profile)
    {
        // The profile must be in the model's list already, since the selected profile is
        // dereferenced on the next line. storedAndListed() sees to that with its reload.
        f->model.setSelectedID(profile.id);
        auto editor = std::make_unique<AIProfileEditorModel>(f->model, *f->model.selectedProfile(), *clock);
        AIProfileEditorModel *raw = editor.get();
        // The editor is the connection's context object, so Qt drops the connection when the
        // editor is destroyed and the raw pointer is not used after that. Matching by id keeps
        // copies of other profiles out of this editor.
        connect(&f->model, &AIProfileViewModel::profilesChanged, raw, [this, raw] {
            for (const AIProfile &listed : f->model.profiles())
                if (listed.id == raw->profile().id)
                    raw->setProfile(listed);
        });
        return editor;
    }

    // Returns the copy read back from storage, so a test starts from what was stored and not from
    // the value it built. The model id needs a second save because the fixture's store() call is
    // given none.
    AIProfile storedAndListed(const QString &name, AIBackend backend = AIBackend::claudeCLI,
                              const StringDictionary &config = {}, const QString &model = {})
    {
        AIProfile profile = f->store(name, backend, false, config);
        if (!model.isEmpty()) {
            profile.model = model;
            (void)f->repository.saveProfile(profile);
        }
        // Comes after the second save, so that the listed profile carries the model id too.
        f->model.reload();
        return *f->stored(profile.id);
    }

private Q_SLOTS:
    void init()
    {
        f = std::make_unique<AIProfileLibraryFixture>();
        clock = std::make_unique<ManualClock>();
    }
    void cleanup()
    {
        // The editors were locals of the test and are gone by now, which matters because they were
        // built on both the model and the clock.
        f.reset();
        clock.reset();
    }

    // Every edit starts the wait again. After the fifth edit the clock moves 100, then 249, then 1
    // millisecond, so nothing is stored at 349 and the whole name is stored at 350.
    void aBurstOfEditsStoresOnceAfterTheLast()
    {
        const AIProfile work = storedAndListed(u"Work"_s);
        auto editor = openEditor(work);
        for (const QChar c : u"abcde"_s) {
            editor->edit([c](AIProfile &p) { p.name += c; });
            clock->advance(100);
            QCOMPARE(f->stored(work.id)->name, u"Work"_s);
        }
        clock->advance(249);
        QCOMPARE(f->stored(work.id)->name, u"Work"_s);
        clock->advance(1);
        QCOMPARE(f->stored(work.id)->name, u"Workabcde"_s);
        // Five edits lead to one post, not five.
        QCOMPARE(f->posted.size(), 1);

        // The refreshed buffer's own delayed save finds nothing new.
        QVERIFY(editor->isSaveScheduled());
        // 400 milliseconds is past the 350 of the delay, so the scheduled save does run; the
        // unchanged count shows that it had nothing to store.
        clock->advance(400);
        QCOMPARE(f->posted.size(), 1);
        QCOMPARE(editor->edited().name, u"Workabcde"_s);
    }

    // editAndSave() stores the whole buffer, so the agent text typed just before goes along with
    // the flag, with no move of the clock.
    void aSwitchStoresThePendingTextAtOnce()
    {
        const AIProfile work = storedAndListed(u"Work"_s);
        auto editor = openEditor(work);
        editor->edit([](AIProfile &p) { Keys::textBinding(u"claude.agent"_s).write(p, u"rev"_s); });
        editor->editAndSave(
            [](AIProfile &p) { Keys::flagBinding(u"claude.verbose"_s, false).write(p, true); });
        const AIProfile stored = *f->stored(work.id);
        QCOMPARE(stored.config.value(u"claude.agent"_s), u"rev"_s);
        QCOMPARE(stored.config.value(u"claude.verbose"_s), u"true"_s);
        QCOMPARE(f->posted.size(), 1);
        // Long enough for the text edit's own delayed save to have run, which must not post a
        // second time.
        clock->advance(1000);
        QCOMPARE(f->posted.size(), 1);
    }

    // The editor names a setting whose value the tool would read as an option, as it is typed and
    // before any run; the extra flags are meant for options.
    void aValueThatWouldBeAnOptionIsNamedWhileTyping()
    {
        const AIProfile work = storedAndListed(u"Work"_s);
        auto editor = openEditor(work);
        QCOMPARE(editor->settingWarning(), QString());
        // Both settings receive a word that starts with dashes in the same edit, so the checks
        // below can tell the refused one from the permitted one.
        editor->edit([](AIProfile &p) {
            Keys::textBinding(u"claude.disallowedTools"_s)
                .write(p, u"WebFetch --dangerously-skip-permissions"_s);
            Keys::textBinding(u"claude.additionalFlags"_s).write(p, u"--verbose"_s);
        });
        QVERIFY2(editor->settingWarning().contains(u"claude.disallowedTools"_s),
                 qPrintable(editor->settingWarning()));
        // The search text includes the word after the key, so the check is about the extra flags
        // being the setting complained of; a mere mention of them would pass.
        QVERIFY(!editor->settingWarning().contains(u"claude.additionalFlags holds"_s));
        editor->edit(
            [](AIProfile &p) { Keys::textBinding(u"claude.disallowedTools"_s).write(p, u"WebFetch"_s); });
        // The clock has not moved, so the warning follows the buffer and not the stored profile.
        QCOMPARE(editor->settingWarning(), QString());
    }

    // Picking the current provider again must not count as a change: no save is scheduled and the
    // advanced part stays open, where a first choice closes it.
    void choosingTheChosenProviderChangesNothing()
    {
        const AIProfile work = storedAndListed(u"Work"_s, AIBackend::claudeCLI, {}, u"claude-opus"_s);
        auto editor = openEditor(work);
        editor->setAdvancedExpanded(true);
        editor->selectBackend(AIBackend::claudeCLI);
        QCOMPARE(editor->edited(), editor->profile());
        QVERIFY(!editor->isSaveScheduled());
        QVERIFY(editor->advancedExpanded());
    }

    // The expected model is the backend's default, or its first listed one when it has no default,
    // or empty when it lists none.
    void theFirstProviderChoiceOfANewProfile_data()
    {
        QTest::addColumn<AIBackend>("backend");
        QTest::addColumn<QString>("model");
        QTest::newRow("claude") << AIBackend::claudeCLI << u"claude-sonnet"_s;
        QTest::newRow("codex") << AIBackend::codexCLI << u"gpt-5-codex"_s;
        QTest::newRow("gemini without models") << AIBackend::geminiCLI << QString();
        QTest::newRow("API, no default: the first") << AIBackend::openAICompatibleAPI << u"gpt-4.1-mini"_s;
    }

    void theFirstProviderChoiceOfANewProfile()
    {
        QFETCH(AIBackend, backend);
        QFETCH(QString, model);
        f->model.createProfile();
        auto editor = openEditor(*f->model.selectedProfile());
        // A profile holds a backend value even before the user picks one, so the choice itself is
        // kept apart, in the config entry providerSelected that is checked below.
        QVERIFY(!editor->providerSelected());
        for (const auto &row : editor->providerRows())
            QVERIFY(!row.isSelected);
        editor->setAdvancedExpanded(true);

        editor->selectBackend(backend);
        QVERIFY(!editor->advancedExpanded());
        clock->advance(AIProfileEditorModel::saveDelayMilliseconds);
        const AIProfile stored = *f->stored(editor->profile().id);
        QCOMPARE(stored.backend, backend);
        QCOMPARE(stored.config.value(u"providerSelected"_s), u"true"_s);
        QCOMPARE(stored.model, model);
        int checked = 0;
        for (const auto &row : editor->providerRows())
            checked += row.isSelected && row.backend == backend ? 1 : 0;
        QCOMPARE(checked, 1);
    }

    // A model survives the switch when the new backend lists it. A deprecated one counts as not
    // listed, so claude-old gives way to claude-sonnet even under Claude.
    void switchingBackendsKeepsOnlyListedModels_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<AIBackend>("to");
        QTest::addColumn<QString>("after");
        QTest::newRow("listed by the new backend")
            << u"gpt-5-codex"_s << AIBackend::codexCLI << u"gpt-5-codex"_s;
        QTest::newRow("not listed") << u"claude-opus"_s << AIBackend::codexCLI << u"gpt-5-codex"_s;
        QTest::newRow("deprecated") << u"claude-old"_s << AIBackend::claudeCLI << u"claude-sonnet"_s;
        QTest::newRow("no models") << u"claude-opus"_s << AIBackend::geminiCLI << QString();
    }

    void switchingBackendsKeepsOnlyListedModels()
    {
        QFETCH(QString, model);
        QFETCH(AIBackend, to);
        QFETCH(QString, after);
        // Starts on the API backend, which no row switches to, so that each row is a real change
        // of provider.
        const AIProfile work = storedAndListed(u"Work"_s, AIBackend::openAICompatibleAPI, {}, model);
        auto editor = openEditor(work);
        editor->selectBackend(to);
        QCOMPARE(editor->edited().model, after);
    }

    // The picker selects an entry on an exact match alone. Empty, unknown and deprecated ids, and
    // one that differs just in case, fall to the custom entry.
    void theModelPicker_data()
    {
        QTest::addColumn<AIBackend>("backend");
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("selection");
        QTest::newRow("empty") << AIBackend::claudeCLI << QString() << u"__custom__"_s;
        QTest::newRow("listed") << AIBackend::claudeCLI << u"claude-opus"_s << u"claude-opus"_s;
        QTest::newRow("unknown") << AIBackend::claudeCLI << u"my-model"_s << u"__custom__"_s;
        QTest::newRow("deprecated") << AIBackend::claudeCLI << u"claude-old"_s << u"__custom__"_s;
        QTest::newRow("other case") << AIBackend::claudeCLI << u"Claude-Opus"_s << u"__custom__"_s;
        QTest::newRow("no catalog models") << AIBackend::opencodeCLI << u"x/y"_s << u"__custom__"_s;
    }

    void theModelPicker()
    {
        QFETCH(AIBackend, backend);
        QFETCH(QString, model);
        QFETCH(QString, selection);
        const AIProfile work = storedAndListed(u"Work"_s, backend, {}, model);
        auto editor = openEditor(work);
        QCOMPARE(editor->modelSelection(), selection);
        QCOMPARE(editor->isModelCustom(), selection == AIProfileEditorModel::customModelTag);
        // The custom entry closes the list even for a backend without catalog models, so last()
        // has something to return in each row.
        QCOMPARE(editor->modelChoices().last(), (Keys::Choice{u"Custom\u2026"_s, u"__custom__"_s}));
    }

    void choosingModels()
    {
        const AIProfile work = storedAndListed(u"Work"_s, AIBackend::claudeCLI, {}, u"claude-opus"_s);
        auto editor = openEditor(work);
        // The deprecated claude-old is left out, and the star marks claude-sonnet, the model a
        // first choice of Claude fills in.
        QCOMPARE(editor->modelChoices(), (QList<Keys::Choice>{{u"Opus"_s, u"claude-opus"_s},
                                                              {u"Sonnet  \u2605"_s, u"claude-sonnet"_s},
                                                              {u"Custom\u2026"_s, u"__custom__"_s}}));
        // Going from a catalog model to Custom empties the id, so the free text starts blank.
        editor->chooseModel(u"__custom__"_s);
        QCOMPARE(editor->edited().model, QString());
        // A typed id stays when Custom is chosen again; typing a catalog id selects it.
        editor->edit([](AIProfile &p) { p.model = u"my-model"_s; });
        editor->chooseModel(u"__custom__"_s);
        QCOMPARE(editor->edited().model, u"my-model"_s);
        editor->edit([](AIProfile &p) { p.model = u"claude-sonnet"_s; });
        QCOMPARE(editor->modelSelection(), u"claude-sonnet"_s);
        editor->chooseModel(u"claude-opus"_s);
        QCOMPARE(editor->edited().model, u"claude-opus"_s);
    }

    // Just the empty text is stored as no system prompt. Two spaces are text and are kept as
    // typed, without trimming.
    void theSystemPrompt()
    {
        AIProfile work = storedAndListed(u"Work"_s);
        auto editor = openEditor(work);
        editor->setSystemPromptText(u"  "_s);
        clock->advance(AIProfileEditorModel::saveDelayMilliseconds);
        QCOMPARE(f->stored(work.id)->systemPrompt, std::optional<QString>(u"  "_s));
        editor->setSystemPromptText(QString());
        clock->advance(AIProfileEditorModel::saveDelayMilliseconds);
        QCOMPARE(f->stored(work.id)->systemPrompt, std::nullopt);
        QCOMPARE(editor->systemPromptText(), QString());
    }

    void makeDefaultStoresEditsFirst()
    {
        // Main is the default beforehand, so the count of one at the end also proves that it lost
        // the flag.
        f->store(u"Main"_s, AIBackend::claudeCLI, true);
        const AIProfile work = storedAndListed(u"Work"_s);
        auto editor = openEditor(work);
        editor->edit([](AIProfile &p) { p.name = u"Worker"_s; });
        // The clock stands still here: makeDefault() has to store the pending name itself, or the
        // new name would not be in storage below.
        editor->makeDefault();
        const AIProfile stored = *f->stored(work.id);
        QCOMPARE(stored.name, u"Worker"_s);
        QVERIFY(stored.isDefault);
        QVERIFY(editor->edited().isDefault);
        int defaults = 0;
        for (const AIProfile &listed : f->model.profiles())
            defaults += listed.isDefault ? 1 : 0;
        QCOMPARE(defaults, 1);
    }

    void aFailedMakeDefaultKeepsTheButton()
    {
        const AIProfile work = storedAndListed(u"Work"_s);
        auto editor = openEditor(work);
        f->refuseProfileWrites();
        editor->makeDefault();
        // The flag in the buffer stays off after the refused write, so the editor goes on offering
        // Make Default.
        QVERIFY(!editor->edited().isDefault);
        QVERIFY(editor->failure().contains(u"disk full"_s));
    }

    void aFailedSaveKeepsTheBufferAndRetries()
    {
        const AIProfile work = storedAndListed(u"Work"_s);
        auto editor = openEditor(work);
        QSignalSpy failure(editor.get(), &AIProfileEditorModel::failureChanged);
        f->refuseProfileWrites();
        editor->edit([](AIProfile &p) { p.name = u"Lost?"_s; });
        clock->advance(AIProfileEditorModel::saveDelayMilliseconds);
        QCOMPARE(failure.size(), 1);
        QVERIFY(!editor->failure().isEmpty());
        QCOMPARE(editor->edited().name, u"Lost?"_s);

        // Lifts the refusal of updates; the profile is in the table already, so its next save
        // changes a row and does not add one.
        QVERIFY(f->library.exec(u"DROP TRIGGER refuseUPDATE"_s));
        // A further edit schedules the next try, and its success clears the failure text.
        editor->edit([](AIProfile &p) { p.name = u"Kept"_s; });
        clock->advance(AIProfileEditorModel::saveDelayMilliseconds);
        QVERIFY(editor->failure().isEmpty());
        QCOMPARE(f->stored(work.id)->name, u"Kept"_s);
    }

    void leavingWithinTheDelayStillStores()
    {
        const AIProfile work = storedAndListed(u"Work"_s);
        const AIProfile other = storedAndListed(u"Other"_s);
        auto editor = openEditor(work);
        editor->edit([](AIProfile &p) { p.name = u"Work 2"_s; });
        clock->advance(100);
        // Selecting another profile and then destroying the editor are the steps of a user who
        // leaves before the delay is over.
        f->model.setSelectedID(other.id);
        editor.reset();
        QCOMPARE(f->stored(work.id)->name, u"Work"_s); // queued, not from the destructor
        // The waiting comparison runs the event loop, which is what lets the queued save through;
        // the manual clock plays no part in it.
        QTRY_COMPARE(f->stored(work.id)->name, u"Work 2"_s);
        // Moves past the old delay to show that the save was not made twice.
        clock->advance(1000);
        QCOMPARE(f->posted.size(), 1);
    }

    void aDeletedProfileDoesNotComeBack()
    {
        const AIProfile work = storedAndListed(u"Work"_s);
        auto editor = openEditor(work);
        editor->edit([](AIProfile &p) { p.name = u"Doomed"_s; });
        editor->requestDelete();
        // The question uses the edited name, although the clock has not moved since the edit.
        QCOMPARE(f->model.pendingDeletion()->title, u"Delete Doomed?"_s);
        f->model.pendingDeletion()->action();
        editor.reset();
        // Gives a save every chance to bring the profile back: one queued when the editor went,
        // one still waiting on the clock, and whatever that one may queue in turn.
        QCoreApplication::processEvents();
        clock->advance(1000);
        QCoreApplication::processEvents();
        QVERIFY(!f->stored(work.id));
        QVERIFY(f->model.profiles().isEmpty());
    }

    void anUnrelatedReloadKeepsThePendingEdit()
    {
        const AIProfile work = storedAndListed(u"Work"_s);
        auto editor = openEditor(work);
        editor->edit([](AIProfile &p) { p.name = u"Work 2"_s; });
        // The stored copy still says Work at this point, and taking it over would wipe out the
        // pending name.
        f->model.reload();
        QCOMPARE(editor->edited().name, u"Work 2"_s);
        clock->advance(AIProfileEditorModel::saveDelayMilliseconds);
        QCOMPARE(f->stored(work.id)->name, u"Work 2"_s);
    }
};

// No widgets are used, so a core application is enough; its event loop is still needed for the
// queued saves.
QTEST_GUILESS_MAIN(tst_AIProfileEditorModel)
#include "tst_AIProfileEditorModel.moc"
