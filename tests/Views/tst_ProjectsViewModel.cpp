/*
 * Tests the model behind the project list against a real seeded SQLite library: loading, choosing
 * a colour, saving, and deleting after confirmation. The model gets the repository, a notification
 * hub and a navigation object, and the last two write into one shared event list, which shows
 * whether navigation or notice came first. Results are read back from the repository as well as
 * from the model, so a change that reached just one of them is noticed. Failures are provoked
 * inside the database by renaming tables or adding triggers.
 */
#include "Services/Shell/NotificationHub.h"
#include "Utilities/UuidText.h"
#include "Views/Projects/ProjectNavigation.h"
#include "Views/Projects/ProjectsViewModel.h"
#include "support/SeededLibrary.h"

#include <QDateTime>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

namespace {

// The navigation state as far as deleting a project needs it, keeping every call in order
// together with the hub's notices, so the test sees what happened first.
class RecordingNavigation final : public ProjectNavigation {
public:
    // Keeps a reference to the caller's list, which must outlive this object. The hub's handler
    // appends to the same list, so both kinds of event share one order.
    explicit RecordingNavigation(QStringList &events) : m_events(events) {}

    bool showsProject(const QUuid &projectID) const override { return shownProject == projectID; }
    void showAllPromptsWithoutSelection() override
    {
        // A null id stands for no project shown, so showsProject is false afterwards for a real
        // project.
        shownProject = QUuid();
        m_events.append(QStringLiteral("allPrompts"));
    }

    QUuid shownProject;

private:
    QStringList &m_events;
};

// Reduces projects to their names in list order, so a comparison covers both content and sorting.
QStringList names(const QList<Project> &projects)
{
    QStringList result;
    for (const Project &project : projects)
        result.append(project.name);
    return result;
}

} // namespace

class tst_ProjectsViewModel : public QObject {
    Q_OBJECT

    std::unique_ptr<SeededLibrary> library;
    // The model works with the hub, the navigation and the library's repository without owning
    // them, so they have to exist for as long as it does.
    std::unique_ptr<NotificationHub> hub;
    std::unique_ptr<RecordingNavigation> navigation;
    std::unique_ptr<ProjectsViewModel> model;
    QStringList events;

    // Reads past the model, straight from the repository, to see what was really saved.
    std::optional<Project> stored(const QUuid &id) const
    {
        auto fetched = library->projectRepository().fetchProject(id);
        // The fetch has two layers: a result that may be an error, and inside it an optional
        // project. A failed read and a missing row both become nullopt here.
        return fetched ? *fetched : std::nullopt;
    }

private Q_SLOTS:
    // Runs before each test function and each data row. Tests rename tables, add triggers and
    // delete projects, so a library must not be carried over to the next one.
    void init()
    {
        // The test object lives through the whole run, so events of the previous test would
        // otherwise remain in the list.
        events.clear();
        library = std::make_unique<SeededLibrary>();
        hub = std::make_unique<NotificationHub>();
        connect(hub.get(), &NotificationHub::posted, this, [this](const QString &name, const QUuid &object) {
            // A notice about one object is stored as "name id", and one with a null id as the bare
            // name. The delete tests expect the bare name, so they also check that no object is
            // attached.
            events.append(name +
                          (object.isNull() ? QString() : QStringLiteral(" ") + UuidText::format(object)));
        });
        navigation = std::make_unique<RecordingNavigation>(events);
        model = std::make_unique<ProjectsViewModel>(library->projectRepository(), *hub, *navigation);
    }

    void cleanup()
    {
        // Takes things down in the reverse order of init, the model first because it uses the
        // other three.
        model.reset();
        navigation.reset();
        hub.reset();
        library.reset();
    }

    void theLibraryIsEncryptedOnDisk()
    {
        QFile file(library->path());
        QVERIFY(file.open(QIODevice::ReadOnly));
        // An unencrypted SQLite database starts with this text in its 16-byte header, so finding
        // it would mean the file was written in plain form.
        QVERIFY(!file.read(16).startsWith("SQLite format 3"));
    }

