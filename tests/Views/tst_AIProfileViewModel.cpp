// The AI profiles model on a real encrypted library: what create, update and delete store, list,
// select, post and re-check, how failed writes leave everything as it was, the search and the
// reload's selection repair.
#include "AIProfileLibraryFixture.h"
#include "Models/Prompt.h"

#include <QSignalSpy>
#include <QTest>

namespace {

using State = AIProfileAvailabilityState;

// Serves both as the starting config a profile is stored with and as the whole expected config, so
// comparing against it also fails on an extra key.
StringDictionary config(std::initializer_list<std::pair<QString, QString>> entries)
{
    StringDictionary result;
    for (const auto &[key, value] : entries)
        result.insert(key, value);
    return result;
}

} // namespace

// Each test runs the model against its own library. The usual order is to store rows straight into
// the library, reload the model so that it lists them, act through the model, then compare three
// things separately: the model's list, the row read back with stored(), and the notices gathered
// in posted. The list and the row are checked apart because a change can reach one without the
// other.
class tst_AIProfileViewModel : public QObject {
    Q_OBJECT

    std::unique_ptr<AIProfileLibraryFixture> f;

private Q_SLOTS:
    // QTest calls this before every test function and every data row, so counts such as one posted
    // notice or an empty status map start from nothing.
    void init() { f = std::make_unique<AIProfileLibraryFixture>(); }
    // Teardown belongs here and not at the end of a test, because a failing QCOMPARE or QVERIFY
    // returns from the test at once, while QTest still calls cleanup().
    void cleanup() { f.reset(); }

    void createInAnEmptyLibraryMakesTheDefault()
    {
        // A query that matches nothing is set first so that the empty query checked below can only
        // come from the create; left in place, it would hide the new profile from the filtered
        // list.
        f->model.setSearchQuery(QStringLiteral("nothing matches"));
        f->model.createProfile();

        QCOMPARE(f->model.profiles().size(), 1);
        const AIProfile created = f->model.profiles().first();
        QCOMPARE(created.name, QStringLiteral("New Profile"));
        QCOMPARE(created.backend, AIBackend::claudeCLI);
        QVERIFY(created.model.isEmpty());
        QVERIFY(created.description.isEmpty());
        QVERIFY(!created.systemPrompt);
        // The flag is stored as the text "false", and the whole config is compared, so any further
        // key written at creation fails here.
        QCOMPARE(created.config, config({{QStringLiteral("providerSelected"), QStringLiteral("false")}}));
        QVERIFY(created.isDefault);
        QVERIFY(f->stored(created.id)->isDefault);
        QCOMPARE(f->model.selectedID(), created.id);
        QVERIFY(f->model.searchQuery().isEmpty());
        QCOMPARE(f->posted, QStringList{AIProfileLibraryFixture::notice(created.id)});
        // The create has started an availability check, and the state is read before a result is
        // in.
        QCOMPARE(f->availability.status(created.id).state, State::checking);
    }

    void createBesideOthersSortsByNameAndKeepsTheDefault()
    {
        const AIProfile main = f->store(QStringLiteral("Main"), AIBackend::claudeCLI, true);
        // The model has not read the library yet: its list is empty, the library's is not.
        f->model.createProfile();
        // The create selects what it made, which is how the test learns the new id.
        const QUuid first = *f->model.selectedID();
        // The model's own list was empty at the create, so a default chosen from that list would
        // wrongly go to this profile. The decision has to rest on what the library holds, where
        // Main already has the flag.
        QVERIFY(!f->stored(first)->isDefault);
        QVERIFY(f->stored(main.id)->isDefault);

        f->model.reload();
        f->model.createProfile();
        const QUuid second = *f->model.selectedID();
        QVERIFY(second != first);
        // Equal names are allowed and sort after Main; between the two, the one created earlier
        // comes first, as the ids below check.
        QCOMPARE(f->listedNames(), (QStringList{"Main", "New Profile", "New Profile"}));
        QCOMPARE(f->model.profiles().at(1).id, first);
        QCOMPARE(f->model.profiles().at(2).id, second);
        QVERIFY(f->stored(main.id)->isDefault);
    }

