// The prompts model on a real encrypted library: what each reload lists, the search's rank order
// and limit, and for every change what is stored, what is selected and what the hub hears.
#include "PromptLibraryFixture.h"
#include "Utilities/AppLog.h"
#include "Utilities/UuidText.h"
#include "support/LogRecorder.h"

#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

namespace {

// Comparing names instead of whole prompts makes a failed check readable and tests membership and
// order alone. Where the other fields matter too, the tests compare the prompt lists directly.
QStringList names(const QList<Prompt> &prompts)
{
    QStringList result;
    for (const Prompt &prompt : prompts)
        result.append(prompt.name);
    return result;
}

// The names in `prompts` that are among `known`, in the order of `prompts`.
QStringList namesAmong(const QList<Prompt> &prompts, const QStringList &known)
{
    QStringList result;
    for (const Prompt &prompt : prompts)
        if (known.contains(prompt.name))
            result.append(prompt.name);
    return result;
}

// A set has no order and folds duplicates together, so this suits questions of membership. A check
// that depends on position or on the number of rows has to use names() or the list itself.
QSet<QUuid> ids(const QList<Prompt> &prompts)
{
    QSet<QUuid> result;
    for (const Prompt &prompt : prompts)
        result.insert(prompt.id);
    return result;
}

} // namespace

// Qt Test runs init() and cleanup() around every test function and around every data row, so each
// starts from a newly seeded library and a model that has read nothing. Functions outside the
// slots section are helpers and are not run as tests. Writes through the repository go behind the
// model's back; writes through f->prompts are what the tests examine, with f->posted recording the
// notices.
class tst_PromptsViewModel : public QObject {
    Q_OBJECT

    std::unique_ptr<PromptLibraryFixture> f;

    // A prompt stored through the repository, in `project`, created at `minute` past nine.
    Prompt addPrompt(const Project &project, const QString &name, const QString &text, int minute,
                     bool pinned = false)
    {
        // The new prompt carries the current time as its creation; it is overwritten below, so
        // that the creation order follows from `minute` and not from how fast the test runs.
        Prompt prompt = PromptsViewModel::newPrompt(project.id, name, text, std::nullopt);
        // The seconds carry over into the hour: minute 30 is 09:30 and minute 94 is 10:34, so a
        // loop may count past 59 and still give rising times.
        prompt.createdAt = QDateTime(QDate(2026, 4, 14), QTime(9, 0), Qt::UTC).addSecs(minute * 60);
        prompt.isPinned = pinned;
        // QVERIFY returns without a value and so cannot be used in a function that returns a
        // Prompt. A failed store ends the whole run through qFatal instead, because the tests that
        // follow would rest on a missing row.
        auto saved = f->library.promptRepository().createPrompt(prompt);
        if (!saved)
            qFatal("could not store %s: %s", qPrintable(name), qPrintable(saved.error().description()));
        // Read back from the library, so that the caller compares against what was stored and not
        // against the value handed in.
        return *f->stored(prompt.id);
    }

    // Moves the prompt's last change a minute back: saves in one test fall in the same millisecond.
    void changedEarlier(const QUuid &id)
    {
        // The format keeps the milliseconds (%f is seconds with their fraction). QString::arg
        // replaces only numbered markers, so %1 becomes the id and the strftime letters stay as
        // they are. A QVERIFY that fails here marks the test as failed but leaves only this
        // helper; the caller goes on.
        QVERIFY(f->library.exec(
            QStringLiteral("UPDATE prompts SET updatedAt = strftime('%Y-%m-%d %H:%M:%f', updatedAt, "
                           "'-1 minute') WHERE id = '%1'")
                .arg(UuidText::format(id))));
    }

    // Stores the prompt under its existing id, which replaces the row. This goes round the model:
    // its lists change at the next reload and no notice is posted, so tests call this before
    // loadPrompts() and can still compare f->posted exactly.
    void pin(const Prompt &prompt)
    {
        Prompt pinned = prompt;
        pinned.isPinned = true;
        QVERIFY(f->library.promptRepository().createPrompt(pinned));
    }

private Q_SLOTS:
    void init() { f = std::make_unique<PromptLibraryFixture>(); }
    void cleanup() { f.reset(); }

    // The library is already seeded here, so the empty lists show that building the model reads
    // nothing by itself. Whoever owns a model has to ask for the first load.
    void startsEmptyUntilTheFirstReload()
    {
        QVERIFY(f->prompts.prompts().isEmpty());
        QVERIFY(f->prompts.allPrompts().isEmpty());
        QVERIFY(f->prompts.pinnedPrompts().isEmpty());
        QVERIFY(!f->prompts.selectedID());
        QVERIFY(f->prompts.searchQuery().isEmpty());
        QVERIFY(!f->prompts.pendingDeletion());
        QVERIFY(!f->prompts.selectedPrompt());
    }

    void reloadListsTheSection_data()
    {
        // Qt Test calls a data function before init(), when there is no fixture. A row therefore
        // cannot hold a project's id; it carries the project's name, and the test builds the real
        // section from that.
        QTest::addColumn<SidebarSection>("section");
        QTest::addColumn<QString>("projectName"); // empty: the section lists every prompt
        using Kind = SidebarSection::Kind;
        QTest::newRow("all prompts") << SidebarSection(Kind::allPrompts) << QString();
        QTest::newRow("dashboard") << SidebarSection(Kind::dashboard) << QString();
        QTest::newRow("run history") << SidebarSection(Kind::runHistory) << QString();
        QTest::newRow("settings") << SidebarSection(Kind::settings) << QString();
        QTest::newRow("a project") << SidebarSection(Kind::project) << QStringLiteral("Research");
        QTest::newRow("an empty project") << SidebarSection(Kind::project) << QStringLiteral("Writing");
    }
    void reloadListsTheSection()
    {
        QFETCH(SidebarSection, section);
        QFETCH(QString, projectName);
        // Summarize paper is the oldest of Research; pinned, it leads every list.
        pin(f->library.researchPrompts.at(0));
        pin(f->library.marketingPrompt);
        // Both pins were written just now, perhaps in the same millisecond. Moving Summarize paper
        // a minute back makes Launch post the latest change for certain, which fixes the order of
        // the pinned list below.
        changedEarlier(f->library.researchPrompts.at(0).id);
        if (!projectName.isEmpty()) {
            const Project &project =
                projectName == QLatin1String("Research") ? f->library.research : f->library.writing;
            section = SidebarSection::project(project.id);
        }
        f->appState.setSidebarSelection(section);
        f->prompts.loadPrompts();

        // Pinned first, then newest creation first, over the seeded catalogue as well.
        const QList<Prompt> &all = f->prompts.allPrompts();
        // The seeded library holds more than the four prompts named below, so the expected count
        // is read from the repository instead of being written down here.
        QCOMPARE(all.size(), f->library.promptRepository().fetchPrompts()->size());
        for (qsizetype i = 1; i < all.size(); ++i) {
            const Prompt &before = all.at(i - 1);
            const Prompt &after = all.at(i);
            // On booleans this fails only for an unpinned prompt ahead of a pinned one. The next
            // check compares creation times only where both have the same pin state, and lets
            // equal times pass, since a tie has no required order here.
            QVERIFY(before.isPinned >= after.isPinned);
            QVERIFY(before.isPinned != after.isPinned || before.createdAt >= after.createdAt);
        }
        const QStringList ours{"Summarize paper", "Find sources", "Compare findings", "Launch post"};
        // Two pinned prompts lead by creation time, then the two unpinned ones by creation time.
        // namesAmong() leaves out the seeded catalogue, whose prompts may stand between these
        // four.
        QCOMPARE(namesAmong(all, ours),
                 (QStringList{"Launch post", "Summarize paper", "Compare findings", "Find sources"}));
        // Every pinned prompt, most recent change first.
        const QList<Prompt> &pinned = f->prompts.pinnedPrompts();
        QCOMPARE(pinned.size(),
                 std::count_if(all.cbegin(), all.cend(), [](const Prompt &p) { return p.isPinned; }));
        // The pinned list is ordered by last change while the full list is ordered by creation.
        // The two can therefore disagree, and each needs its own check.
        for (qsizetype i = 0; i < pinned.size(); ++i) {
            QVERIFY(pinned.at(i).isPinned);
            QVERIFY(i == 0 || pinned.at(i - 1).updatedAt >= pinned.at(i).updatedAt);
        }
        QCOMPARE(namesAmong(pinned, ours), (QStringList{"Launch post", "Summarize paper"}));
        QCOMPARE(pinned.first().name, QStringLiteral("Launch post"));

        // Sections without a project must equal the full list in every field. In Research the
        // pinned Summarize paper comes first although it is the oldest, then the other two, newest
        // first. Writing has no prompts of its own, so its list is empty even though the library
        // is not.
        if (projectName.isEmpty())
            QCOMPARE(f->prompts.prompts(), f->prompts.allPrompts());
        else if (projectName == QLatin1String("Research"))
            QCOMPARE(names(f->prompts.prompts()),
                     (QStringList{"Summarize paper", "Compare findings", "Find sources"}));
        else
            QVERIFY(f->prompts.prompts().isEmpty());
    }

