// The snippets section's model over a real encrypted library: reading and selection, the search,
// creating, the coded save and the update, the delete confirmation and deleting, and what it posts.
#include "Services/Shell/NotificationHub.h"
#include "Utilities/UuidText.h"
#include "Views/LibraryModels/SnippetsViewModel.h"
#include "support/SeededLibrary.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

// Each test drives the model, then checks three places: the model's own state, the rows read back
// through the repository, and the postings caught by the spy. A change that reached only the
// model's list therefore does not pass as stored.
class tst_SnippetsViewModel : public QObject {
    Q_OBJECT

    std::unique_ptr<SeededLibrary> library;
    // The model is built with a reference to this hub, so the hub has to outlive it. The
    // declaration order gives the same guarantee should the members be destroyed without cleanup.
    std::unique_ptr<NotificationHub> hub;
    std::unique_ptr<SnippetsViewModel> model;
    // Records from init onwards, so its size is the number of postings in the whole test so far,
    // not since the last call.
    std::unique_ptr<QSignalSpy> posted;

    QStringList titles() const
    {
        QStringList result;
        for (const Snippet &snippet : model->snippets())
            result.append(snippet.title);
        return result;
    }
    // Keeps the order of the given list, which lets theFilter compare the result with an ordered
    // expectation.
    QStringList codes(const QList<Snippet> &snippets) const
    {
        QStringList result;
        for (const Snippet &snippet : snippets)
            result.append(snippet.identifier);
        return result;
    }
    // Reads past the model, straight from the repository. A failed read and a missing row both
    // come back as nullopt, so tests that dereference the result rely on the row being there.
    std::optional<Snippet> stored(const QUuid &id) const
    {
        auto read = library->snippetRepository().fetchSnippet(id);
        return read ? *read : std::nullopt;
    }
    // A failed read gives -1, which no real count can be. Two failed reads in a row do not pass
    // for a deletion either, since -1 would be compared with -2.
    int storedCount() const
    {
        auto all = library->snippetRepository().fetchSnippets();
        return all ? int(all->size()) : -1;
    }
    // Every later write fails: the table is read-only through a trigger.
    void breakWrites() const
    {
        // RAISE(ABORT) in a BEFORE trigger undoes the statement and returns the given text as the
        // error, while reads go on working. aFailedCreateOnlySetsTheMessage looks for that text,
        // so the wording here and there must stay the same.
        QVERIFY(library->exec(u"CREATE TRIGGER no_insert BEFORE INSERT ON snippets BEGIN SELECT "
                              u"RAISE(ABORT, 'read-only library'); END"_s));
        QVERIFY(library->exec(u"CREATE TRIGGER no_update BEFORE UPDATE ON snippets BEGIN SELECT "
                              u"RAISE(ABORT, 'read-only library'); END"_s));
        QVERIFY(library->exec(u"CREATE TRIGGER no_delete BEFORE DELETE ON snippets BEGIN SELECT "
                              u"RAISE(ABORT, 'read-only library'); END"_s));
    }

private Q_SLOTS:
    // Qt Test runs this before each test function and again for each data row, so no row sees the
    // writes, broken tables or triggers of another.
    void init()
    {
        library = std::make_unique<SeededLibrary>();
        hub = std::make_unique<NotificationHub>();
        // Needs the library and the hub to exist already, as it takes the repository of the one
        // and a reference to the other.
        model = std::make_unique<SnippetsViewModel>(library->snippetRepository(), *hub);
        posted = std::make_unique<QSignalSpy>(hub.get(), &NotificationHub::posted);
    }

    // Takes things down in the reverse of the order init built them: the spy and the model go
    // before the hub, and the library goes last. Resetting a model that a test has already reset
    // does nothing.
    void cleanup()
    {
        posted.reset();
        model.reset();
        hub.reset();
        library.reset();
    }