    void createWhenTheLibraryCannotBeReadTouchesNoDefault()
    {
        const AIProfile main = f->store(QStringLiteral("Main"), AIBackend::claudeCLI, true);
        // A row whose dates do not decode fails every read of the whole table.
        QVERIFY(f->library.exec(QStringLiteral("UPDATE ai_profiles SET createdAt = x'00ff' WHERE id = '%1'")
                                    .arg(UuidText::format(main.id))));
        f->model.reload();
        // Else the broken row no longer breaks the read and this test proves nothing: its fixture
        // needs another way to fail the read.
        QVERIFY2(f->model.profiles().isEmpty(), "the library still reads the broken row");
        f->model.createProfile();
        // The new profile is the only one listed and still doesn't get the flag: a read that
        // failed must not be taken for an empty library, or there would be two defaults once the
        // broken row is readable again.
        QVERIFY(!f->model.profiles().first().isDefault);
        // The row gets a date that decodes again, since stored() has to read it for the last
        // check.
        QVERIFY(f->library.exec(QStringLiteral("UPDATE ai_profiles SET createdAt = updatedAt WHERE id = '%1'")
                                    .arg(UuidText::format(main.id))));
        QVERIFY(f->stored(main.id)->isDefault);
    }

    void aFailedCreateChangesNothing()
    {
        const AIProfile main = f->store(QStringLiteral("Main"));
        f->model.reload();
        f->model.setSelectedID(main.id);
        f->model.setSearchQuery(QStringLiteral("Ma"));
        // Comes after the setup because from here on writes to the profiles fail, with the "disk
        // full" text looked for below.
        f->refuseProfileWrites();
        // Created after the setup, so it counts only what the failed create emits.
        QSignalSpy failure(&f->model, &AIProfileViewModel::lastFailureChanged);

        f->model.createProfile();
        QCOMPARE(f->listedNames(), QStringList{"Main"});
        // Selection and query are changed only by a create that succeeds; in the first test the
        // same call clears the query.
        QCOMPARE(f->model.selectedID(), main.id);
        QCOMPARE(f->model.searchQuery(), QStringLiteral("Ma"));
        QVERIFY(f->posted.isEmpty());
        QCOMPARE(failure.size(), 1);
        QVERIFY(f->model.lastFailure().contains(QStringLiteral("disk full")));
        // No check may start for a profile that was never stored.
        QVERIFY(f->availability.statuses().isEmpty());
    }

    void anUpdateOfOnlyTheDefaultFlagOrTheDateStoresNothing()
    {
        const AIProfile work = f->store(QStringLiteral("Work"));
        f->model.reload();
        AIProfile edited = work;
        // The flag and the date are the two fields an update doesn't count as a change. The call
        // still reports success, but the row keeps its old date and no notice goes out.
        edited.isDefault = true;
        edited.updatedAt = work.updatedAt.addDays(3);
        QVERIFY(f->model.updateProfile(edited));
        QCOMPARE(f->stored(work.id)->updatedAt, work.updatedAt);
        QVERIFY(!f->stored(work.id)->isDefault);
        QVERIFY(f->posted.isEmpty());

        // A real change is stored, still with the stored flag.
        edited.name = QStringLiteral("Work ");
        QVERIFY(f->model.updateProfile(edited));
        QCOMPARE(f->stored(work.id)->name, QStringLiteral("Work "));
        QVERIFY(!f->stored(work.id)->isDefault);
        QVERIFY(!f->model.profiles().first().isDefault);
        QCOMPARE(f->posted, QStringList{AIProfileLibraryFixture::notice(work.id)});
    }