    // A reload replaces the lists and nothing else, also when it fails; a failure empties the
    // three lists in order.
    void reloadKeepsSelectionSearchAndPendingDeletion()
    {
        f->appState.setSidebarSelection(SidebarSection::Kind::allPrompts);
        f->prompts.loadPrompts();
        const Prompt chosen = f->library.researchPrompts.at(1);
        f->prompts.setSelectedID(chosen.id);
        // A query without hits empties the shown list but not the full one, so the checks after
        // the reload can tell the two apart.
        f->prompts.setSearchQuery(QStringLiteral("zzzz nothing"));
        f->prompts.requestDelete(chosen);
        // Each request gets a confirmation id of its own. The same id after the reloads proves
        // that the pending question is the old one and was not built again.
        const QUuid confirmationID = f->prompts.pendingDeletion()->id;

        // The spies are made after the selection, the query and the request are set, so anything
        // they count comes from the two reloads below.
        QSignalSpy selection(&f->prompts, &PromptsViewModel::selectedIDChanged);
        QSignalSpy search(&f->prompts, &PromptsViewModel::searchQueryChanged);
        QSignalSpy pending(&f->prompts, &PromptsViewModel::pendingDeletionChanged);
        f->prompts.loadPrompts();
        QVERIFY(f->prompts.prompts().isEmpty()); // the search found nothing
        QVERIFY(!f->prompts.allPrompts().isEmpty());

        QStringList order;
        // These handlers write to a local variable. Nothing may make the model signal after the
        // function returns; cleanup() destroys the model next and the connections with it.
        connect(&f->prompts, &PromptsViewModel::promptsChanged, this, [&] { order << "prompts"; });
        connect(&f->prompts, &PromptsViewModel::allPromptsChanged, this, [&] { order << "allPrompts"; });
        connect(&f->prompts, &PromptsViewModel::pinnedPromptsChanged, this,
                [&] { order << "pinnedPrompts"; });
        LogRecorder log;
        // Renaming the table makes the reads of prompts fail while the library itself stays open,
        // which is how a failing reload is produced here.
        QVERIFY(f->library.exec(QStringLiteral("ALTER TABLE prompts RENAME TO prompts_elsewhere")));
        f->prompts.loadPrompts();
        // The exact list checks the order and also that each signal comes once. The shown list is
        // already empty from the search, yet it signals as well.
        QCOMPARE(order, (QStringList{"prompts", "allPrompts", "pinnedPrompts"}));
        QVERIFY(f->prompts.prompts().isEmpty() && f->prompts.allPrompts().isEmpty() &&
                f->prompts.pinnedPrompts().isEmpty());
        // One failed reload fills three lists but logs a single error, not one for each list.
        QCOMPARE(log.messages(AppLog::storage(), AppLog::Level::Error).size(), 1);

        QCOMPARE(f->prompts.selectedID(), std::optional(chosen.id));
        QCOMPARE(f->prompts.searchQuery(), QStringLiteral("zzzz nothing"));
        QCOMPARE(f->prompts.pendingDeletion()->id, confirmationID);
        QCOMPARE(selection.size() + search.size() + pending.size(), 0);
    }

    // The first showing of a window reads the listing on a pool. It lists what loadPrompts lists
    // and signals the same way; a read that finishes after the lists changed is dropped.
    void aBackgroundLoadListsAsTheLoadDoesUnlessTheListsChangedMeanwhile()
    {
        f->appState.setSidebarSelection(SidebarSection::project(f->library.research.id));
        // The destructor of QThreadPool waits for running work, and the pool is a local, so no
        // read is still using the library when cleanup() takes the fixture down.
        QThreadPool pool;
        f->prompts.readInBackground(pool);
        QSignalSpy shown(&f->prompts, &PromptsViewModel::promptsChanged);
        f->prompts.loadPromptsInBackground();
        QVERIFY(f->prompts.allPrompts().isEmpty()); // nothing yet on this thread
        // The read ends on a pool thread, but its result is applied on this one. QTRY_COMPARE runs
        // the event loop while it waits; without that the result would stay in the queue.
        QTRY_COMPARE(shown.size(), 1);
        const QList<Prompt> inBackground = f->prompts.allPrompts();
        const QList<Prompt> section = f->prompts.prompts();
        // The direct load is the yardstick: the same prompts in the full list, and in the section
        // the same names in the same order.
        f->prompts.loadPrompts();
        QCOMPARE(ids(inBackground), ids(f->prompts.allPrompts()));
        QCOMPARE(names(section), names(f->prompts.prompts()));

        // The read is done before the delete, but its result arrives after it: it is stale.
        const Prompt doomed = f->library.researchPrompts.at(0);
        f->prompts.loadPromptsInBackground();
        // waitForDone() blocks without running the event loop. The read is then complete while its
        // result still waits in the queue, and that places the delete between the two without any
        // timing luck.
        pool.waitForDone();
        f->prompts.deletePrompt(doomed);
        QVERIFY(!ids(f->prompts.allPrompts()).contains(doomed.id));
        // The stale result is delivered here and must not bring the deleted prompt back. The
        // second pass handles what the first one may have queued.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        QVERIFY(!ids(f->prompts.allPrompts()).contains(doomed.id));
        QVERIFY(!ids(f->prompts.prompts()).contains(doomed.id));

        // Of two reads, the later one lists: the earlier is done before a prompt goes from the
        // library behind the model's back, and its result arrives first.
        const Prompt gone = f->library.researchPrompts.at(1);
        f->prompts.loadPromptsInBackground();
        pool.waitForDone();
        // Deleted through the repository, the prompt is still in the model's lists and nothing
        // marks them as changed. Only the second read can know that it is gone, so the check below
        // passes only if that read is the one applied.
        QVERIFY(f->library.promptRepository().deletePrompt(gone.id));
        f->prompts.loadPromptsInBackground();
        pool.waitForDone();
        QTRY_VERIFY(!ids(f->prompts.allPrompts()).contains(gone.id));
        // Once the prompt has gone from the list, this gives a late result the chance to arrive.
        // Without it, an older read that was applied last would go unnoticed.
        QCoreApplication::processEvents();
        QVERIFY(!ids(f->prompts.allPrompts()).contains(gone.id));
        QVERIFY(!ids(f->prompts.prompts()).contains(gone.id));
    }

