// The project repository on real library files: order, the default project, counts, saves and the
// deletion that takes prompts, triggers and attachment folders with it.
#include "RepositoryTestSupport.h"
#include "Storage/ProjectRepository.h"
#include "support/TestDataFolder.h"

using namespace RepositoryTestSupport;

// Each test builds its own Library, so rows never pass from one test to another and small fixed
// ids such as uuid(1) can be used again.
class tst_ProjectRepository : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void fetchOrderIgnoresCaseAndDefault();
    void defaultProject();
    void saveInsertsThenUpdates();
    void promptCount();
    void deleteProject();
    void deleteDefaultProjectIsRefused();
    void deleteUnknownProject();

private:
    // A member, so that it exists before initTestCase and lasts until the last test is done.
    TestDataFolder m_data;
};

// QtTest runs this once before the tests and skips them all if it fails.
void tst_ProjectRepository::initTestCase()
{
    QVERIFY(m_data.isValid());
}

void tst_ProjectRepository::fetchOrderIgnoresCaseAndDefault()
{
    Library lib;
    // The rows go in as beta, Éclair, Alpha with the default in the middle. Neither the order of
    // insertion nor a rule that puts the default first would give the expected list.
    QVERIFY(lib.insert(ProjectRecord(project(1, QStringLiteral("beta")))));
    QVERIFY(lib.insert(ProjectRecord(project(2, QStringLiteral("Éclair"), true))));
    QVERIFY(lib.insert(ProjectRecord(project(3, QStringLiteral("Alpha")))));
    const auto projects = ProjectRepository(lib.pool).fetchProjects();
    QVERIFY(projects);
    QStringList names;
    for (const Project &p : *projects)
        names.append(p.name);
    QCOMPARE(names, (QStringList{"Alpha", "beta", "Éclair"}));
}

void tst_ProjectRepository::defaultProject()
{
    Library lib;
    // An ordinary project is present, so the error below also shows that the repository does not
    // fall back on some other project.
    QVERIFY(lib.insert(ProjectRecord(project(1, QStringLiteral("Other")))));
    ProjectRepository repository(lib.pool);
    const auto missing = repository.fetchDefaultProject();
    QVERIFY(!missing);
    QVERIFY(missing.error().platformError());
    // A missing default is an error with code 1, not an empty value. It carries no text of its
    // own, hence the generic description built from domain and code.
    QCOMPARE(*missing.error().platformError(),
             (PlatformError{QStringLiteral("ProjectRepository"), 1, std::nullopt}));
    QCOMPARE(missing.error().description(),
             QStringLiteral("The operation couldn't be completed. (ProjectRepository error 1.)"));

    QVERIFY(lib.insert(ProjectRecord(project(2, QStringLiteral("Default"), true))));
    // The same repository object is asked again, so the earlier failure must not be remembered.
    const auto found = repository.fetchDefaultProject();
    QVERIFY(found);
    QCOMPARE(found->id, uuid(2));
    QCOMPARE((*repository.fetchProject(uuid(1)))->name, QStringLiteral("Other"));
    // The star opens the result and the "!" tests the optional inside it: an unknown id is a
    // successful fetch that finds nothing.
    QVERIFY(!*repository.fetchProject(uuid(9)));
}

void tst_ProjectRepository::saveInsertsThenUpdates()
{
    Library lib;
    ProjectRepository repository(lib.pool);
    Project value = project(1, QStringLiteral("New"));
    value.artifactFolderPath = QStringLiteral("/tmp/a");
    QVERIFY(repository.saveProject(value));
    auto stored = *repository.fetchProject(uuid(1));
    QVERIFY(stored);
    // The creation time given by the caller is kept, while the save replaces the update time with
    // a later one.
    QCOMPARE(stored->createdAt, at(0));
    QVERIFY(stored->updatedAt > at(0));

    value.name = QStringLiteral("Renamed");
    value.colorToken = PromptColorToken::gold;
    // Clearing an optional field must reach the database. An update that skipped empty values
    // would leave "/tmp/a" in place.
    value.artifactFolderPath = std::nullopt;
    QVERIFY(repository.saveProject(value));
    stored = *repository.fetchProject(uuid(1));
    QCOMPARE(stored->name, QStringLiteral("Renamed"));
    QCOMPARE(stored->colorToken, PromptColorToken::gold);
    QCOMPARE(stored->artifactFolderPath, std::nullopt);
    // The second save has the same id, so it must change the row and not add one.
    QCOMPARE(lib.integer("SELECT COUNT(*) FROM projects"), 1);
}

void tst_ProjectRepository::promptCount()
{
    Library lib;
    QVERIFY(lib.insert(ProjectRecord(project(1, QStringLiteral("A")))));
    QVERIFY(lib.insert(ProjectRecord(project(2, QStringLiteral("B")))));
    // n runs from 10 to 12, which gives three prompts, all in project 1. Project 2 stays empty,
    // and the unknown project 9 also counts as 0 and not as an error.
    for (int n = 10; n < 13; ++n)
        QVERIFY(
            lib.insert(PromptRecord(prompt(n, uuid(1), QStringLiteral("P"), QStringLiteral("p%1").arg(n)))));
    ProjectRepository repository(lib.pool);
    QCOMPARE(*repository.promptCount(uuid(1)), 3);
    QCOMPARE(*repository.promptCount(uuid(2)), 0);
    QCOMPARE(*repository.promptCount(uuid(9)), 0);
}