    void creatingReadsNothingAndReloadReadsAllByTitle()
    {
        // A new model has an empty list until someone calls reload, which is why nearly every test
        // here starts with that call.
        QVERIFY(model->snippets().isEmpty());
        QSignalSpy changed(model.get(), &SnippetsViewModel::snippetsChanged);
        model->reload();
        QCOMPARE(changed.size(), 1);
        // Comparing with the repository's own result pins both the contents and the order, so the
        // model may neither sort nor drop anything on the way.
        const auto expected = library->snippetRepository().fetchSnippets();
        QVERIFY(expected);
        QCOMPARE(model->snippets(), *expected);
        QVERIFY(titles().indexOf(QStringLiteral("Signature")) <
                titles().indexOf(QStringLiteral("Tone guide")));
    }

    // A selection no longer listed moves to the first snippet; none stays none.
    void reloadRepairsTheSelection_data()
    {
        // The columns hold words instead of ids because Qt Test calls the data function before
        // init, when there is no library to take an id from. The test function turns the words
        // into ids.
        QTest::addColumn<QString>("selection");
        QTest::addColumn<QString>("expected");
        QTest::newRow("none stays none") << "none"
                                         << "none";
        QTest::newRow("listed stays") << "signature"
                                      << "signature";
        QTest::newRow("gone moves to the first") << "gone"
                                                 << "first";
    }
    void reloadRepairsTheSelection()
    {
        QFETCH(QString, selection);
        QFETCH(QString, expected);
        if (selection == QLatin1String("signature"))
            model->setSelectedID(library->signature.id);
        else if (selection == QLatin1String("gone"))
            model->setSelectedID(UuidText::generate());
        // The selection was set while the list was still empty, and setSelectedID kept it. The
        // repair is therefore the work of this reload alone.
        model->reload();
        if (expected == QLatin1String("none"))
            QVERIFY(!model->selectedID());
        else if (expected == QLatin1String("signature"))
            QCOMPARE(model->selectedID(), std::optional<QUuid>(library->signature.id));
        else
            QCOMPARE(model->selectedID(), std::optional<QUuid>(model->snippets().first().id));
    }

    void aFailedReadEmptiesTheListAndTheSelection()
    {
        model->reload();
        model->setSelectedID(library->toneGuide.id);
        // Renaming the table makes the next read of snippets fail, without touching the rows or
        // the model.
        QVERIFY(library->exec(QStringLiteral("ALTER TABLE snippets RENAME TO snippets_elsewhere")));
        // Created after the selection was set, so the one signal counted below is the clearing
        // done by the failed reload.
        QSignalSpy selection(model.get(), &SnippetsViewModel::selectedIDChanged);
        model->reload();
        QVERIFY(model->snippets().isEmpty());
        QVERIFY(!model->selectedID());
        QCOMPARE(selection.size(), 1);
        // A failed read is not reported through the validation message, unlike a failed create,
        // update or delete.
        QVERIFY(!model->validationMessage());
    }

    // Covers two ways to get nothing: no id selected at all, and an id that is set but matches no
    // snippet in the list.
    void selectedSnippetIsTheListedOne()
    {
        QVERIFY(!model->selectedSnippet());
        model->reload();
        model->setSelectedID(library->toneGuide.id);
        QCOMPARE(model->selectedSnippet()->title, QStringLiteral("Tone guide"));
        // An id that names no listed snippet selects nothing until the next reload moves it.
        model->setSelectedID(UuidText::generate());
        QVERIFY(!model->selectedSnippet());
    }

