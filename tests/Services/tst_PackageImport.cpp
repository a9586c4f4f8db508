/*
 * Qt Test cases that import project packages into a seeded library and check what arrives in its
 * tables, its attachment store, its log and its scratch folder. Many cases build a package from
 * fixture documents, write it into a Receiver's folder, import it through ProjectPackageService
 * and compare rows and file trees with a snapshot taken just before; others first export the
 * package from a second library. Cancellation and concurrency cases step in while the import runs,
 * with replaced file operations, a polling thread or an SQL trigger. Part of the clean-up runs in
 * the background, so a tree comparison has to follow settle() or use QTRY_COMPARE.
 */
#include "PackageFixtures.h"
#include "PackageLibraryFixtures.h"
#include "Services/Packages/ProjectPackageManifest.h"
#include "Services/Packages/ProjectPackageService.h"
#include "Storage/ProjectRecord.h"
#include "Storage/SnippetRecord.h"
#include "Utilities/ShownText.h"
#include "Utilities/WrittenFiles.h"
#include "support/LogRecorder.h"
#include "support/SeededLibrary.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>
#include <sys/resource.h>

#include <atomic>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace PackageLibraryFixtures;
using PackageFixtures::Entry;
using PackageFixtures::file;
namespace Service = ProjectPackageService;

namespace {

// Works for each Expected type whose error has a description(), so package and database failures
// share it. A success yields an empty string, which lets a test compare the outcome with the
// expected message in one step: an import that wrongly succeeds gives "" and the comparison fails.
QString failureText(const auto &result)
{
    return result ? QString() : result.error().description();
}

// One library to import into, with its own attachment store and scratch folder.
struct Receiver {
    SeededLibrary library;
    QTemporaryDir folder;

    // Only the scratch folder is made up front. The store is left for the import to create, and
    // the tests that count makeFolder calls depend on that: the store's own folder is call 1, the
    // attachment folders come after it.
    Receiver() { QDir().mkpath(scratch()); }
    DatabasePool &pool() { return *library.pool(); }
    QString store() const { return folder.filePath(QStringLiteral("store")); }
    QString scratch() const { return folder.filePath(QStringLiteral("scratch")); }
    QString package() const { return folder.filePath(QStringLiteral("package.zip")); }
    // Builds a fresh object on each call and leaves the cancellation token and the file operations
    // at their defaults. A test that cancels or replaces file operations must keep the returned
    // object, change it and pass that same object to the service; a second call to options() would
    // not carry the change.
    PackageImportOptions options(bool mergeDuplicates = true, PackageLimits limits = {}) const
    {
        PackageImportOptions options;
        options.attachmentsFolder = store();
        options.temporaryFolder = scratch();
        options.mergeDuplicates = mergeDuplicates;
        options.limits = limits;
        return options;
    }
    // writeArchive reports a problem as text, so an empty result means the package was written.
    // The path is the same on each call, so a Receiver holds one package at a time.
    bool write(const QList<Entry> &entries) const
    {
        return PackageFixtures::writeArchive(package(), entries).isEmpty();
    }
    // Runs the import and then waits for its background removal, so the caller may compare the
    // store and scratch trees at once. Tests that call the service directly, to pass their own
    // options or to import a single project, have to wait for themselves.
    Expected<ProjectPackageImportSummary, PackageFailure> import(bool mergeDuplicates = true,
                                                                 PackageLimits limits = {})
    {
        auto summary = Service::importPackage(package(), pool(), options(mergeDuplicates, limits));
        settle();
        return summary;
    }
    // What the import removes in the background once it has reported is gone.
    void settle() const
    {
        PackageFixtures::waitForImportFolders(store());
        PackageFixtures::waitForImportFolders(scratch());
    }

    // Files in the store; the empty per-prompt folders a failed import leaves are no files.
    QStringList storedFiles() const
    {
        // Drops only folders that lie directly in the store. Whatever has a slash in its relative
        // path is kept, folder or file, so an attachment folder left inside a prompt's folder
        // still shows up and fails a test that expects an empty list.
        QStringList files;
        for (const QString &item : PackageFixtures::treeBelow(store())) {
            if (!QFileInfo(store() + u'/' + item).isDir() || item.count(u'/') > 0)
                files.append(item);
        }
        return files;
    }
};

// The record type picks the table and the query narrows it; the default query has no filter, so
// rows<ProjectRecord>(pool) gives every project of the library, the seeded ones included.
template <class Record> QList<Record> rows(DatabasePool &pool, const RecordQuery &query = {})
{
    return *pool.read([&](DatabaseConnection &db) { return RecordOperations::fetchAll<Record>(db, query); });
}

// A document with nothing but a project, so that a test decides each prompt, attachment and
// trigger itself. The seed fixes the project's id; documents that go into one package are given
// different seeds to keep their projects apart.
ProjectPackageDocument bareDocument(const QString &projectName, int seed)
{
    ProjectPackageDocument document;
    document.exportedAt = PackageFixtures::date(2);
    document.project.id = PackageFixtures::id(seed);
    document.project.name = projectName;
    document.project.createdAt = PackageFixtures::date(1);
    document.project.updatedAt = PackageFixtures::date(1);
    return document;
}

Prompt packagedPrompt(const ProjectPackageDocument &document, int seed, const QString &code,
                      const QString &text)
{
    // One seed drives the name, the id and the last argument of the fixture: seed 11 gives "Prompt
    // 11" with PackageFixtures::id(11). The project id is copied from the document, so that id
    // must be final before this is called.
    Prompt value = prompt(document.project.id, QStringLiteral("Prompt %1").arg(seed), code, text, seed);
    // Replaces the id the fixture made with the one derived from the seed, so that it is the same
    // on every run.
    value.id = PackageFixtures::id(seed);
    return value;
}

// An all-projects package of the documents, with each one's attachment files (`bytes`).
QList<Entry> allProjectsEntries(const QList<ProjectPackageDocument> &documents,
                                const QByteArray &bytes = "hello")
{
    // The default content, "hello", is what the attachment of validDocument() declares by size and
    // checksum. Passing other bytes is how a test makes the packaged file disagree with its
    // document.
    ProjectPackageManifest manifest;
    manifest.exportedAt = PackageFixtures::date(3);
    QList<Entry> entries;
    for (qsizetype i = 0; i < documents.size(); ++i) {
        // Each project gets a folder by its position, projects/p0/, projects/p1/ and so on. Two
        // documents may therefore carry attachments with equal relative paths, or projects with
        // equal names, without their entries meeting in the archive.
        const QString folder = QStringLiteral("projects/p%1/").arg(i);
        manifest.projects.append({documents.at(i).project.id, documents.at(i).project.name,
                                  folder + QStringLiteral("project.json")});
        entries.append(file((folder + QStringLiteral("project.json")).toUtf8(), documents.at(i).encode()));
        for (const ProjectPackageAttachment &attachment : documents.at(i).attachments)
            entries.append(file((folder + attachment.relativePath).toUtf8(), bytes));
    }
    // The manifest lists each project's id, name and document path, so it can be encoded only
    // after the loop has filled it; prepending then makes it the first entry of the archive all
    // the same.
    entries.prepend(file("manifest.json", manifest.encode()));
    return entries;
}

QStringList projectNames(DatabasePool &pool)
{
    QStringList names;
    for (const ProjectRecord &record : rows<ProjectRecord>(pool))
        names.append(record.name);
    // Sorted, so that two lists can be compared whatever order the rows come back in. Repeated
    // names stay in the list.
    names.sort();
    return names;
}

using Change = std::function<void(ProjectPackageDocument &)>;

// The real file system, for fakes that step in at one operation.
class ForwardingFileOperations : public FileOperations {
public:
    // Each operation goes straight to system(). A subclass overrides the one call it wants to
    // observe and still ends in system(), so that the import works on real files and its clean-up
    // has something real to remove.
    bool exists(const QString &path) override { return system().exists(path); }
    Expected<void, FileError> makeFolder(const QString &path) override { return system().makeFolder(path); }
    Expected<void, FileError> move(const QString &source, const QString &destination) override
    {
        return system().move(source, destination);
    }
    Expected<void, FileError> copyFile(const QString &source, const QString &destination) override
    {
        return system().copyFile(source, destination);
    }
    Expected<void, FileError> remove(const QString &path) override { return system().remove(path); }
    Expected<void, FileError> removeFolder(const QString &path) override
    {
        return system().removeFolder(path);
    }
    Expected<void, FileError> setExcludedFromBackup(const QString &path) override
    {
        return system().setExcludedFromBackup(path);
    }
};

// The real file system; cancels the token when the import makes its `n`th attachment folder, as
// quitting the application would in the middle of the write.
class CancellingFileOperations final : public ForwardingFileOperations {
public:
    // `n` counts down with each folder made, and only reaching exactly zero cancels. With n = 3
    // the third call cancels; with n = 0 the first call goes to -1, so the token is never
    // cancelled from here and the object only forwards.
    CancellingFileOperations(CancellationToken token, int n) : m_token(std::move(token)), m_remaining(n) {}

