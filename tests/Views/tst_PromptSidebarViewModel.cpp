// The prompt sidebar's view model on the seeded encrypted library: the saved query and selection,
// what is listed in which order, the reloads it makes and does not make, and the latest run of a
// prompt with its output on the clipboard.
#include "PromptSidebarFixture.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>

namespace {

QStringList names(const QList<Prompt> &prompts)
{
    QStringList list;
    for (const Prompt &prompt : prompts)
        list.append(prompt.name);
    return list;
}

QDateTime at(int minute)
{
    return QDateTime(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC).addSecs(minute * 60);
}

} // namespace

class tst_PromptSidebarViewModel : public QObject {
    Q_OBJECT

    std::unique_ptr<PromptSidebarFixture> f;

    // Every read on the pool has ended and its answer has been applied or dropped.
    void settle()
    {
        f->readPool.waitForDone();
        QCoreApplication::processEvents();
    }

private Q_SLOTS:
    void init() { f = std::make_unique<PromptSidebarFixture>(); }
    void cleanup() { f.reset(); }

    // What was typed, spaces included, and the selection come back in a new sidebar after a
    // restart; building one saves nothing.
    void queryAndSelectionSurviveARestart()
    {
        {
            auto model = f->makeModel();
            model->setSearchQuery(QStringLiteral("  two  words "));
            model->setPromptSelection(PromptSidebarPromptSelection::project(f->library.research.id));
        }
        InMemorySettingsStore restarted;
        restarted.preset(SettingsService::key(), *f->defaults.data(SettingsService::key()));
        SettingsService settings(restarted);
        auto model = f->makeModel(settings);
        model->load();
        QCOMPARE(model->searchQuery(), QStringLiteral("  two  words "));
        QCOMPARE(model->promptSelection(), PromptSidebarPromptSelection::project(f->library.research.id));
        QCOMPARE(restarted.writeCount(SettingsService::key()), 0);
    }

    // Every assignment saves, an equal one too; only a change relists.
    void everyAssignmentSaves()
    {
        auto model = f->makeModel();
        QCOMPARE(f->settingsWrites(), 0);
        QSignalSpy listed(model.get(), &PromptSidebarViewModel::promptsChanged);
        model->setSearchQuery(QStringLiteral("find"));
        model->setSearchQuery(QStringLiteral("find"));
        model->setPromptSelection(PromptSidebarPromptSelection::pinnedPrompts());
        model->setPromptSelection(PromptSidebarPromptSelection::allProjects());
        QCOMPARE(f->settingsWrites(), 4);
        QCOMPARE(listed.size(), 2);
        QCOMPARE(f->settings.settings().promptSidebarSearchQuery, QStringLiteral("find"));
        QCOMPARE(f->settings.settings().promptSidebarSelection, PromptSidebarPromptSelection::allProjects());
    }

