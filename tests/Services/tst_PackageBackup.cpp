/*
 * Puts project packages through export and import with real files and real SQLite libraries. The
 * usual path fills a source library and its attachment files, exports a zip, imports it into a
 * second library with its own store folder, then compares the files under that store with the
 * paths the database names and the contents with the recorded checksums. Two tests run the import
 * in a child process that kills itself at a chosen progress step, then reopen the library and
 * settle what the import left. The remaining tests cover refusals, which must write no file, and
 * the rules that shorten names.
 */
#include "PackageFixtures.h"
#include "PackageLibraryFixtures.h"
#include "Services/Packages/ImportFolder.h"
#include "Services/Packages/PackageLayout.h"
#include "Services/Packages/ProjectPackageManifest.h"
#include "Services/Packages/ProjectPackageService.h"
#include "Storage/AIProfileRecord.h"
#include "Storage/ProjectRecord.h"
#include "Storage/ProjectRepository.h"
#include "Storage/PromptRecord.h"
#include "Storage/SnippetRecord.h"
#include "Storage/TemporaryLibraries.h"
#include "support/FileSizeLimitedChild.h"
#include "support/SeededLibrary.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

#include <csignal>
#include <unistd.h>

using namespace PackageLibraryFixtures;
using PackageFixtures::Entry;
using PackageFixtures::file;
namespace Service = ProjectPackageService;

namespace {

// Gives the empty string on success, so a test can compare it with QString() to assert that
// nothing failed, or with a full message to assert the exact refusal.
QString failureText(const auto &result)
{
    return result ? QString() : result.error().description();
}

// Every regular file below `root`, hidden folders included, as absolute paths.
QStringList filesBelow(const QString &root)
{
    QStringList files;
    // Hidden has to be among the filters, or the iterator would leave out hidden entries and not
    // descend into hidden folders. Folders themselves are not listed, so an empty one does not
    // show in the result.
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(it.next());
    // Directory order depends on the file system. storedPaths() sorts the same way, so the two
    // lists can be compared directly.
    files.sort();
    return files;
}

// Reads every attachment row and turns each record into the model type. The rows come in whatever
// order the fetch gives, so callers sort what they take from it or key it by display name.
QList<PromptAttachment> attachmentsOf(DatabasePool &pool)
{
    const auto records = pool.read(
        [](DatabaseConnection &db) { return RecordOperations::fetchAll<PromptAttachmentRecord>(db); });
    QList<PromptAttachment> attachments;
    for (const PromptAttachmentRecord &record : *records)
        attachments.append(*record.makeAttachment());
    return attachments;
}

// The library's side of the comparison with filesBelow(). Equal lists mean that no file is missing
// and no file is left that no row names. Paths are compared as text, so the store folder must be
// spelled as the import was given it.
QStringList storedPaths(DatabasePool &pool)
{
    QStringList paths;
    for (const PromptAttachment &attachment : attachmentsOf(pool))
        paths.append(attachment.storedPath);
    paths.sort();
    return paths;
}

// Duplicates are kept, so two projects of one name would appear twice.
QStringList projectNames(DatabasePool &pool)
{
    const auto records =
        pool.read([](DatabaseConnection &db) { return RecordOperations::fetchAll<ProjectRecord>(db); });
    QStringList names;
    for (const ProjectRecord &record : *records)
        names.append(record.name);
    names.sort();
    return names;
}

// Projects of `names`, each with `promptsEach` prompts of one small attachment each, stored in
// one write (files under `store` as the attachment store keeps them).
QList<Project> addProjects(DatabasePool &pool, const QString &store, const QStringList &names,
                           int promptsEach)
{
    // The three lists are filled first, with the files written along the way, and the rows go in
    // afterwards in a single write; thousands of separate writes would be far slower.
    QList<Project> projects;
    QList<Prompt> prompts;
    QList<PromptAttachment> attachments;
    for (const QString &name : names) {
        Project project;
        project.id = UuidText::generate();
        project.name = name;
        project.createdAt = at(1);
        project.updatedAt = at(1);
        projects.append(project);
        // The long display name falls on i = 7, 507, 1007, 1507 and 2007 when there are 2500
        // prompts, and on i = 7 alone when there are 12 or 20. It takes 60 × 3 + 4 = 184 bytes in
        // UTF-8.
        for (int i = 0; i < promptsEach; ++i) {
            // The project is already in the list, so projects.size() counts from 1: the first
            // project gets p1-0, p1-1 and so on, the second p2-0. Prompt names repeat from project
            // to project, but these texts differ across the whole call.
            const Prompt value =
                prompt(project.id, QStringLiteral("Prompt %1").arg(i),
                       QStringLiteral("p%1-%2").arg(projects.size()).arg(i), QStringLiteral("Text"), 3);
            prompts.append(value);
            PromptAttachment attachment;
            attachment.id = UuidText::generate();
            attachment.promptID = value.id;
            // Now and then a name longer than a package folder may be: it is the store's own name.
            attachment.displayName = i % 500 == 7 ? QString(60, QChar(0x8cc7)) + QStringLiteral(".txt")
                                                  : QStringLiteral("note-%1.txt").arg(i);
            // The content carries both the index and the project name, such as "7 of First", so
            // attachments of projects with different names have different checksums and a mixed-up
            // file would be noticed.
            const QByteArray bytes = QStringLiteral("%1 of %2").arg(i).arg(name).toUtf8();
            // The prompt and attachment identifiers are folders of the path, so note-0.txt of one
            // project does not collide with note-0.txt of another.
            attachment.storedPath = store + u'/' + UuidText::format(value.id) + u'/' +
                                    UuidText::format(attachment.id) + u'/' + attachment.displayName;
            // Size and checksum are taken from the very bytes written below. If they disagreed
            // with the file, the export would report the attachment as changed since it was
            // attached.
            attachment.sizeBytes = bytes.size();
            attachment.checksum = sha256(bytes);
            attachment.createdAt = at(2);
            attachments.append(attachment);
            // A helper that returns a value cannot use QVERIFY, whose failure branch is a plain
            // return, so a failed write is logged here and shows up in the caller's checks.
            if (!QDir().mkpath(QFileInfo(attachment.storedPath).path()) ||
                !PackageFixtures::writeAll(attachment.storedPath, bytes))
                qWarning("could not write %s", qPrintable(attachment.storedPath));
        }
    }
    // Rows go in from parent to child: a prompt names its project's identifier and an attachment
    // its prompt's. The first insert that fails ends the write with its error.
    const auto stored = pool.write([&](DatabaseConnection &db) -> Expected<void, DatabaseError> {
        for (const Project &project : projects) {
            if (auto done = RecordOperations::insert(db, ProjectRecord(project)); !done)
                return done;
        }
        for (const Prompt &value : prompts) {
            if (auto done = RecordOperations::insert(db, PromptRecord(value)); !done)
                return done;
        }
        for (const PromptAttachment &attachment : attachments) {
            if (auto done = RecordOperations::insert(db, PromptAttachmentRecord(attachment)); !done)
                return done;
        }
        return {};
    });
    // The project list is returned even when the write failed; the warning in the log then
    // explains why the caller's later checks do not hold.
    if (!stored)
        qWarning("addProjects: %s", qPrintable(stored.error().description()));
    return projects;
}

// Ends this process at once, as kill -9 would: called by a trigger on the import's write.
void dieFromSql(sqlite3_context *, int, sqlite3_value **)
{
    ::kill(::getpid(), SIGKILL);
}

} // namespace