    void anUpdateRechecksOnlyWhatDecidesAvailability_data()
    {
        // The config the profile is stored with, before the edit under test.
        QTest::addColumn<StringDictionary>("before");
        QTest::addColumn<QString>("key"); // "" edits the name, "backend" the backend, "model" the model
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("recheck");
        const StringDictionary path =
            config({{QStringLiteral("executablePath"), QStringLiteral("/opt/claude")}});
        QTest::newRow("name") << StringDictionary() << ""
                              << "Renamed" << false;
        QTest::newRow("model") << StringDictionary() << "model"
                               << "claude-opus" << false;
        QTest::newRow("an option") << StringDictionary() << "claude.verbose"
                                   << "true" << false;
        // The value stays empty because the test picks the new backend itself.
        QTest::newRow("backend") << StringDictionary() << "backend"
                                 << "" << true;
        QTest::newRow("path") << path << "executablePath"
                              << "/usr/bin/claude" << true;
        // Paths are compared without the white space around them: "  /opt/claude\n" comes down to
        // the stored "/opt/claude", so the check is not repeated although the config did change.
        QTest::newRow("spaces around the same path") << path << "executablePath"
                                                     << "  /opt/claude\n"
                                                     << false;
        // A missing path and one of blanks only count as the same.
        QTest::newRow("path from missing to blank") << StringDictionary() << "executablePath"
                                                    << "  " << false;
        QTest::newRow("key variable") << StringDictionary() << "apiKeyEnv"
                                      << "MY_KEY" << true;
        QTest::newRow("key reference") << StringDictionary() << "apiKeyRef"
                                       << "keychain:api-key:x" << true;
        QTest::newRow("typed key") << StringDictionary() << "apiKey"
                                   << "sk-123" << true;
    }

    void anUpdateRechecksOnlyWhatDecidesAvailability()
    {
        QFETCH(StringDictionary, before);
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(bool, recheck);
        // The row is written behind the model's back, which starts no check, so the state is still
        // unknown when the edit is made.
        const AIProfile work = f->store(QStringLiteral("Work"), AIBackend::claudeCLI, false, before);
        f->model.reload();
        AIProfile edited = work;
        if (key.isEmpty())
            edited.name = value;
        else if (key == u"model")
            edited.model = value;
        else if (key == u"backend")
            edited.backend = AIBackend::geminiCLI;
        else
            edited.config.insert(key, value);

        QVERIFY(f->model.updateProfile(edited));
        // Every data row is a real change, so a notice is posted whether or not availability is
        // checked again.
        QCOMPARE(f->posted.size(), 1);
        QCOMPARE(f->availability.status(work.id).state, recheck ? State::checking : State::unknown);
    }

    void aTypedKeyEndsInTheKeychain()
    {
        const AIProfile api = f->store(QStringLiteral("API"), AIBackend::openAICompatibleAPI);
        f->model.reload();
        AIProfile edited = api;
        // The blanks around the key show that it is trimmed on its way to the keychain, where
        // "sk-secret" is expected.
        edited.config.insert(QStringLiteral("apiKey"), QStringLiteral(" sk-secret "));
        QVERIFY(f->model.updateProfile(edited));

        const QString account = AIProfileAPIKeyStore::account(api.id);
        // Both copies are checked because the typed key must be gone from the list in memory as
        // well as from the row; what remains in the config is the keychain account name under
        // apiKeyRef.
        for (const AIProfile &copy : {f->model.profiles().first(), *f->stored(api.id)}) {
            QVERIFY(!copy.config.contains(QStringLiteral("apiKey")));
            QCOMPARE(copy.config.value(QStringLiteral("apiKeyRef")), account);
        }
        QCOMPARE(f->apiKeys->storedAPIKey(*f->stored(api.id)), QStringLiteral("sk-secret"));
    }

    void anUpdateOfAProfileNeitherListedNorStoredIsIgnored()
    {
        AIProfile ghost;
        ghost.id = QUuid::createUuid();
        ghost.name = QStringLiteral("Ghost");
        // An unknown id counts as success but creates nothing, so an update can't bring back a
        // profile that is no longer there.
        QVERIFY(f->model.updateProfile(ghost));
        QVERIFY(!f->stored(ghost.id));
        QVERIFY(f->model.profiles().isEmpty());
        QVERIFY(f->posted.isEmpty());

        // One stored but not yet listed is saved.
        const AIProfile work = f->store(QStringLiteral("Work"));
        // There is deliberately no reload before this update: the model's list is still empty, so
        // the profile can only be found in the library.
        AIProfile edited = work;
        edited.model = QStringLiteral("sonnet");
        QVERIFY(f->model.updateProfile(edited));
        QCOMPARE(f->stored(work.id)->model, QStringLiteral("sonnet"));
    }