    // A background load that finds the lists and the selected prompt as they are (the reload after
    // a run) changes and signals nothing; one that finds another writer's change lists it and hands
    // out the selected prompt as stored.
    void aBackgroundLoadThatFindsNothingNewSignalsNothing()
    {
        f->appState.setSidebarSelection(SidebarSection::Kind::allPrompts);
        QThreadPool pool;
        f->prompts.readInBackground(pool);
        f->prompts.loadPrompts();
        const QUuid selected = f->library.marketingPrompt.id;
        // With a selection the background load also has a whole prompt to compare, not just the
        // listing. The final check relies on it: the selected prompt must show the other writer's
        // text.
        f->prompts.setSelectedID(selected);
        QSignalSpy shown(&f->prompts, &PromptsViewModel::promptsChanged);
        QSignalSpy all(&f->prompts, &PromptsViewModel::allPromptsChanged);
        // When this returns the read has ended and its result has been handled, so a signal count
        // of 0 means that nothing was signalled, not that nothing had arrived yet.
        const auto loadInBackground = [&] {
            f->prompts.loadPromptsInBackground();
            pool.waitForDone();
            QCoreApplication::processEvents();
            QCoreApplication::processEvents();
        };
        loadInBackground();
        QCOMPARE(shown.size(), 0);
        QCOMPARE(all.size(), 0);

        // Under a search the same listing is listed again, whole.
        const QSet<QUuid> listed = ids(f->prompts.allPrompts());
        f->prompts.setSearchQuery(QStringLiteral("launch"));
        loadInBackground();
        QCOMPARE(ids(f->prompts.allPrompts()), listed);
        QVERIFY(!f->prompts.prompts().isEmpty());
        // Clearing the query and loading again restores the unsearched lists, which signals. The
        // spies are emptied after that, so the counts of 1 below belong to the other writer's
        // change alone.
        f->prompts.setSearchQuery(QString());
        loadInBackground();
        shown.clear();
        all.clear();

        Prompt changed = *f->stored(selected);
        changed.promptText = QStringLiteral("Rewritten by another writer");
        QVERIFY(f->library.promptRepository().updatePrompt(changed));
        loadInBackground();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(all.size(), 1);
        QCOMPARE(f->prompts.selectedPrompt()->promptText, changed.promptText);
    }

    // A reload asked for by another writer's change is not lost to a save made while it reads:
    // the stale read is dropped and the listing read again.
    void aBackgroundLoadOvertakenByASaveReadsAgain()
    {
        f->appState.setSidebarSelection(SidebarSection::Kind::allPrompts);
        QThreadPool pool;
        f->prompts.readInBackground(pool);
        f->prompts.loadPrompts();
        // Stored before the background read starts, so the read contains this prompt. Its result
        // is held in the queue while save() changes the lists, and that makes the result stale.
        const Prompt imported =
            addPrompt(f->library.writing, QStringLiteral("Imported outline"), QString(), 30);
        f->prompts.loadPromptsInBackground();
        pool.waitForDone();
        Prompt edited = *f->stored(f->library.marketingPrompt.id);
        edited.description = QStringLiteral("Edited while the library was read");
        QVERIFY(f->prompts.save(edited));
        // save() puts back just its own row, so the imported prompt cannot be listed yet. If it
        // were, the wait below would prove nothing about the second read.
        QVERIFY(!ids(f->prompts.allPrompts()).contains(imported.id));
        // The event loop runs here for the first time since the save: the stale result is dropped,
        // a new read starts, and that one brings the imported prompt. Without the second read the
        // wait would time out.
        QTRY_VERIFY(ids(f->prompts.allPrompts()).contains(imported.id));
        QVERIFY(ids(f->prompts.prompts()).contains(imported.id));
        QCOMPARE(f->stored(edited.id)->description, edited.description);
        pool.waitForDone();
    }