// Each test builds its own libraries and folders, so tests can be run singly and in any order.
// Where a slot has a twin ending in _data, Qt Test calls the twin first to fill a table and then
// runs the slot once for each row.
class tst_PackageBackup : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A backup of a library with long, CJK and emoji project names and 10,000 attachments over
    // several projects is written as one file, and imported back whole.
    void largeLibraryRoundTrip()
    {
        SeededLibrary source;
        QTemporaryDir folder;
        const QString store = folder.filePath(QStringLiteral("source-store"));
        // In UTF-8 these take 220, 221, 219 and 259 bytes, all well over the 80 bytes that
        // packageFolderName() leaves of a name, so each of the four folders has to be cut.
        const QStringList names{
            QString(220, u'a'),
            QString(220, u'a') + u'b', // the same folder name once cut: told apart by the identifier
            QString(73, QChar(0x6ce8)),
            QStringLiteral("🚀 Launch 計画 ") + QString::fromUtf8("📦").repeated(60),
        };
        // Four projects of 2500 prompts with one attachment each make the 10,000 attachments
        // counted below.
        const QList<Project> projects = addProjects(*source.pool(), store, names, 2500);
        const QString package = folder.filePath(QStringLiteral("all-projects.zip"));

        QElapsedTimer timer;
        timer.start();
        QList<PackageProgress> told;
        const auto exported = Service::exportProjects(projects, package, false, *source.pool(), {}, {},
                                                      [&](const PackageProgress &p) { told.append(p); });
        // restart() returns the time elapsed so far and sets the timer back to zero in one call.
        const qint64 exportTime = timer.restart();
        QVERIFY2(exported, qPrintable(failureText(exported)));
        QVERIFY(!told.isEmpty());
        // The last report must be a finished packing step: a progress display fed from these calls
        // would otherwise stop short of its end.
        QCOMPARE(told.last().step, PackageProgress::Step::packing);
        QCOMPARE(told.last().done, told.last().total);
        // Every folder name well inside any file system's limit.
        for (const QString &name : archiveNames(package)) {
            // The second path component is the project's folder. A name cut to 80 bytes leaves up
            // to 40 of these 120 for what tells equal cuts apart. The length is measured in UTF-8
            // because file systems commonly limit bytes, not characters.
            if (name.startsWith(u"projects/"))
                QVERIFY2(name.split(u'/').at(1).toUtf8().size() <= 120, qPrintable(name));
        }

        SeededLibrary receiver;
        const QString received = folder.filePath(QStringLiteral("received-store"));
        PackageImportOptions options;
        options.attachmentsFolder = received;
        // The import unpacks below the test's own folder rather than the system's temporary one,
        // so the check for a leftover import folder sees this import's folder alone.
        options.temporaryFolder = folder.path();
        // Keeps the latest count of the copying step, which must end at the number of attachments.
        qint64 copied = 0;
        options.progress = [&](const PackageProgress &p) {
            if (p.step == PackageProgress::Step::copying)
                copied = p.done;
        };
        timer.restart();
        const auto summary = Service::importPackage(package, *receiver.pool(), options);
        const qint64 importTime = timer.elapsed();
        QVERIFY2(summary, qPrintable(failureText(summary)));
        qInfo("10,000 attachments over 4 projects: export %lld ms, import %lld ms", exportTime, importTime);
        // The summary's counts, the progress count and the rows read back further down are
        // compared separately, so a summary that reported more than was stored would not pass.
        QCOMPARE(summary->projects.size(), names.size());
        QCOMPARE(summary->totalAttachmentCount(), 10'000);
        QCOMPARE(copied, 10'000);
        for (const QString &name : names)
            QVERIFY(projectNames(*receiver.pool()).contains(name));

        // The store holds exactly the files the library names, each as it was exported.
        const QList<PromptAttachment> imported = attachmentsOf(*receiver.pool());
        QCOMPARE(imported.size(), 10'000);
        // Both lists are sorted absolute paths. A file left behind, a row without its file or a
        // file under another name would each make them differ.
        QCOMPARE(filesBelow(received), storedPaths(*receiver.pool()));
        // The checksum comes from the imported row and the bytes from disk, so this shows that the
        // two agree after the whole trip.
        for (const PromptAttachment &attachment : imported)
            QCOMPARE(sha256(PackageFixtures::readAll(attachment.storedPath)), *attachment.checksum);
        // The import folder goes after the import has reported: waited for by its lock, which its
        // removal holds until it is gone, however long a loaded machine takes.
        timer.restart();
        PackageFixtures::waitForImportFolders(folder.path());
        QCOMPARE(QDir(folder.path()).entryList({QStringLiteral("Vellumcraft-Import-*")}, QDir::Dirs),
                 QStringList());
        qInfo("the import folder went %lld ms after the import reported", timer.elapsed());
    }

    // What the editors take, a backup of "All Projects" restores into a fresh library, which has a
    // "Default" project of its own, with the Transfer tab's options: a snippet that names another
    // (the run refuses it, the backup carries it), attachment names spelled with format
    // characters, a prompt named with direction controls, a default profile, an empty project, the
    // user's own prompt and attachment in "Default". The same backup again adds nothing.
    void everythingTheEditorsTakeRoundTrips()
    {
        SeededLibrary source;
        QTemporaryDir folder;
        DatabasePool &pool = *source.pool();
        const QString storeFolder = folder.filePath(QStringLiteral("store"));
        // Starting from a seeded snippet keeps its other fields valid. Identifier, title, name in
        // the text and content are replaced so that it stands as a snippet of its own.
        Snippet nesting = source.signature;
        nesting.id = UuidText::generate();
        nesting.title = QStringLiteral("Regards");
        nesting.identifier = QStringLiteral("regards");
        nesting.content = QStringLiteral("Best regards, {{SNIPPET:signature}}");
        QVERIFY(store(pool, SnippetRecord(nesting)));
        // The profile is stored before the prompt that takes its identifier as its default.
        const AIProfile main = profile(QStringLiteral("Main"), {});
        QVERIFY(store(pool, AIProfileRecord(main)));
        Prompt spoofed =
            prompt(source.research.id, QStringLiteral("Invoice \u202egpj.exe\u202c"),
                   QStringLiteral("invoice"), QStringLiteral("{{SNIPPET:regards}} {{VAR:name}}"), 4);
        spoofed.defaultAIProfileID = main.id;
        QVERIFY(store(pool, PromptRecord(spoofed)));
        const QStringList names{
            QStringLiteral("\u06af\u0632\u0627\u0631\u0634\u200c\u0647\u0627.pdf"), // Persian, a non-joiner
            QStringLiteral("Report\u00ad2024.pdf"),                                 // a soft hyphen
            QStringLiteral("\u200enotes.txt"),                                      // a left-to-right mark
            QStringLiteral("\u0d28\u0d4d\u200d\u0d2e.txt"),                         // Malayalam, a joiner
        };
        for (const QString &name : names)
            (void)attachment(pool, storeFolder, spoofed.id, name, name.toUtf8());
        (void)attachment(pool, storeFolder, source.marketingPrompt.id, QStringLiteral("plan.txt"), "plan");
        // A prompt added to "Default" itself: the receiver has a project of that name already, so
        // this one can arrive only by being merged into it.
        const Prompt mine = prompt(source.defaultProject.id, QStringLiteral("My own"),
                                   QStringLiteral("my-own"), QStringLiteral("Mine"), 7);
        QVERIFY(store(pool, PromptRecord(mine)));
        (void)attachment(pool, storeFolder, mine.id, QStringLiteral("draft.txt"), "draft");

        // The projects are read back from the library rather than listed by hand, so the backup
        // covers each one the library holds, an empty project included.
        const auto projects = ProjectRepository(source.pool()).fetchProjects();
        QVERIFY(projects);
        const QString package = folder.filePath(QStringLiteral("backup-all.zip"));
        const auto exported = Service::exportProjects(*projects, package, true, pool);
        QVERIFY2(exported, qPrintable(failureText(exported)));

        // The receiver is opened directly instead of through SeededLibrary, which would add the
        // fixture's own projects and prompts and make them look like duplicates of the backup's.
        auto receiver = AppDatabase::openTemporary(
            QDir(TemporaryLibraries::newFolder(folder.path())).filePath(QStringLiteral("restored.sqlite")));
        QVERIFY(receiver);
        // The pool belongs to the database held by receiver, which must therefore live as long as
        // this reference is used.
        DatabasePool &restored = *(*receiver)->pool();
        PackageImportOptions options;
        options.attachmentsFolder = folder.filePath(QStringLiteral("restored-store"));
        options.temporaryFolder = folder.path();
        // The test relies on the option's default value. Should that default change, it stops here
        // and not at a confusing count further down.
        QVERIFY(options.mergeDuplicates); // as the Transfer tab imports
        const auto summary = Service::importPackage(package, restored, options);
        QVERIFY2(summary, qPrintable(failureText(summary)));
        QCOMPARE(summary->projects.size(), projects->size());
        QCOMPARE(summary->skippedProjectCount, 0);
        const auto restoredDefault = std::find_if(summary->projects.cbegin(), summary->projects.cend(),
                                                  [](const ProjectPackageImportResult &result) {
                                                      return result.project.name == QStringLiteral("Default");
                                                  });
        QVERIFY(restoredDefault != summary->projects.cend());
        // The backup's "Default" must join the one already there. A second project beside it would
        // leave merged false.
        QVERIFY(restoredDefault->merged);
        QVERIFY(restoredDefault->project.isDefault);
        // Of the prompts in "Default" only "My own" is new to the receiver, so one prompt is
        // counted, and its draft.txt is the one attachment.
        QCOMPARE(restoredDefault->promptCount, 1); // the seeded prompts both libraries have are held
        QCOMPARE(restoredDefault->attachmentCount, 1);

        QStringList restoredNames;
        for (const PromptAttachment &attachment : attachmentsOf(restored)) {
            restoredNames.append(attachment.displayName);
            // The file on disk must bear the very name the row shows, format characters included.
            // Stripping the non-joiner or the soft hyphen in just one of the two places would fail
            // here.
            QCOMPARE(QFileInfo(attachment.storedPath).fileName(), attachment.displayName);
            QCOMPARE(sha256(PackageFixtures::readAll(attachment.storedPath)), *attachment.checksum);
        }
        // The four specially spelled names, plan.txt and draft.txt: six in all. Both lists are
        // sorted because rows come back in no promised order.
        QStringList expected = names;
        expected.append(QStringLiteral("plan.txt"));
        expected.append(QStringLiteral("draft.txt"));
        expected.sort();
        restoredNames.sort();
        QCOMPARE(restoredNames, expected);
        const auto snippets = restored.read(
            [](DatabaseConnection &db) { return RecordOperations::fetchAll<SnippetRecord>(db); });
        QVERIFY(snippets);
        // The content is compared word for word, so the reference to the other snippet must have
        // come through unexpanded.
        QVERIFY(std::any_of(snippets->cbegin(), snippets->cend(),
                            [&](const SnippetRecord &record) { return record.content == nesting.content; }));
        const auto prompts = restored.read(
            [](DatabaseConnection &db) { return RecordOperations::fetchAll<PromptRecord>(db); });
        QVERIFY(prompts);
        QVERIFY(std::any_of(prompts->cbegin(), prompts->cend(),
                            [&](const PromptRecord &record) { return record.name == spoofed.name; }));
        // The record keeps its project as text, so the identifier is formatted before the
        // comparison. The prompt must hang on the receiver's own "Default", not on the identifier
        // that project had in the source.
        QVERIFY(std::any_of(prompts->cbegin(), prompts->cend(), [&](const PromptRecord &record) {
            return record.name == mine.name &&
                   record.projectID == UuidText::format(restoredDefault->project.id);
        }));

        // Counts taken before the second import, so that a row it added or dropped is seen even
        // where the summary reports nothing.
        const QMap<QString, qint64> before = rowCounts(restored);
        const auto again = Service::importPackage(package, restored, options);
        QVERIFY2(again, qPrintable(failureText(again)));
        // With everything already present, each project counts as skipped and none as imported.
        QVERIFY(again->projects.isEmpty());
        QCOMPARE(again->skippedProjectCount, projects->size());
        QCOMPARE(rowCounts(restored), before);
        PackageFixtures::waitForImportFolders(folder.path());
    }

    // A stored attachment rewritten in place after it was attached (a tool that edited the file it
    // was given): the package holds it as it is now with its own size and digest, so that the
    // backup restores, and the export names it with its prompt and project.
    void anAttachmentChangedSinceAttachedIsPackedAsItIsNow()
    {
        SeededLibrary source;
        QTemporaryDir folder;
        // The prompt belongs to the seeded "Research" project, which the expected message names.
        const Prompt &owner = source.researchPrompts.at(0);
        const PromptAttachment draft = attachment(*source.pool(), folder.filePath(QStringLiteral("store")),
                                                  owner.id, QStringLiteral("draft.txt"), "first draft");
        const PromptAttachment same = attachment(*source.pool(), folder.filePath(QStringLiteral("store")),
                                                 owner.id, QStringLiteral("same.txt"), "unchanged");
        {
            // The file is rewritten behind the library's back, so its row still holds the old size
            // and checksum. The inner scope closes the file, which flushes the new text to disk
            // before the export reads it.
            QFile file(draft.storedPath);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            QVERIFY(file.write("the tool's longer second draft") > 0);
        }
        const QString package = folder.filePath(QStringLiteral("backup-all.zip"));
        const auto projects = ProjectRepository(source.pool()).fetchProjects();
        QVERIFY(projects);
        const auto exported = Service::exportProjects(*projects, package, true, *source.pool());
        QVERIFY2(exported, qPrintable(failureText(exported)));
        // Comparing the whole list shows two things: the changed file is named once with its
        // prompt and project, and same.txt, which did not change, draws no message.
        QCOMPARE(*exported,
                 QStringList{QStringLiteral("The attachment draft.txt of the prompt \"%1\" in the "
                                            "project \"Research\" changed after it was attached; the "
                                            "package holds it as it is now.")
                                 .arg(owner.name)});

        auto receiver = AppDatabase::openTemporary(
            QDir(TemporaryLibraries::newFolder(folder.path())).filePath(QStringLiteral("restored.sqlite")));
        QVERIFY(receiver);
        PackageImportOptions options;
        options.attachmentsFolder = folder.filePath(QStringLiteral("received-store"));
        options.temporaryFolder = folder.path();
        const auto summary = Service::importPackage(package, *(*receiver)->pool(), options);
        QVERIFY2(summary, qPrintable(failureText(summary)));
        // Keyed by display name, which works because the two attachments have different names.
        QMap<QString, QByteArray> restored;
        for (const PromptAttachment &value : attachmentsOf(*(*receiver)->pool())) {
            restored.insert(value.displayName, PackageFixtures::readAll(value.storedPath));
            // For draft.txt the size must be the 30 bytes of the second draft, not the 11 of
            // "first draft" that the source library still records.
            QCOMPARE(value.sizeBytes, restored.value(value.displayName).size());
            QCOMPARE(*value.checksum, sha256(restored.value(value.displayName)));
        }
        QCOMPARE(restored.value(QStringLiteral("draft.txt")), QByteArray("the tool's longer second draft"));
        QCOMPARE(restored.value(QStringLiteral("same.txt")), QByteArray("unchanged"));
        PackageFixtures::waitForImportFolders(folder.path());
    }

    // A name the package cannot carry stops the export before anything is written, naming the
    // attachment, its prompt and its project.
    void anExportRefusalNamesThePromptAndProject()
    {
        SeededLibrary library;
        QTemporaryDir folder;
        const Prompt &owner = library.researchPrompts.at(0);
        (void)attachment(*library.pool(), folder.filePath(QStringLiteral("store")), owner.id,
                         QStringLiteral("notes\n.txt"), "x");
        // The destination does not exist at the start, so finding a file there later would mean
        // that a refused export had written one.
        const QString destination = folder.filePath(QStringLiteral("out.zip"));
        // The line break in the name is shown as a backslash and an n, which keeps the message on
        // one line. Passing both names to a single arg() call fills them in one pass, so a percent
        // sign and digit inside the first would not be taken for a place to fill.
        const QString expected =
            QStringLiteral(
                "Could not create project package: its import would refuse it. The attachment name "
                "notes\\n.txt of the prompt \"%1\" in the project \"%2\" is not safe as a file name.")
                .arg(owner.name, library.research.name);
        // Both ways of exporting must give the same words. The run over two projects also shows
        // that the project named is the one that owns the attachment, not merely the first in the
        // list.
        for (const bool all : {false, true}) {
            const auto exported =
                all ? Service::exportProjects({library.defaultProject, library.research}, destination, true,
                                              *library.pool())
                    : Service::exportProject(library.research, destination, true, *library.pool());
            QCOMPARE(failureText(exported), expected);
            QVERIFY(!QFileInfo::exists(destination));
        }
    }

    // A package whose folder and file names are longer than this file system takes (a package
    // written before folder names were cut, or on another system) imports all the same; an
    // attachment name longer than a file name may be here comes in shortened, its extension kept,
    // and the import says so without naming any folder of its own.
    void namesLongerThanTheFileSystemTakesImport()
    {
        // 120 characters of three bytes, a dash and a 36-character identifier: 360 + 1 + 36 = 397
        // bytes in one path component, beyond the 255 that common file systems take.
        const QString longFolder = QString(120, QChar(0x6ce8)) + QStringLiteral("-") +
                                   UuidText::format(PackageFixtures::id(1)); // 397 bytes
        // The archive is put together by hand because the export cuts folder names and so cannot
        // produce one like this.
        ProjectPackageDocument document = PackageFixtures::validDocument();
        document.project.name = QString(120, QChar(0x6ce8));
        ProjectPackageAttachment &attachment = document.attachments.first();
        // 80 × 3 + 4 = 244 bytes, long but still a possible file name, so this attachment must
        // come in with its name untouched.
        attachment.displayName = QString(80, QChar(0x8cc7)) + QStringLiteral(".txt"); // 244 bytes
        // The relative path contains the display name, so it has to be worked out again after the
        // name changes. The archive entry further down is stored under the same path.
        attachment.relativePath = ProjectPackageAttachment::relativePathFor(
            attachment.promptID, attachment.id, attachment.displayName);
        // Size and checksum must match the "hello" stored in the archive below.
        attachment.sizeBytes = 5;
        attachment.checksum = sha256("hello");
        const ProjectPackageAttachment kept = attachment; // the reference goes with the append below
        ProjectPackageAttachment tooLong = attachment;
        // The copy needs an identifier of its own, or the document would hold two attachments with
        // one identifier.
        tooLong.id = PackageFixtures::id(51);
        // 86 × 3 + 4 = 262 bytes, seven more than a file name may have here.
        tooLong.displayName = QString(86, QChar(0x8cc7)) + QStringLiteral(".txt"); // 262 bytes
        tooLong.relativePath =
            ProjectPackageAttachment::relativePathFor(tooLong.promptID, tooLong.id, tooLong.displayName);
        document.attachments.append(tooLong);
        ProjectPackageManifest manifest;
        manifest.exportedAt = PackageFixtures::date(3);
        // The same path is used in the manifest and as the name of the archive entry. The import
        // finds the project's document through the manifest, so the two must agree.
        const QString path = QStringLiteral("projects/") + longFolder + QStringLiteral("/project.json");
        manifest.projects.append({document.project.id, document.project.name, path});

        QTemporaryDir folder;
        const QString package = folder.filePath(QStringLiteral("long.zip"));
        // writeArchive() reports a problem as text, so an empty string means that the archive was
        // written.
        QCOMPARE(
            PackageFixtures::writeArchive(
                package, {file("manifest.json", manifest.encode()), file(path.toUtf8(), document.encode()),
                          file(("projects/" + longFolder + u'/' + kept.relativePath).toUtf8(), "hello"),
                          file(("projects/" + longFolder + u'/' + tooLong.relativePath).toUtf8(), "hello")}),
            QString());

        SeededLibrary receiver;
        PackageImportOptions options;
        options.attachmentsFolder = folder.filePath(QStringLiteral("store"));
        options.temporaryFolder = folder.path();
        const auto summary = Service::importPackage(package, *receiver.pool(), options);
        QVERIFY2(summary, qPrintable(failureText(summary)));
        QCOMPARE(summary->projects.first().project.name, document.project.name);
        QMap<QString, PromptAttachment> imported;
        for (const PromptAttachment &value : attachmentsOf(*receiver.pool()))
            imported.insert(value.displayName, value);
        // 83 × 3 + 4 = 253 bytes. One more character would make 256, over the limit of 255, so two
        // bytes stay unused rather than splitting a character.
        const QString shortened = QString(83, QChar(0x8cc7)) + QStringLiteral(".txt"); // 253 bytes
        // QMap gives its keys in order. The names agree for 80 characters; then the shorter has a
        // dot, which sorts before the CJK character in the other, so the name that was kept comes
        // first.
        QCOMPARE(imported.keys(), (QStringList{kept.displayName, shortened}));
        for (const PromptAttachment &value : std::as_const(imported)) {
            QCOMPARE(QFileInfo(value.storedPath).fileName(), value.displayName);
            QCOMPARE(PackageFixtures::readAll(value.storedPath), QByteArray("hello"));
        }
        // One note for two attachments: the one whose name fitted is not mentioned.
        const QStringList notes = summary->changeNotes().filter(QStringLiteral("imported as"));
        QCOMPARE(notes.size(), 1);
        QVERIFY2(notes.first().contains(shortened) && notes.first().contains(QStringLiteral("Prompt 11")),
                 qPrintable(notes.first()));
        // The message may name the prompt and the new file name, but no path of the folder the
        // import worked in.
        QVERIFY(!notes.first().contains(folder.path()));
        PackageFixtures::waitForImportFolders(folder.path());
    }

    // The expected names follow from a limit of 255 bytes with the extension counted in. It is the
    // part before the extension that gives way.
    void storableFileNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("short") << QStringLiteral("notes.txt") << QStringLiteral("notes.txt");
        // 251 + 4 = 255 bytes, exactly the limit, so nothing is cut. The next row has 252 + 4 =
        // 256 and loses one letter, not part of ".txt".
        QTest::newRow("at the limit")
            << QString(251, u'a') + QStringLiteral(".txt") << QString(251, u'a') + QStringLiteral(".txt");
        QTest::newRow("one byte over")
            << QString(252, u'a') + QStringLiteral(".txt") << QString(251, u'a') + QStringLiteral(".txt");
        QTest::newRow("CJK, cut between characters") << QString(86, QChar(0x8cc7)) + QStringLiteral(".pdf")
                                                     << QString(83, QChar(0x8cc7)) + QStringLiteral(".pdf");
        QTest::newRow("no extension") << QString(300, u'b') << QString(255, u'b');
        // Thumb and skin tone are two code points of four bytes each but one character to the
        // reader. 31 of them and ".md" make 31 × 8 + 3 = 251 bytes; a 32nd would make 259. The
        // four bytes left over could hold a bare thumb, which must not be added.
        QTest::newRow("emoji kept whole")
            << QString::fromUtf8("👍🏽").repeated(40) + QStringLiteral(".md")
            << QString::fromUtf8("👍🏽").repeated(31) + QStringLiteral(".md");
        // Everything after this dot is 300 letters long. Kept as an extension it would leave no
        // room for the rest, so the name is cut at its end instead: 2 + 253 = 255 bytes.
        QTest::newRow("a dot far from the end is no extension")
            << QStringLiteral("a.") + QString(300, u'c') << QStringLiteral("a.") + QString(253, u'c');
    }
    void storableFileNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        const QString stored = PackageLayout::storableFileName(name);
        QCOMPARE(stored, expected);
        // Checked besides the exact text so that the table and the constant cannot drift apart:
        // raising an expected name above the limit would fail here.
        QVERIFY(stored.toUtf8().size() <= PackageLayout::maximumFileNameBytes);
    }

    // The rows at the limit are built from the constant itself, so they stay on the boundary if it
    // changes. The CJK and emoji rows take 300 and 280 bytes and count on the limit being below
    // both.
    void storedComponent_data()
    {
        QTest::addColumn<QByteArray>("component");
        QTest::addColumn<bool>("kept");
        QTest::newRow("short") << QByteArray("project.json") << true;
        QTest::newRow("at the limit") << QByteArray(PackageLayout::storedComponentBytes, 'a') << true;
        QTest::newRow("one byte over") << QByteArray(PackageLayout::storedComponentBytes + 1, 'a') << false;
        QTest::newRow("CJK") << QString(100, QChar(0x6ce8)).toUtf8() << false;
        QTest::newRow("emoji") << QString::fromUtf8("📦").repeated(70).toUtf8() << false;
    }
    // A long name is stored short, still valid UTF-8, and two long names that share their start
    // stay apart.
    void storedComponent()
    {
        QFETCH(QByteArray, component);
        QFETCH(bool, kept);
        const QByteArray stored = PackageLayout::storedComponent(component);
        // A component that fits must come back byte for byte, and one that does not must come back
        // changed.
        QCOMPARE(stored == component, kept);
        QVERIFY(stored.size() <= PackageLayout::storedComponentBytes);
        // Bytes cut in the middle of a character would decode to a replacement character and
        // encode differently, so this round trip holds only for valid UTF-8.
        QCOMPARE(QString::fromUtf8(stored).toUtf8(), stored);
        // The longer component has the same start and differs only after the cut. Plain truncation
        // would give both the same stored name, and one file would then take the other's place.
        if (!kept)
            QVERIFY(PackageLayout::storedComponent(component + 'x') != stored);
    }

    // Folder names are cut at 80 bytes, and spaces become dashes.
    void packageFolderNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("short") << QStringLiteral("My Project") << QStringLiteral("My-Project");
        QTest::newRow("ASCII cut") << QString(220, u'a') << QString(80, u'a');
        // 26 × 3 = 78 bytes fit, while a 27th character would make 81.
        QTest::newRow("CJK cut between characters")
            << QString(73, QChar(0x6ce8)) << QString(26, QChar(0x6ce8));
        // The space becomes a dash at byte 80, the last one that fits. A cut right after it would
        // leave a name ending in a dash, so the dash goes too and 79 letters remain.
        QTest::newRow("no dash left at the cut")
            << QString(79, u'a') + QStringLiteral(" bc") << QString(79, u'a');
        // A letter with its combining mark is one character: never split.
        QTest::newRow("mark kept with its letter")
            << QString(79, u'a') + QStringLiteral("e\u0301") << QString(79, u'a');
    }
    void packageFolderNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        QCOMPARE(Service::packageFolderName(name), expected);
        // The byte limit is checked through the constant as well, since the expected texts alone
        // would not show that the two agree.
        QVERIFY(Service::packageFolderName(name).toUtf8().size() <= Service::maximumPackageFolderNameBytes);
    }

    // The folder limit follows the files: a package of a few files nested deep is refused before
    // anything is unpacked, while one of many attachments, two folders each, passes.
    void folderLimitFollowsTheFiles()
    {
        QTemporaryDir folder;
        const QString package = folder.filePath(QStringLiteral("p.zip"));
        const ProjectPackageDocument document = PackageFixtures::validDocument();
        // "attachments" and the twenty folders d0 to d19 inside one another make 21 folders, for
        // an archive of just two files.
        QByteArray deep = "attachments";
        for (int i = 0; i < 20; ++i)
            deep += "/d" + QByteArray::number(i);
        QCOMPARE(PackageFixtures::writeArchive(
                     package, {file("project.json", document.encode()), file(deep + "/f", "x")}),
                 QString());
        const PackageLimits limits;
        // The message quotes the limit for two files, the number this archive holds. Listing the
        // entries is enough to be refused, so nothing has been unpacked by then.
        QCOMPARE(failureText(Service::listZipEntries(package, limits)),
                 QStringLiteral("The package contains more than %1 folders, which is more than a project "
                                "package holds. Export the project again from Vellumcraft.")
                     .arg(limits.folderLimit(2)));

        // Each of the 3000 files brings two folders of its own, which with "attachments" makes
        // 6001 folders for 3001 files. A fixed limit low enough to stop the deep package would
        // stop this one too.
        QList<Entry> wide{file("project.json", document.encode())};
        for (int i = 0; i < 3000; ++i)
            wide.append(file(QStringLiteral("attachments/%1/a/f").arg(i).toUtf8(), "x"));
        QCOMPARE(PackageFixtures::writeArchive(package, wide), QString());
        QCOMPARE(failureText(Service::listZipEntries(package, limits)), QString());
    }

    // An export its own import would refuse is not written, a name it would refuse included; the
    // message says why.
    void exportRefusesWhatItsImportWould()
    {
        // The attachment's name alone takes 74 bytes. With the folders in front of it, its path in
        // the package passes the 120 bytes allowed below.
        SeededLibrary library;
        QTemporaryDir folder;
        (void)attachment(*library.pool(), folder.filePath(QStringLiteral("store")),
                         library.researchPrompts.at(0).id, QString(70, u'n') + QStringLiteral(".txt"),
                         "hello");
        const QString destination = folder.filePath(QStringLiteral("out.zip"));
        PackageLimits limits;
        // The limits handed to the export are the import's own, lowered here so that an ordinary
        // library is enough to meet them.
        limits.maximumNameBytes = 120;
        const auto exported =
            Service::exportProjects({library.research}, destination, false, *library.pool(), {}, limits);
        QVERIFY(failureText(exported).startsWith(
            QStringLiteral("Could not create project package: its import would refuse it. The package "
                           "contains a path longer than 120 bytes")));
        QVERIFY(!QFileInfo::exists(destination));
        // The same export with the usual limits succeeds, which shows that the lowered limit was
        // the only reason for the refusal and that the refused run left nothing in the way.
        QVERIFY(Service::exportProjects({library.research}, destination, false, *library.pool()));
    }

    // The stages run in the order an import passes through them. The flag says whether the
    // library's write had been committed when the process died, and with it whether the next start
    // must keep the imported files or drop them.
    void killedImportLeavesTheStoreAsTheLibraryNamesIt_data()
    {
        QTest::addColumn<QString>("stage");
        QTest::addColumn<bool>("committed");
        QTest::newRow("unpacking") << QStringLiteral("unpacking") << false;
        QTest::newRow("copying") << QStringLiteral("copying") << false;
        QTest::newRow("before the write") << QStringLiteral("storing") << false;
        QTest::newRow("in the write") << QStringLiteral("write") << false;
        QTest::newRow("after the commit") << QStringLiteral("committed") << true;
    }
    // An import killed at each stage, then a start: the store holds exactly the files the library
    // names (all of the import's once its write committed, none before), and nothing of the
    // import is left in the temporary folder.
    void killedImportLeavesTheStoreAsTheLibraryNamesIt()
    {
        QFETCH(QString, stage);
        QFETCH(bool, committed);
        QTemporaryDir folder;
        const QString store = folder.filePath(QStringLiteral("store"));
        const QString scratch = folder.filePath(QStringLiteral("scratch"));
        const QString libraryFolder = folder.filePath(QStringLiteral("library"));
        QVERIFY(QDir().mkpath(scratch) && QDir().mkpath(libraryFolder));
        const QString package = folder.filePath(QStringLiteral("package.zip"));
        {
            // Both libraries are closed at the end of this scope, so the child process and the
            // later start open the receiver's files afresh.
            SeededLibrary source;
            // Two projects of 20 attachments: the 40 files whose fate the test follows.
            const QList<Project> projects =
                addProjects(*source.pool(), folder.filePath(QStringLiteral("source")),
                            {QStringLiteral("First"), QStringLiteral("Second")}, 20);
            QVERIFY(Service::exportProjects(projects, package, false, *source.pool()));
            // The receiving library, with a file of its own in the store.
            SeededLibrary receiver(libraryFolder);
            (void)attachment(*receiver.pool(),
                             store + u'/' + UuidText::format(receiver.researchPrompts.at(0).id),
                             receiver.researchPrompts.at(0).id, QStringLiteral("mine.txt"), "mine");
        }

        // The library is opened inside the child, so its connection dies with the process, as it
        // would in a real crash. A setup or import error comes back as text and fails the
        // comparison below with its reason.
        const QString outcome = inChildProcess([&] {
            SeededLibrary receiver(libraryFolder);
            // No progress report falls inside the database write, so this stage needs a trigger
            // that kills the process from within SQLite.
            if (stage == u"write") {
                const auto hook =
                    receiver.pool()->write([](DatabaseConnection &db) -> Expected<void, DatabaseError> {
                        // SQL functions belong to the connection they are registered on, and so do
                        // temporary triggers. Both are set up through the pool's write so that the
                        // import's own write finds them.
                        sqlite3_create_function_v2(db.handle(), "die_now", 0, SQLITE_UTF8, nullptr,
                                                   dieFromSql, nullptr, nullptr, nullptr);
                        // The trigger fires after the first attachment row, while the transaction
                        // is still open. SQLite rolls such a transaction back when the database is
                        // next opened, so this stage counts as not committed. Being temporary, the
                        // trigger leaves nothing in the library file.
                        return db.execute(
                            QStringLiteral("CREATE TEMP TRIGGER die_on_attachment AFTER INSERT ON "
                                           "prompt_attachments BEGIN SELECT die_now(); END"));
                    });
                if (!hook)
                    return hook.error().description();
            }
            PackageImportOptions options;
            options.attachmentsFolder = store;
            options.temporaryFolder = scratch;
            options.progress = [&](const PackageProgress &p) {
                using Step = PackageProgress::Step;
                // Unpacking dies once at least half is done and copying at the seventh of 40
                // files, so both leave partial work. The storing step is reported with a total of
                // 0 before the write and a total of 1 once it has committed.
                const bool now =
                    (stage == u"unpacking" && p.step == Step::unpacking && p.done * 2 >= p.total) ||
                    (stage == u"copying" && p.step == Step::copying && p.done == 7) ||
                    (stage == u"storing" && p.step == Step::storing && p.total == 0) ||
                    (stage == u"committed" && p.step == Step::storing && p.total == 1);
                if (now)
                    ::kill(::getpid(), SIGKILL);
            };
            const auto summary = Service::importPackage(package, *receiver.pool(), options);
            return summary ? QStringLiteral("<finished>") : summary.error().description();
        });
        // Any other text means that the kill did not happen, because the stage was never reached
        // or the import failed earlier; the checks that follow would then prove nothing.
        QCOMPARE(outcome, QStringLiteral("<the child did not finish>"));

        // A start on a temporary library (the key locked away) cannot tell what the import
        // committed: the store stays as the kill left it, staging folders included.
        const QStringList afterTheKill = filesBelow(store);
        {
            auto temporary = AppDatabase::openTemporary(
                QDir(TemporaryLibraries::newFolder(folder.path())).filePath(QStringLiteral("qjw.sqlite")));
            QVERIFY(temporary);
            // The kind is what makes the next call hold back. Such a library names none of the
            // import's files, and settling against it could discard files that the real library
            // has already committed.
            QCOMPARE((*temporary)->kind(), AppDatabase::Kind::temporary);
            QCOMPARE(Service::settleKilledImports(*(*temporary)->pool(), (*temporary)->kind(), store),
                     QStringList());
            QCOMPARE(filesBelow(store), afterTheKill);
        }

        // The next start on the user's own library.
        SeededLibrary receiver(libraryFolder);
        // This start may settle. Exactly one staging folder is then dealt with, except after a
        // kill during unpacking, when there was none yet.
        QCOMPARE(receiver.database().kind(), AppDatabase::Kind::own);
        (void)ImportFolder::removeLeftovers(scratch);
        // The staging folder is made once the package is unpacked.
        QCOMPARE(Service::settleKilledImports(*receiver.pool(), receiver.database().kind(), store).size(),
                 stage == u"unpacking" ? 0 : 1);
        // Holds in both outcomes: after a commit the staged files have reached the paths their
        // rows name, and without one they are gone along with the folder that held them.
        QCOMPARE(filesBelow(store), storedPaths(*receiver.pool()));
        // 2 × 20 imported attachments and the receiver's own mine.txt make 41. Without a commit
        // mine.txt alone remains, which shows that settling does not touch files from before the
        // import.
        QCOMPARE(storedPaths(*receiver.pool()).size(), committed ? 41 : 1);
        // Files that were staged when the process died must be complete, not merely present under
        // the right name.
        for (const PromptAttachment &attachment : attachmentsOf(*receiver.pool()))
            QCOMPARE(sha256(PackageFixtures::readAll(attachment.storedPath)), *attachment.checksum);
        // This looks at the whole tree and not just at files, so an empty import folder left
        // behind would show as well.
        QCOMPARE(PackageFixtures::treeBelow(scratch), QStringList());
        // Nothing is left to settle.
        QCOMPARE(Service::settleKilledImports(*receiver.pool(), receiver.database().kind(), store),
                 QStringList());
    }

    // A staging folder belongs to the library its import wrote to: a start on another library (a
    // fresh one made while the first was set aside) leaves it whole, and a start on its own library,
    // put back, settles it.
    void aStagingFolderIsSettledOnlyAgainstItsLibrary()
    {
        // The store is shared by both libraries, as it is when one library is set aside and
        // another takes its place.
        QTemporaryDir folder;
        const QString store = folder.filePath(QStringLiteral("store"));
        const QString own = folder.filePath(QStringLiteral("own"));
        const QString other = folder.filePath(QStringLiteral("other"));
        QVERIFY(QDir().mkpath(own) && QDir().mkpath(other));
        const QString package = folder.filePath(QStringLiteral("package.zip"));
        {
            SeededLibrary source;
            const QList<Project> projects = addProjects(
                *source.pool(), folder.filePath(QStringLiteral("source")), {QStringLiteral("First")}, 12);
            QVERIFY(Service::exportProjects(projects, package, false, *source.pool()));
            // Opened and closed at once so that the receiving library exists before the child
            // starts. The child and the last start then open the same one.
            SeededLibrary receiver(own);
        }
        const QString outcome = inChildProcess([&] {
            SeededLibrary receiver(own);
            PackageImportOptions options;
            options.attachmentsFolder = store;
            options.temporaryFolder = folder.path();
            options.progress = [](const PackageProgress &p) {
                // A total of 1 in the storing step means that the write has committed: the rows
                // exist while the files still wait in the staging folder.
                if (p.step == PackageProgress::Step::storing && p.total == 1)
                    ::kill(::getpid(), SIGKILL);
            };
            const auto summary = Service::importPackage(package, *receiver.pool(), options);
            return summary ? QStringLiteral("<finished>") : summary.error().description();
        });
        QCOMPARE(outcome, QStringLiteral("<the child did not finish>"));
        const QStringList afterTheKill = filesBelow(store);
        QCOMPARE(afterTheKill.size(), 12 + 1); // the staged files and the folder's note

        {
            SeededLibrary fresh(other);
            // The fresh library is of the user's own kind too, so its kind alone would not stop it
            // from settling. What holds it back is that the staging folder belongs to another
            // library.
            QCOMPARE(fresh.database().kind(), AppDatabase::Kind::own);
            QCOMPARE(Service::settleKilledImports(*fresh.pool(), fresh.database().kind(), store),
                     QStringList());
            // Had the fresh library settled the folder, it would have found none of the 12
            // attachments among its rows and dropped files that the first library has committed.
            QCOMPARE(filesBelow(store), afterTheKill);
        }
        SeededLibrary receiver(own);
        // Back on its own library, the one staging folder is settled: its 12 files go where the
        // rows name them, and the note goes, as the equal lists below show.
        QCOMPARE(Service::settleKilledImports(*receiver.pool(), receiver.database().kind(), store).size(), 1);
        QCOMPARE(storedPaths(*receiver.pool()).size(), 12);
        QCOMPARE(filesBelow(store), storedPaths(*receiver.pool()));
    }

    // A start leaves alone the staging folder of an import that still runs.
    void aRunningImportsStagingIsLeftAlone()
    {
        SeededLibrary library;
        QTemporaryDir store;
        // The object stands for the running import and must stay alive until the last check,
        // because it is what marks the folder as in use.
        auto staging = ImportFolder::create(store.path(), {}, ImportFolder::stagingPrefix);
        QVERIFY(staging);
        // The file lies two folders deep under an identifier, in the manner of an attachment still
        // being copied.
        const QString inside = staging->path() + u'/' + UuidText::format(UuidText::generate());
        QVERIFY(QDir().mkpath(inside + QStringLiteral("/a")));
        QVERIFY(PackageFixtures::writeAll(inside + QStringLiteral("/a/f.txt"), "copying"));
        // The kind is given as the user's own on purpose: for a temporary library nothing would be
        // settled anyway, and the test would pass without showing that a running import is
        // respected.
        QCOMPARE(Service::settleKilledImports(*library.pool(), AppDatabase::Kind::own, store.path()),
                 QStringList());
        QVERIFY(QFileInfo::exists(inside + QStringLiteral("/a/f.txt")));
    }
};

// The tests need an event loop but no windows, so this main creates a QCoreApplication and runs
// without a display.
QTEST_GUILESS_MAIN(tst_PackageBackup)
#include "tst_PackageBackup.moc"