    // Creating the model reads nothing. The list is filled by an explicit reload, which announces
    // the change once.
    void startsEmptyAndReloadsInNameOrder()
    {
        QVERIFY(model->projects().isEmpty());
        QVERIFY(!model->activeDetails());
        QVERIFY(!model->pendingDeletion());
        QSignalSpy changed(model.get(), &ProjectsViewModel::projectsChanged);
        model->reloadProjects();
        QCOMPARE(names(model->projects()),
                 (QStringList{QStringLiteral("Default"), QStringLiteral("Marketing"),
                              QStringLiteral("Research"), QStringLiteral("Writing")}));
        QCOMPARE(changed.size(), 1);
    }

    void aFailedReadGivesAnEmptyList()
    {
        // The list is filled first, so that finding it empty later proves the failed read replaced
        // the old entries instead of leaving them.
        model->reloadProjects();
        QVERIFY(library->exec(QStringLiteral("ALTER TABLE projects RENAME TO projects_elsewhere")));
        model->reloadProjects();
        QVERIFY(model->projects().isEmpty());
    }

    // The colour is picked by the number of projects modulo eight. Seven gives the last colour,
    // slate; eight wraps to index 0, blue; and nine gives index 1, teal.
    void nextColorCyclesWithTheNumberOfProjects_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<PromptColorToken>("expected");
        QTest::newRow("none") << 0 << PromptColorToken::blue;
        QTest::newRow("the default project only") << 1 << PromptColorToken::teal;
        QTest::newRow("seven") << 7 << PromptColorToken::slate;
        QTest::newRow("eight") << 8 << PromptColorToken::blue;
        QTest::newRow("nine") << 9 << PromptColorToken::teal;
    }
    void nextColorCyclesWithTheNumberOfProjects()
    {
        QFETCH(int, count);
        QFETCH(PromptColorToken, expected);
        // The list holds copies of one project with the same id and colour, which shows that its
        // length alone decides, not which colours are taken.
        model->setProjects(QList<Project>(count, library->research));
        QCOMPARE(model->nextProjectColor(), expected);
    }

    void openCreateSheetOffersAFreshUnsavedProject()
    {
        model->reloadProjects();
        QSignalSpy shown(model.get(), &ProjectsViewModel::activeDetailsChanged);
        // Taken before the call as a lower limit for both times. The comparison below allows
        // equality, since the clock may not have advanced in between.
        const QDateTime before = QDateTime::currentDateTimeUtc();
        model->openCreateSheet();
        QCOMPARE(shown.size(), 1);
        QVERIFY(model->activeDetails());
        // The state is copied, so the reference to its project below stays valid whatever the
        // model does with its own details.
        const ProjectDetailsSheetState state = *model->activeDetails();
        QCOMPARE(state.kind, ProjectDetailsSheetState::Kind::create);
        const Project &fresh = state.project;
        QVERIFY(!fresh.id.isNull());
        QVERIFY(fresh.name.isEmpty() && fresh.description.isEmpty());
        QCOMPARE(fresh.iconEmoji, QStringLiteral("\U0001F4C1"));
        QCOMPARE(fresh.colorToken, PromptColorToken::orange); // four projects listed
        QVERIFY(!fresh.artifactFolderPath && !fresh.isDefault);
        QVERIFY(fresh.createdAt >= before && fresh.updatedAt >= before);
        // Opening the sheet writes nothing. The project reaches the database when it is saved.
        QVERIFY(!stored(fresh.id));
        // The id of the state combines mode and project, so creating and editing the same project
        // count as two different sheets.
        QCOMPARE(state.id(), QStringLiteral("create-") + UuidText::format(fresh.id));
        QCOMPARE(ProjectDetailsSheetState::edit(fresh).id(),
                 QStringLiteral("edit-") + UuidText::format(fresh.id));
        // Skips the seven characters of "create-" and checks that the UUID text is in upper case.
        QCOMPARE(state.id().mid(7), state.id().mid(7).toUpper());
    }

    // White space is trimmed, then the last character as a reader sees it is kept. "  🚀🎉 " becomes
    // "🎉", while a flag, a skin tone or a joined family stays whole although it has several code
    // points. Cutting at the last code point would break those. If nothing is left, the folder is
    // stored.
    void saveKeepsOnlyTheLastCharacterOfTheEmoji_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        QTest::newRow("two emoji among spaces") << QString::fromUtf8("  🚀🎉 ") << QString::fromUtf8("🎉");
        QTest::newRow("spaces only") << "   " << QString::fromUtf8("📁");
        QTest::newRow("empty") << "" << QString::fromUtf8("📁");
        QTest::newRow("plain letters") << "abc"
                                       << "c";
        QTest::newRow("flag") << QString::fromUtf8("x🇯🇵") << QString::fromUtf8("🇯🇵");
        QTest::newRow("skin tone") << QString::fromUtf8("👍🏽") << QString::fromUtf8("👍🏽");
        QTest::newRow("family") << QString::fromUtf8("👨‍👩‍👧‍👦\n")
                                << QString::fromUtf8("👨‍👩‍👧‍👦");
    }
    void saveKeepsOnlyTheLastCharacterOfTheEmoji()
    {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        Project edited = library->research;
        edited.iconEmoji = typed;
        QVERIFY(model->saveProject(edited));
        // The fetched column is also called stored and hides the member function, hence the
        // explicit this.
        QCOMPARE(this->stored(edited.id)->iconEmoji, stored);
    }

    void saveTrimsTextsAndKeepsIdentity()
    {
        Project edited = library->research;
        edited.name = QStringLiteral(" Deep Research \n");
        edited.description = QStringLiteral("\tnotes ");
        // The path is trimmed, but the leading tilde is kept as typed and not expanded to the home
        // directory.
        edited.artifactFolderPath = QStringLiteral("  ~/Artifacts/research  ");
        edited.colorToken = PromptColorToken::gold;
        edited.isDefault = false;
        QSignalSpy changed(model.get(), &ProjectsViewModel::projectsChanged);
        QVERIFY(model->saveProject(edited));
        const Project saved = *stored(edited.id);
        QCOMPARE(saved.name, QStringLiteral("Deep Research"));
        QCOMPARE(saved.description, QStringLiteral("notes"));
        QCOMPARE(saved.artifactFolderPath, std::optional<QString>(QStringLiteral("~/Artifacts/research")));
        QCOMPARE(saved.colorToken, PromptColorToken::gold);
        // A save keeps the creation time and sets a newer update time, although the edited copy
        // still carried the old one.
        QCOMPARE(saved.createdAt, library->research.createdAt);
        QVERIFY(saved.updatedAt > library->research.updatedAt);
        QCOMPARE(changed.size(), 1);
        // The list was not loaded before in this test, so the name can appear only because the
        // save reloaded it.
        QVERIFY(names(model->projects()).contains(QStringLiteral("Deep Research")));
        QVERIFY(!model->alertMessage());
        QVERIFY(events.isEmpty()); // a save posts nothing

        // A folder of spaces is stored as no folder, not as an empty string, which agrees with how
        // the sheet treats blank text.
        edited.artifactFolderPath = QStringLiteral("   ");
        QVERIFY(model->saveProject(edited));
        QVERIFY(!stored(edited.id)->artifactFolderPath);
    }

    void saveInsertsANewProject()
    {
        model->reloadProjects();
        model->openCreateSheet();
        // Works on a copy of the sheet's project. Its id is not in the database yet, and that
        // makes the save insert a row instead of changing one.
        Project fresh = model->activeDetails()->project;
        fresh.name = QStringLiteral("Travel");
        QVERIFY(model->saveProject(fresh));
        QCOMPARE(stored(fresh.id)->name, QStringLiteral("Travel"));
        QVERIFY(names(model->projects()).contains(QStringLiteral("Travel")));
        QVERIFY(model->activeDetails()); // the sheet closes itself, not the model
    }

    // Mended: a failed save is reported and shown instead of dropped.
    void aFailedSaveIsReportedAndStoresNothing()
    {
        // The trigger makes SQLite abort the update of an existing project with a text of its own,
        // which can then be followed through the error to the alert.
        QVERIFY(library->exec(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON projects "
                                             "BEGIN SELECT RAISE(ABORT, 'disk quota reached'); END")));
        QSignalSpy alert(model.get(), &ProjectsViewModel::alertMessageChanged);
        Project edited = library->research;
        edited.name = QStringLiteral("Renamed");
        const auto saved = model->saveProject(edited);
        QVERIFY(!saved);
        QVERIFY(saved.error().description().contains(QStringLiteral("disk quota reached")));
        QCOMPARE(alert.size(), 1);
        // The alert shows the same description as the returned error, so a caller and the user see
        // one message.
        QCOMPARE(model->alertMessage(), std::optional<QString>(saved.error().description()));
        QCOMPARE(stored(edited.id)->name, QStringLiteral("Research"));
        // Nothing loaded the list before the save, so this also shows that a failed save still
        // reloads it, with the old name.
        QVERIFY(names(model->projects()).contains(QStringLiteral("Research")));
    }

    // The rows cover the three forms of the text: plural for 3, "that prompt" for 1, and no
    // sentence about contents for 0. The sentence on triggers stays the same in all three.
    void deletionConfirmationNamesWhatGoes_data()
    {
        QTest::addColumn<QString>("project");
        QTest::addColumn<QString>("message");
        QTest::newRow("three prompts") << "Research"
                                       << "This will permanently delete the project. This project contains 3 "
                                          "prompts, and deleting it will "
                                          "permanently delete those prompts too. Any triggers using those "
                                          "prompts will be removed or updated.";
        QTest::newRow("one prompt") << "Marketing"
                                    << "This will permanently delete the project. This project contains 1 "
                                       "prompt, and deleting it will "
                                       "permanently delete that prompt too. Any triggers using those prompts "
                                       "will be removed or updated.";
        QTest::newRow("no prompts") << "Writing"
                                    << "This will permanently delete the project. Any triggers using those "
                                       "prompts will be removed or "
                                       "updated.";
    }
    void deletionConfirmationNamesWhatGoes()
    {
        QFETCH(QString, project);
        QFETCH(QString, message);
        // The row names the project by text because the seeded library does not exist until init
        // has run for that row. A name that matches neither comparison selects the project for
        // writing.
        const Project target = project == QLatin1String("Research")    ? library->research
                               : project == QLatin1String("Marketing") ? library->marketing
                                                                       : library->writing;
        QSignalSpy pending(model.get(), &ProjectsViewModel::pendingDeletionChanged);
        model->projectDeletionConfirmation(target);
        QCOMPARE(pending.size(), 1);
        const DestructiveConfirmation confirmation = *model->pendingDeletion();
        QCOMPARE(confirmation.title, QStringLiteral("Delete %1?").arg(project));
        QCOMPARE(confirmation.message, message);
        QCOMPARE(confirmation.actionLabel, QStringLiteral("Delete Project"));
        QVERIFY(!confirmation.id.isNull());
        QVERIFY(stored(target.id)); // asking deletes nothing
    }

    // With the prompts table renamed the count cannot be read. The user must still be asked, with
    // the text meant for an unknown count, and the read error must not block the deletion.
    void anUnreadableCountDropsOnlyTheDetailSentence()
    {
        QVERIFY(library->exec(QStringLiteral("ALTER TABLE prompts RENAME TO prompts_elsewhere")));
        model->projectDeletionConfirmation(library->research);
        QCOMPARE(model->pendingDeletion()->message, ProjectsViewModel::deletionMessage(std::nullopt));
    }

    void aNewerRequestReplacesTheOlderOne()
    {
        model->projectDeletionConfirmation(library->research);
        const QUuid first = model->pendingDeletion()->id;
        model->projectDeletionConfirmation(library->research);
        // Asking twice about the same project still gives a new id, so the two requests can be
        // told apart although their texts are equal.
        QVERIFY(model->pendingDeletion()->id != first);
    }

    void confirmingDeletesTheShownProjectAndMovesToAllPrompts()
    {
        model->reloadProjects();
        navigation->shownProject = library->research.id;
        model->projectDeletionConfirmation(library->research);
        // The confirmation carries its own action. Running it stands for the user pressing the
        // button and leads to the actual deletion.
        model->pendingDeletion()->action();

        QVERIFY(!stored(library->research.id));
        // The star takes the optional prompt out of the fetch result, and the negation checks that
        // it is empty: the prompts went together with their project.
        for (const Prompt &prompt : library->researchPrompts)
            QVERIFY(!*library->promptRepository().fetchPrompt(prompt.id));
        // The view leaves the deleted project before the notice goes out. In the other order,
        // listeners would refresh while the navigation still pointed to a project that is gone.
        QCOMPARE(events, (QStringList{QStringLiteral("allPrompts"), NotificationHub::promptsDidChange}));
        QVERIFY(!names(model->projects()).contains(QStringLiteral("Research")));
        QVERIFY(!model->alertMessage());
    }

    // The selection moves only if the deleted project is the one shown. The notice about prompts
    // is sent anyway, even though this project has no prompts.
    void deletingAnotherProjectLeavesTheSelection()
    {
        navigation->shownProject = library->marketing.id;
        QVERIFY(model->deleteProject(library->writing));
        QCOMPARE(navigation->shownProject, library->marketing.id);
        QCOMPARE(events, QStringList{NotificationHub::promptsDidChange});
    }

    // Mended: the refusal is shown, and nothing else moves.
    void theDefaultProjectIsRefusedVisibly()
    {
        // Loaded before the spy is attached, so the single reload counted below comes from the
        // refused deletion itself.
        model->reloadProjects();
        navigation->shownProject = library->defaultProject.id;
        QSignalSpy reloaded(model.get(), &ProjectsViewModel::projectsChanged);
        const auto deleted = model->deleteProject(library->defaultProject);
        QVERIFY(!deleted);
        QCOMPARE(deleted.error().description(), QStringLiteral("Default project cannot be deleted"));
        QCOMPARE(model->alertMessage(),
                 std::optional<QString>(QStringLiteral("Default project cannot be deleted")));
        // A refusal must neither move the navigation nor send a notice, because listeners would
        // then react to a deletion that did not happen.
        QVERIFY(events.isEmpty());
        QCOMPARE(navigation->shownProject, library->defaultProject.id);
        QCOMPARE(reloaded.size(), 1);
        QVERIFY(stored(library->defaultProject.id));
    }

    void aDatabaseErrorOnDeleteIsShown()
    {
        // The trigger fires when the project row is about to be deleted and aborts the statement,
        // so the failure comes from the database and not from a check in the model.
        QVERIFY(library->exec(QStringLiteral("CREATE TRIGGER refuse BEFORE DELETE ON projects "
                                             "BEGIN SELECT RAISE(ABORT, 'library is read-only'); END")));
        navigation->shownProject = library->research.id;
        const auto deleted = model->deleteProject(library->research);
        QVERIFY(!deleted);
        QVERIFY(model->alertMessage()->contains(QStringLiteral("library is read-only")));
        QVERIFY(events.isEmpty());
        QVERIFY(stored(library->research.id));
        // The prompts must survive too. A count still at 3 shows that the failed deletion did not
        // remove the contents and leave an empty project behind.
        QCOMPARE(library->projectRepository().promptCount(library->research.id).value(), qint64(3));
    }

    void aConfirmationOutlivingItsModelDoesNothing()
    {
        model->projectDeletionConfirmation(library->writing);
        // A copy is needed because the model, and the pending confirmation with it, is destroyed
        // on the next line.
        const DestructiveConfirmation confirmation = *model->pendingDeletion();
        model.reset();
        // The dialog may still be open when its model is gone, so the action has to notice that
        // and do nothing. The library and navigation are still alive, so a deletion that went
        // through would show below.
        confirmation.action();
        QVERIFY(stored(library->writing.id));
        QVERIFY(events.isEmpty());
    }

    // The name comes from the loaded list, which is why a reload has to come first. An id that is
    // not listed gives "Unknown" rather than an empty text.
    void projectNameLooksInTheList()
    {
        model->reloadProjects();
        QCOMPARE(model->projectName(library->marketing.id), QStringLiteral("Marketing"));
        QCOMPARE(model->projectName(UuidText::generate()), QStringLiteral("Unknown"));
    }
};

// The model runs without widgets, so a core application is enough here as well.
QTEST_GUILESS_MAIN(tst_ProjectsViewModel)
#include "tst_ProjectsViewModel.moc"