    void searchNarrowsTheSection_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<bool>("inResearch");
        QTest::addColumn<QStringList>("expected"); // empty list with unfiltered: the section as listed
        // Needed because an empty expected list would have two meanings. The row \"only spaces\"
        // expects the whole section, the row \"no hit\" expects nothing, and both leave `expected`
        // empty.
        QTest::addColumn<bool>("unfiltered");
        QTest::newRow("empty") << QString() << true << QStringList() << true;
        QTest::newRow("only spaces") << QStringLiteral("   ") << true << QStringList() << true;
        QTest::newRow("spaces and tabs around")
            << QStringLiteral(" \tpaper\t ") << true << QStringList{"Summarize paper"} << false;
        // Launch post belongs to Marketing, so inside Research the hit is filtered away. The next
        // row runs the same query over every prompt and finds it, which shows that the section
        // removed it and not the search.
        QTest::newRow("a hit of another project")
            << QStringLiteral("launch") << true << QStringList() << false;
        QTest::newRow("the same hit in All Prompts")
            << QStringLiteral("launch") << false << QStringList{"Launch post"} << false;
        QTest::newRow("no hit") << QStringLiteral("xylophone") << false << QStringList() << false;
    }
    void searchNarrowsTheSection()
    {
        QFETCH(QString, query);
        QFETCH(bool, inResearch);
        QFETCH(QStringList, expected);
        QFETCH(bool, unfiltered);
        f->appState.setSidebarSelection(inResearch ? SidebarSection::project(f->library.research.id)
                                                   : SidebarSection(SidebarSection::Kind::allPrompts));
        f->prompts.loadPrompts();
        // Kept from before the search, both to show that setting the query alone changes nothing
        // and as the expected result for the blank queries.
        const QList<Prompt> section = f->prompts.prompts();
        f->prompts.setSearchQuery(query);
        // The model reloads only when asked: the list asks on every change of the text.
        QCOMPARE(f->prompts.prompts(), section);
        f->prompts.loadPrompts();
        if (unfiltered)
            QCOMPARE(f->prompts.prompts(), section);
        else
            QCOMPARE(names(f->prompts.prompts()), expected);
    }

    // Hits keep the search's order: the exact name first, not the list's newest-first order.
    void hitsComeInRankOrder()
    {
        // Alpha is created at 09:20 and Notes at 09:21, so the plain list puts Notes first. Both
        // match \"alpha\", one by its name and the other by its text, and the search turns the
        // order round. If rank were lost, the two orders would be the same.
        addPrompt(f->library.writing, QStringLiteral("Alpha"), QStringLiteral("first draft"), 20);
        addPrompt(f->library.writing, QStringLiteral("Notes"), QStringLiteral("alpha release notes"), 21);
        f->appState.setSidebarSelection(SidebarSection::project(f->library.writing.id));
        f->prompts.loadPrompts();
        QCOMPARE(names(f->prompts.prompts()), (QStringList{"Notes", "Alpha"}));
        f->prompts.setSearchQuery(QStringLiteral("alpha"));
        f->prompts.loadPrompts();
        QCOMPARE(names(f->prompts.prompts()), (QStringList{"Alpha", "Notes"}));
    }

    // The limit of 50 applies to the whole library before the section is taken: a project can
    // show fewer hits than it holds.
    void theLimitComesBeforeTheSection()
    {
        // 3 reports in Writing and 55 in Marketing make 58 matches. The 50 that rank first all
        // come from Marketing, so the search under Writing shows 0 of its 3, and clearing the
        // query shows the 3 again.
        QList<QUuid> older;
        for (int i = 0; i < 3; ++i)
            older.append(addPrompt(f->library.writing, QStringLiteral("Weekly report %1").arg(i),
                                   QStringLiteral("report"), 30 + i)
                             .id);
        for (int i = 0; i < 55; ++i)
            addPrompt(f->library.marketing, QStringLiteral("Weekly report %1").arg(i + 10),
                      QStringLiteral("report"), 40 + i);
        // The others are changed later, so they rank first.
        for (const QUuid &id : older)
            changedEarlier(id);
        f->prompts.setSearchQuery(QStringLiteral("report"));

        f->appState.setSidebarSelection(SidebarSection::Kind::allPrompts);
        f->prompts.loadPrompts();
        QCOMPARE(f->prompts.prompts().size(), 50);

        f->appState.setSidebarSelection(SidebarSection::project(f->library.writing.id));
        f->prompts.loadPrompts();
        QVERIFY(f->prompts.prompts().isEmpty());
        f->prompts.setSearchQuery(QString());
        f->prompts.loadPrompts();
        QCOMPARE(f->prompts.prompts().size(), 3);
    }

    void aFailedSearchLeavesTheSection()
    {
        f->appState.setSidebarSelection(SidebarSection::project(f->library.research.id));
        f->prompts.loadPrompts();
        const QList<Prompt> section = f->prompts.prompts();
        // Without its index table the search fails, while the listing, which reads the prompts
        // table, still works. The section is then shown unfiltered, so a failed search does not
        // look like a search without hits.
        QVERIFY(f->library.exec(QStringLiteral("DROP TABLE prompts_fts")));
        f->prompts.setSearchQuery(QStringLiteral("paper"));
        f->prompts.loadPrompts();
        QCOMPARE(f->prompts.prompts(), section);
    }

    // The selected prompt is looked up in the shown list: hidden by the search, it is not there.
    void theSelectedPromptIsTheShownOne()
    {
        f->appState.setSidebarSelection(SidebarSection::Kind::allPrompts);
        f->prompts.loadPrompts();
        const Prompt chosen = f->library.researchPrompts.at(2);
        f->prompts.setSelectedID(chosen.id);
        QCOMPARE(f->prompts.selectedPrompt()->name, chosen.name);
        f->prompts.setSearchQuery(QStringLiteral("launch"));
        f->prompts.loadPrompts();
        // The prompt is still in the full list, so selectedPrompt() is empty because of the shown
        // list alone. The id survives, and the prompt is selected again once the search lets it
        // through.
        QVERIFY(f->prompts.allPrompts().contains(*f->stored(chosen.id)));
        QVERIFY(!f->prompts.selectedPrompt());
        QCOMPARE(f->prompts.selectedID(), std::optional(chosen.id));
    }

    // The lists come from one read that keeps only the start of each text; the selected prompt is
    // read whole. What the list's actions write is the stored prompt, never the list's copy.
    void listsHoldTheStartOfATextAndTheSelectionAllOfIt()
    {
        // Characters outside the basic plane before the cut: the listing counts them as one each.
        const QString longText = QStringLiteral("\U0001F4DD").repeated(600) +
                                 QStringLiteral("A line of the prompt.\n").repeated(200);
        // The text is 600 emoji and 200 lines of 22 characters: 5000 characters, but 5600 QChar
        // units, because each emoji takes two.
        const Prompt prompt = addPrompt(f->library.research, QStringLiteral("Long"), longText, 30);
        f->appState.setSidebarSelection(SidebarSection::Kind::allPrompts);
        f->prompts.loadPrompts();
        // Returns a copy, since the lists are replaced by the saves below. When the id is not
        // listed it returns an empty Prompt, which makes the comparisons fail instead of reading
        // past the list.
        const auto listedCopy = [&](const QUuid &id) {
            for (const Prompt &listed : f->prompts.allPrompts())
                if (listed.id == id)
                    return listed;
            return Prompt();
        };
        const Prompt listed = listedCopy(prompt.id);
        // The cut counts characters while size() counts QChar units. The 600 emoji give 1200 units
        // and the rest of the limit gives one unit each; a limit of 1000, for example, would give
        // 1200 + 400 = 1600. The sum holds as long as the limit lies between 600 and 5000.
        QCOMPARE(listed.promptText.size(), 1200 + (PromptRepository::listingTextLength - 600));
        QVERIFY(longText.startsWith(listed.promptText));
        QCOMPARE(listed, PromptRepository::listedPrompt(*f->stored(prompt.id)));
        f->prompts.setSelectedID(prompt.id);
        // The list holds the shortened row, yet the selected prompt equals the stored one in full.
        // An editor can therefore work from the selection without losing the end of the text.
        QCOMPARE(f->prompts.selectedPrompt(), f->stored(prompt.id));

        f->prompts.setPinned(listed.id, true);
        QVERIFY(f->stored(prompt.id)->isPinned);
        QCOMPARE(listedCopy(prompt.id), PromptRepository::listedPrompt(*f->stored(prompt.id)));
        // The copy in hand has the shortened text. The full text in the stored duplicate shows
        // that the source was read from the library again before it was copied.
        const std::optional<QUuid> copy = f->prompts.duplicatePrompt(listed);
        QVERIFY(copy);
        QCOMPARE(f->stored(*copy)->promptText, longText);
        f->prompts.movePromptToProject(listed, f->library.writing.id);
        QCOMPARE(f->stored(prompt.id)->projectID, f->library.writing.id);
        QCOMPARE(f->stored(prompt.id)->promptText, longText);
        // `listed` was taken before the pin was set and still says unpinned. That the stored
        // prompt stays pinned shows that the move changes the project on the stored prompt and
        // does not write the older copy back.
        QVERIFY(f->stored(prompt.id)->isPinned);

        // A row shows a description instead of the text: beside one, the list keeps no text at all,
        // and a save puts back a copy cut the same way.
        Prompt described = PromptsViewModel::newPrompt(f->library.research.id, QStringLiteral("Described"),
                                                       longText, std::nullopt);
        described.description = QStringLiteral("Turns meeting notes into a summary.");
        QVERIFY(f->library.promptRepository().createPrompt(described));
        f->prompts.loadPrompts();
        const Prompt listedDescribed = listedCopy(described.id);
        QCOMPARE(listedDescribed.description, described.description);
        QVERIFY(listedDescribed.promptText.isEmpty());
        QCOMPARE(listedDescribed, PromptRepository::listedPrompt(*f->stored(described.id)));
        f->prompts.setPinned(described.id, true);
        QCOMPARE(listedCopy(described.id), PromptRepository::listedPrompt(*f->stored(described.id)));
        QVERIFY(listedCopy(described.id).promptText.isEmpty());
        QCOMPARE(f->stored(described.id)->promptText, longText);
    }

    // A save puts its own stored row back into the three lists, where a reload would put it, and
    // reads nothing else: a prompt written behind the model's back shows only after a reload.
    void aSavePutsBackItsOwnRow_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("pinned") << "pin";
        QTest::newRow("unpinned") << "unpin";
        QTest::newRow("renamed") << "rename";
        QTest::newRow("moved out of the shown project") << "move out";
        QTest::newRow("moved into the shown project") << "move in";
        QTest::newRow("searched") << "search";
    }
    void aSavePutsBackItsOwnRow()
    {
        QFETCH(QString, change);
        Prompt prompt = f->library.researchPrompts.at(1);
        // An unpin needs a pinned prompt to start from. The pin on another prompt just below is
        // set for every row, so the pinned list has a neighbour and the position of the saved row
        // counts.
        if (change == QLatin1String("unpin"))
            pin(prompt);
        pin(f->library.researchPrompts.at(2));
        if (change == QLatin1String("move in"))
            prompt = f->library.marketingPrompt;
        prompt = *f->stored(prompt.id);
        f->appState.setSidebarSelection(SidebarSection::project(f->library.research.id));
        if (change == QLatin1String("search"))
            f->prompts.setSearchQuery(QStringLiteral("find"));
        f->prompts.loadPrompts();
        f->prompts.setSelectedID(prompt.id);
        // Written after the load, and chosen to belong in each list: it is pinned, in the shown
        // project, and its name matches \"find\". If a save read the lists again, this prompt
        // would turn up in them.
        const Prompt unseen =
            addPrompt(f->library.research, QStringLiteral("Find unseen"), QString(), 40, true);

        Prompt edited = prompt;
        if (change == QLatin1String("pin") || change == QLatin1String("unpin"))
            edited.isPinned = change == QLatin1String("pin");
        else
            edited.name = QStringLiteral("Find it again");
        if (change.startsWith(QLatin1String("move")))
            f->prompts.movePromptToProject(
                edited, change == QLatin1String("move in") ? f->library.research.id : f->library.writing.id);
        else
            QVERIFY(f->prompts.save(edited));
        QVERIFY(!ids(f->prompts.allPrompts()).contains(unseen.id));
        // Copies of the state right after the save. The reload further down replaces the model's
        // lists, and these are what it is compared with.
        const QList<Prompt> all = f->prompts.allPrompts();
        const QList<Prompt> pinned = f->prompts.pinnedPrompts();
        const QList<Prompt> shown = f->prompts.prompts();
        const std::optional<Prompt> selected = f->prompts.selectedPrompt();
        QCOMPARE(ids(all).contains(prompt.id), true);
        // Only \"move out\" leaves the shown project. Under the search the new name, Find it
        // again, still matches \"find\", so that row stays in the list.
        QCOMPARE(ids(shown).contains(prompt.id), change != QLatin1String("move out"));

        // The unseen prompt has to go before the reload. Otherwise the reload would list it, and
        // the lists would differ for a reason that has nothing to do with the save.
        QVERIFY(f->library.promptRepository().deletePrompt(unseen.id));
        f->prompts.loadPrompts();
        // Names are compared first because a difference in order is easy to read there; the full
        // comparison that follows catches every other field.
        QCOMPARE(names(f->prompts.allPrompts()), names(all));
        QCOMPARE(f->prompts.allPrompts(), all);
        QCOMPARE(f->prompts.pinnedPrompts(), pinned);
        QCOMPARE(f->prompts.prompts(), shown);
        QCOMPARE(f->prompts.selectedPrompt(), selected);
    }

    // A change of one prompt made elsewhere is its row read again: in its place, out once it is
    // gone, in order when it is new, and nothing at all when the lists already hold it as stored.
    // The lists then equal a reload's.
    void aRefreshReadsOnlyItsOwnRow_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("changes"); // each of allPromptsChanged and promptsChanged
        QTest::newRow("renamed elsewhere") << "rename" << 1;
        QTest::newRow("deleted elsewhere") << "delete" << 1;
        QTest::newRow("created elsewhere") << "create" << 1;
        QTest::newRow("as listed") << "none" << 0;
    }
    void aRefreshReadsOnlyItsOwnRow()
    {
        QFETCH(QString, change);
        QFETCH(int, changes);
        // Pinned, the prompt stands in all three lists, so a refresh that missed one of them would
        // show up in the comparison with the reload.
        pin(f->library.researchPrompts.at(1));
        f->appState.setSidebarSelection(SidebarSection::project(f->library.research.id));
        f->prompts.loadPrompts();
        const QList<Prompt> before = f->prompts.prompts();
        const PromptRepository repository = f->library.promptRepository();
        Prompt prompt = *f->stored(f->library.researchPrompts.at(1).id);
        if (change == QLatin1String("rename")) {
            prompt.name = QStringLiteral("Find more sources");
            QVERIFY(repository.updatePrompt(prompt));
        } else if (change == QLatin1String("delete")) {
            QVERIFY(repository.deletePrompt(prompt.id));
        } else if (change == QLatin1String("create")) {
            // Created at 09:05 and pinned, the new prompt has a place given by its pin and its
            // creation time. Adding it at either end without regard to the order could not be
            // relied on to match the reload.
            prompt = addPrompt(f->library.research, QStringLiteral("Check quotes"), QString(), 5, true);
        }

        QSignalSpy listed(&f->prompts, &PromptsViewModel::allPromptsChanged);
        QSignalSpy shown(&f->prompts, &PromptsViewModel::promptsChanged);
        // Only the id is passed, so the refresh has to find out from the library whether the row
        // changed, appeared or went away. After \"delete\" the id has no stored prompt, and that
        // is what takes it out of the lists.
        f->prompts.refreshPrompt(prompt.id);
        QCOMPARE(listed.size(), changes);
        QCOMPARE(shown.size(), changes);
        const QList<Prompt> all = f->prompts.allPrompts();
        const QList<Prompt> pinned = f->prompts.pinnedPrompts();
        const QList<Prompt> section = f->prompts.prompts();
        if (change == QLatin1String("none"))
            QCOMPARE(section, before);
        // The lists were copied before this, so the reload serves as the expected value: the
        // refreshed lists must match it in order and in every field.
        f->prompts.loadPrompts();
        QCOMPARE(names(section), names(f->prompts.prompts()));
        QCOMPARE(all, f->prompts.allPrompts());
        QCOMPARE(pinned, f->prompts.pinnedPrompts());
        QCOMPARE(section, f->prompts.prompts());
    }

    // On a pool the search answers later, off the GUI thread, over the lists already read: the list
    // keeps what it showed until then and only the latest search's answer shows. A search that was
    // running when the lists changed is dropped for one over the new lists. A blank text shows the
    // section at once.
    void aSearchOnThePoolShowsOnlyTheLatestAnswer()
    {
        QThreadPool pool;
        f->prompts.readInBackground(pool);
        f->appState.setSidebarSelection(SidebarSection::Kind::allPrompts);
        f->prompts.loadPrompts();
        const QList<Prompt> section = f->prompts.prompts();
        QList<QStringList> shownLists;
        connect(&f->prompts, &PromptsViewModel::promptsChanged, this,
                [&] { shownLists << names(f->prompts.prompts()); });
        QSignalSpy applied(&f->prompts, &PromptsViewModel::searchApplied);
        QSignalSpy reloaded(&f->prompts, &PromptsViewModel::allPromptsChanged);
        // Waits for the given number of answers, then lets any further one arrive and checks that
        // the number is still the same. The second half is what catches an outdated search that
        // reports late.
        const auto settled = [&](qsizetype answers) {
            QTRY_COMPARE(applied.size(), answers);
            pool.waitForDone();
            QCoreApplication::processEvents();
            QCOMPARE(applied.size(), answers);
        };

        // Both searches start before the event loop runs, so neither can be answered in between.
        // One answer is expected, not two, and the recorded lists show that the hit for \"paper\"
        // was not shown even for a moment.
        f->prompts.setSearchQuery(QStringLiteral("paper"));
        f->prompts.applySearchInBackground();
        f->prompts.setSearchQuery(QStringLiteral("sources"));
        f->prompts.applySearchInBackground();
        QCOMPARE(f->prompts.prompts(), section);
        settled(1);
        QCOMPARE(names(f->prompts.prompts()), QStringList{"Find sources"});
        QCOMPARE(shownLists, QList<QStringList>{{"Find sources"}});
        QCOMPARE(reloaded.size(), 0);

        // No prompt has this word in its name until the save below adds it. The expected hit can
        // therefore come only from a search over the changed lists; an answer over the old ones
        // would leave the list without it.
        f->prompts.setSearchQuery(QStringLiteral("twice"));
        f->prompts.applySearchInBackground();
        Prompt compared = *f->stored(f->library.researchPrompts.at(2).id);
        compared.name = QStringLiteral("Compare findings twice");
        QVERIFY(f->prompts.save(compared));
        settled(2);
        QCOMPARE(names(f->prompts.prompts()), QStringList{"Compare findings twice"});

        f->prompts.setSearchQuery(QStringLiteral(" "));
        f->prompts.applySearchInBackground();
        // Checked without running the event loop, so a blank query has to be answered inside the
        // call itself. The last settled(3) then shows that no further answer follows from the
        // pool.
        QCOMPARE(applied.size(), 3);
        QCOMPARE(ids(f->prompts.prompts()), ids(f->prompts.allPrompts()));
        settled(3);
    }

    void savesPostTheirNotices_data()
    {
        QTest::addColumn<bool>("storedPinned");
        QTest::addColumn<bool>("savedPinned");
        QTest::addColumn<bool>("preservingCode");
        QTest::addColumn<bool>("storedCopyUnreadable");
        QTest::addColumn<bool>("pinNotice");
        QTest::newRow("pin unchanged") << false << false << false << false << false;
        QTest::newRow("pinned") << false << true << false << false << true;
        QTest::newRow("unpinned") << true << false << false << false << true;
        QTest::newRow("pinned, keeping the code") << false << true << true << false << true;
        // Whether the pin changed is decided against the stored copy. When that cannot be read the
        // save still succeeds, but there is nothing to compare with, so only the general notice
        // goes out.
        QTest::newRow("pinned, stored copy unreadable") << false << true << false << true << false;
    }
    void savesPostTheirNotices()
    {
        QFETCH(bool, storedPinned);
        QFETCH(bool, savedPinned);
        QFETCH(bool, preservingCode);
        QFETCH(bool, storedCopyUnreadable);
        QFETCH(bool, pinNotice);
        Prompt prompt = f->library.researchPrompts.at(0);
        if (storedPinned)
            pin(prompt);
        prompt = *f->stored(prompt.id);
        f->appState.setSidebarSelection(SidebarSection::project(f->library.research.id));
        f->prompts.loadPrompts();

        // After the save the lists are already reloaded when the notices go out.
        QList<bool> listedPinnedWhenPosted;
        // Adds one entry for each notice, with the pin state shown at that moment. A save that
        // posts two notices must leave two entries, both with the new state; a list updated too
        // late would leave the old state here.
        connect(&f->hub, &NotificationHub::posted, this, [&] {
            for (const Prompt &shown : f->prompts.prompts())
                if (shown.id == prompt.id)
                    listedPinnedWhenPosted << shown.isPinned;
        });
        // Set after the first load and right before the save, so that only the save meets the
        // failure.
        f->prompts.failStoredCopyRead = storedCopyUnreadable;
        Prompt edited = prompt;
        edited.isPinned = savedPinned;
        edited.description = QStringLiteral("Edited");
        edited.chainCode = QStringLiteral("another-code");
        edited.isCodeLocked = true;
        const auto saved = preservingCode ? f->prompts.savePreservingCode(edited) : f->prompts.save(edited);
        QVERIFY(saved);

        // The order is part of the check: the general notice comes first and the pin notice
        // second.
        QStringList expected{PromptLibraryFixture::notice(NotificationHub::promptsDidChange, prompt.id)};
        if (pinNotice)
            expected << PromptLibraryFixture::notice(NotificationHub::promptPinStatusDidChange, prompt.id);
        QCOMPARE(f->posted, expected);
        QCOMPARE(listedPinnedWhenPosted, QList<bool>(expected.size(), savedPinned));
        const Prompt stored = *f->stored(prompt.id);
        QCOMPARE(stored.description, QStringLiteral("Edited"));
        // save() stores the code it is handed; savePreservingCode() stores the other edits but
        // keeps the code that is already in the library. Both store the new description.
        QCOMPARE(stored.chainCode, preservingCode ? prompt.chainCode : QStringLiteral("another-code"));
    }

    // A write that fails reloads the lists from the library, posts nothing and reports why. A
    // prompt deleted meanwhile is not stored again by either save.
    void aFailedSaveReportsAndPostsNothing_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<bool>("preservingCode");
        QTest::addColumn<QString>("description");
        const QString notFound =
            QStringLiteral("The operation couldn't be completed. (PromptRepository error 3.)");
        // The description is left empty because this row does not fix the wording of the error;
        // the test then asks only that there is one.
        QTest::newRow("invalid code") << "invalid code" << false << QString();
        QTest::newRow("deleted meanwhile") << "deleted" << false << notFound;
        QTest::newRow("deleted meanwhile, keeping the code") << "deleted" << true << notFound;
    }
    void aFailedSaveReportsAndPostsNothing()
    {
        QFETCH(QString, failure);
        QFETCH(bool, preservingCode);
        QFETCH(QString, description);
        f->appState.setSidebarSelection(SidebarSection::project(f->library.research.id));
        f->prompts.loadPrompts();
        const Prompt prompt = f->library.researchPrompts.at(1);
        f->prompts.setSelectedID(prompt.id);
        Prompt edited = prompt;
        // The edit differs from the stored prompt in its pin, so that a model which listed the
        // value it was handed, instead of reading the library, could be told apart.
        edited.isPinned = true;
        if (failure == QLatin1String("invalid code")) {
            edited.chainCode = QStringLiteral("Not Valid!");
            edited.isCodeLocked = true;
        } else {
            QVERIFY(f->library.promptRepository().deletePrompt(prompt.id));
        }
        // Made after the setup, so that the single error counted below is the one from the failed
        // save.
        LogRecorder log;
        const auto saved = preservingCode ? f->prompts.savePreservingCode(edited) : f->prompts.save(edited);
        QVERIFY(!saved);
        if (!description.isEmpty())
            QCOMPARE(saved.error().description(), description);
        QVERIFY(!saved.error().description().isEmpty());
        QVERIFY(f->posted.isEmpty());
        QCOMPARE(log.messages(AppLog::storage(), AppLog::Level::Error).size(), 1);
        // The selection stays even in the rows where the prompt no longer exists; a failed save
        // reports the failure and leaves it to others to change the selection.
        QCOMPARE(f->prompts.selectedID(), std::optional(prompt.id));
        // The lists come from the library, not from the prompt that was handed in.
        if (failure == QLatin1String("deleted")) {
            QVERIFY(!f->stored(prompt.id));
            QVERIFY(!ids(f->prompts.prompts()).contains(prompt.id));
        } else {
            QCOMPARE(f->stored(prompt.id)->isPinned, false);
            QVERIFY(ids(f->prompts.prompts()).contains(prompt.id));
        }
    }

    void createFollowsTheNewPromptValues_data()
    {
        QTest::addColumn<QString>("profiles"); // "default", "none" or "unreadable"
        QTest::newRow("with a default profile") << "default";
        QTest::newRow("without a default profile") << "none";
        QTest::newRow("profiles unreadable") << "unreadable";
    }
    void createFollowsTheNewPromptValues()
    {
        QFETCH(QString, profiles);
        AIProfile profile;
        profile.id = UuidText::generate();
        profile.name = QStringLiteral("Writer");
        profile.isDefault = profiles == QLatin1String("default");
        profile.createdAt = QDateTime::currentDateTimeUtc();
        // Removes the default mark from the seeded profiles, so the profile saved next is the only
        // possible default. In the row \"none\" there is then no default at all.
        QVERIFY(f->library.exec(QStringLiteral("UPDATE ai_profiles SET isDefault = 0")));
        const auto saved = f->profileRepository.saveProfile(profile);
        // The message is picked by the result because error() has a meaning only when the save
        // failed.
        QVERIFY2(saved, saved ? "" : qPrintable(saved.error().description()));
        if (profiles == QLatin1String("unreadable"))
            QVERIFY(f->library.exec(QStringLiteral("ALTER TABLE ai_profiles RENAME TO profiles_elsewhere")));
        f->appState.setSidebarSelection(SidebarSection::project(f->library.writing.id));
        // A different prompt is selected first, so the new id in selectedID() is a change made by
        // createPrompt() and not a leftover.
        f->prompts.setSelectedID(f->library.researchPrompts.at(0).id);

        bool listedWhenPosted = false;
        // The id of the new prompt is not known to the test until createPrompt() returns, so the
        // handler takes it from the notice. It checks that the list and the selection are both up
        // to date by the time observers hear of the prompt.
        connect(&f->hub, &NotificationHub::posted, this, [&](const QString &, const QUuid &id) {
            listedWhenPosted = ids(f->prompts.prompts()).contains(id) && f->prompts.selectedID() == id;
        });
        // One millisecond of margin, so that rounding of the stored time cannot make the creation
        // look earlier than this moment.
        const QDateTime before = QDateTime::currentDateTimeUtc().addMSecs(-1);
        const std::optional<QUuid> id = f->prompts.createPrompt(
            f->library.writing.id, QStringLiteral("Meeting notes"), QStringLiteral("Text"));
        QVERIFY(id);
        QCOMPARE(f->prompts.selectedID(), id);
        QCOMPARE(f->posted,
                 QStringList{PromptLibraryFixture::notice(NotificationHub::promptsDidChange, *id)});
        QVERIFY(listedWhenPosted);

        const Prompt stored = *f->stored(*id);
        QCOMPARE(stored.projectID, f->library.writing.id);
        QCOMPARE(stored.name, QStringLiteral("Meeting notes"));
        // The code is made from the name, in lower case and with a hyphen for the space: \"Meeting
        // notes\" becomes \"meeting-notes\".
        QCOMPARE(stored.chainCode, QStringLiteral("meeting-notes"));
        QVERIFY(!stored.isCodeLocked);
        QVERIFY(stored.description.isEmpty());
        QCOMPARE(stored.promptText, QStringLiteral("Text"));
        QVERIFY(!stored.outputFilePath && !stored.artifactFolderPath);
        QCOMPARE(stored.outputFileConflictPolicy, OutputFileConflictPolicy::skip);
        QCOMPARE(stored.iconEmoji, QStringLiteral("\u2728"));
        QCOMPARE(stored.colorToken, PromptColorToken::blue);
        QVERIFY(!stored.isPinned && !stored.requiresInput && !stored.runOncePerFile);
        QCOMPARE(stored.aiProfileMode, AIProfileMode::fixed);
        // Having no default and being unable to read the profiles end the same way: the prompt is
        // created without a profile. A failing profile read must not stop the creation.
        QCOMPARE(stored.defaultAIProfileID,
                 profiles == QLatin1String("default") ? std::optional(profile.id) : std::nullopt);
        QVERIFY(stored.createdAt >= before);
    }

    void aFailedCreateOrDuplicateKeepsTheSelection()
    {
        f->appState.setSidebarSelection(SidebarSection::Kind::allPrompts);
        const Prompt chosen = f->library.researchPrompts.at(0);
        f->prompts.setSelectedID(chosen.id);
        // Counted before the index is dropped, and directly in the repository, because the model
        // has not loaded anything yet. A full list at the end can then only come from the reload
        // after the failures.
        const qsizetype before = f->library.promptRepository().fetchPrompts()->size();
        // Every prompt write also feeds the search index; without it, writes fail and reads work.
        QVERIFY(f->library.exec(QStringLiteral("DROP TABLE prompts_fts")));
        QVERIFY(!f->prompts.createPrompt(f->library.writing.id, QStringLiteral("New"), QString()));
        QVERIFY(!f->prompts.duplicatePrompt(chosen));
        QCOMPARE(f->prompts.selectedID(), std::optional(chosen.id));
        QVERIFY(f->posted.isEmpty());
        QCOMPARE(f->prompts.allPrompts().size(), before); // reloaded all the same
    }

    void duplicateCopiesUnpinnedUnderANewCode_data()
    {
        QTest::addColumn<bool>("copyCodeTaken");
        QTest::addColumn<QString>("expectedCode");
        QTest::newRow("code free") << false << "summarise-notes-copy";
        QTest::newRow("code taken") << true << "summarise-notes-copy-2";
    }
    void duplicateCopiesUnpinnedUnderANewCode()
    {
        QFETCH(bool, copyCodeTaken);
        QFETCH(QString, expectedCode);
        Prompt source = addPrompt(f->library.research, QStringLiteral("Summarise notes"),
                                  QStringLiteral("Body"), 50, true);
        // These values differ from what a new prompt starts with, for instance append instead of
        // skip and green instead of blue. A field that was forgotten in the copy would fall back
        // to its starting value and fail the comparison.
        source.description = QStringLiteral("Three points");
        source.outputFilePath = QStringLiteral("~/out.md");
        source.outputFileConflictPolicy = OutputFileConflictPolicy::append;
        source.iconEmoji = QStringLiteral("\U0001F4DD");
        source.colorToken = PromptColorToken::green;
        source.aiProfileMode = AIProfileMode::chooseAtRuntime;
        source.requiresInput = true;
        source.runOncePerFile = true;
        QVERIFY(f->library.promptRepository().createPrompt(source));
        source = *f->stored(source.id);
        if (copyCodeTaken) {
            // The code is held by a prompt of another project, so the row also shows that codes
            // are kept unique across projects and not just within one.
            Prompt holder = addPrompt(f->library.marketing, QStringLiteral("Other"), QString(), 51);
            holder.chainCode = QStringLiteral("summarise-notes-copy");
            holder.isCodeLocked = true;
            QVERIFY(f->library.promptRepository().createPrompt(holder));
        }
        f->appState.setSidebarSelection(SidebarSection::project(f->library.research.id));
        f->prompts.setSearchQuery(QStringLiteral("zzzz")); // the copy will not be shown
        const std::optional<QUuid> id = f->prompts.duplicatePrompt(source);
        QVERIFY(id && *id != source.id);
        QCOMPARE(f->prompts.selectedID(), id);
        QVERIFY(!f->prompts.selectedPrompt());
        QCOMPARE(f->posted,
                 QStringList{PromptLibraryFixture::notice(NotificationHub::promptsDidChange, *id)});

        const Prompt copy = *f->stored(*id);
        QCOMPARE(copy.name, QStringLiteral("Summarise notes (copy)"));
        // The code follows from the copy's name, \"Summarise notes (copy)\", with the brackets
        // dropped: \"summarise-notes-copy\". When that is taken, a number starting at 2 is added.
        QCOMPARE(copy.chainCode, expectedCode);
        QVERIFY(!copy.isPinned && !copy.isCodeLocked);
        QCOMPARE(copy.projectID, source.projectID);
        QCOMPARE(copy.description, source.description);
        QCOMPARE(copy.promptText, source.promptText);
        QCOMPARE(copy.outputFilePath, source.outputFilePath);
        QCOMPARE(copy.outputFileConflictPolicy, source.outputFileConflictPolicy);
        QCOMPARE(copy.iconEmoji, source.iconEmoji);
        QCOMPARE(copy.colorToken, source.colorToken);
        QCOMPARE(copy.aiProfileMode, source.aiProfileMode);
        QVERIFY(copy.requiresInput && copy.runOncePerFile);
        QVERIFY(copy.createdAt > source.createdAt);
        QVERIFY(f->stored(source.id)->isPinned);
    }

    void moveStoresUnderTheOtherProjectAndSelects()
    {
        f->appState.setSidebarSelection(SidebarSection::project(f->library.research.id));
        f->prompts.loadPrompts();
        const Prompt prompt = f->library.researchPrompts.at(0);
        const Prompt other = f->library.researchPrompts.at(1);
        // Another prompt is selected, so that the two moves can be told apart: the one without
        // effect leaves this selection, the real one replaces it.
        f->prompts.setSelectedID(other.id);

        // To the project it is in: nothing is stored or posted, the selection stays.
        const QDateTime stamped = f->stored(prompt.id)->updatedAt;
        f->prompts.movePromptToProject(prompt, f->library.research.id);
        QCOMPARE(f->stored(prompt.id)->updatedAt, stamped);
        QVERIFY(f->posted.isEmpty());
        QCOMPARE(f->prompts.selectedID(), std::optional(other.id));

        f->prompts.movePromptToProject(prompt, f->library.writing.id);
        QCOMPARE(f->stored(prompt.id)->projectID, f->library.writing.id);
        QCOMPARE(f->stored(prompt.id)->chainCode, prompt.chainCode);
        QCOMPARE(f->posted,
                 QStringList{PromptLibraryFixture::notice(NotificationHub::promptsDidChange, prompt.id)});
        QCOMPARE(f->prompts.selectedID(), std::optional(prompt.id));
        // The moved prompt is selected although the shown list no longer has it. Its id is then
        // set while selectedPrompt() finds nothing, a state that users of the model have to
        // expect.
        QVERIFY(!ids(f->prompts.prompts()).contains(prompt.id)); // left the shown project
    }

    void moveByIDReadsTheStoredPrompt()
    {
        const Prompt prompt = f->library.marketingPrompt;
        // An id without a stored prompt has nothing to move, so neither a notice nor a selection
        // follows. This differs from movePromptToProject(), which is handed a prompt and selects
        // its id even when the move fails.
        f->prompts.movePrompts(UuidText::generate(), f->library.writing.id);
        QVERIFY(f->posted.isEmpty());
        QVERIFY(!f->prompts.selectedID());

        // The stored copy moves, not an older one a screen may hold.
        Prompt newer = *f->stored(prompt.id);
        newer.description = QStringLiteral("Changed elsewhere");
        QVERIFY(f->library.promptRepository().createPrompt(newer));
        // Only the id is given. The description changed just above has to survive the move, which
        // it would not if an earlier copy were written back.
        f->prompts.movePrompts(prompt.id, f->library.writing.id);
        QCOMPARE(f->stored(prompt.id)->projectID, f->library.writing.id);
        QCOMPARE(f->stored(prompt.id)->description, QStringLiteral("Changed elsewhere"));
        QCOMPARE(f->prompts.selectedID(), std::optional(prompt.id));
        QCOMPARE(f->posted.size(), 1);
    }

    // A move of a prompt deleted meanwhile stores nothing (no prompt comes back) and still selects.
    void aFailedMoveStillSelects()
    {
        const Prompt prompt = f->library.marketingPrompt;
        QVERIFY(f->library.promptRepository().deletePrompt(prompt.id));
        // The prompt handed in is a copy from before the delete. Storing it as a new row would
        // bring back what was deleted, so the move must fail when the row is missing.
        f->prompts.movePromptToProject(prompt, f->library.writing.id);
        QVERIFY(!f->stored(prompt.id));
        QVERIFY(f->posted.isEmpty());
        QCOMPARE(f->prompts.selectedID(), std::optional(prompt.id));
    }

    void deleteClearsOnlyItsOwnSelection_data()
    {
        QTest::addColumn<bool>("deleteSelected");
        QTest::newRow("the selected prompt") << true;
        QTest::newRow("another prompt") << false;
    }
    void deleteClearsOnlyItsOwnSelection()
    {
        QFETCH(bool, deleteSelected);
        f->appState.setSidebarSelection(SidebarSection::Kind::allPrompts);
        f->prompts.loadPrompts();
        const Prompt doomed = f->library.researchPrompts.at(0);
        const Prompt other = f->library.researchPrompts.at(1);
        f->prompts.setSelectedID(deleteSelected ? doomed.id : other.id);
        // Starts as false, so the check at the end also fails when no notice arrives at all.
        bool goneWhenPosted = false;
        connect(&f->hub, &NotificationHub::posted, this,
                [&] { goneWhenPosted = !ids(f->prompts.allPrompts()).contains(doomed.id); });
        f->prompts.deletePrompt(doomed);
        QVERIFY(!f->stored(doomed.id));
        QCOMPARE(f->prompts.selectedID(), deleteSelected ? std::nullopt : std::optional(other.id));
        QCOMPARE(f->posted,
                 QStringList{PromptLibraryFixture::notice(NotificationHub::promptsDidChange, doomed.id)});
        QVERIFY(goneWhenPosted);
    }

    void aFailedDeleteReloadsAndKeepsTheSelection()
    {
        f->appState.setSidebarSelection(SidebarSection::Kind::allPrompts);
        const Prompt doomed = f->library.researchPrompts.at(0);
        f->prompts.setSelectedID(doomed.id);
        // Deleting first takes the prompt out of the triggers.
        QVERIFY(f->library.exec(QStringLiteral("ALTER TABLE triggers RENAME TO triggers_elsewhere")));
        QSignalSpy reloaded(&f->prompts, &PromptsViewModel::allPromptsChanged);
        f->prompts.deletePrompt(doomed);
        QVERIFY(f->stored(doomed.id));
        // The reload after a failed delete happens once. The lists were not loaded before it, so
        // it is also what fills them for the first time.
        QCOMPARE(reloaded.size(), 1);
        QCOMPARE(f->prompts.selectedID(), std::optional(doomed.id));
        QVERIFY(f->posted.isEmpty());
    }

    void theConfirmationAsksAndItsActionDeletes()
    {
        const Prompt doomed = f->library.marketingPrompt;
        QSignalSpy pending(&f->prompts, &PromptsViewModel::pendingDeletionChanged);
        f->prompts.requestDelete(doomed);
        QCOMPARE(pending.size(), 1);
        // A copy, because the second request below replaces the pending confirmation and this one
        // is still needed afterwards.
        const DestructiveConfirmation confirmation = *f->prompts.pendingDeletion();
        QCOMPARE(confirmation.title, QStringLiteral("Delete Launch post?"));
        QCOMPARE(confirmation.message,
                 QStringLiteral("This will permanently delete the prompt and any triggers attached to it."));
        QCOMPARE(confirmation.actionLabel, QStringLiteral("Delete Prompt"));
        QVERIFY(!confirmation.id.isNull());
        f->prompts.requestDelete(doomed);
        // The same prompt asked about twice gives two ids, so a presenter can tell a new question
        // from the one it already shows.
        QVERIFY(f->prompts.pendingDeletion()->id != confirmation.id);
        QVERIFY(f->stored(doomed.id)); // asking deletes nothing

        // This is the first confirmation, already replaced by the second. Its action still
        // deletes, since it carries its own prompt and does not depend on what is pending now.
        confirmation.action();
        QVERIFY(!f->stored(doomed.id));
        QCOMPARE(f->posted.size(), 1);
        QVERIFY(f->prompts.pendingDeletion()); // the presenter clears it, not the model
    }

    void theConfirmationDoesNothingOnceTheModelIsGone()
    {
        const Prompt kept = f->library.marketingPrompt;
        // A model of its own, because the fixture's model lives until cleanup() and could not be
        // destroyed in the middle of a test. It shares the library and the hub, so a delete or a
        // notice would be seen below.
        auto model = std::make_unique<PromptsViewModel>(f->library.promptRepository(), f->profileRepository,
                                                        SearchService(f->library.pool()), f->promptSaves,
                                                        f->appState, f->hub);
        model->requestDelete(kept);
        // Copied out, since the pending confirmation belongs to the model and goes with it. The
        // action may outlive the model in this way and so has to check that the model still exists
        // before it uses it.
        const DestructiveConfirmation confirmation = *model->pendingDeletion();
        model.reset();
        confirmation.action();
        QVERIFY(f->stored(kept.id));
        QVERIFY(f->posted.isEmpty());
    }

    // Observers reload on promptsDidChange (the main window does): a reload from inside the
    // notice must see the change and leave the second notice to follow.
    void handlersMayReloadFromInsideANotice()
    {
        f->appState.setSidebarSelection(SidebarSection::Kind::allPrompts);
        f->prompts.loadPrompts();
        // The handler calls back into the model while save() is still posting. save() must
        // therefore have finished with its lists before the first notice, and must not rely on
        // them being unchanged after it.
        connect(&f->hub, &NotificationHub::posted, this, [&](const QString &name) {
            if (name == NotificationHub::promptsDidChange)
                f->prompts.loadPrompts();
        });
        Prompt prompt = *f->stored(f->library.marketingPrompt.id);
        prompt.isPinned = true;
        QVERIFY(f->prompts.save(prompt));
        // The seeded prompt was unpinned, so the save owes two notices. The count of 2 shows that
        // the reload inside the first did not swallow the second or post one more.
        QCOMPARE(f->posted.size(), 2);
        QCOMPARE(f->prompts.pinnedPrompts().first().id, prompt.id);
    }
};

// Runs with a QCoreApplication, which gives the event loop that the background results need but no
// windows or clipboard. A test added here that needs either of those would require QTEST_MAIN.
QTEST_GUILESS_MAIN(tst_PromptsViewModel)
#include "tst_PromptsViewModel.moc"