    void aFailedUpdateKeepsTheListAndReportsIt()
    {
        const AIProfile work = f->store(QStringLiteral("Work"), AIBackend::claudeCLI, false,
                                        config({{QStringLiteral("executablePath"), QStringLiteral("/a")}}));
        f->model.reload();
        f->refuseProfileWrites();
        AIProfile edited = work;
        // A changed path would normally start a new check, which is what makes the unknown state
        // below meaningful: a refused write must not start one.
        edited.config.insert(QStringLiteral("executablePath"), QStringLiteral("/b"));

        const auto saved = f->model.updateProfile(edited);
        QVERIFY(!saved);
        QVERIFY(saved.error().contains(QStringLiteral("disk full")));
        QCOMPARE(f->model.lastFailure(), saved.error());
        // The list still shows "/a", the value in the library, and not the edit that failed.
        QCOMPARE(f->model.profiles().first().config.value(QStringLiteral("executablePath")),
                 QStringLiteral("/a"));
        QVERIFY(f->posted.isEmpty());
        QCOMPARE(f->availability.status(work.id).state, State::unknown);

        // Only the trigger on updates has to go for the same edit to pass; its success then clears
        // the earlier failure text.
        QVERIFY(f->library.exec(QStringLiteral("DROP TRIGGER refuseUPDATE")));
        QVERIFY(f->model.updateProfile(edited));
        QVERIFY(f->model.lastFailure().isEmpty());
    }

    void deleteRepointsPromptsAndMovesTheSelection_data()
    {
        QTest::addColumn<int>("selected"); // index among Alpha, Beta, Gamma; -1 for none
        QTest::addColumn<int>("deleted");
        // Like the two columns before it, an index into the original three and not into the
        // shortened list.
        QTest::addColumn<int>("selectedAfter");
        // Deleting the selected Beta selects the one before it, Alpha.
        QTest::newRow("the selected one") << 1 << 1 << 0;
        // With nothing before Alpha, the selection goes to the one after it, Beta.
        QTest::newRow("the first, selected") << 0 << 0 << 1;
        // Gamma stays selected although it moves up from the third place to the second.
        QTest::newRow("another one") << 2 << 0 << 2;
        QTest::newRow("nothing selected") << -1 << 2 << -1;
    }

    void deleteRepointsPromptsAndMovesTheSelection()
    {
        QFETCH(int, selected);
        QFETCH(int, deleted);
        QFETCH(int, selectedAfter);
        // Alpha is the default, so the rows that delete index 0 also cover the loss of the default
        // profile.
        const QList<AIProfile> stored{f->store(QStringLiteral("Alpha"), AIBackend::claudeCLI, true),
                                      f->store(QStringLiteral("Beta")), f->store(QStringLiteral("Gamma"))};
        f->model.reload();
        f->model.setSelectedID(selected < 0 ? std::nullopt : std::optional<QUuid>(stored.at(selected).id));
        const AIProfile victim = stored.at(deleted);
        // Gives the victim a key in the keychain, so that the empty keychain checked after the
        // delete proves something.
        AIProfile keyed = victim;
        keyed.config.insert(QStringLiteral("apiKey"), QStringLiteral("sk-gone"));
        QVERIFY(f->model.updateProfile(keyed));
        // Drops the notice of the update above, so that the later check speaks for the delete
        // alone.
        f->posted.clear();
        Prompt prompt = f->library.researchPrompts.first();
        prompt.defaultAIProfileID = victim.id;
        QVERIFY(f->library.promptRepository().updatePrompt(prompt));
        // Makes a status entry for the delete to remove.
        f->availability.refresh(victim);

        // This copy was taken before the key was typed and so has no apiKeyRef in its config; the
        // keychain item has to go all the same.
        QVERIFY(f->model.deleteProfile(victim));
        QVERIFY(!f->stored(victim.id));
        QCOMPARE(f->keychain.itemCount(), 0);
        QCOMPARE(f->model.profiles().size(), 2);
        QCOMPARE(f->model.selectedID(),
                 selectedAfter < 0 ? std::nullopt : std::optional<QUuid>(stored.at(selectedAfter).id));
        QVERIFY(!f->availability.statuses().contains(victim.id));
        QVERIFY(f->posted.isEmpty());
        const std::optional<QUuid> movedTo =
            (*f->library.promptRepository().fetchPrompt(prompt.id))->defaultAIProfileID;
        // A prompt that used the deleted profile is moved to the default one, Alpha. When Alpha
        // itself is deleted there is nothing to fall back to, and the prompt ends with no profile.
        QCOMPARE(movedTo, deleted == 0 ? std::nullopt : std::optional<QUuid>(stored.first().id));
        // No other profile becomes the default.
        for (const AIProfile &left : f->model.profiles())
            QCOMPARE(left.isDefault, deleted != 0 && left.id == stored.first().id);
    }