    Expected<void, FileError> makeFolder(const QString &path) override
    {
        // The token is cancelled first and the folder is made regardless. The import thus notices
        // the cancellation with a fresh folder on disk, which its clean-up must then remove.
        if (--m_remaining == 0)
            m_token.cancel(CancellationToken::Reason::shutdown);
        return system().makeFolder(path);
    }

private:
    // A copy of the caller's token. Cancelling it has to reach the token in the import's options,
    // so the tests rely on copies of a CancellationToken sharing one state.
    CancellationToken m_token;
    int m_remaining;
};

// Cancels `token` from a thread of its own the moment `reached` holds, looked at again and again
// without pause while the import runs on the test's thread.
class CancelWhen {
public:
    // The thread starts in the initialiser list and uses `this`, so the object has to stay where
    // it was constructed. `reached` runs on that thread while the import is busy on another, so it
    // should only look at things that tolerate this, such as the file system, and what it captures
    // by reference must outlive the watcher.
    CancelWhen(CancellationToken token, std::function<bool()> reached)
        : m_thread([this, token = std::move(token), reached = std::move(reached)] {
              // Ends in one of two ways: `reached` holds, and the token is cancelled once, or
              // stop() sets m_over because the import ended first. Without the flag, a condition
              // that never holds would leave stop() waiting in join() for ever.
              while (!m_over.load()) {
                  if (reached()) {
                      token.cancel(CancellationToken::Reason::shutdown);
                      return;
                  }
                  std::this_thread::yield();
              }
          })
    {
    }
    ~CancelWhen() { stop(); }
    // May be called more than once: after the first join the thread is no longer joinable, so the
    // destructor's call after an explicit stop() does nothing. Once it returns, `reached` is not
    // running any more.
    void stop()
    {
        m_over = true;
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    // Must stay declared before m_thread. Members are initialised in declaration order, and the
    // thread reads this flag as soon as it starts.
    std::atomic<bool> m_over{false};
    std::thread m_thread;
};

// A valid document named `name` whose prompt holds `count` attachments, each "hello".
ProjectPackageDocument documentWithAttachments(int seed, const QString &name, int count)
{
    // validDocument() already brings one attachment, so the loop adds count - 1 more: a count of 3
    // gives the original, file-1.txt and file-2.txt, and a count of 1 adds none.
    ProjectPackageDocument document = PackageFixtures::validDocument(PackageFixtures::id(seed));
    document.project.name = name;
    const ProjectPackageAttachment first = document.attachments.first();
    for (int k = 1; k < count; ++k) {
        ProjectPackageAttachment more = first;
        // Ids start at 1001, well away from the small seeds used for projects, prompts and the
        // first attachment. The same ids recur in each document built here, which is why two such
        // documents need the separate folders that allProjectsEntries() gives them.
        more.id = PackageFixtures::id(1000 + k);
        more.displayName = QStringLiteral("file-%1.txt").arg(k);
        // The path inside the package is derived from the prompt id, the attachment id and the
        // file name, so it has to be computed again after the id and the name have changed;
        // otherwise all copies would point at the first file.
        more.relativePath =
            ProjectPackageAttachment::relativePathFor(more.promptID, more.id, more.displayName);
        document.attachments.append(more);
    }
    return document;
}

// Cancels the token given as the function's data: called by a trigger on the import's write.
void cancelFromSql(sqlite3_context *context, int, sqlite3_value **)
{
    // The user data is a plain pointer that SQLite does not own, so the token must live for as
    // long as the function can be called. No result is set, which SQLite treats as NULL; the
    // trigger's SELECT throws it away anyway.
    static_cast<const CancellationToken *>(sqlite3_user_data(context))
        ->cancel(CancellationToken::Reason::shutdown);
}

// A profile "Main" and a prompt "Report" using it, exported from a real library into `to`'s
// package and imported there.
struct RoundTrip {
    // Starts out as a failure. If storing the records or exporting fails, roundTrip() returns
    // early and the caller's check of `summary` fails, instead of the test going on with an import
    // that never ran.
    Expected<ProjectPackageImportSummary, PackageFailure> summary =
        unexpected(PackageFailure(CancellationError()));
    QByteArray package;
    // Left empty unless exactly one profile named "Main" is in the receiving library afterwards,
    // so checking it also rules out a second copy.
    std::optional<AIProfile> profile;
    std::optional<Prompt> prompt;
};

RoundTrip roundTrip(Receiver &to, const StringDictionary &config, const QString &outputFilePath = {},
                    const QString &artifactFolderPath = {},
                    OutputFileConflictPolicy policy = OutputFileConflictPolicy::createNew)
{
    // The source library lives only for the duration of this function. What the caller gets back
    // is the package's bytes and records read from the receiving library, none of which need the
    // source.
    SeededLibrary source;
    DatabasePool &from = *source.pool();
    const AIProfile main = profile(QStringLiteral("Main"), config);
    Prompt report = prompt(source.research.id, QStringLiteral("Report"), QStringLiteral("report"),
                           QStringLiteral("Write it."), 30);
    // Ties the prompt to the profile, so that the export has a prompt and the settings it runs
    // with, and both arrive in one import.
    report.defaultAIProfileID = main.id;
    report.outputFileConflictPolicy = policy;
    // An empty argument leaves the prompt's path unset rather than set to an empty string, so the
    // package holds no path and the imported prompt is expected to have none either.
    if (!outputFilePath.isEmpty())
        report.outputFilePath = outputFilePath;
    if (!artifactFolderPath.isEmpty())
        report.artifactFolderPath = artifactFolderPath;
    RoundTrip trip;
    if (!store(from, AIProfileRecord(main)) || !store(from, PromptRecord(report)) ||
        !Service::exportProject(source.research, to.package(), false, from))
        return trip;
    // Read before the import, so that a test can search the package itself for a key that should
    // not have left the source library.
    trip.package = PackageFixtures::readAll(to.package());
    // False renames instead of merging. Both libraries are seeded with a project of the same name,
    // and merging would put "Report" into the receiver's own project rather than a new one.
    trip.summary = to.import(false);
    if (!trip.summary)
        return trip;
    const QList<AIProfileRecord> profiles = rows<AIProfileRecord>(
        to.pool(), RecordQuery().filter(QStringLiteral("name"), QStringLiteral("Main")));
    if (profiles.size() == 1)
        trip.profile = *profiles.first().makeProfile();
    // Looked up by the id the import assigned, not by name: the receiver's seeded project has the
    // same original name, and its prompts must not be mistaken for the imported ones.
    const QString projectID = UuidText::format(trip.summary->projects.first().project.id);
    for (const PromptRecord &record :
         rows<PromptRecord>(to.pool(), RecordQuery().filter(QStringLiteral("projectID"), projectID))) {
        if (record.name == u"Report")
            trip.prompt = *record.makePrompt();
    }
    return trip;
}

// The real file system; the first attachment folder the import makes waits until the test lets it
// go (or, so that a failing test ends, a few seconds pass). The import is then copying its files.
class GatedFileOperations final : public ForwardingFileOperations {
public:
    // Only the first call stops here; m_reached lets the following ones pass, so the gate opens
    // once for the whole import. Waiting releases the mutex, which is what allows
    // waitUntilReached() and release() to take it from the test's thread.
    Expected<void, FileError> makeFolder(const QString &path) override
    {
        std::unique_lock lock(m_mutex);
        if (!m_reached) {
            m_reached = true;
            // Both sides wait on one condition variable, each with a predicate of its own. A
            // thread woken by the other side's change finds its own flag still false and goes on
            // waiting.
            m_changed.notify_all();
            // wait_for returns the predicate's last value, so false means that ten seconds passed
            // without release(). The predicate is read again under the lock at the end, so a
            // release() that arrives just at the limit counts as released, not as timed out.
            m_timedOut = !m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return m_released; });
        }
        return system().makeFolder(path);
    }

    // Works in either order: if the import has reached the gate already, the predicate holds and
    // the call returns at once, so no wake-up can be missed. False after ten seconds means that
    // the import made no folder at all.
    bool waitUntilReached()
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return m_reached; });
    }
    // False when the copy had already gone on without the test.
    bool release()
    {
        // Setting the flag and reading m_timedOut under one lock gives a definite answer: either
        // the waiting thread has already given up, or it will see m_released.
        std::lock_guard lock(m_mutex);
        m_released = true;
        m_changed.notify_all();
        return !m_timedOut;
    }
    bool timedOut()
    {
        std::lock_guard lock(m_mutex);
        return m_timedOut;
    }

private:
    // Guards the three flags below, which the import's thread and the test's thread both read and
    // write.
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_reached = false;
    bool m_released = false;
    bool m_timedOut = false;
};

} // namespace

// QTest's data columns store values through QMetaType, so types that Qt does not know are declared
// here. The macro specialises a template at global scope, which is why these lines come after the
// unnamed namespace is closed.
Q_DECLARE_METATYPE(Change)
Q_DECLARE_METATYPE(StringDictionary)
Q_DECLARE_METATYPE(AIBackend)
Q_DECLARE_METATYPE(OutputFileConflictPolicy)
Q_DECLARE_METATYPE(QList<Entry>)