void tst_ProjectRepository::deleteProject()
{
    Library lib;
    QVERIFY(lib.insert(ProjectRecord(project(1, QStringLiteral("Default"), true))));
    QVERIFY(lib.insert(ProjectRecord(project(2, QStringLiteral("Doomed")))));
    // The attachment folders are made per prompt id, so random ids keep them apart from folders of
    // other tests.
    const QUuid first = QUuid::createUuid(), second = QUuid::createUuid(), survivor = QUuid::createUuid();
    int n = 0;
    // The first two prompts belong to project 2, which is deleted, and the survivor to project 1.
    // The id 0 is only a filler that the next line replaces.
    for (const auto &[id, projectNumber] :
         {std::pair{first, 2}, std::pair{second, 2}, std::pair{survivor, 1}}) {
        Prompt value = prompt(0, uuid(projectNumber), QStringLiteral("P"), QStringLiteral("p%1").arg(++n));
        value.id = id;
        QVERIFY(lib.insert(PromptRecord(value)));
    }
    // The first prompt is the only prompt of one trigger; the second is one of two of another.
    QVERIFY(lib.insert(
        TriggerRecord(Trigger(uuid(20), QStringLiteral("T1"), QString(), first, true, std::nullopt, at(0)))));
    // T2 names the doomed second prompt as its main one and lists the survivor after it. The
    // deletion must drop second from the list and also move promptID on to the survivor.
    QVERIFY(lib.insert(TriggerRecord(Trigger(uuid(21), QStringLiteral("T2"), QString(), second,
                                             {second, survivor}, true, std::nullopt, at(0)))));
    const QString firstFolder = makeAttachmentFolder(first);
    const QString secondFolder = makeAttachmentFolder(second);
    const QString survivorFolder = makeAttachmentFolder(survivor);

    ProjectRepository repository(lib.pool);
    QVERIFY(repository.deleteProject(uuid(2)));
    // T1 loses its only prompt and goes away with it, while T2 stays because one prompt is left.
    // With three prompts and two triggers at the start, one of each remains.
    QCOMPARE(lib.texts("SELECT id FROM projects"), QStringList{UuidText::format(uuid(1))});
    QCOMPARE(lib.texts("SELECT id FROM prompts"), QStringList{UuidText::format(survivor)});
    QCOMPARE(lib.texts("SELECT id FROM triggers"), QStringList{UuidText::format(uuid(21))});
    QCOMPARE(lib.texts("SELECT promptID FROM triggers"), QStringList{UuidText::format(survivor)});
    QVERIFY(!QFileInfo::exists(firstFolder));
    QVERIFY(!QFileInfo::exists(secondFolder));
    QVERIFY(QFileInfo::exists(survivorFolder));
    // The deletion rightly leaves this folder, so the test removes it itself.
    QDir(survivorFolder).removeRecursively();
}

void tst_ProjectRepository::deleteDefaultProjectIsRefused()
{
    Library lib;
    QVERIFY(lib.insert(ProjectRecord(project(1, QStringLiteral("Default"), true))));
    const QUuid promptID = QUuid::createUuid();
    Prompt value = prompt(0, uuid(1), QStringLiteral("P"), QStringLiteral("p"));
    value.id = promptID;
    QVERIFY(lib.insert(PromptRecord(value)));
    QVERIFY(lib.insert(TriggerRecord(trigger(20, {promptID}))));
    // The default project gets a prompt, a trigger and a folder so that a refusal that comes too
    // late, after part of the deletion, would be noticed.
    const QString folder = makeAttachmentFolder(promptID);

    const auto deleted = ProjectRepository(lib.pool).deleteProject(uuid(1));
    QVERIFY(!deleted);
    QVERIFY(deleted.error().platformError());
    QCOMPARE(deleted.error().platformError()->domain, QStringLiteral("ProjectRepository"));
    // Code 2 sets the refusal apart from code 1 for a missing default, and this error brings its
    // own description.
    QCOMPARE(deleted.error().platformError()->code, 2);
    QCOMPARE(deleted.error().description(), QStringLiteral("Default project cannot be deleted"));
    QCOMPARE(lib.integer("SELECT COUNT(*) FROM projects"), 1);
    QCOMPARE(lib.integer("SELECT COUNT(*) FROM prompts"), 1);
    QCOMPARE(lib.integer("SELECT COUNT(*) FROM triggers"), 1);
    // Looks for the file and not just the folder, since a folder that had been emptied would still
    // exist.
    QVERIFY(QFileInfo::exists(QDir(folder).filePath(QStringLiteral("notes.txt"))));
    QDir(folder).removeRecursively();
}

void tst_ProjectRepository::deleteUnknownProject()
{
    Library lib;
    QVERIFY(lib.insert(ProjectRecord(project(1, QStringLiteral("Default"), true))));
    // Deleting an id that is not there is a success without effect, so callers need not check for
    // it first.
    QVERIFY(ProjectRepository(lib.pool).deleteProject(uuid(9)));
    QCOMPARE(lib.integer("SELECT COUNT(*) FROM projects"), 1);
}

QTEST_GUILESS_MAIN(tst_ProjectRepository)
#include "tst_ProjectRepository.moc"