    void aFailedDeleteKeepsRowSelectionAndStatus()
    {
        const AIProfile work = f->store(QStringLiteral("Work"));
        f->model.reload();
        f->model.setSelectedID(work.id);
        // Puts a status in place first, so that finding it after the refused delete shows it was
        // kept.
        f->availability.refresh(work);
        f->refuseProfileWrites();

        QVERIFY(!f->model.deleteProfile(work));
        QCOMPARE(f->listedNames(), QStringList{"Work"});
        QCOMPARE(f->model.selectedID(), work.id);
        QVERIFY(f->availability.statuses().contains(work.id));
        QVERIFY(!f->model.lastFailure().isEmpty());
    }

    void requestDeleteAsksAndItsActionOutlivesNothing()
    {
        const AIProfile main = f->store(QStringLiteral("Main"), AIBackend::claudeCLI, true);
        AIProfile unnamed = f->store(QString());
        f->model.reload();
        QSignalSpy pending(&f->model, &AIProfileViewModel::pendingDeletionChanged);

        f->model.requestDelete(main);
        // A copy is kept because the next request replaces the pending one; its title, id and
        // action are needed later.
        const DestructiveConfirmation first = *f->model.pendingDeletion();
        QCOMPARE(first.title, QStringLiteral("Delete Main?"));
        QCOMPARE(first.actionLabel, QStringLiteral("Delete Profile"));
        // The sentence about the missing fallback is added only for the default profile; compare
        // the message for the unnamed one below.
        QCOMPARE(first.message,
                 QStringLiteral("This will permanently delete the AI profile. There is no default AI "
                                "profile to fall back to after this is deleted."));

        f->model.requestDelete(unnamed);
        // The second request replaces the first without being refused, and each of the two signals
        // the change once.
        QCOMPARE(pending.size(), 2);
        QCOMPARE(f->model.pendingDeletion()->title, QStringLiteral("Delete ?"));
        QVERIFY(f->model.pendingDeletion()->id != first.id);
        QCOMPARE(f->model.pendingDeletion()->message,
                 QStringLiteral("This will permanently delete the AI profile."));

        // The profile as it was at the request is deleted, even after it was renamed.
        unnamed.name = QStringLiteral("Renamed");
        QVERIFY(f->model.updateProfile(unnamed));
        f->model.pendingDeletion()->action();
        QVERIFY(!f->stored(unnamed.id));

        // Once the model is gone, the action does nothing.
        const std::function<void()> orphan = first.action;
        f->posted.clear();
        // A second model over the same repository, so that a delete carried out by its action
        // would show in the same library.
        auto *model = new AIProfileViewModel(f->repository, f->apiKeys, f->availability, f->catalog, f->hub);
        model->requestDelete(main);
        // Copied out because the pending confirmation goes away with the model that holds it.
        const std::function<void()> late = model->pendingDeletion()->action;
        delete model;
        late();
        QVERIFY(f->stored(main.id));
        // This action comes from the fixture's model, which is still alive. It works although a
        // later request replaced its confirmation, so what stops an action is the end of its model
        // and not the loss of its place as the pending one.
        orphan();
        QVERIFY(!f->stored(main.id));
    }