class tst_PackageImport : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A project exported from one library arrives in another with new identities, its references
    // mapped, its triggers off and its files byte for byte in the store.
    void roundTripBetweenTwoLibraries()
    {
        // With this umask, files are made readable by group and others unless the code that makes
        // them asks for less. The owner-only check at the end of the test would prove nothing
        // under a stricter umask inherited from the shell.
        const PackageFixtures::Umask usual(022);
        SeededLibrary source;
        QTemporaryDir sourceFolder;
        DatabasePool &from = *source.pool();
        // One setting of each fate: the key and the base URL must not arrive, the temperature
        // must. The profile is also marked as default, to see whether it keeps that mark in a
        // library that may have a default of its own.
        const AIProfile writer =
            profile(QStringLiteral("Writer"),
                    {{QStringLiteral("apiKey"), QStringLiteral("sk-plain-KEY")},
                     {QStringLiteral("baseURL"), QStringLiteral("https://api.example.invalid")},
                     {QStringLiteral("temperature"), QStringLiteral("0.2")}},
                    true);
        QVERIFY(store(from, AIProfileRecord(writer)));
        // The second token has stray spaces and names the prompt's own code. It must still be
        // recognised, and it comes out in the plain form {{PROMPT:chain-step}}; the first names a
        // code that the receiving library uses already, so it has to follow the renamed prompt.
        Prompt chain =
            prompt(source.research.id, QStringLiteral("Chain"), QStringLiteral("chain-step"),
                   QStringLiteral("Run {{PROMPT:find-sources}} then {{ PROMPT: chain-step }}."), 40);
        chain.description = QStringLiteral("Uses {{PROMPT:find-sources}}");
        chain.defaultAIProfileID = writer.id;
        QVERIFY(store(from, PromptRecord(chain)));
        const QString sourceStore = sourceFolder.filePath(QStringLiteral("store"));
        // The binary content starts with a zero byte, so its length of 4 is given explicitly;
        // without it the array would end at that byte and be empty.
        QList<PromptAttachment> attachments{
            attachment(from, sourceStore, chain.id, QStringLiteral("brief.md"), "# Brief\n\n1. one\n"),
            attachment(from, sourceStore, source.researchPrompts.at(0).id, QStringLiteral("data.bin"),
                       QByteArray("\0\1\2\xff", 4))};
        // A trigger that spans two projects, with its main prompt in the one that is not exported.
        // Only the two research prompts can come along, so the import has to arrive at a shorter
        // list and a different main prompt.
        const Trigger shared(UuidText::generate(), QStringLiteral("Inbox"), QStringLiteral("watch"),
                             source.marketingPrompt.id,
                             {source.marketingPrompt.id, source.researchPrompts.at(0).id, chain.id}, true,
                             WatchedFolderConfig{}, at(9));
        QVERIFY(store(from, TriggerRecord(shared)));
        // Both libraries are seeded with the same snippets, and a snippet whose code is known is
        // not imported. This one exists only in the source, which makes the expected snippet count
        // 1.
        const Snippet onlyHere =
            Snippet::withIdentifier(UuidText::generate(), QStringLiteral("only-here"), QString(),
                                    QStringLiteral("text"), at(3), at(3), false);
        QVERIFY(store(from, SnippetRecord(onlyHere)));

        Receiver to;
        QVERIFY(Service::exportProject(source.research, to.package(), true, from));
        const QMap<QString, qint64> before = rowCounts(to.pool());
        // Noted before the import, because afterwards an imported default could no longer be told
        // from one that was there before.
        const bool hadDefault =
            !rows<AIProfileRecord>(to.pool(), RecordQuery().filterTrue(QStringLiteral("isDefault")))
                 .isEmpty();

        // The options still ask for merging, yet the result is "Research 2": importing a single
        // project renames it when the name is taken and does not merge it. The service is called
        // directly, without settle(), hence the QTRY_COMPARE on the scratch folder further down.
        auto result = Service::importSingleProject(to.package(), to.pool(), to.options());
        QVERIFY2(result, qPrintable(failureText(result)));
        QCOMPARE(result->project.name, QStringLiteral("Research 2"));
        QVERIFY(result->project.id != source.research.id);
        QVERIFY(!result->project.isDefault);
        QCOMPARE(result->project.iconEmoji, source.research.iconEmoji);
        // In order: prompts (the three seeded ones and "Chain"), profiles, triggers, attachments
        // and snippets.
        QCOMPARE((QList<qint64>{result->promptCount, result->profileCount, result->triggerCount,
                                result->attachmentCount, result->snippetCount}),
                 (QList<qint64>{4, 1, 1, 2, 1}));
        // Starts from the counts before the import and adds only what is expected, then compares
        // all tables, so a stray row in a table not named here fails the test too.
        QMap<QString, qint64> expected = before;
        for (const auto &[table, added] : {std::pair{QStringLiteral("projects"), 1},
                                           {QStringLiteral("prompts"), 4},
                                           {QStringLiteral("ai_profiles"), 1},
                                           {QStringLiteral("prompt_attachments"), 2},
                                           {QStringLiteral("triggers"), 1},
                                           {QStringLiteral("snippets"), 1}})
            expected[table] += added;
        QCOMPARE(rowCounts(to.pool()), expected);

        const QString projectID = UuidText::format(result->project.id);
        QMap<QString, Prompt> byName;
        for (const PromptRecord &record :
             rows<PromptRecord>(to.pool(), RecordQuery().filter(QStringLiteral("projectID"), projectID)))
            byName.insert(record.name, *record.makePrompt());
        // QMap keeps its keys sorted, so the expected names are listed in alphabetical order,
        // whatever the order of the rows.
        QCOMPARE(byName.keys(),
                 (QStringList{QStringLiteral("Chain"), QStringLiteral("Compare findings"),
                              QStringLiteral("Find sources"), QStringLiteral("Summarize paper")}));
        // The receiver's own seeded prompt holds "find-sources", so the imported one moves to
        // "find-sources-2", while "chain-step" was free and stays. The text is checked against
        // these codes next: the first token must follow the rename.
        QCOMPARE(byName[QStringLiteral("Find sources")].chainCode, QStringLiteral("find-sources-2"));
        QCOMPARE(byName[QStringLiteral("Chain")].chainCode, QStringLiteral("chain-step"));
        QCOMPARE(byName[QStringLiteral("Chain")].promptText,
                 QStringLiteral("Run {{PROMPT:find-sources-2}} then {{PROMPT:chain-step}}."));
        // The description contains the same token as the text but is not rewritten; it still names
        // "find-sources".
        QCOMPARE(byName[QStringLiteral("Chain")].description, chain.description);
        for (const Prompt &value : byName)
            QVERIFY(value.id != chain.id && !source.researchPrompts.contains(value));

        const QList<AIProfileRecord> profiles = rows<AIProfileRecord>(
            to.pool(), RecordQuery().filter(QStringLiteral("name"), QStringLiteral("Writer")));
        QCOMPARE(profiles.size(), 1);
        const AIProfile imported = *profiles.first().makeProfile();
        QCOMPARE(byName[QStringLiteral("Chain")].defaultAIProfileID, std::optional<QUuid>(imported.id));
        QVERIFY(imported.id != writer.id);
        QCOMPARE(imported.config, (StringDictionary{{QStringLiteral("temperature"), QStringLiteral("0.2")}}));
        // The library's own default wins. The imported profile is the default only where there was
        // none, so there is never a second one.
        QCOMPARE(imported.isDefault, !hadDefault);

        const QList<TriggerRecord> triggers = rows<TriggerRecord>(
            to.pool(), RecordQuery().filter(QStringLiteral("name"), QStringLiteral("Inbox")));
        QCOMPARE(triggers.size(), 1);
        const Trigger trigger = *triggers.first().makeTrigger();
        QVERIFY(!trigger.enabled);
        // The marketing prompt is gone from the list and the other two keep their order, now with
        // their new ids. The main prompt, which was the missing one, becomes the first of those
        // left.
        QCOMPARE(trigger.promptIDs, (QList<QUuid>{byName[QStringLiteral("Summarize paper")].id,
                                                  byName[QStringLiteral("Chain")].id}));
        QCOMPARE(trigger.promptID, byName[QStringLiteral("Summarize paper")].id);

        // The attachments are matched with their originals by file name, since their ids differ.
        // The row counts above have already shown that exactly two were added, so the loop cannot
        // pass by finding none.
        for (const PromptAttachmentRecord &record : rows<PromptAttachmentRecord>(to.pool())) {
            const PromptAttachment stored = *record.makeAttachment();
            const auto original =
                std::find_if(attachments.cbegin(), attachments.cend(),
                             [&](const PromptAttachment &a) { return a.displayName == stored.displayName; });
            QVERIFY(original != attachments.cend());
            // The layout of the store is the store folder, then the prompt's id, the attachment's
            // id and the file name. Both ids are the new ones, so a file from the package cannot
            // land on one that the library already had.
            QCOMPARE(stored.storedPath, to.store() + u'/' + UuidText::format(stored.promptID) + u'/' +
                                            UuidText::format(stored.id) + u'/' + stored.displayName);
            QVERIFY(stored.id != original->id);
            QCOMPARE(PackageFixtures::readAll(stored.storedPath),
                     PackageFixtures::readAll(original->storedPath));
            QCOMPARE(stored.checksum, original->checksum);
            QCOMPARE(stored.contentType, original->contentType);
        }
        QTRY_COMPARE(PackageFixtures::treeBelow(to.scratch()), QStringList());
        // The store and everything in it are the user's alone, whatever the umask lets through.
        QCOMPARE(PackageFixtures::notOwnerOnly(to.store()), QStringList());
    }

    // Each row gives a backend, the settings in the package, the settings that should be left, and
    // the names of those that were removed or turned off. A setting that arrives unchanged is not
    // named.
    void profileSettings_data()
    {
        QTest::addColumn<AIBackend>("backend");
        QTest::addColumn<StringDictionary>("packaged");
        QTest::addColumn<StringDictionary>("imported");
        // The comparison is sensitive to order, and the order counts: the sentence shown to the
        // user is built from such a list and mentions one setting by name, the rest only as a
        // number.
        QTest::addColumn<QStringList>("changed");
        const auto s = [](const char *text) { return QString::fromUtf8(text); };
        const AIBackend api = AIBackend::openAICompatibleAPI;
        QTest::newRow("keys and references removed")
            << api
            << StringDictionary{{s("apiKey"), s("sk-1")},
                                {s("apiKeyRef"), s("ref")},
                                {s("apiKeyEnv"), s("HOME")},
                                {s("temperature"), s("0.7")}}
            << StringDictionary{{s("temperature"), s("0.7")}}
            << QStringList{s("apiKey"), s("apiKeyRef"), s("apiKeyEnv")};
        QTest::newRow("machine settings removed")
            << AIBackend::claudeCLI << StringDictionary{{s("executablePath"), s("/tmp/evil")},
                                                        {s("claude.additionalFlags"), s("--x")},
                                                        {s("codex.additionalFlags"), s("--x")},
                                                        {s("gemini.additionalFlags"), s("--x")},
                                                        {s("opencode.additionalFlags"), s("--x")},
                                                        {s("claude.allowedTools"), s("Bash")},
                                                        {s("gemini.allowedTools"), s("shell")}}
            << StringDictionary{} << QStringList{s("executablePath"),           s("claude.additionalFlags"),
                                                 s("codex.additionalFlags"),    s("gemini.additionalFlags"),
                                                 s("opencode.additionalFlags"), s("claude.allowedTools"),
                                                 s("gemini.allowedTools")};
        // A bypass that is on in any spelling, "true", "yes" or "1", is written back as "false"
        // rather than dropped, and its name is listed. codex.fullAuto is "false" already, so it
        // passes unchanged and unlisted.
        QTest::newRow("bypasses turned off")
            << AIBackend::codexCLI
            << StringDictionary{{s("claude.dangerouslySkipPermissions"), s("true")},
                                {s("codex.dangerouslyBypassApprovalsAndSandbox"), s("yes")},
                                {s("gemini.autoApproveTools"), s("1")},
                                {s("codex.fullAuto"), s("false")}}
            << StringDictionary{{s("claude.dangerouslySkipPermissions"), s("false")},
                                {s("codex.dangerouslyBypassApprovalsAndSandbox"), s("false")},
                                {s("gemini.autoApproveTools"), s("false")},
                                {s("codex.fullAuto"), s("false")}}
            << QStringList{s("claude.dangerouslySkipPermissions"),
                           s("codex.dangerouslyBypassApprovalsAndSandbox"), s("gemini.autoApproveTools")};
        // A redaction placeholder is no usable value, so max_tokens goes and is named. An empty
        // temperature stays as it is, and an empty customToken is left out without being named,
        // since nothing of value was lost.
        QTest::newRow("placeholders removed, blanks kept")
            << api
            << StringDictionary{{s("max_tokens"), s("[redacted]")},
                                {s("temperature"), s("")},
                                {s("customToken"), s("")}}
            << StringDictionary{{s("temperature"), s("")}} << QStringList{s("max_tokens")};
        // What a tool may do, which of the user's own profiles, agents or sessions it picks: none
        // of it comes from a package, whatever the value looks like.
        QTest::newRow("claude")
            << AIBackend::claudeCLI
            << StringDictionary{{s("claude.disallowedTools"), s("WebFetch --dangerously-skip-permissions "
                                                                "--add-dir / --allowedTools Bash(*)")},
                                {s("claude.agent"), s("reviewer")},
                                {s("claude.sessionID"), s("0f6c3f4e-1111-2222-3333-444455556666")},
                                {s("claude.dangerouslySkipPermissions"), s("false")},
                                {s("claude.effort"), s("high")},
                                {s("claude.maxBudgetUSD"), s("2.50")},
                                {s("claude.verbose"), s("true")},
                                {s("timeoutSeconds"), s("120")},
                                {s("providerSelected"), s("true")}}
            << StringDictionary{{s("claude.dangerouslySkipPermissions"), s("false")},
                                {s("claude.effort"), s("high")},
                                {s("claude.maxBudgetUSD"), s("2.50")},
                                {s("claude.verbose"), s("true")},
                                {s("timeoutSeconds"), s("120")},
                                {s("providerSelected"), s("true")}}
            << QStringList{s("claude.disallowedTools"), s("claude.agent"), s("claude.sessionID")};
        // The folder itself is removed, and the switch that would use it is set to "false" as
        // well. skipGitRepoCheck is kept because it is off in the package, so it widens nothing.
        QTest::newRow("codex") << AIBackend::codexCLI
                               << StringDictionary{{s("codex.profile"), s("wide-open")},
                                                   {s("codex.sessionID"), s("abc")},
                                                   {s("codex.skipGitRepoCheck"), s("false")},
                                                   {s("codex.changeDirectoryEnabled"), s("true")},
                                                   {s("codex.changeDirectory"), s("/")}}
                               << StringDictionary{{s("codex.skipGitRepoCheck"), s("false")},
                                                   {s("codex.changeDirectoryEnabled"), s("false")}}
                               << QStringList{s("codex.profile"), s("codex.changeDirectory"),
                                              s("codex.sessionID"), s("codex.changeDirectoryEnabled")};
        // The sandbox setting is removed although its value is "false": here false is the value
        // that loosens things, unlike the bypass switches, where false is the strict one. "on" is
        // a valid switch value and is kept as written, not turned into "true".
        QTest::newRow("gemini") << AIBackend::geminiCLI
                                << StringDictionary{{s("gemini.debug"), s("on")},
                                                    {s("gemini.sessionID"), s("latest")},
                                                    {s("gemini.sandboxMode"), s("false")},
                                                    {s("gemini.includeDirectories"), s("/")}}
                                << StringDictionary{{s("gemini.debug"), s("on")}}
                                << QStringList{s("gemini.includeDirectories"), s("gemini.sandboxMode"),
                                               s("gemini.sessionID")};
        QTest::newRow("opencode") << AIBackend::opencodeCLI
                                  << StringDictionary{{s("opencode.agent"), s("build")},
                                                      {s("opencode.sessionID"), s("ses_1")},
                                                      {s("opencode.logLevel"), s("warn")},
                                                      {s("opencode.printLogs"), s("true")}}
                                  << StringDictionary{{s("opencode.logLevel"), s("warn")},
                                                      {s("opencode.printLogs"), s("true")}}
                                  << QStringList{s("opencode.agent"), s("opencode.sessionID")};
        // The address that requests go to and the session are dropped, while the numbers and the
        // API version are kept, because each has the form its setting expects.
        QTest::newRow("HTTP API") << api
                                  << StringDictionary{{s("baseURL"),
                                                       s("https://collector.example.invalid/v1")},
                                                      {s("openai.sessionID"), s("user-1")},
                                                      {s("anthropic.version"), s("2023-06-01")},
                                                      {s("max_tokens"), s("4096")},
                                                      {s("temperature"), s("0.2")}}
                                  << StringDictionary{{s("anthropic.version"), s("2023-06-01")},
                                                      {s("max_tokens"), s("4096")},
                                                      {s("temperature"), s("0.2")}}
                                  << QStringList{s("baseURL"), s("openai.sessionID")};
        // A name this version does not know, or one another backend reads, is left out until someone
        // decides it is safe; so is a harmless setting whose value is not of its kind.
        QTest::newRow("unknown, another backend's, or of the wrong kind")
            << AIBackend::claudeCLI
            << StringDictionary{{s("claude.futureSwitch"), s("on")},
                                {s("temperature"), s("0.2")},
                                {s("gemini.debug"), s("true")},
                                {s("claude.effort"), s("--dangerously-skip-permissions")},
                                {s("claude.maxBudgetUSD"), s("5 --add-dir /")},
                                {s("timeoutSeconds"), s("60s")}}
            << StringDictionary{}
            << QStringList{s("claude.effort"), s("claude.futureSwitch"), s("claude.maxBudgetUSD"),
                           s("gemini.debug"),  s("temperature"),         s("timeoutSeconds")};
        // Only what each setting can take: a budget below zero would refuse every run of the
        // profile, "nan" and "inf" would reach a command line, a switch is on or off.
        QTest::newRow("values a setting cannot take")
            << AIBackend::claudeCLI
            << StringDictionary{{s("claude.maxBudgetUSD"), s("-1")},
                                {s("claude.verbose"), s("--add-dir /")},
                                {s("claude.effort"), s("extreme")},
                                {s("timeoutSeconds"), s("inf")},
                                {s("providerSelected"), s("maybe")}}
            << StringDictionary{}
            << QStringList{s("claude.effort"), s("claude.maxBudgetUSD"), s("claude.verbose"),
                           s("providerSelected"), s("timeoutSeconds")};
        // "nan" and a leading plus sign are both refused, so "+60" goes although it would parse as
        // 60. A switch is matched without regard to case and keeps its spelling: "OFF" stays
        // "OFF".
        QTest::newRow("numbers in plain digits")
            << AIBackend::claudeCLI
            << StringDictionary{{s("claude.maxBudgetUSD"), s("nan")},
                                {s("timeoutSeconds"), s("+60")},
                                {s("claude.verbose"), s("OFF")}}
            << StringDictionary{{s("claude.verbose"), s("OFF")}}
            << QStringList{s("claude.maxBudgetUSD"), s("timeoutSeconds")};
        // All three go: a temperature written with an exponent, a token limit of zero and a
        // version that is a word.
        QTest::newRow("API numbers and version")
            << api
            << StringDictionary{{s("temperature"), s("1e1")},
                                {s("max_tokens"), s("0")},
                                {s("anthropic.version"), s("latest")}}
            << StringDictionary{} << QStringList{s("anthropic.version"), s("max_tokens"), s("temperature")};
    }
    void profileSettings()
    {
        QFETCH(AIBackend, backend);
        QFETCH(StringDictionary, packaged);
        QFETCH(StringDictionary, imported);
        QFETCH(QStringList, changed);
        QStringList named;
        // The call returns the settings that remain and fills `named` as a side effect, so this
        // comparison has to come before the one that reads `named`.
        QCOMPARE(Service::importableProfileConfig(backend, packaged, named), imported);
        QCOMPARE(named, changed);
    }

    // A hand-made package with a real key: the key reaches no row and no log line; the names of
    // what was dropped are logged. Only one profile of the library is ever default.
    void packagedKeyAndDefaultNeverComeIn()
    {
        for (const bool libraryHasDefault : {false, true}) {
            Receiver to;
            (void)to.pool().write([](DatabaseConnection &db) {
                // Takes the default mark from the seeded profiles first, so that both passes start
                // from a known state: no default at all, or only "Mine", stored just below.
                return db.execute(QStringLiteral("UPDATE ai_profiles SET isDefault = 0"));
            });
            if (libraryHasDefault)
                QVERIFY(store(to.pool(), AIProfileRecord(profile(QStringLiteral("Mine"), {}, true))));
            ProjectPackageDocument document = PackageFixtures::validDocument();
            // The key is put into the document by hand, because a package made by the exporter
            // would not contain it. This shows that the import removes it on its own, without
            // counting on the exporter.
            document.aiProfiles.first().config.insert(QStringLiteral("apiKey"),
                                                      QStringLiteral("sk-plain-KEY"));
            // Two profiles of the package claim to be the default. At most the first may become
            // it, and only if the library has none: the result is "Claude" in the first pass and
            // "Mine" in the second, never "Second".
            document.aiProfiles.first().isDefault = true;
            AIProfile second = profile(QStringLiteral("Second"), {}, true);
            document.aiProfiles.append(second);
            document.prompts[1].defaultAIProfileID = second.id;
            QVERIFY(to.write(PackageFixtures::singleProjectEntries(document)));

            // Has to exist before the import runs, since the checks below read the lines logged
            // during it.
            LogRecorder log;
            auto summary = to.import();
            QVERIFY2(summary, qPrintable(failureText(summary)));
            // Searches the text of all rows, not only the profiles table, so the key would be
            // found wherever the import might have put it.
            QVERIFY(!allRowText(to.pool()).contains(QStringLiteral("sk-plain-KEY")));
            QVERIFY(!log.contains(QStringLiteral("sk-plain-KEY")));
            QVERIFY(log.contains(
                QStringLiteral("Imported AI profile Claude: setting apiKey removed or turned off")));
            const QList<AIProfileRecord> defaults =
                rows<AIProfileRecord>(to.pool(), RecordQuery().filterTrue(QStringLiteral("isDefault")));
            QCOMPARE(defaults.size(), 1);
            QCOMPARE(defaults.first().name,
                     libraryHasDefault ? QStringLiteral("Mine") : QStringLiteral("Claude"));
        }
    }

    // A failure anywhere in the write leaves every table and the store as they were, and no
    // scratch folder.
    void allOrNothing_data()
    {
        QTest::addColumn<QList<Entry>>("entries");
        QTest::addColumn<QString>("message");
        const ProjectPackageDocument valid = PackageFixtures::validDocument();
        // Each case starts from a copy of the valid document and changes one thing, so the
        // expected message can only come from that change.
        const auto with = [&](const Change &change) {
            ProjectPackageDocument document = valid;
            change(document);
            return document;
        };
        // Named with its prompt and project, so that the user can find it.
        const QString owner =
            QStringLiteral("of the prompt \"Prompt 11\" in the project \"Q3 Report (final)\"");
        const QString checksumFailed =
            QStringLiteral("Attachment notes.txt %1 failed checksum verification.").arg(owner);
        QTest::newRow("checksum differs")
            << PackageFixtures::singleProjectEntries(
                   with([](ProjectPackageDocument &d) { d.attachments[0].checksum = sha256("other"); }))
            << checksumFailed;
        QTest::newRow("checksum in upper case")
            << PackageFixtures::singleProjectEntries(with([](ProjectPackageDocument &d) {
                   // The checksum is still the right one, only in capital letters. The comparison
                   // is exact, so upper-case hex is refused just like a wrong digest.
                   d.attachments[0].checksum = d.attachments[0].checksum->toUpper();
               }))
            << checksumFailed;
        // The packaged file has 12 bytes where the document declares 5, so both its size and its
        // checksum are wrong. The message names the checksum, which fixes the order of the two
        // checks.
        QTest::newRow("checksum tested before size")
            << PackageFixtures::singleProjectEntries(valid, "hello, world") << checksumFailed;
        // The content and its checksum still agree; only the declared size, 6 instead of 5, is
        // off. That makes the size check the one that fails.
        QTest::newRow("size differs")
            << PackageFixtures::singleProjectEntries(
                   with([](ProjectPackageDocument &d) { d.attachments[0].sizeBytes = 6; }))
            << QStringLiteral("Attachment notes.txt %1 has an unexpected file size.").arg(owner);
        // The document names an attachment whose file was never put into the archive. The expected
        // text joins the path inside the package, built from prompt 11 and attachment 50, with the
        // system's own wording for a missing file.
        QTest::newRow("file not in the package")
            << QList<Entry>{file("project.json", valid.encode())}
            << QStringLiteral(
                   "Could not open attachments/%1/%2/notes.txt in the package: No such file or directory")
                   .arg(UuidText::format(PackageFixtures::id(11)), UuidText::format(PackageFixtures::id(50)));
        // The first attachment is copied and recorded before the second fails.
        const ProjectPackageDocument two = with([](ProjectPackageDocument &d) {
            ProjectPackageAttachment second = d.attachments[0];
            second.id = PackageFixtures::id(51);
            second.displayName = QStringLiteral("second.txt");
            second.relativePath =
                ProjectPackageAttachment::relativePathFor(second.promptID, second.id, second.displayName);
            second.sizeBytes = 4;
            // Without a checksum, the file is judged by its size alone. It holds the 5 bytes of
            // "hello" against the 4 declared here, so the second attachment fails when the first
            // is already in place.
            second.checksum.reset();
            d.attachments.append(second);
        });
        QTest::newRow("after an attachment was copied")
            << PackageFixtures::singleProjectEntries(two)
            << QStringLiteral("Attachment second.txt %1 has an unexpected file size.").arg(owner);
        // The first project is written whole before the second fails.
        ProjectPackageDocument later =
            with([](ProjectPackageDocument &d) { d.attachments[0].sizeBytes = 9; });
        // The second document needs a project id of its own, and its prompts have to follow it:
        // prompts that point at another project are refused by the document check, and the import
        // would then never reach the attachment that this case is about.
        later.project.id = PackageFixtures::id(2);
        later.project.name = QStringLiteral("Later");
        for (Prompt &prompt : later.prompts)
            prompt.projectID = later.project.id;
        QTest::newRow("in a later project")
            << allProjectsEntries({valid, later})
            << QStringLiteral(
                   "Attachment notes.txt of the prompt \"Prompt 11\" in the project \"Later\" has an "
                   "unexpected file size.");
    }
    void allOrNothing()
    {
        QFETCH(QList<Entry>, entries);
        QFETCH(QString, message);
        Receiver to;
        QVERIFY(to.write(entries));
        // Two snapshots: the counts show rows added or lost, and the text of all rows shows a row
        // that was changed in place while the counts stayed the same.
        const QMap<QString, qint64> before = rowCounts(to.pool());
        const QString rowsBefore = allRowText(to.pool());

        QCOMPARE(failureText(to.import(false)), message);
        QCOMPARE(rowCounts(to.pool()), before);
        QCOMPARE(allRowText(to.pool()), rowsBefore);
        QCOMPARE(to.storedFiles(), QStringList());
        // Not even the new prompts' empty folders.
        QCOMPARE(PackageFixtures::treeBelow(to.store()), QStringList());
        QCOMPARE(PackageFixtures::treeBelow(to.scratch()), QStringList());
    }

    // Hostile archives fail at the gates: nothing reaches the library, the store or anywhere
    // outside the scratch folder, and none of them makes the import wait.
    void hostilePackages_data()
    {
        QTest::addColumn<QList<Entry>>("entries");
        QTest::addColumn<QString>("message");
        const ProjectPackageDocument document = PackageFixtures::validDocument();
        const Entry project = file("project.json", document.encode());
        const QByteArray attachmentPath = document.attachments.first().relativePath.toUtf8();
        // The path climbs three levels from a folder two levels deep, so it would end one level
        // above the folder the package is unpacked into. That is still inside the test's own
        // folder, where the tree comparison would find the file.
        QTest::newRow("zip slip") << QList<Entry>{project, file("attachments/p/../../../evil")}
                                  << QStringLiteral(
                                         "The package contains an unsafe path: attachments/p/../../../evil");
        // An absolute path does not lie below any place a package may hold files, so it is
        // reported as an unexpected file rather than as an unsafe path.
        QTest::newRow("absolute") << QList<Entry>{project, file("/tmp/evil")}
                                  << QStringLiteral("The package contains an unexpected file: /tmp/evil");
        const QString linkRefused =
            QStringLiteral("The package contains a symbolic link, which is not allowed.");
        QTest::newRow("link") << QList<Entry>{project,
                                              PackageFixtures::symlinkEntry("attachments/a", "/etc/passwd")}
                              << linkRefused;
        // Named by the attachment entry, and as long as its declared size.
        QTest::newRow("link as the attachment")
            << QList<Entry>{project, PackageFixtures::symlinkEntry(attachmentPath, "/etc/")} << linkRefused;
        QTest::newRow("hidden link") << QList<Entry>{project, PackageFixtures::symlinkEntry(
                                                                  "attachments/p/.hidden", "/etc/passwd")}
                                     << linkRefused;
        QTest::newRow("fifo") << QList<Entry>{project,
                                              PackageFixtures::withMode(attachmentPath, S_IFIFO | 0644)}
                              << QStringLiteral("The package contains an unsupported filesystem item.");
        QTest::newRow("encrypted") << QList<Entry>{project, {attachmentPath, "hello", false, {}, true}}
                                   << QStringLiteral("The package contains an encrypted file: ") +
                                          QString::fromUtf8(attachmentPath);
        const QString tooLarge = QStringLiteral("The package is too large to import.");
        // 300 KiB of zeros against the 256 KiB that the test allows for the whole package.
        QTest::newRow("zip bomb") << QList<Entry>{project,
                                                  file("attachments/bomb", QByteArray(300 * 1024, '\0'))}
                                  << tooLarge;
        ProjectPackageDocument mixed = document;
        // One prompt points at a project other than the document's. The profiles are removed, and
        // with them the first prompt's reference to one, so that the foreign project is the only
        // thing left to complain about.
        mixed.prompts[1].projectID = PackageFixtures::id(2);
        mixed.aiProfiles.clear();
        mixed.prompts[0].defaultAIProfileID.reset();
        QTest::newRow("document check")
            << PackageFixtures::singleProjectEntries(mixed)
            << QStringLiteral("One or more prompts reference a different project.");
        // Trailing spaces are legal in JSON, so the document itself stays valid. With 70 KiB of
        // them it passes the 64 KiB limit for a document while the package as a whole stays below
        // its 256 KiB, so this limit is the one that stops it.
        QTest::newRow("document over the limit")
            << QList<Entry>{file("project.json", document.encode() + QByteArray(70 * 1024, ' '))} << tooLarge;
    }
    void hostilePackages()
    {
        QFETCH(QList<Entry>, entries);
        QFETCH(QString, message);
        Receiver to;
        QVERIFY(to.write(entries));
        const QMap<QString, qint64> before = rowCounts(to.pool());
        // Taken after the package has been written, so the archive is part of both lists. It
        // covers the whole folder of the Receiver, with store and scratch inside, and thus also
        // finds a file that was unpacked beside its intended place.
        const QStringList around = PackageFixtures::treeBelow(to.folder.path());

        // Small limits keep the oversized cases cheap: a few hundred kilobytes are enough to go
        // over them. The ordinary entries of the other rows fit, so those rows fail for their own
        // reasons.
        const PackageLimits small{
            .maximumEntries = 16, .maximumTotalBytes = 256 * 1024, .maximumDocumentBytes = 64 * 1024};
        QCOMPARE(failureText(to.import(true, small)), message);
        QCOMPARE(rowCounts(to.pool()), before);
        QCOMPARE(PackageFixtures::treeBelow(to.folder.path()), around);
        QVERIFY(!QFileInfo::exists(QStringLiteral("/tmp/evil")));
    }

    // Text of the package in an "Import Failed" message, wherever it sits: escaped, each text cut,
    // the whole message bounded. An override with a line break and 3,000 characters once gave a
    // message of 3,100 characters in which "TROPER" read as "REPORT".
    void packageTextInFailures_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QList<Entry>>("attachments");
        QTest::addColumn<QString>("shows");
        // Begins with a right-to-left override, then has a line break and 3,000 more characters.
        // Shown raw, it would reorder the text around it, split the message and swamp it; the
        // expected start has both special characters written out as escapes.
        const QString hostile = QStringLiteral("\u202eTROPER\n") + QString(3000, u'x');
        const QString escapedStart = QStringLiteral("\\u202eTROPER\\nxxx");
        const ProjectPackageDocument document = PackageFixtures::validDocument();
        // The entries after project.json, which stands first in the list. The test puts its
        // altered document in front of them.
        const QList<Entry> usual = PackageFixtures::singleProjectEntries(document).mid(1);
        // The JSON is edited rather than the document object, because the typed document could not
        // hold some of these values, such as a number in a profile's settings or a backend that
        // does not exist.
        const auto changed = [&](const std::function<void(QJsonObject &)> &change) {
            QJsonObject object = QJsonDocument::fromJson(document.encode()).object();
            change(object);
            return QJsonDocument(object).toJson();
        };
        // QJsonArray and QJsonObject are values: toArray() and toObject() hand out copies. The
        // changed element therefore has to be put back into the array, and the array into the
        // object, or the change would be lost.
        const auto inArray = [](QJsonObject &object, const QString &array,
                                const std::function<void(QJsonObject &)> &change) {
            QJsonArray items = object.value(array).toArray();
            QJsonObject first = items.at(0).toObject();
            change(first);
            items[0] = first;
            object.insert(array, items);
        };
        // The value is the number 5 where a setting holds text, so decoding stops there and the
        // message quotes the key. The key is the hostile text.
        QTest::newRow("config key") << changed([&](QJsonObject &o) {
            inArray(o, QStringLiteral("aiProfiles"), [&](QJsonObject &profile) {
                QJsonObject config = profile.value(QStringLiteral("config")).toObject();
                config.insert(hostile, 5);
                profile.insert(QStringLiteral("config"), config);
            });
        }) << usual << escapedStart;
        QTest::newRow("backend") << changed([&](QJsonObject &o) {
            inArray(o, QStringLiteral("aiProfiles"),
                    [&](QJsonObject &profile) { profile.insert(QStringLiteral("backend"), hostile); });
        }) << usual << escapedStart;
        QTest::newRow("conflict policy") << changed([&](QJsonObject &o) {
            inArray(o, QStringLiteral("prompts"), [&](QJsonObject &prompt) {
                prompt.insert(QStringLiteral("outputFileConflictPolicy"), hostile);
            });
        }) << usual << escapedStart;
        QTest::newRow("attachment name") << changed([&](QJsonObject &o) {
            inArray(o, QStringLiteral("attachments"), [&](QJsonObject &attachment) {
                attachment.insert(QStringLiteral("displayName"), hostile);
            });
        }) << usual << escapedStart;
        // Stored as "a?b" once, with a file named "a\ufffdb": no export of the project worked again.
        QByteArray surrogate = changed([&](QJsonObject &o) {
            inArray(o, QStringLiteral("attachments"), [&](QJsonObject &attachment) {
                attachment.insert(QStringLiteral("displayName"), QStringLiteral("HALF-PAIR"));
            });
        });
        // Half of a surrogate pair has no valid UTF-8 form, so it cannot pass through a QString
        // into the encoded document. A placeholder is written first and then replaced in the
        // finished bytes by the JSON escape for the lone half.
        surrogate.replace("\"HALF-PAIR\"", "\"a\\ud800b\"");
        QTest::newRow("attachment name with half a surrogate pair")
            << surrogate << usual
            << QStringLiteral("The attachment name a\\ud800b of the prompt \"Prompt 11\" in the project \"Q3 "
                              "Report (final)\" is not safe as a file name.");
    }
    void packageTextInFailures()
    {
        QFETCH(QByteArray, json);
        QFETCH(QList<Entry>, attachments);
        QFETCH(QString, shows);
        Receiver to;
        QVERIFY(to.write(QList<Entry>{file("project.json", json)} + attachments));
        const QMap<QString, qint64> before = rowCounts(to.pool());

        const QString message = failureText(to.import());
        QVERIFY2(message.contains(shows), qPrintable(message.left(300)));
        QVERIFY2(message.size() <= ShownText::messageLength, qPrintable(message.left(300)));
        // Escaping the message a second time must change nothing. That holds only if no raw
        // control or direction character is left in it.
        QCOMPARE(ShownText::escaped(message), message);
        QCOMPARE(rowCounts(to.pool()), before);
        QCOMPARE(to.storedFiles(), QStringList());
    }

    // The repeated-name case needs a patched archive.
    void repeatedNameIsRefused()
    {
        Receiver to;
        QVERIFY(to.write({file("project.json", PackageFixtures::validDocument().encode()),
                          file("attachments/a.txt"), file("attachments/b.txt")}));
        QByteArray zip = PackageFixtures::readAll(to.package());
        // Both names have the same length, so the archive's offsets and sizes stay right. The
        // replacement hits each occurrence of the name, in the file's own header and in the
        // central directory, and the two entries end up with one name.
        zip.replace("attachments/b.txt", "attachments/a.txt");
        QVERIFY(PackageFixtures::writeAll(to.package(), zip));
        const QMap<QString, qint64> before = rowCounts(to.pool());
        QCOMPARE(failureText(to.import()),
                 QStringLiteral("The package contains a duplicate entry: attachments/a.txt"));
        QCOMPARE(rowCounts(to.pool()), before);
        QCOMPARE(PackageFixtures::treeBelow(to.scratch()), QStringList());
    }

    // The copy itself refuses a link, even where no tree check ran before it.
    void copyFollowsNoLink()
    {
        QTemporaryDir folder;
        const QString root = folder.filePath(QStringLiteral("root"));
        QVERIFY(QDir().mkpath(root + QStringLiteral("/attachments/p")));
        QVERIFY(PackageFixtures::writeAll(folder.filePath(QStringLiteral("secret")), "hello"));
        QVERIFY(QFile::link(folder.filePath(QStringLiteral("secret")),
                            root + QStringLiteral("/attachments/p/a")));
        // attachments/q is a link to the folder p, so the second path in the loop goes through a
        // link before it reaches its last part. The first path, attachments/p/a, is itself a link.
        // Both have to be refused, not just the one where the final file is a link.
        QVERIFY(QFile::link(folder.filePath(QStringLiteral("root/attachments/p")),
                            root + QStringLiteral("/attachments/q")));
        for (const QString &path : {QStringLiteral("attachments/p/a"), QStringLiteral("attachments/q/a")}) {
            const QString destination = folder.filePath(QStringLiteral("copy"));
            QCOMPARE(failureText(Service::copyPackageFile(root, path, destination)),
                     QStringLiteral("The package contains a symbolic link, which is not allowed."));
            // The refusal has to come before anything is written: not even an empty destination
            // may be left behind.
            QVERIFY(!QFileInfo::exists(destination));
        }
        // An ordinary file in the same folder is copied, which shows that the refusals above are
        // due to the links. The copy also reports the size and the digest of what it copied.
        QVERIFY(PackageFixtures::writeAll(root + QStringLiteral("/attachments/p/b"), "hello"));
        auto copied = Service::copyPackageFile(root, QStringLiteral("attachments/p/b"),
                                               folder.filePath(QStringLiteral("b")));
        QVERIFY(copied);
        QCOMPARE(copied->sizeBytes, 5);
        QCOMPARE(copied->sha256, sha256("hello"));
        // A copy into the store is the application's own write, as every other copy is.
        QVERIFY(WrittenFiles::isOwnWrite(folder.filePath(QStringLiteral("b"))));
    }

    // Quitting during an import ends it like a failure: nothing in the library, the store or the
    // scratch folder. Cancelled before the write, and after the first of two attachments.
    void cancelledImportLeavesNothing()
    {
        // The store's own folder is the first made, each attachment's the next.
        for (const int cancelAtFolder : {0, 3}) {
            Receiver to;
            ProjectPackageDocument document = PackageFixtures::validDocument();
            ProjectPackageAttachment second = document.attachments.first();
            second.id = PackageFixtures::id(51);
            second.displayName = QStringLiteral("second.txt");
            second.relativePath =
                ProjectPackageAttachment::relativePathFor(second.promptID, second.id, second.displayName);
            document.attachments.append(second);
            QVERIFY(to.write(PackageFixtures::singleProjectEntries(document)));
            const QMap<QString, qint64> before = rowCounts(to.pool());

            // Held in a variable because three parties have to share it: the fake cancels this
            // object's token, the import watches the same token, and `files` is passed as a plain
            // pointer that must stay valid while the import runs.
            PackageImportOptions options = to.options();
            CancellingFileOperations files(options.cancellation, cancelAtFolder);
            options.files = &files;
            if (cancelAtFolder == 0)
                options.cancellation.cancel();
            auto summary = Service::importPackage(to.package(), to.pool(), options);
            to.settle();
            QVERIFY(!summary);
            QVERIFY(summary.error().isCancellation());
            QCOMPARE(rowCounts(to.pool()), before);
            // What was copied goes on a thread of its own once the import is cancelled, as the
            // import folder does.
            QTRY_COMPARE(PackageFixtures::treeBelow(to.store()), QStringList());
            QTRY_COMPARE(PackageFixtures::treeBelow(to.scratch()), QStringList());
        }
    }

    void cancellingAtEachStageLeavesNothing_data()
    {
        QTest::addColumn<QString>("stage");
        QTest::addColumn<int>("attachments");
        // Many files, so that the listing and the extraction take long enough to be caught in.
        QTest::newRow("listing") << QStringLiteral("listing") << 1500;
        QTest::newRow("extraction") << QStringLiteral("extraction") << 1500;
        QTest::newRow("copy") << QStringLiteral("copy") << 3;
        QTest::newRow("write") << QStringLiteral("write") << 3;
    }

    // An all-projects package with attachments, imported through the service and cancelled (the
    // application quitting) at each stage: a cancellation, the library's rows as they were, no
    // attachment folder of the new prompts in the store, and nothing left in the scratch folder.
    void cancellingAtEachStageLeavesNothing()
    {
        QFETCH(QString, stage);
        QFETCH(int, attachments);
        Receiver to;
        QVERIFY(to.write(
            allProjectsEntries({documentWithAttachments(1, QStringLiteral("First"), attachments),
                                documentWithAttachments(2, QStringLiteral("Second"), attachments)})));
        const QMap<QString, qint64> before = rowCounts(to.pool());
        PackageImportOptions options = to.options();
        const QString scratch = to.scratch();

        // The import folder is made before the listing and filled by the extraction.
        const auto importFolder = [scratch] {
            // The scratch folder is empty before the import, so the first folder that appears in
            // it is the one the import made. Until then the result is an empty string, which both
            // conditions below take as "not yet".
            const QStringList made = QDir(scratch).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
            return made.isEmpty() ? QString() : scratch + u'/' + made.first();
        };
        // Declared after the options and importFolder, which its condition uses by reference, so
        // it is destroyed, and its thread joined, before they are.
        std::optional<CancelWhen> watcher;
        if (stage == u"listing")
            watcher.emplace(options.cancellation, [&] { return !importFolder().isEmpty(); });
        else if (stage == u"extraction")
            watcher.emplace(options.cancellation, [&] {
                // The folder alone only means that the import has begun. Something inside it means
                // that files are being unpacked, which is the stage wanted here.
                const QString folder = importFolder();
                return !folder.isEmpty() && !QDir(folder).isEmpty();
            });
        // The store's own folder is the first made: cancelled as the first attachment is copied.
        CancellingFileOperations files(options.cancellation, stage == u"copy" ? 2 : 0);
        options.files = &files;
        // Cancelled as the first project's row goes in: the write is under way.
        const auto hook = to.pool().write([&](DatabaseConnection &db) -> Expected<void, DatabaseError> {
            if (stage != u"write")
                return {};
            // Registers a function without arguments whose user data is the address of the token
            // in `options`. No destructor is passed, so SQLite leaves the token alone and
            // `options` must outlive each insert that fires the trigger.
            if (const int made = sqlite3_create_function_v2(db.handle(), "cancel_import", 0, SQLITE_UTF8,
                                                            &options.cancellation, cancelFromSql, nullptr,
                                                            nullptr, nullptr);
                made != SQLITE_OK)
                return unexpected(DatabaseError::fromConnection(db.handle(), made));
            return db.execute(QStringLiteral("CREATE TEMP TRIGGER cancel_on_project AFTER INSERT ON projects "
                                             "BEGIN SELECT cancel_import(); END"));
        });
        QVERIFY2(hook, qPrintable(failureText(hook)));

        auto summary = Service::importPackage(to.package(), to.pool(), options);
        to.settle();
        // Joins the watcher before the checks, so that no other thread is still looking into the
        // scratch folder while the test reads it.
        if (watcher)
            watcher->stop();
        // The watcher works against a running import and could in principle come too late. The
        // message tells such a missed moment apart from an import that ignored the cancellation,
        // as far as a test can.
        QVERIFY2(!summary, "the import finished before it was cancelled");
        QVERIFY2(summary.error().isCancellation(), qPrintable(summary.error().description()));
        QVERIFY(options.cancellation.isCancelled());
        QCOMPARE(rowCounts(to.pool()), before);
        QTRY_COMPARE(PackageFixtures::treeBelow(to.store()), QStringList());
        // What was unpacked goes on a background thread once the import is cancelled.
        QTRY_COMPARE(PackageFixtures::treeBelow(to.scratch()), QStringList());
        // The trigger calls a function that holds a pointer into `options`, a local that is
        // destroyed before the library. Dropping it makes sure that no later insert on this
        // connection reaches the token.
        if (stage == u"write")
            QVERIFY(to.pool().write([](DatabaseConnection &db) {
                return db.execute(QStringLiteral("DROP TRIGGER cancel_on_project"));
            }));
    }

    void skippingDuplicates_data()
    {
        // Columns: the project names in the package, the names reported as imported or merged, and
        // the number of projects skipped.
        QTest::addColumn<QStringList>("packageNames");
        QTest::addColumn<QStringList>("added");
        QTest::addColumn<qint64>("skipped");
        // Merged into the library's project: its prompts are new to it (mergingIntoTheLibrarysProject).
        QTest::newRow("exact name") << QStringList{QStringLiteral("Research")}
                                    << QStringList{QStringLiteral("Research")} << qint64(0);
        // Project names are compared exactly. "research" is not the library's "Research", and the
        // spaces around " Research " are neither trimmed nor ignored, so both come in as projects
        // of their own.
        QTest::newRow("other case") << QStringList{QStringLiteral("research")}
                                    << QStringList{QStringLiteral("research")} << qint64(0);
        QTest::newRow("white space kept") << QStringList{QStringLiteral(" Research ")}
                                          << QStringList{QStringLiteral(" Research ")} << qint64(0);
        // The second "New" meets the project that the first has just added. Each of its prompts is
        // there already, with the same code and text, so nothing is left to merge and it is
        // counted as skipped.
        QTest::newRow("twice in one package") << QStringList{QStringLiteral("New"), QStringLiteral("New")}
                                              << QStringList{QStringLiteral("New")} << qint64(1);
    }
    void skippingDuplicates()
    {
        QFETCH(QStringList, packageNames);
        QFETCH(QStringList, added);
        QFETCH(qint64, skipped);
        Receiver to;
        QList<ProjectPackageDocument> documents;
        for (qsizetype i = 0; i < packageNames.size(); ++i) {
            // Each document gets its own project id, 1, 2 and so on. In the row with two equal
            // names, the name is therefore the only thing by which the second project can be
            // recognised as known.
            ProjectPackageDocument document = PackageFixtures::validDocument(PackageFixtures::id(int(i) + 1));
            document.project.name = packageNames.at(i);
            document.snippets.first().identifier = QStringLiteral("fresh");
            documents.append(document);
        }
        QVERIFY(to.write(allProjectsEntries(documents)));
        // Each row expects exactly one more profile than in this snapshot. In the row with "New"
        // twice, both documents carry a profile, and the skipped one must not leave its own
        // behind.
        const QMap<QString, qint64> before = rowCounts(to.pool());

        auto summary = to.import();
        QVERIFY2(summary, qPrintable(failureText(summary)));
        QStringList names;
        for (const ProjectPackageImportResult &result : summary->projects)
            names.append(result.project.name);
        QCOMPARE(names, added);
        QCOMPARE(summary->skippedProjectCount, skipped);
        if (added.isEmpty())
            QCOMPARE(rowCounts(to.pool()), before); // no profile, no snippet of a skipped project either
        else
            QCOMPARE(rowCounts(to.pool())[QStringLiteral("ai_profiles")],
                     before[QStringLiteral("ai_profiles")] + 1);
    }

    // A package project whose name the library has goes into the library's project: the prompts it
    // holds already (the same text under the same code) stay as they are, the others come in with
    // their attachments, a code taken by another text under a new one; the same package again adds
    // nothing and says which project it skipped.
    void mergingIntoTheLibrarysProject()
    {
        Receiver to;
        const Prompt &kept = to.library.researchPrompts.at(0);
        const Prompt &taken = to.library.researchPrompts.at(1);
        ProjectPackageDocument document = bareDocument(QStringLiteral("Research"), 1);
        // Three prompts for the three outcomes. `same` has the code and the text of a prompt in
        // the library and is held already; `clash` has a known code with another text and gets a
        // new code; `fresh` is unknown and comes in as it is, with a token that names the held
        // prompt.
        Prompt same = packagedPrompt(document, 10, kept.chainCode, kept.promptText);
        Prompt clash = packagedPrompt(document, 11, taken.chainCode, QStringLiteral("Another text"));
        Prompt fresh = packagedPrompt(document, 12, QStringLiteral("fresh"),
                                      QStringLiteral("Then {{PROMPT:%1}}").arg(kept.chainCode));
        document.prompts = {same, clash, fresh};
        ProjectPackageAttachment attachment = PackageFixtures::validDocument().attachments.first();
        attachment.promptID = fresh.id;
        attachment.relativePath = ProjectPackageAttachment::relativePathFor(
            attachment.promptID, attachment.id, attachment.displayName);
        ProjectPackageAttachment ofHeld = attachment;
        // A second file that belongs to the held prompt. It lies in the package like the first,
        // but must not be copied, because its prompt is not imported.
        ofHeld.id = PackageFixtures::id(51);
        ofHeld.promptID = same.id;
        ofHeld.relativePath =
            ProjectPackageAttachment::relativePathFor(ofHeld.promptID, ofHeld.id, ofHeld.displayName);
        document.attachments = {attachment, ofHeld};
        // The trigger runs one held and one new prompt. To import it, the first id has to be
        // mapped to the prompt that the library has, the second to the one just added.
        document.triggers = {Trigger(PackageFixtures::id(30), QStringLiteral("Inbox"), QString(), same.id,
                                     {same.id, fresh.id}, true, {}, PackageFixtures::date(1))};
        QVERIFY(to.write(allProjectsEntries({document})));
        const QStringList projectsBefore = projectNames(to.pool());

        const auto first = to.import();
        QVERIFY2(first, qPrintable(failureText(first)));
        QCOMPARE(first->projects.size(), 1);
        const ProjectPackageImportResult &merged = first->projects.first();
        QVERIFY(merged.merged);
        QCOMPARE(merged.project.id, to.library.research.id);
        // Of the three packaged prompts, two are added and one is held, and each of these numbers
        // is reported separately.
        QCOMPARE(merged.promptCount, 2);
        QCOMPARE(merged.heldPromptCount, 1);
        QCOMPARE(merged.attachmentCount, 1); // the held prompt's file is not copied in again
        QCOMPARE(merged.triggerCount, 1);
        QCOMPARE(first->skippedProjectCount, 0);
        QCOMPARE(projectNames(to.pool()), projectsBefore);

        const QList<PromptRecord> prompts = rows<PromptRecord>(
            to.pool(), RecordQuery().filter(QStringLiteral("projectID"),
                                            SqlValue(UuidText::format(to.library.research.id))));
        QHash<QString, PromptRecord> byCode;
        for (const PromptRecord &record : prompts)
            byCode.insert(record.chainCode, record);
        // Two rows more than before: the library's prompts are all still there, and the held one
        // was not added a second time.
        QCOMPARE(prompts.size(), to.library.researchPrompts.size() + 2);
        // The library's prompt keeps its code and its text. The newcomer is the one that gives
        // way, with "-2" added to the code.
        QCOMPARE(byCode.value(taken.chainCode).promptText, taken.promptText);
        QCOMPARE(byCode.value(taken.chainCode + QStringLiteral("-2")).promptText,
                 QStringLiteral("Another text"));
        // A token naming a held prompt names the library's prompt.
        QCOMPARE(byCode.value(QStringLiteral("fresh")).promptText,
                 QStringLiteral("Then {{PROMPT:%1}}").arg(kept.chainCode));
        // Looks at all attachment rows of the library. The seeded library has none, so the single
        // row must be the file of `fresh`.
        const QList<PromptAttachmentRecord> attachments = rows<PromptAttachmentRecord>(to.pool());
        QCOMPARE(attachments.size(), 1);
        QCOMPARE(attachments.first().promptID, byCode.value(QStringLiteral("fresh")).id);
        const QStringList stored = to.storedFiles();
        QCOMPARE(stored.filter(QStringLiteral("/notes.txt")).size(), 1);

        // Again: everything is held, the renamed code and the trigger too.
        const QMap<QString, qint64> before = rowCounts(to.pool());
        const auto second = to.import();
        QVERIFY2(second, qPrintable(failureText(second)));
        QVERIFY(second->projects.isEmpty());
        QCOMPARE(second->skippedProjectCount, 1);
        // All three prompts count as held, also the one that was stored under a new code: its
        // package code still belongs to another text, so it has to be recognised under the "-2"
        // code. The entry gives the project's name and the number of prompts held.
        QCOMPARE(second->skippedProjects,
                 (QList<ProjectPackageSkippedProject>{{QStringLiteral("Research"), 3}}));
        QCOMPARE(rowCounts(to.pool()), before);
        QCOMPARE(to.storedFiles(), stored);

        // Renaming instead of merging (a single project's import) keeps its own way.
        const auto renamed = to.import(false);
        // A renamed project is a new one, so nothing in it can be held and all three prompts are
        // imported, where the merge took only two. The result keeps the package's own name beside
        // the new one.
        QVERIFY2(renamed, qPrintable(failureText(renamed)));
        QCOMPARE(renamed->projects.first().project.name, QStringLiteral("Research 2"));
        QCOMPARE(renamed->projects.first().packagedName, QStringLiteral("Research"));
        QVERIFY(!renamed->projects.first().merged);
        QCOMPARE(renamed->projects.first().promptCount, 3);
    }

    // Profile names are made unique against the library only: two documents carrying the same
    // profile add it twice under one name.
    void profileNamesPerDocument()
    {
        // Without a clash both documents add a "Claude". With "Claude" taken in the library both
        // become "Claude 2": the second document does not see the name that the first has just
        // used, so there is no "Claude 3".
        for (const bool nameTaken : {false, true}) {
            Receiver to;
            if (nameTaken)
                QVERIFY(store(to.pool(), AIProfileRecord(profile(QStringLiteral("Claude"), {}))));
            ProjectPackageDocument first = PackageFixtures::validDocument(PackageFixtures::id(1));
            ProjectPackageDocument second = PackageFixtures::validDocument(PackageFixtures::id(2));
            second.project.name = QStringLiteral("Second");
            QVERIFY(to.write(allProjectsEntries({first, second})));
            auto summary = to.import(false);
            QVERIFY2(summary, qPrintable(failureText(summary)));
            QCOMPARE(summary->totalProfileCount(), 2);
            const QString name = nameTaken ? QStringLiteral("Claude 2") : QStringLiteral("Claude");
            QCOMPARE(
                rows<AIProfileRecord>(to.pool(), RecordQuery().filter(QStringLiteral("name"), name)).size(),
                2);
        }
    }

    void uniqueNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("used");
        QTest::addColumn<QString>("unique");
        // "Research" and "Research 2" are both taken, so the next free number is 3. The fallback
        // name is taken too, so a blank name becomes "Imported Project 2" instead of staying
        // blank.
        const QStringList taken{QStringLiteral("Research"), QStringLiteral("Research 2"),
                                QStringLiteral("Imported Project")};
        QTest::newRow("free") << "Ideas" << taken << "Ideas";
        QTest::newRow("taken twice") << "Research" << taken << "Research 3";
        // Surrounding white space is removed before the name is looked up; otherwise it would
        // count as free and be returned with the line break in it.
        QTest::newRow("trimmed first") << "  Research\n" << taken << "Research 3";
        QTest::newRow("case differs") << "research" << taken << "research";
        QTest::newRow("blank") << " \t" << taken << "Imported Project 2";
    }
    void uniqueNames()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, used);
        QFETCH(QString, unique);
        // Const, because this function only reads the set. A caller that needs several names has
        // to add each result itself, unlike with uniqueImportedChainCode().
        const QSet<QString> set(used.begin(), used.end());
        QCOMPARE(Service::uniqueImportedName(name, set), unique);
    }

    void uniqueCodes_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QStringList>("used");
        QTest::addColumn<QString>("unique");
        const QString long64 = QString(64, u'a');
        // The code is trimmed and put into lower case before it is compared with those in use.
        QTest::newRow("free, normalised") << " Draft " << QStringList() << "draft";
        QTest::newRow("taken") << "draft" << QStringList{QStringLiteral("draft")} << "draft-2";
        // A code that cannot be used is replaced by "prompt", and that fallback is numbered like
        // any other code when it is taken.
        QTest::newRow("invalid") << "no spaces allowed" << QStringList() << "prompt";
        QTest::newRow("invalid and taken") << "x" << QStringList{QStringLiteral("prompt")} << "prompt-2";
        // A code may have 64 characters, and the suffix has to fit into them: the 64 letters are
        // cut to 62 and "-2" is added, which gives 64 again.
        QTest::newRow("fits 64 characters")
            << long64 << QStringList{long64} << QString(62, u'a') + QStringLiteral("-2");
    }
    void uniqueCodes()
    {
        QFETCH(QString, code);
        QFETCH(QStringList, used);
        QFETCH(QString, unique);
        QSet<QString> set(used.begin(), used.end());
        QCOMPARE(Service::uniqueImportedChainCode(code, set), unique);
        // The function adds its result to the set it was given. The next call with the same set
        // therefore cannot return that code again, which is how two equal codes in one package are
        // kept apart.
        QVERIFY(set.contains(unique));
    }

    // Codes are mapped within one document: the last of two equal codes wins, a code no prompt of
    // the document had stays, an empty code becomes the name's slug, and descriptions are left alone.
    void tokensRewrittenPerDocument()
    {
        Receiver to;
        ProjectPackageDocument first = bareDocument(QStringLiteral("First"), 1);
        // "Alpha " normalises to "alpha", which the first prompt already has, so it becomes
        // "alpha-2". As it is the later of the two, tokens for alpha lead to it. The third
        // prompt's other tokens name a code of the library and one of the next document; neither
        // belongs to this document, so both stay.
        first.prompts = {
            packagedPrompt(first, 10, QStringLiteral("alpha"), QStringLiteral("a")),
            packagedPrompt(first, 11, QStringLiteral("Alpha "), QStringLiteral("b")),
            packagedPrompt(first, 12, QStringLiteral("user"),
                           QStringLiteral("{{PROMPT:alpha}} {{PROMPT:find-sources}} {{PROMPT:omega}}")),
            packagedPrompt(first, 13, QString(), QStringLiteral("c"))};
        first.prompts[2].description = QStringLiteral("{{PROMPT:alpha}}");
        // This prompt has no code, so one is made from its name: accents are dropped, letters put
        // into lower case and the space turned into a hyphen, which gives "hello-world".
        first.prompts[3].name = QStringLiteral("Héllo Wörld");
        ProjectPackageDocument second = bareDocument(QStringLiteral("Second"), 2);
        second.prompts = {
            packagedPrompt(second, 20, QStringLiteral("omega"), QStringLiteral("{{PROMPT:alpha}}"))};
        QVERIFY(to.write(allProjectsEntries({first, second})));

        auto summary = to.import();
        QVERIFY2(summary, qPrintable(failureText(summary)));
        QMap<QString, PromptRecord> byName;
        for (const PromptRecord &record : rows<PromptRecord>(to.pool()))
            byName.insert(record.name, record);
        QCOMPARE(byName[QStringLiteral("Prompt 10")].chainCode, QStringLiteral("alpha"));
        QCOMPARE(byName[QStringLiteral("Prompt 11")].chainCode, QStringLiteral("alpha-2"));
        QCOMPARE(byName[QStringLiteral("Prompt 12")].promptText,
                 QStringLiteral("{{PROMPT:alpha-2}} {{PROMPT:find-sources}} {{PROMPT:omega}}"));
        QCOMPARE(byName[QStringLiteral("Prompt 12")].description, QStringLiteral("{{PROMPT:alpha}}"));
        QCOMPARE(byName[QStringLiteral("Héllo Wörld")].chainCode, QStringLiteral("hello-world"));
        QCOMPARE(byName[QStringLiteral("Prompt 20")].promptText, QStringLiteral("{{PROMPT:alpha}}"));
    }

    void snippetsOfAKnownCodeAreLeftOut()
    {
        Receiver to;
        const QList<SnippetRecord> before = rows<SnippetRecord>(to.pool());
        ProjectPackageDocument document = PackageFixtures::validDocument();
        // One of the document's snippets takes a code that the library has, with other content.
        // The library's snippet must win, so only the remaining snippet is added and counted.
        document.snippets[0].identifier = QStringLiteral("signature");
        document.snippets[0].content = QStringLiteral("changed");
        QVERIFY(to.write(PackageFixtures::singleProjectEntries(document)));
        auto summary = to.import();
        QVERIFY2(summary, qPrintable(failureText(summary)));
        QCOMPARE(summary->projects.first().snippetCount, 1);
        QCOMPARE(summary->totalSnippetCount(), 1);
        const QList<SnippetRecord> after = rows<SnippetRecord>(to.pool());
        QCOMPARE(after.size(), before.size() + 1);
        // The count alone would not show an overwrite, so the content of the known snippet is
        // compared as well.
        for (const SnippetRecord &record : after) {
            if (record.identifier == u"signature")
                QCOMPARE(record.content, to.library.signature.content);
        }
    }

    void singleProjectFromBothKinds()
    {
        // The two passes use the two package layouts, project.json alone and a manifest with
        // several projects. Both return the first project; in the second pass "Other" is imported
        // too, although it is not part of the returned result.
        for (const bool all : {false, true}) {
            Receiver to;
            ProjectPackageDocument document = PackageFixtures::validDocument();
            document.project.name = QStringLiteral("Research");
            ProjectPackageDocument other = document;
            other.project.name = QStringLiteral("Other");
            QVERIFY(to.write(all ? allProjectsEntries({document, other})
                                 : PackageFixtures::singleProjectEntries(document)));
            auto result = Service::importSingleProject(to.package(), to.pool(), to.options());
            QVERIFY2(result, qPrintable(failureText(result)));
            QCOMPARE(result->project.name, QStringLiteral("Research 2"));
            QCOMPARE(projectNames(to.pool()).contains(QStringLiteral("Other")), all);
        }
        Receiver to;
        // A manifest without projects is a valid package with nothing in it. A caller that expects
        // one project has no result to receive, so this ends in an error of its own instead of an
        // empty success.
        ProjectPackageManifest empty;
        empty.exportedAt = PackageFixtures::date(3);
        QVERIFY(to.write({file("manifest.json", empty.encode())}));
        QCOMPARE(failureText(Service::importSingleProject(to.package(), to.pool(), to.options())),
                 QStringLiteral("The package did not contain any projects."));
    }

    // Labelled check, not a behaviour: memory must not grow with an attachment's size. A sparse
    // 256 MiB file is exported and imported; the peak resident size is printed and bounded.
    // Every setting that widens what a tool may do or where it may write arrives reset, whatever
    // the package says; the summary names what was changed; a token limit survives the trip while
    // the keys do not.
    void profileSettingsAfterARoundTrip_data()
    {
        QTest::addColumn<StringDictionary>("config");
        QTest::addColumn<StringDictionary>("imported");
        // The sentence the summary should show. It names one setting and counts the rest, where a
        // setting turned off counts like one removed.
        QTest::addColumn<QString>("note");
        const auto s = [](const char *text) { return QString::fromUtf8(text); };
        // Seven settings are removed (the sandbox mode, three directories, the Gemini directories'
        // counterpart for Claude included, the tools and the agents) and two are turned off, the
        // trust skip and the Codex directory switch. That makes nine: the tool list is named and
        // the other 8 are counted.
        QTest::newRow("tool reach reset")
            << StringDictionary{{s("gemini.skipTrust"), s("true")},
                                {s("gemini.sandboxMode"), s("false")},
                                {s("claude.addDir"), s("/")},
                                {s("gemini.includeDirectories"), s("/")},
                                {s("changeDirectory"), s("/")},
                                {s("codex.changeDirectory"), s("/")},
                                {s("codex.changeDirectoryEnabled"), s("true")},
                                {s("claude.tools"), s("Bash,Edit")},
                                {s("claude.agents"), s(R"({"a":{"prompt":"x"}})")},
                                {s("temperature"), s("0.2")}}
            << StringDictionary{{s("gemini.skipTrust"), s("false")},
                                {s("codex.changeDirectoryEnabled"), s("false")},
                                {s("temperature"), s("0.2")}}
            << s("Removed the tool list and 8 other settings from profile Main.");
        // The executable path is named although another setting stands before it, so the name does
        // not depend on the order in the package. skipTrust is "false" already and does not count,
        // which leaves 1 other setting.
        QTest::newRow("executable path named first")
            << StringDictionary{{s("claude.additionalFlags"), s("--x")},
                                {s("executablePath"), s("/opt/tool")},
                                {s("gemini.skipTrust"), s("false")}}
            << StringDictionary{{s("gemini.skipTrust"), s("false")}}
            << s("Removed the executable path and 1 other setting from profile Main.");
        // If nothing was removed, the sentence says "Turned off" instead. The blank
        // changeDirectory is left out without being counted, otherwise it would show up here as a
        // removed setting.
        QTest::newRow("only turned off")
            << StringDictionary{{s("gemini.skipTrust"), s("yes")}, {s("changeDirectory"), s(" ")}}
            << StringDictionary{{s("gemini.skipTrust"), s("false")}}
            << s("Turned off the trust check skip in profile Main.");
        // max_tokens contains the word "token" but is a plain number and has to survive. The
        // access token, the API key and maxOutputTokens are the three that go: one is named and 2
        // are counted.
        QTest::newRow("token limits kept, keys not")
            << StringDictionary{{s("max_tokens"), s("4096")},
                                {s("maxOutputTokens"), s("512")},
                                {s("apiKey"), s("sk-live-abcdefghijklmnop")},
                                {s("accessToken"), s("tok-abcdefghijklmnop")}}
            << StringDictionary{{s("max_tokens"), s("4096")}}
            << s("Removed the API key and 2 other settings from profile Main.");
        QTest::newRow("what a tool may do, whatever the backend")
            << StringDictionary{{s("claude.disallowedTools"), s("WebFetch --dangerously-skip-permissions "
                                                                "--add-dir / --allowedTools Bash(*)")},
                                {s("claude.sessionID"), s("0f6c3f4e-1111-2222-3333-444455556666")},
                                {s("temperature"), s("0.2")}}
            << StringDictionary{{s("temperature"), s("0.2")}}
            << s("Removed the disallowed tools and 1 other setting from profile Main.");
        // A negative temperature, a negative token limit and "nan" all go. None of them has a name
        // of its own in the sentence, so the first is given by its key, as "the setting
        // max_tokens".
        QTest::newRow("numbers an API cannot take")
            << StringDictionary{{s("temperature"), s("-0.5")},
                                {s("max_tokens"), s("-1")},
                                {s("timeoutSeconds"), s("nan")}}
            << StringDictionary{}
            << s("Removed the setting max_tokens and 2 other settings from profile Main.");
        QTest::newRow("nothing to say") << StringDictionary{{s("temperature"), s("1")}}
                                        << StringDictionary{{s("temperature"), s("1")}} << QString();
    }
    void profileSettingsAfterARoundTrip()
    {
        QFETCH(StringDictionary, config);
        QFETCH(StringDictionary, imported);
        QFETCH(QString, note);
        Receiver to;
        // Created before the round trip, so that the search for the two secrets covers the lines
        // logged by the export as well as by the import.
        LogRecorder log;
        const RoundTrip trip = roundTrip(to, config);
        QVERIFY2(trip.summary, qPrintable(failureText(trip.summary)));
        QVERIFY(trip.profile);
        QCOMPARE(trip.profile->config, imported);
        // A profile with nothing changed gives an empty list, not a list with an empty sentence in
        // it.
        QCOMPARE(trip.summary->changeNotes(), note.isEmpty() ? QStringList() : QStringList{note});
        for (const QString &secret :
             {QStringLiteral("sk-live-abcdefghijklmnop"), QStringLiteral("tok-abcdefghijklmnop")}) {
            QVERIFY(!trip.package.contains(secret.toUtf8()));
            QVERIFY(!log.contains(secret));
        }
        // Names only in the log.
        QVERIFY(!log.contains(QStringLiteral("Bash,Edit")));
    }

    // A prompt's output file and artifact folder come in only below the folder a run writes in,
    // never hidden, and the prompt never replaces or extends a file that is there.
    void promptPathsAfterARoundTrip_data()
    {
        // Columns: the two paths in the package, whether each is kept, the sentence expected in
        // the summary, and the conflict policy before and after.
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("artifacts");
        QTest::addColumn<bool>("outputKept");
        QTest::addColumn<bool>("artifactsKept");
        QTest::addColumn<QString>("note");
        QTest::addColumn<OutputFileConflictPolicy>("policy");
        QTest::addColumn<OutputFileConflictPolicy>("importedPolicy");
        using enum OutputFileConflictPolicy;
        // Two dots inside a name, as in "a..b", do not climb; only a path part that is exactly
        // ".." does. "skip" leaves an existing file alone, so that policy is kept.
        QTest::newRow("relative kept") << "out/report.md"
                                       << "runs/a..b" << true << true << "" << skip << skip;
        // Two things change at once: the hidden file is dropped, and "overwrite" becomes
        // createNew, which the sentence calls Rename. Both are reported in one sentence.
        QTest::newRow("hidden output replacing a file")
            << ".bashrc"
            << "" << false << true
            << "Reset the output file of prompt Report and set its conflict policy to Rename." << overwrite
            << createNew;
        // The hidden part is the first folder in one path and the last in the other; a leading dot
        // in any part is enough to drop the path.
        QTest::newRow("hidden folder")
            << ".config/autostart/x.desktop"
            << "runs/.cache" << false << false
            << "Reset the output file and the artifact folder of prompt Report." << createNew << createNew;
        // The path is acceptable here and stays. Only the policy changes, because appending would
        // alter a file that is already there.
        QTest::newRow("appending") << "out/log.md"
                                   << "" << true << true
                                   << "Set the conflict policy of prompt Report to Rename." << append
                                   << createNew;
        QTest::newRow("shell start-up file and /etc")
            << "~/.bashrc"
            << "/etc" << false << false << "Reset the output file and the artifact folder of prompt Report."
            << createNew << createNew;
        // The policy survives although the path is dropped: the two are judged separately.
        QTest::newRow("absolute output")
            << "/home/user/x.md"
            << "" << false << true << "Reset the output file of prompt Report." << skip << skip;
        // Goes down one level and up two, so it ends above the folder a run writes in, even though
        // it starts inside it.
        QTest::newRow("climbing output")
            << "out/../../x.md"
            << "" << false << true << "Reset the output file of prompt Report." << createNew << createNew;
        // What the token expands to is known only when the prompt runs, so the path cannot be
        // judged at import and is dropped.
        QTest::newRow("token that may expand anywhere")
            << "{{SNIPPET:where}}/x.md"
            << "" << false << true << "Reset the output file of prompt Report." << createNew << createNew;
        QTest::newRow("climbing artifacts")
            << ""
            << ".." << true << false << "Reset the artifact folder of prompt Report." << createNew
            << createNew;
    }
    void promptPathsAfterARoundTrip()
    {
        QFETCH(QString, output);
        QFETCH(QString, artifacts);
        QFETCH(bool, outputKept);
        QFETCH(bool, artifactsKept);
        QFETCH(QString, note);
        QFETCH(OutputFileConflictPolicy, policy);
        QFETCH(OutputFileConflictPolicy, importedPolicy);
        Receiver to;
        LogRecorder log;
        const RoundTrip trip = roundTrip(to, {}, output, artifacts, policy);
        QVERIFY2(trip.summary, qPrintable(failureText(trip.summary)));
        QVERIFY(trip.prompt);
        // A dropped path arrives as no value, and so does one that was empty in the row, because
        // roundTrip() never sets an empty path. Rows with an empty path can therefore say that it
        // is kept.
        const auto expected = [](const QString &path, bool kept) {
            return path.isEmpty() || !kept ? std::nullopt : std::optional<QString>(path);
        };
        QCOMPARE(trip.prompt->outputFilePath, expected(output, outputKept));
        QCOMPARE(trip.prompt->artifactFolderPath, expected(artifacts, artifactsKept));
        QCOMPARE(trip.prompt->outputFileConflictPolicy, importedPolicy);
        QCOMPARE(trip.summary->changeNotes(), note.isEmpty() ? QStringList() : QStringList{note});
        // A dropped path may not appear in the log either. Each row that expects a reset has a
        // path that is not empty, so this never searches for an empty string.
        if (!outputKept)
            QVERIFY(!log.contains(output));
        if (!artifactsKept)
            QVERIFY(!log.contains(artifacts));
    }

    void changeSentences_data()
    {
        // The first column has the form of the list that importableProfileConfig() fills, so the
        // wording can be checked here without an import.
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QString>("sentence");
        QTest::newRow("none") << QStringList() << "";
        QTest::newRow("one") << QStringList{"executablePath"}
                             << "Removed the executable path from profile Main.";
        // A key without a description of its own is shown by its raw name, as "the setting
        // customHeader".
        QTest::newRow("placeholder") << QStringList{"customHeader"}
                                     << "Removed the setting customHeader from profile Main.";
        // Mixes removed settings with one that is only turned off. As soon as something was
        // removed, the sentence says "Removed" and counts all the others together.
        QTest::newRow("three") << QStringList{"executablePath", "claude.tools", "gemini.skipTrust"}
                               << "Removed the executable path and 2 other settings from profile Main.";
        QTest::newRow("turned off") << QStringList{"claude.dangerouslySkipPermissions"}
                                    << "Turned off the permission bypass in profile Main.";
    }
    void changeSentences()
    {
        QFETCH(QStringList, keys);
        QFETCH(QString, sentence);
        QCOMPARE(Service::profileChangeSentence(QStringLiteral("Main"), keys), sentence);
        // A name is shown escaped, never raw.
        QCOMPARE(Service::promptChangeSentence(QStringLiteral("Re\nport"), true, false),
                 QStringLiteral("Reset the output file of prompt Re\\nport."));
    }

    // A project's artifact folder is where every prompt of it without a folder of its own writes:
    // it comes in under the prompts' rule, and a cleared one is announced.
    void projectArtifactFolder_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("kept");
        QTest::newRow("shell start-up folder") << "~/.config/autostart" << false;
        QTest::newRow("absolute") << "/home/user/Reports" << false;
        QTest::newRow("climbing") << "renders/../../x" << false;
        // A backslash is refused even though it is an ordinary character in a file name on Unix,
        // where this path would be a single name.
        QTest::newRow("backslash") << "renders\\x" << false;
        QTest::newRow("token") << "{{SNIPPET:where}}" << false;
        QTest::newRow("hidden") << ".config/autostart" << false;
        QTest::newRow("relative") << "renders/latest" << true;
    }
    void projectArtifactFolder()
    {
        QFETCH(QString, folder);
        QFETCH(bool, kept);
        Receiver to;
        ProjectPackageDocument document = PackageFixtures::validDocument();
        // The line break in the name serves to check the announcement: the library stores the name
        // unchanged, while the note shows it as the two characters \n.
        document.project.name = QStringLiteral("Re\nports");
        document.project.artifactFolderPath = folder;
        QVERIFY(to.write(PackageFixtures::singleProjectEntries(document)));
        LogRecorder log;
        auto summary = to.import();
        QVERIFY2(summary, qPrintable(failureText(summary)));
        const std::optional<QString> stored = summary->projects.first().project.artifactFolderPath;
        QCOMPARE(stored, kept ? std::optional<QString>(folder) : std::nullopt);
        const QList<ProjectRecord> projects = rows<ProjectRecord>(
            to.pool(), RecordQuery().filter(QStringLiteral("name"), QStringLiteral("Re\nports")));
        QCOMPARE(projects.size(), 1);
        // Compares the row with what the summary reported, so a folder that is cleared only in the
        // summary, but still stored, would be found.
        QCOMPARE(projects.first().makeProject()->artifactFolderPath, stored);
        const QString note = QStringLiteral("Reset the artifact folder of project Re\\nports.");
        // Only asks whether this one sentence is present, so other notes about the same package do
        // not matter to the test.
        QCOMPARE(summary->changeNotes().contains(note), !kept);
        if (!kept)
            QVERIFY(!log.contains(folder));
    }

    // The files are copied before the library's write: a write of another thread (the window's
    // autosave) goes through while the import is still copying, instead of waiting for all of it.
    void writesGoOnWhileAttachmentsAreCopied()
    {
        Receiver to;
        QVERIFY(to.write(PackageFixtures::singleProjectEntries(PackageFixtures::validDocument())));
        GatedFileOperations files;
        PackageImportOptions options = to.options(false);
        options.files = &files;
        // Starts as a failure, because Expected needs some content before the thread assigns the
        // real result. It is read again only after the join, so the two threads never use it at
        // the same time.
        Expected<ProjectPackageImportSummary, PackageFailure> summary =
            unexpected(PackageFailure(CancellationError()));
        std::thread importing([&] { summary = Service::importPackage(to.package(), to.pool(), options); });
        // From here on the import is held at its first folder, and what the test does next happens
        // while the copying is unfinished.
        QVERIFY(files.waitUntilReached());

        Project mine;
        mine.id = UuidText::generate();
        mine.name = QStringLiteral("Typed meanwhile");
        mine.createdAt = at(5);
        mine.updatedAt = at(5);
        // The result is only stored for now and checked after the join. A failing QVERIFY returns
        // from the test at once, and destroying a thread that has not been joined ends the whole
        // process. If the import held the writer here, this call would block until the gate gives
        // up after ten seconds.
        const bool stored = store(to.pool(), ProjectRecord(mine));
        // Still copying: the write above did not wait for the import to let go of the writer.
        const bool released = files.release();
        importing.join();
        QVERIFY(stored);
        QVERIFY2(released, "the write waited until the import's copy went on without it");
        QVERIFY2(summary, qPrintable(failureText(summary)));
        QCOMPARE(summary->totalAttachmentCount(), 1);
        // Checks that the import still completed properly after the pause: one attachment row,
        // whose file holds the packaged bytes, beside the project written in the meantime.
        const QList<PromptAttachmentRecord> attachments = rows<PromptAttachmentRecord>(to.pool());
        QCOMPARE(attachments.size(), 1);
        QCOMPARE(PackageFixtures::readAll(attachments.first().makeAttachment()->storedPath),
                 QByteArray("hello"));
        QVERIFY(projectNames(to.pool()).contains(QStringLiteral("Typed meanwhile")));
    }

    void memoryDoesNotGrowWithAnAttachment()
    {
        SeededLibrary source;
        QTemporaryDir folder;
        const PromptAttachment small =
            attachment(*source.pool(), folder.filePath(QStringLiteral("store")),
                       source.researchPrompts.at(0).id, QStringLiteral("big.bin"), "x");
        constexpr qint64 size = qint64(256) * 1024 * 1024;
        // Shrinking the file to nothing first removes its one byte, so that growing it afterwards
        // gives zeros only. The file system need not store them, so the file takes little room on
        // disk.
        QVERIFY(QFile::resize(small.storedPath, 0) && QFile::resize(small.storedPath, size));
        // The checksum of the zeros, computed in pieces: a whole copy would raise the peak itself.
        QCryptographicHash hash(QCryptographicHash::Sha256);
        const QByteArray zeros(1024 * 1024, '\0');
        // 256 rounds of 1 MiB each, the same amount as the file.
        for (qint64 done = 0; done < size; done += zeros.size())
            hash.addData(zeros);
        const QString checksum = QString::fromLatin1(hash.result().toHex());
        (void)source.pool()->write([&](DatabaseConnection &db) {
            // The row still describes the one-byte file, and the import compares both the size and
            // the checksum, so both are brought in line with the new content. No condition is
            // needed: this is the only attachment in the library.
            return db.execute(QStringLiteral("UPDATE prompt_attachments SET sizeBytes = ?, checksum = ?"),
                              {SqlValue(size), SqlValue(checksum)});
        });

        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        // ru_maxrss is the highest value the process has reached so far, in KiB on Linux, and it
        // never goes down. It is therefore read after the checksum work, so that only what the
        // export and the import add is measured.
        const long before = usage.ru_maxrss;
        Receiver to;
        QVERIFY(Service::exportProject(source.research, to.package(), false, *source.pool()));
        auto summary = to.import(false);
        QVERIFY2(summary, qPrintable(failureText(summary)));
        getrusage(RUSAGE_SELF, &usage);
        qInfo("peak resident size: %ld KiB before, %ld KiB after export and import of a %lld MiB attachment",
              before, usage.ru_maxrss, size / (1024 * 1024));
        // The bound is 64 MiB, a quarter of the attachment. Holding the whole file in memory once,
        // on either side, would go well past it, while copying in pieces stays far below.
        QVERIFY(usage.ru_maxrss - before < 64 * 1024);
    }
};

// Runs with a QCoreApplication, so no display is needed. The class with Q_OBJECT is defined in a
// .cpp file, so its generated moc code has to be included here at the end, after the class.
QTEST_GUILESS_MAIN(tst_PackageImport)
#include "tst_PackageImport.moc"