    // Pinned first, then the newest update; ties keep the order read (newest created first).
    void listingOrder_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("selection"); // 0 pinned, 1 all projects, 2 Writing
        QTest::addColumn<QStringList>("listed");
        QTest::newRow("project, no query")
            << QString() << 2 << QStringList{"Gamma", "Alpha", "Delta", "Beta", "Epsilon"};
        QTest::newRow("a query of spaces is no query")
            << QStringLiteral("  \n") << 2 << QStringList{"Gamma", "Alpha", "Delta", "Beta", "Epsilon"};
        QTest::newRow("pinned, no query") << QString() << 0 << QStringList{"Gamma", "Alpha"};
        QTest::newRow("pinned among the matches") << QStringLiteral("Alpha") << 0 << QStringList{"Alpha"};
        QTest::newRow("project among the matches") << QStringLiteral("Beta") << 2 << QStringList{"Beta"};
        QTest::newRow("all projects among the matches")
            << QStringLiteral("Beta") << 1 << QStringList{"Beta", "Beta elsewhere"};
    }
    void listingOrder()
    {
        QFETCH(QString, query);
        QFETCH(int, selection);
        const Project &writing = f->library.writing;
        f->addPrompt("Alpha", writing,
                     [](Prompt &p) { p.isPinned = true, p.updatedAt = at(1), p.createdAt = at(1); });
        f->addPrompt("Beta", writing, [](Prompt &p) { p.updatedAt = at(3), p.createdAt = at(2); });
        f->addPrompt("Gamma", writing,
                     [](Prompt &p) { p.isPinned = true, p.updatedAt = at(2), p.createdAt = at(3); });
        f->addPrompt("Delta", writing, [](Prompt &p) { p.updatedAt = at(3), p.createdAt = at(4); });
        f->addPrompt("Epsilon", writing, [](Prompt &p) { p.updatedAt = at(2), p.createdAt = at(5); });
        f->addPrompt("Beta elsewhere", f->library.marketing, [](Prompt &p) { p.updatedAt = at(1); });
        auto model = f->makeModel();
        model->setPromptSelection(selection == 0   ? PromptSidebarPromptSelection::pinnedPrompts()
                                  : selection == 1 ? PromptSidebarPromptSelection::allProjects()
                                                   : PromptSidebarPromptSelection::project(writing.id));
        model->setSearchQuery(query);
        model->load();
        QTEST(names(model->prompts()), "listed");
    }

    // The search stops at 200 results before the selection is applied: a project's match that
    // ranks 201st is not listed.
    void theSearchLimitComesFirst()
    {
        for (int i = 1; i <= 200; ++i)
            f->addPrompt(QStringLiteral("Zephyr %1").arg(i), f->library.marketing,
                         [](Prompt &p) { p.isPinned = true; });
        f->addPrompt(QStringLiteral("Zephyr late"), f->library.writing);
        auto model = f->makeModel();
        model->setSearchQuery(QStringLiteral("Zephyr"));
        model->setPromptSelection(PromptSidebarPromptSelection::allProjects());
        model->load();
        QCOMPARE(model->prompts().size(), 200);
        QVERIFY(!names(model->prompts()).contains(QStringLiteral("Zephyr late")));
        model->setPromptSelection(PromptSidebarPromptSelection::project(f->library.writing.id));
        QCOMPARE(names(model->prompts()), QStringList());
        model->setSearchQuery(QStringLiteral("Zephyr late"));
        QCOMPARE(names(model->prompts()), QStringList{"Zephyr late"});
    }

    // The selected project deleted elsewhere: the next notice resets to the pinned prompts and saves.
    void aDeletedProjectFallsBackToPinned()
    {
        const Prompt pinned =
            f->addPrompt("Pinned one", f->library.marketing, [](Prompt &p) { p.isPinned = true; });
        auto model = f->makeModel();
        model->setPromptSelection(PromptSidebarPromptSelection::project(f->library.writing.id));
        model->setShown(true);
        QVERIFY(f->library.projectRepository().deleteProject(f->library.writing.id));
        const int writes = f->settingsWrites();
        f->hub.post(NotificationHub::promptsDidChange);
        QTRY_COMPARE(model->promptSelection(), PromptSidebarPromptSelection::pinnedPrompts());
        QCOMPARE(f->settings.settings().promptSidebarSelection,
                 PromptSidebarPromptSelection::pinnedPrompts());
        QCOMPARE(f->settingsWrites(), writes + 1);
        QCOMPARE(names(model->prompts()), QStringList{pinned.name});
    }

    // A failed project read is no proof that the project is gone: the choice stays, unsaved.
    void aFailedProjectReadKeepsTheSelection()
    {
        auto model = f->makeModel();
        model->setPromptSelection(PromptSidebarPromptSelection::project(f->library.research.id));
        QVERIFY(f->library.exec(QStringLiteral("ALTER TABLE projects RENAME TO projects_away")));
        const int writes = f->settingsWrites();
        model->load();
        QCOMPARE(model->projects(), QList<Project>());
        QCOMPARE(model->promptSelection(), PromptSidebarPromptSelection::project(f->library.research.id));
        QCOMPARE(f->settings.settings().promptSidebarSelection,
                 PromptSidebarPromptSelection::project(f->library.research.id));
        QCOMPARE(f->settingsWrites(), writes);
    }

    // Profiles are read on load and on prompt changes only, never on profile changes.
    void onlyPromptChangesReload()
    {
        auto model = f->makeModel();
        model->setShown(true);
        const AIProfile added = f->addProfile(QStringLiteral("Added later"));
        QSignalSpy profiles(model.get(), &PromptSidebarViewModel::profilesChanged);
        QSignalSpy prompts(model.get(), &PromptSidebarViewModel::promptsChanged);
        f->hub.post(NotificationHub::aiProfilesDidChange);
        f->hub.post(NotificationHub::promptPinStatusDidChange);
        settle();
        QCOMPARE(profiles.size() + prompts.size(), 0);
        QCOMPARE(model->profile(added.id), std::nullopt);
        f->hub.post(NotificationHub::promptsDidChange);
        QTRY_VERIFY(model->profile(added.id));
        QCOMPARE(model->profile(added.id)->name, added.name);
        QCOMPARE(model->profile(std::nullopt), std::nullopt);
        QCOMPARE(model->profile(QUuid::createUuid()), std::nullopt);
    }

    // Hidden, a notice (each autosave of the editor posts one) reads nothing: with the prompts
    // unreadable the lists stay and nothing signals. Shown again, the lists are read at once, so
    // they never show what the library no longer holds; shown with nothing changed, nothing is read.
    void aHiddenSidebarReadsOnlyWhenShownAfterAChange()
    {
        auto model = f->makeModel();
        model->setPromptSelection(PromptSidebarPromptSelection::allProjects());
        model->setShown(true);
        const QStringList listed = names(model->prompts());
        QVERIFY(!listed.isEmpty());
        model->setShown(false);

        QSignalSpy prompts(model.get(), &PromptSidebarViewModel::promptsChanged);
        QSignalSpy projects(model.get(), &PromptSidebarViewModel::projectsChanged);
        QSignalSpy profiles(model.get(), &PromptSidebarViewModel::profilesChanged);
        QVERIFY(f->library.exec(QStringLiteral("ALTER TABLE prompts RENAME TO prompts_away")));
        f->hub.post(NotificationHub::promptsDidChange);
        settle();
        QCOMPARE(names(model->prompts()), listed);
        QCOMPARE(prompts.size() + projects.size() + profiles.size(), 0);
        QVERIFY(f->library.exec(QStringLiteral("ALTER TABLE prompts_away RENAME TO prompts")));

        f->addPrompt(QStringLiteral("Added while hidden"), f->library.writing);
        f->hub.post(NotificationHub::promptsDidChange);
        model->setShown(true);
        QVERIFY(names(model->prompts()).contains(QStringLiteral("Added while hidden")));
        QCOMPARE(prompts.size(), 1);

        model->setShown(false);
        QVERIFY(f->library.exec(QStringLiteral("ALTER TABLE prompts RENAME TO prompts_away")));
        model->setShown(true);
        QVERIFY(names(model->prompts()).contains(QStringLiteral("Added while hidden")));
        QCOMPARE(prompts.size(), 1);
        QVERIFY(f->library.exec(QStringLiteral("ALTER TABLE prompts_away RENAME TO prompts")));
    }

    // Shown, a notice rereads on the pool: the GUI thread lists what it listed until the read is
    // back, only the latest read is applied (an older one that ends later changes nothing), and a
    // read that finds the lists as held signals nothing.
    void aShownSidebarRereadsOnThePoolAndTheLatestReadWins()
    {
        f->readPool.setMaxThreadCount(1);
        auto model = f->makeModel();
        model->setPromptSelection(PromptSidebarPromptSelection::allProjects());
        model->setShown(true);
        const QStringList before = names(model->prompts());
        QList<QStringList> shown;
        connect(model.get(), &PromptSidebarViewModel::promptsChanged, this,
                [&] { shown << names(model->prompts()); });
        QSignalSpy projects(model.get(), &PromptSidebarViewModel::projectsChanged);
        QSignalSpy profiles(model.get(), &PromptSidebarViewModel::profilesChanged);

        // Gates on the pool's one thread order the reads: each holds the thread until opened.
        QSemaphore started;
        QSemaphore opened;
        const auto open = qScopeGuard([&] {
            opened.release(8);
            f->readPool.waitForDone();
        });
        const auto hold = [&] {
            f->readPool.start([&] {
                started.release();
                opened.acquire();
            });
        };
        hold();
        started.acquire();
        f->addPrompt(QStringLiteral("First"), f->library.writing);
        f->hub.post(NotificationHub::promptsDidChange);
        QCOMPARE(names(model->prompts()), before);
        QCOMPARE(shown.size(), 0);

        // The first read ends (its answer waits in the event queue) before the second starts.
        hold();
        opened.release();
        started.acquire();
        f->addPrompt(QStringLiteral("Second"), f->library.writing);
        f->hub.post(NotificationHub::promptsDidChange);
        opened.release();
        QTRY_COMPARE(shown.size(), 1);
        settle();
        QCOMPARE(shown.size(), 1);
        QVERIFY(shown.first().contains(QStringLiteral("First")));
        QVERIFY(shown.first().contains(QStringLiteral("Second")));
        QCOMPARE(names(model->prompts()), shown.first());

        f->hub.post(NotificationHub::promptsDidChange);
        settle();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(projects.size() + profiles.size(), 0);
    }

    // A query typed while a read runs is listed at once; the read, made for the old query, is
    // followed by one for the new query rather than listing the old one's prompts.
    void aReadForAnOldQueryIsReadAgain()
    {
        f->readPool.setMaxThreadCount(1);
        auto model = f->makeModel();
        model->setPromptSelection(PromptSidebarPromptSelection::allProjects());
        model->setShown(true);
        QSemaphore started;
        QSemaphore opened;
        const auto open = qScopeGuard([&] {
            opened.release(8);
            f->readPool.waitForDone();
        });
        f->readPool.start([&] {
            started.release();
            opened.acquire();
        });
        started.acquire();
        f->addPrompt(QStringLiteral("Zephyr notes"), f->library.writing);
        f->hub.post(NotificationHub::promptsDidChange);
        model->setSearchQuery(QStringLiteral("Zephyr"));
        QCOMPARE(names(model->prompts()), QStringList{"Zephyr notes"});
        f->addPrompt(QStringLiteral("Zephyr later"), f->library.writing,
                     [](Prompt &p) { p.updatedAt = QDateTime::currentDateTimeUtc().addSecs(60); });
        opened.release();
        QTRY_COMPARE(names(model->prompts()), (QStringList{"Zephyr later", "Zephyr notes"}));
        settle();
        QCOMPARE(names(model->prompts()), (QStringList{"Zephyr later", "Zephyr notes"}));
    }

    void namesDatesAndLatestRuns()
    {
        auto model = f->makeModel();
        model->load();
        Prompt orphan = f->library.marketingPrompt;
        orphan.projectID = QUuid::createUuid();
        QCOMPARE(model->projectName(f->library.marketingPrompt), QStringLiteral("Marketing"));
        QCOMPARE(model->projectName(orphan), QStringLiteral("Unknown"));

        // The seeded runs: succeeded (research 0), failed (research 1), running (marketing).
        const Run &succeeded = f->library.runs.at(0);
        const Run &running = f->library.runs.at(2);
        QCOMPARE(model->latestRunDate(*running.promptID), running.startedAt);
        QCOMPARE(model->latestRunDate(*succeeded.promptID), *succeeded.completedAt);
        QCOMPARE(model->latestRunDate(f->library.researchPrompts.at(2).id), std::nullopt);
        QCOMPARE(model->latestRunID(*succeeded.promptID), succeeded.id);
        QCOMPARE(model->latestRunID(f->library.researchPrompts.at(2).id), std::nullopt);
        const QUuid known = QUuid::createUuid();
        model->setLatestRunID(*succeeded.promptID, known);
        QCOMPARE(model->latestRunID(*succeeded.promptID), known);
        QCOMPARE(model->latestRunDate(*succeeded.promptID), *succeeded.completedAt);
    }

    void copyingARunsOutput()
    {
        auto model = f->makeModel();
        QClipboard *clipboard = QGuiApplication::clipboard();
        clipboard->setText(QStringLiteral("before"));
        QVERIFY(!model->copyLatestRunOutput(QUuid::createUuid()));
        QCOMPARE(clipboard->text(), QStringLiteral("before"));
        QVERIFY(model->copyLatestRunOutput(f->library.runs.at(0).id));
        QCOMPARE(clipboard->text(), QStringLiteral("Three findings."));
        QVERIFY(model->copyLatestRunOutput(f->library.runs.at(2).id)); // empty output
        QCOMPARE(clipboard->text(), QString());
    }
};

QTEST_MAIN(tst_PromptSidebarViewModel)
#include "tst_PromptSidebarViewModel.moc"