    void searchLooksThroughTheSixParts_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("found");
        // A query of white space only filters nothing, so all three come back, in name order.
        QTest::newRow("blank") << " \t\n" << QStringList{"Drafts", "Main", "Reviewer"};
        QTest::newRow("default mark") << "(default)" << QStringList{"Main"};
        // Main and Drafts both run on this backend; the lower-case query shows that case is
        // ignored.
        QTest::newRow("backend label, any case") << "claude cli" << QStringList{"Drafts", "Main"};
        QTest::newRow("system prompt word") << "pedantic" << QStringList{"Reviewer"};
        QTest::newRow("model") << "gpt-4" << QStringList{"Reviewer"};
        QTest::newRow("description") << "rough" << QStringList{"Drafts"};
        // The query runs across the end of the name and the start of the description, which
        // matches only because the parts are searched as one text with a space between them.
        QTest::newRow("two parts are one text") << "Drafts rough" << QStringList{"Drafts"};
        QTest::newRow("nothing") << "gemini" << QStringList{};
    }

    void searchLooksThroughTheSixParts()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, found);
        f->store(QStringLiteral("Main"), AIBackend::claudeCLI, true);
        // The edits below are made on the returned copies, so they reach the library and the list
        // only through the updateProfile calls after the reload.
        AIProfile drafts = f->store(QStringLiteral("Drafts"));
        drafts.description = QStringLiteral("rough first passes");
        AIProfile reviewer = f->store(QStringLiteral("Reviewer"), AIBackend::openAICompatibleAPI);
        reviewer.model = QStringLiteral("gpt-4o");
        reviewer.systemPrompt = QStringLiteral("Be pedantic.");
        f->model.reload();
        QVERIFY(f->model.updateProfile(drafts));
        QVERIFY(f->model.updateProfile(reviewer));

        f->model.setSearchQuery(query);
        QStringList names;
        for (const AIProfile &profile : f->model.filteredProfiles())
            names.append(profile.name);
        QCOMPARE(names, found);
    }

    void searchTextJoinsTheSixParts()
    {
        AIProfile profile;
        profile.name = QStringLiteral(" Work ");
        profile.model = QStringLiteral("m1");
        profile.isDefault = true;
        // The parts, joined by single spaces, are the label "(default) Claude CLI [m1] Work" with
        // the name trimmed, the name as typed, the description, the backend label, the model and
        // the system prompt. Empty parts keep their separators: the blank after the name and the
        // empty description make three spaces before the second "Claude CLI", and the missing
        // prompt leaves the space at the end.
        QCOMPARE(AIProfileViewModel::profileSearchText(profile),
                 QStringLiteral("(default) Claude CLI [m1] Work  Work   Claude CLI m1 "));
    }

    void reloadRepairsTheSelection()
    {
        const AIProfile alpha = f->store(QStringLiteral("alpha"));
        const AIProfile beta = f->store(QStringLiteral("Beta"));
        f->model.reload();
        // A reload selects nothing by itself; it only replaces a selection that has gone.
        QVERIFY(!f->model.selectedID());
        // Sorting ignores case: by character code, "Beta" would come before "alpha".
        QCOMPARE(f->listedNames(), (QStringList{"alpha", "Beta"}));

        f->model.setSelectedID(beta.id);
        // Deleted through the repository, so the model still holds the id of a missing profile
        // until it reloads.
        QVERIFY(f->repository.deleteProfile(beta.id));
        f->model.reload();
        QCOMPARE(f->model.selectedID(), alpha.id);

        QVERIFY(f->repository.deleteProfile(alpha.id));
        f->model.reload();
        // With no profile left to move to, the selection is cleared and doesn't keep the old id.
        QVERIFY(!f->model.selectedID());
        QVERIFY(f->posted.isEmpty());
    }

    void makeDefaultMovesTheFlagAndReloads()
    {
        const AIProfile main = f->store(QStringLiteral("Main"), AIBackend::claudeCLI, true);
        const AIProfile work = f->store(QStringLiteral("Work"));
        f->model.reload();
        QVERIFY(f->model.makeDefault(work.id));
        // Read without a reload() in the test, since makeDefault refreshes the list itself. Main
        // is at 0 and Work at 1 by name, and the flag doesn't change that order.
        QVERIFY(!f->model.profiles().at(0).isDefault);
        QVERIFY(f->model.profiles().at(1).isDefault);
        QVERIFY(!f->stored(main.id)->isDefault);

        f->refuseProfileWrites();
        QVERIFY(!f->model.makeDefault(main.id));
        // After the refused write Work is still the default, so a failure doesn't leave the list
        // without one.
        QVERIFY(f->model.profiles().at(1).isDefault);
    }
};

// Runs the tests under a QCoreApplication, without a display. The .moc include after it is needed
// because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(tst_AIProfileViewModel)
#include "tst_AIProfileViewModel.moc"