    // Title, code and content joined by spaces; the description is not searched.
    void theFilter_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("expected");
        // The query is trimmed before it is matched, so these characters leave an empty search and
        // the list stays whole.
        QTest::newRow("blank lists all") << u" \n "_s << QStringList{u"signature"_s, u"tone-guide"_s};
        QTest::newRow("content, letter case ignored") << u"BEST REGARDS"_s << QStringList{u"signature"_s};
        // Matches only across the join: "Tone guide" and "tone-guide" become "Tone guide
        // tone-guide", which contains "guide tone-" once letter case is ignored. Neither the title
        // nor the code contains it alone.
        QTest::newRow("title into code") << u"guide tone-"_s << QStringList{u"tone-guide"_s};
        QTest::newRow("trimmed") << u"  tone "_s << QStringList{u"tone-guide"_s};
        // The test writes this phrase into the signature's description and nowhere else, so a hit
        // would mean the description had joined the searched text.
        QTest::newRow("description only") << u"described elsewhere"_s << QStringList{};
    }
    void theFilter()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, expected);
        Snippet signature = library->signature;
        signature.content = u"Best regards,\nthe team"_s;
        signature.description = u"described elsewhere"_s;
        // Written through the repository before the reload, because the filter works on the
        // snippets the model has listed.
        QVERIFY(library->snippetRepository().updateSnippet(signature));
        model->reload();
        model->setSearchQuery(query);
        QStringList found = codes(model->filteredSnippets());
        // Drops whatever else the seeded library lists, so the rows need to name only these two
        // codes and stay valid when other snippets are seeded.
        found.removeIf([](const QString &code) { return code != u"signature" && code != u"tone-guide"; });
        QCOMPARE(found, expected);
        // The search text itself is kept as typed.
        QCOMPARE(model->searchQuery(), query);
    }

    void twoCreationsGetNumberedCodesAndAreSelected()
    {
        model->reload();
        // This query would hide the new snippet, whose title, code and content do not contain
        // "tone". Creating has to clear the search for the selected snippet to be visible.
        model->setSearchQuery(u"tone"_s);
        model->createSnippet();
        const std::optional<Snippet> first = model->selectedSnippet();
        QVERIFY(first);
        QCOMPARE(first->title, u"New Snippet"_s);
        QCOMPARE(first->identifier, u"new-snippet"_s);
        QCOMPARE(first->content, u"Write your reusable snippet here..."_s);
        QVERIFY(!first->isCodeLocked);
        QVERIFY(model->searchQuery().isEmpty());

        model->setSearchQuery(u"tone"_s);
        model->createSnippet();
        const std::optional<Snippet> second = model->selectedSnippet();
        QVERIFY(second);
        QVERIFY(second->id != first->id);
        QCOMPARE(second->title, u"New Snippet"_s);
        // The first snippet takes the plain code and numbering starts at 2, so the second gets
        // "new-snippet-2". The titles are allowed to repeat; only the codes must differ.
        QCOMPARE(second->identifier, u"new-snippet-2"_s);
        QVERIFY(model->searchQuery().isEmpty());
        // Creating posts nothing, in contrast to a save or an update.
        QCOMPARE(posted->size(), 0);
    }

    void aFailedCreateOnlySetsTheMessage()
    {
        model->reload();
        model->setSelectedID(library->signature.id);
        model->setSearchQuery(u"sig"_s);
        const QList<Snippet> before = model->snippets();
        breakWrites();
        model->createSnippet();
        // Has to come before the next check, which dereferences the message both to search it and
        // to print it.
        QVERIFY(model->validationMessage());
        QVERIFY2(model->validationMessage()->contains(u"read-only library"_s),
                 qPrintable(*model->validationMessage()));
        QCOMPARE(model->snippets(), before);
        QCOMPARE(model->selectedID(), std::optional<QUuid>(library->signature.id));
        QCOMPARE(model->searchQuery(), u"sig"_s);
    }

    // Each rule of the code, checked as given, before anything is written.
    void saveRefusesABrokenCode_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");
        // This code also breaks the character rule, so the row shows that the whitespace rule is
        // applied first and gives the message.
        QTest::newRow("leading space")
            << u" tone"_s << u"Snippet code cannot start or end with whitespace."_s;
        QTest::newRow("empty") << QString() << u"Snippet code is required."_s;
        QTest::newRow("too short") << u"t"_s << u"Snippet code must be 2-64 characters."_s;
        // The lengths lie just outside the range: 1 character against the minimum of 2 here above,
        // and 65 against the maximum of 64.
        QTest::newRow("too long") << QString(65, u'a') << u"Snippet code must be 2-64 characters."_s;
        // A capital is outside the allowed characters as well, so the expected message fixes that
        // the lowercase rule comes before the character rule.
        QTest::newRow("capital") << u"Tone"_s << u"Snippet code must be lowercase."_s;
        QTest::newRow("characters")
            << u"tone guide"_s
            << u"Snippet code can only contain lowercase letters, numbers, dashes, and underscores."_s;
    }
    void saveRefusesABrokenCode()
    {
        QFETCH(QString, code);
        QFETCH(QString, message);
        model->reload();
        // Starts counting after the first reload, so it sees only what save causes. A code refused
        // by these rules must leave the list alone, while a refusal by the repository reloads it.
        QSignalSpy reloads(model.get(), &SnippetsViewModel::snippetsChanged);
        Snippet changed = library->toneGuide;
        // The title is changed along with the code, so a save that wrote part of the copy would
        // show up in the stored title.
        changed.title = u"Changed"_s;
        changed.identifier = code;
        QVERIFY(!model->save(changed));
        QCOMPARE(model->validationMessage(), std::optional<QString>(message));
        QCOMPARE(stored(changed.id)->title, u"Tone guide"_s);
        QCOMPARE(reloads.size(), 0);
        QCOMPARE(posted->size(), 0);
    }

    void aDuplicateCodeGivesTheRepositoryMessageAndReloads()
    {
        model->reload();
        QSignalSpy reloads(model.get(), &SnippetsViewModel::snippetsChanged);
        Snippet changed = library->toneGuide;
        // The code is well formed and passes the model's own rules; only the repository can refuse
        // it, because another snippet already holds it.
        changed.identifier = u"signature"_s;
        QVERIFY(!model->save(changed));
        QCOMPARE(model->validationMessage(),
                 std::optional<QString>(u"A snippet with code signature already exists."_s));
        QCOMPARE(reloads.size(), 1);
        QCOMPARE(stored(changed.id)->identifier, u"tone-guide"_s);
        QCOMPARE(posted->size(), 0);
    }

    // A stored save or update posts promptsDidChange once, with no object, and selects the snippet.
    void storingPostsOnceAndSelects()
    {
        model->reload();
        Snippet changed = library->toneGuide;
        changed.title = u"Voice"_s;
        changed.identifier = u"voice"_s;
        QVERIFY(model->save(changed));
        QCOMPARE(posted->size(), 1);
        // The outer index picks the posting and the inner one its argument: 0 is the
        // notification's name, 1 the object's id, which is null here.
        QCOMPARE(posted->at(0).at(0).toString(), NotificationHub::promptsDidChange);
        QVERIFY(posted->at(0).at(1).toUuid().isNull());
        QCOMPARE(model->selectedID(), std::optional<QUuid>(changed.id));
        QCOMPARE(stored(changed.id)->identifier, u"voice"_s);
        QVERIFY(!model->validationMessage());

        // The update keeps the stored code and lock, whatever the copy carries, and checks nothing.
        Snippet updated = *stored(changed.id);
        updated.title = u"Voice and tone"_s;
        updated.content = u"Plain words."_s;
        // save would refuse this code for its capitals and spaces. update accepts the copy because
        // it takes neither the code nor the lock from it.
        updated.identifier = u"Not A Code"_s;
        updated.isCodeLocked = false;
        QVERIFY(model->update(updated));
        QCOMPARE(posted->size(), 2);
        const Snippet after = *stored(changed.id);
        QCOMPARE(after.title, u"Voice and tone"_s);
        QCOMPARE(after.content, u"Plain words."_s);
        QCOMPARE(after.identifier, u"voice"_s);
        QVERIFY(after.isCodeLocked);
    }

    void aFailedUpdateSetsTheMessageAndReloads()
    {
        model->reload();
        Snippet gone = library->toneGuide;
        // An id without a row makes the update fail while the table stays writable. breakWrites
        // would not do here, since a later update has to succeed and clear the message.
        gone.id = UuidText::generate();
        QSignalSpy reloads(model.get(), &SnippetsViewModel::snippetsChanged);
        QVERIFY(!model->update(gone));
        QVERIFY(model->validationMessage());
        QCOMPARE(reloads.size(), 1);
        QCOMPARE(posted->size(), 0);
        // The next success clears the message.
        QVERIFY(model->update(library->toneGuide));
        QVERIFY(!model->validationMessage());
    }

    void theConfirmationNamesTheCodeAndDeletes()
    {
        model->reload();
        Snippet titled = library->toneGuide;
        // The title in the copy differs from the code, so the check below can tell which of the
        // two the confirmation's heading uses.
        titled.title = u"Something else entirely"_s;
        model->requestDelete(titled);
        QVERIFY(model->pendingDeletion());
        QCOMPARE(model->pendingDeletion()->title, u"Delete tone-guide?"_s);
        QCOMPARE(model->pendingDeletion()->message,
                 u"Prompts that reference this snippet will fail until those references are removed or "
                 u"replaced."_s);
        QCOMPARE(model->pendingDeletion()->actionLabel, u"Delete Snippet"_s);
        // Counted after the request and before the action. Had requestDelete already removed the
        // row, the action could not lower the count by one.
        const int before = storedCount();
        model->pendingDeletion()->action();
        QCOMPARE(storedCount(), before - 1);
        QVERIFY(!stored(titled.id));
        QCOMPARE(posted->size(), 0);
    }

    void theConfirmationDoesNothingOnceTheModelIsGone()
    {
        model->reload();
        model->requestDelete(library->toneGuide);
        // Copied out because the pending deletion belongs to the model and goes with it on the
        // next line. The action must notice by itself that the model is gone.
        const std::function<void()> action = model->pendingDeletion()->action;
        model.reset();
        action();
        QVERIFY(stored(library->toneGuide.id));
    }

    void deletingKeepsOrDropsTheSelection_data()
    {
        QTest::addColumn<bool>("deleteSelected");
        QTest::newRow("the selected one") << true;
        QTest::newRow("another one") << false;
    }
    void deletingKeepsOrDropsTheSelection()
    {
        QFETCH(bool, deleteSelected);
        model->reload();
        model->setSelectedID(library->signature.id);
        model->deleteSnippet(deleteSelected ? library->signature.id : library->toneGuide.id);
        // Deleting the selected snippet clears the selection. It does not move to the first
        // snippet, as a reload does for an id that is no longer listed.
        if (deleteSelected)
            QVERIFY(!model->selectedID());
        else
            QCOMPARE(model->selectedID(), std::optional<QUuid>(library->signature.id));
        QVERIFY(!codes(model->snippets()).contains(deleteSelected ? u"signature"_s : u"tone-guide"_s));
        QCOMPARE(posted->size(), 0);
    }

    void aFailedDeleteOnlySetsTheMessage()
    {
        model->reload();
        model->setSelectedID(library->signature.id);
        const QList<Snippet> before = model->snippets();
        breakWrites();
        // A failed delete does not reload, whereas a failed update does, so the list and the
        // selection must come through untouched.
        QSignalSpy reloads(model.get(), &SnippetsViewModel::snippetsChanged);
        model->deleteSnippet(library->signature.id);
        QVERIFY(model->validationMessage());
        QCOMPARE(reloads.size(), 0);
        QCOMPARE(model->snippets(), before);
        QCOMPARE(model->selectedID(), std::optional<QUuid>(library->signature.id));
    }

    void usageCountsComeInOnePass()
    {
        Prompt prompt = library->researchPrompts.first();
        // The second token differs in the letter case of its keyword and code and has spaces
        // around the code, yet it must be counted under the stored form, "tone-guide".
        prompt.promptText = u"{{SNIPPET:signature}} and {{snippet: Tone-Guide }}"_s;
        QVERIFY(library->promptRepository().updatePrompt(prompt));
        const QHash<QString, qint64> counts = model->usageCounts();
        QCOMPARE(counts.value(u"signature"_s), 1);
        QCOMPARE(counts.value(u"tone-guide"_s), 1);
        // A code without uses has no need of an entry: QHash::value gives 0 for a missing key.
        QCOMPARE(counts.value(u"unused"_s), 0);
    }
};

// Runs with a QCoreApplication only, so this test needs no display.
QTEST_GUILESS_MAIN(tst_SnippetsViewModel)
#include "tst_SnippetsViewModel.moc"
