#include "PackageFixtures.h"
#include "PackageLibraryFixtures.h"
#include "Services/Packages/ExtractedPackage.h"
#include "Services/Packages/ProjectPackageManifest.h"
#include "Services/Packages/ProjectPackageService.h"
#include "Storage/SnippetRecord.h"
#include "Utilities/UnfinishedExport.h"
#include "support/FileSizeLimitedChild.h"
#include "support/LogRecorder.h"
#include "support/SeededLibrary.h"
#include "support/TestDataFolder.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

using namespace PackageLibraryFixtures;
namespace Service = ProjectPackageService;

namespace {

QString failureText(const auto &result)
{
    return result ? QString() : result.error().description();
}

// The archive's raw bytes and every entry's unpacked bytes, joined: a key must be in neither.
QByteArray everyByte(const QString &path)
{
    QByteArray bytes = PackageFixtures::readAll(path);
    auto reader = ZipArchiveReader::open(path);
    const auto entries = reader->entries();
    for (const ZipEntry &entry : *entries) {
        (void)reader->read(entry.index, entry.size, [&](QByteArrayView piece) {
            bytes.append(piece);
            return true;
        });
    }
    return bytes;
}

QList<ProjectPackageLoadedDocument> readBack(const QString &packagePath, const QString &scratch)
{
    auto package = ExtractedPackage::open(packagePath, scratch);
    if (!package) {
        qWarning("readBack: %s", qPrintable(package.error().description()));
        return {};
    }
    return package->documents();
}

quint32 read32(const QByteArray &bytes, qsizetype at)
{
    return PackageFixtures::read16(bytes, at) | quint32(PackageFixtures::read16(bytes, at + 2)) << 16;
}

// Each entry's name with the system that made it and its Unix mode, from the central directory:
// "attachments/ 3 40755" (3 is Unix). What unzip restores.
QStringList archiveModes(const QString &path)
{
    const QByteArray zip = PackageFixtures::readAll(path);
    const qsizetype end = zip.lastIndexOf(QByteArray("PK\5\6", 4));
    if (end < 0 || end + 22 > zip.size())
        return {QStringLiteral("<no central directory>")};
    const quint16 count = PackageFixtures::read16(zip, end + 10);
    qsizetype at = read32(zip, end + 16);
    QStringList modes;
    for (quint16 i = 0; i < count && at + 46 <= zip.size(); ++i) {
        const quint16 nameLength = PackageFixtures::read16(zip, at + 28);
        const QString name = QString::fromUtf8(zip.mid(at + 46, nameLength));
        const int system = quint8(zip[at + 5]);
        const quint32 mode = read32(zip, at + 38) >> 16;
        modes.append(QStringLiteral("%1 %2 %3").arg(name).arg(system).arg(mode, 0, 8));
        at += 46 + nameLength + PackageFixtures::read16(zip, at + 30) + PackageFixtures::read16(zip, at + 32);
    }
    return modes;
}

qint64 snippetCount(DatabasePool &pool)
{
    return *pool.read([](DatabaseConnection &db) -> Expected<qint64, DatabaseError> {
        return db.fetchInteger(QStringLiteral("SELECT COUNT(*) FROM snippets"))->value_or(-1);
    });
}

} // namespace

class tst_PackageExport : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The archive holds the layout and nothing else: documents, every folder on the way, files.
    void entriesOfOneAndOfAllProjects()
    {
        SeededLibrary library;
        QTemporaryDir folder;
        DatabasePool &pool = *library.pool();
        const Prompt &owner = library.researchPrompts.at(1);
        const PromptAttachment notes = attachment(pool, folder.filePath(QStringLiteral("store")), owner.id,
                                                  QStringLiteral("notes.txt"), "hello");
        const QString promptFolder = QStringLiteral("attachments/") + UuidText::format(owner.id) + u'/';
        const QString attachmentFolder = promptFolder + UuidText::format(notes.id) + u'/';

        const QString single = folder.filePath(QStringLiteral("research.zip"));
        QCOMPARE(failureText(Service::exportProject(library.research, single, true, pool)), QString());
        QStringList expected{QStringLiteral("project.json"), QStringLiteral("attachments/"), promptFolder,
                             attachmentFolder, attachmentFolder + QStringLiteral("notes.txt")};
        QCOMPARE(archiveNames(single), expected);
        // Made on Unix with the usual modes, so that unzip restores folders 0755 and files 0644
        // (not 0777 and 0666).
        QStringList modes;
        for (const QString &name : expected)
            modes.append(name +
                         (name.endsWith(u'/') ? QStringLiteral(" 3 40755") : QStringLiteral(" 3 100644")));
        QCOMPARE(archiveModes(single), modes);

        const QString all = folder.filePath(QStringLiteral("all.zip"));
        const QList<Project> order{library.writing, library.research, library.marketing};
        QCOMPARE(failureText(Service::exportProjects(order, all, false, pool)), QString());
        QStringList names = archiveNames(all);
        QCOMPARE(names.last(), QStringLiteral("manifest.json"));
        QStringList expectedAll{QStringLiteral("projects/")};
        QStringList folders;
        for (const Project &project : order) {
            const QString projectFolder = QStringLiteral("projects/") +
                                          Service::packageFolderName(project.name) + u'-' +
                                          UuidText::format(project.id) + u'/';
            folders.append(projectFolder);
            expectedAll.append({projectFolder, projectFolder + QStringLiteral("project.json")});
            if (project.id == library.research.id) {
                for (const QString &name : {QStringLiteral("attachments/"), promptFolder, attachmentFolder,
                                            attachmentFolder + QStringLiteral("notes.txt")})
                    expectedAll.append(projectFolder + name);
            }
        }
        expectedAll.append(QStringLiteral("manifest.json"));
        QCOMPARE(names, expectedAll);

        const QList<ProjectPackageLoadedDocument> documents = readBack(all, folder.path());
        QCOMPARE(documents.size(), 3);
        for (qsizetype i = 0; i < order.size(); ++i) {
            QCOMPARE(documents.at(i).document.project, order.at(i));
            QVERIFY(documents.at(i).root.endsWith(folders.at(i).chopped(1)));
        }

        const QString empty = folder.filePath(QStringLiteral("empty.zip"));
        QCOMPARE(failureText(Service::exportProjects({}, empty, true, pool)), QString());
        QCOMPARE(archiveNames(empty), QStringList{QStringLiteral("manifest.json")});
    }

    void selectionAndRedaction()
    {
        SeededLibrary library;
        QTemporaryDir folder;
        DatabasePool &pool = *library.pool();
        const AIProfile shared =
            profile(QStringLiteral("Shared"),
                    {{QStringLiteral("apiKey"), QStringLiteral("sk-live-SECRET1")},
                     {QStringLiteral("apiKeyEnv"), QStringLiteral("  ")},
                     {QStringLiteral("max_tokens"), QStringLiteral("4096")},
                     {QStringLiteral("baseURL"), QStringLiteral("https://api.example.invalid/v1")}});
        const AIProfile withPassword = profile(
            QStringLiteral("Password in URL"),
            {{QStringLiteral("baseURL"), QStringLiteral("https://user:hunter2pass@api.example.invalid/v1")}});
        const AIProfile unused = profile(QStringLiteral("Unused"), {});
        for (const AIProfile &value : {shared, withPassword, unused})
            QVERIFY(store(pool, AIProfileRecord(value)));
        QList<Prompt> prompts;
        for (int n = 0; n < 3; ++n) {
            Prompt value = prompt(library.research.id, QStringLiteral("P%1").arg(n),
                                  QStringLiteral("p-%1").arg(n), QStringLiteral("text"), 20 + n);
            value.defaultAIProfileID = n < 2 ? shared.id : withPassword.id;
            prompts.append(value);
            QVERIFY(store(pool, PromptRecord(value)));
        }
        // A fixed profile mode without a default names no profile.
        Prompt choosing = prompt(library.research.id, QStringLiteral("Choose"), QStringLiteral("choose"),
                                 QStringLiteral("t"), 30);
        choosing.aiProfileMode = AIProfileMode::fixed;
        QVERIFY(store(pool, PromptRecord(choosing)));

        const Trigger acrossProjects(
            UuidText::generate(), QStringLiteral("Both"), QString(), library.marketingPrompt.id,
            {library.marketingPrompt.id, prompts.at(0).id}, true, WatchedFolderConfig{}, at(5));
        const Trigger elsewhere(UuidText::generate(), QStringLiteral("Elsewhere"), QString(),
                                library.marketingPrompt.id, true, WatchedFolderConfig{}, at(6));
        QVERIFY(store(pool, TriggerRecord(acrossProjects)));
        QVERIFY(store(pool, TriggerRecord(elsewhere)));

        const QString path = folder.filePath(QStringLiteral("research.zip"));
        QCOMPARE(failureText(Service::exportProject(library.research, path, true, pool)), QString());
        const QList<ProjectPackageLoadedDocument> documents = readBack(path, folder.path());
        QCOMPARE(documents.size(), 1);
        const ProjectPackageDocument &document = documents.first().document;

        QCOMPARE(document.aiProfiles.size(), 2);
        const AIProfile &redacted = document.aiProfiles.at(document.aiProfiles.at(0).id == shared.id ? 0 : 1);
        const AIProfile &hidden = document.aiProfiles.at(document.aiProfiles.at(0).id == shared.id ? 1 : 0);
        const StringDictionary expected{
            {QStringLiteral("apiKey"), QStringLiteral("[redacted]")},
            {QStringLiteral("apiKeyEnv"), QString()},
            {QStringLiteral("max_tokens"), QStringLiteral("4096")},
            {QStringLiteral("baseURL"), QStringLiteral("https://api.example.invalid/v1")}};
        QCOMPARE(redacted.config, expected);
        QCOMPARE(hidden.id, withPassword.id);
        QVERIFY(!hidden.config.value(QStringLiteral("baseURL")).contains(QStringLiteral("hunter2pass")));

        QCOMPARE(document.triggers.size(), 1);
        QCOMPARE(document.triggers.first(), *TriggerRecord(acrossProjects).makeTrigger());
        QCOMPARE(document.prompts.size(), 3 + 1 + 3);
        QCOMPARE(document.prompts.first().id, choosing.id); // newest first
        QCOMPARE(document.snippets.size(), snippetCount(pool));

        const QByteArray bytes = everyByte(path);
        QVERIFY(!bytes.contains("sk-live-SECRET1"));
        QVERIFY(!bytes.contains("hunter2pass"));

        // The shared trigger goes into both projects' documents, snippets into every document or none.
        for (const bool includeSnippets : {true, false}) {
            const QString all = folder.filePath(QStringLiteral("all-%1.zip").arg(includeSnippets));
            QCOMPARE(failureText(Service::exportProjects(
                         {library.research, library.marketing, library.writing}, all, includeSnippets, pool)),
                     QString());
            const QList<ProjectPackageLoadedDocument> each = readBack(all, folder.path());
            QCOMPARE(each.size(), 3);
            for (const ProjectPackageLoadedDocument &loaded : each)
                QCOMPARE(loaded.document.snippets.size(), includeSnippets ? snippetCount(pool) : 0);
            QCOMPARE(each.at(0).document.triggers.size(), 1);
            QCOMPARE(each.at(1).document.triggers.size(), 2);
            QVERIFY(each.at(2).document.triggers.isEmpty());
            QVERIFY(each.at(2).document.prompts.isEmpty());
        }
    }

    // A row whose identifier is damaged is left out with one log line; the export goes on.
    void damagedRowIsLeftOut()
    {
        SeededLibrary library;
        QTemporaryDir folder;
        PromptAttachmentRecord damaged(attachment(*library.pool(), folder.filePath(QStringLiteral("store")),
                                                  library.researchPrompts.at(0).id, QStringLiteral("a.txt"),
                                                  "a"));
        damaged.id = QStringLiteral("not-an-id");
        QVERIFY(store(*library.pool(), damaged));

        LogRecorder log;
        const QString path = folder.filePath(QStringLiteral("out.zip"));
        QCOMPARE(failureText(Service::exportProject(library.research, path, false, *library.pool())),
                 QString());
        const QList<ProjectPackageLoadedDocument> documents = readBack(path, folder.path());
        QCOMPARE(documents.size(), 1);
        QCOMPARE(documents.first().document.attachments.size(), 1);
        QCOMPARE(
            log.messages(AppLog::storage(), AppLog::Level::Error),
            QStringList{QStringLiteral(
                "Failed to decode prompt_attachments.id for record not-an-id: Not a valid identifier.")});
    }

    void missingAttachmentLeavesTheDestination()
    {
        SeededLibrary library;
        QTemporaryDir folder;
        const PromptAttachment gone =
            attachment(*library.pool(), folder.filePath(QStringLiteral("store")),
                       library.researchPrompts.at(0).id, QStringLiteral("gone.pdf"), "x");
        QVERIFY(QFile::remove(gone.storedPath));
        const QString destination = folder.filePath(QStringLiteral("out.zip"));
        QVERIFY(PackageFixtures::writeAll(destination, "old package"));

        QCOMPARE(failureText(Service::exportProject(library.research, destination, true, *library.pool())),
                 QStringLiteral("Attachment file is missing and could not be exported: gone.pdf"));
        QCOMPARE(PackageFixtures::readAll(destination), QByteArray("old package"));
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("out.zip")});
    }

    // An export that fails on an attachment names it, as a message shows every such name: escaped.
    void anAttachmentNameThatStopsAnExportIsNamedEscaped_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("fileKept");
        QTest::addColumn<QString>("message");
        // Named with its prompt and project: one name stops the whole backup.
        QTest::newRow("escape sequence in the name")
            << QStringLiteral("notes\x1b[31m.txt") << true
            << QStringLiteral("Could not create project package: its import would refuse it. The attachment "
                              "name notes\\x1b[31m.txt of the prompt \"Summarize paper\" in the project "
                              "\"Research\" is not safe as a file name.");
        QTest::newRow("missing, with a long name")
            << QString(100, u'a') + QString(96, u'b') + QStringLiteral(".pdf") << false
            << QStringLiteral("Attachment file is missing and could not be exported: ") + QString(59, u'a') +
                   QChar(0x2026) + QString(56, u'b') + QStringLiteral(".pdf");
    }
    void anAttachmentNameThatStopsAnExportIsNamedEscaped()
    {
        QFETCH(QString, name);
        QFETCH(bool, fileKept);
        QFETCH(QString, message);
        SeededLibrary library;
        QTemporaryDir folder;
        const PromptAttachment stored = attachment(*library.pool(), folder.filePath(QStringLiteral("store")),
                                                   library.researchPrompts.at(0).id, name, "x");
        if (!fileKept)
            QVERIFY(QFile::remove(stored.storedPath));
        const QString destination = folder.filePath(QStringLiteral("out.zip"));
        QCOMPARE(failureText(Service::exportProject(library.research, destination, true, *library.pool())),
                 message);
        QVERIFY(!QFileInfo::exists(destination));
    }

    // What the export writes, its own import takes: at the import's limits (entries, folders, bytes
    // and the largest document) the package is written and listed; one entry, folder or byte fewer,
    // the export is refused before the destination is touched, as the import would refuse the
    // package, with advice that fits: a single project is not helped by exporting fewer projects.
    void anExportItsImportWouldRefuseIsNotWritten_data()
    {
        QTest::addColumn<bool>("allProjects");
        QTest::newRow("one project") << false;
        QTest::newRow("all projects, with the manifest") << true;
    }
    void anExportItsImportWouldRefuseIsNotWritten()
    {
        QFETCH(bool, allProjects);
        SeededLibrary library;
        QTemporaryDir folder;
        DatabasePool &pool = *library.pool();
        const QString store = folder.filePath(QStringLiteral("store"));
        for (const char *name : {"a.txt", "b.txt"})
            (void)attachment(pool, store, library.researchPrompts.at(0).id, QString::fromLatin1(name), "x");
        const auto exportTo = [&](const QString &path, const PackageLimits &limits) {
            return allProjects ? Service::exportProjects({library.writing, library.research}, path, false,
                                                         pool, {}, limits)
                               : Service::exportProject(library.research, path, false, pool, {}, limits);
        };

        const QString probe = folder.filePath(QStringLiteral("probe.zip"));
        QCOMPARE(failureText(exportTo(probe, {})), QString());
        auto reader = ZipArchiveReader::open(probe);
        QVERIFY(reader);
        const auto entries = reader->entries();
        QVERIFY(entries);
        qint64 folders = 0;
        qint64 bytes = 0;
        qint64 largestDocument = 0;
        for (const ZipEntry &entry : *entries) {
            folders += entry.name.endsWith('/') ? 1 : 0;
            bytes += qint64(entry.size);
            if (entry.name.endsWith(".json"))
                largestDocument = qMax(largestDocument, qint64(entry.size));
        }
        const PackageLimits exact{.maximumEntries = entries->size(),
                                  .maximumFolders = folders,
                                  .maximumTotalBytes = bytes,
                                  .maximumDocumentBytes = largestDocument};
        const QString atTheLimit = folder.filePath(QStringLiteral("exact.zip"));
        QCOMPARE(failureText(exportTo(atTheLimit, exact)), QString());
        QCOMPARE(failureText(Service::listZipEntries(atTheLimit, exact)), QString());

        const QString advice = allProjects
                                   ? QStringLiteral(". Export fewer projects at a time, or remove "
                                                    "attachments you no longer need.")
                                   : QStringLiteral(". Remove attachments you no longer need from it.");
        struct Refusal {
            PackageLimits limits;
            QString says;
        };
        QList<Refusal> refusals(4, {exact, QString()});
        --refusals[0].limits.maximumEntries;
        refusals[0].says = QStringLiteral("it would hold %1 files and folders, more than the %2 a project "
                                          "package can hold")
                               .arg(exact.maximumEntries)
                               .arg(exact.maximumEntries - 1) +
                           advice;
        --refusals[1].limits.maximumFolders;
        refusals[1].says = QStringLiteral("it would hold %1 folders, more than the %2 a project package of "
                                          "%3 files can hold")
                               .arg(folders)
                               .arg(folders - 1)
                               .arg(exact.maximumEntries - folders) +
                           advice;
        --refusals[2].limits.maximumTotalBytes;
        refusals[2].says =
            QStringLiteral("it would take %1, more than the %2 a project package can hold")
                .arg(QLocale().formattedDataSize(bytes), QLocale().formattedDataSize(bytes - 1)) +
            advice;
        --refusals[3].limits.maximumDocumentBytes;
        refusals[3].says = QStringLiteral(" would take %1, more than the %2 its import reads. ")
                               .arg(QLocale().formattedDataSize(largestDocument),
                                    QLocale().formattedDataSize(largestDocument - 1));
        for (const Refusal &refusal : refusals) {
            QVERIFY(!failureText(Service::listZipEntries(atTheLimit, refusal.limits)).isEmpty());
            const QString destination = folder.filePath(QStringLiteral("out.zip"));
            QVERIFY(PackageFixtures::writeAll(destination, "old package"));
            const QString refused = failureText(exportTo(destination, refusal.limits));
            QVERIFY2(refused.startsWith(QStringLiteral("Could not create project package: ")),
                     qPrintable(refused));
            QVERIFY2(refused.contains(refusal.says), qPrintable(refused + u'|' + refusal.says));
            QCOMPARE(PackageFixtures::readAll(destination), QByteArray("old package"));
            QCOMPARE(QDir(folder.path()).entryList({QStringLiteral(".*")}, QDir::Files | QDir::Hidden),
                     QStringList());
        }
    }

    // Of several projects, one that goes beyond a limit on its own is named, and the advice is to
    // remove attachments from it: exporting fewer projects would not help.
    void aProjectTooLargeOnItsOwnIsNamed()
    {
        SeededLibrary library;
        QTemporaryDir folder;
        DatabasePool &pool = *library.pool();
        const QString store = folder.filePath(QStringLiteral("store"));
        for (const char *name : {"a.txt", "b.txt", "c.txt"})
            (void)attachment(pool, store, library.researchPrompts.at(0).id, QString::fromLatin1(name), "x");
        const QString destination = folder.filePath(QStringLiteral("out.zip"));
        // The research project alone: its document and three files, each in two folders of its own,
        // under "projects/<folder>/attachments/" (and so at least ten entries).
        const PackageLimits limits{.maximumEntries = 9};
        const QString refused = failureText(Service::exportProjects({library.writing, library.research},
                                                                    destination, false, pool, {}, limits));
        QVERIFY2(
            refused.startsWith(QStringLiteral("Could not create project package: the project \"%1\" alone "
                                              "would hold ")
                                   .arg(library.research.name)),
            qPrintable(refused));
        QVERIFY2(refused.endsWith(QStringLiteral(". Remove attachments you no longer need from it.")),
                 qPrintable(refused));
        QVERIFY(!QFileInfo::exists(destination));
    }

    // The chosen path gets the package only once it is complete; a failure keeps what was there
    // and leaves no temporary file.
    void replacingTheDestination_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("attachmentIsFolder");
        QTest::addColumn<bool>("succeeds");
        QTest::newRow("replaces an old package") << "Research.zip" << false << true;
        QTest::newRow("exact name without extension") << "Research" << false << true;
        QTest::newRow("attachment unreadable at commit") << "Research.zip" << true << false;
    }
    void replacingTheDestination()
    {
        QFETCH(QString, name);
        QFETCH(bool, attachmentIsFolder);
        QFETCH(bool, succeeds);
        SeededLibrary library;
        QTemporaryDir folder;
        const QString store = folder.filePath(QStringLiteral("store"));
        const PromptAttachment stored = attachment(*library.pool(), store, library.researchPrompts.at(0).id,
                                                   QStringLiteral("a.txt"), "abc");
        if (attachmentIsFolder) {
            // Still there when checked, unreadable when the archive library reads it.
            QVERIFY(QFile::remove(stored.storedPath));
            QVERIFY(QDir().mkpath(stored.storedPath));
        }
        const QString out = folder.filePath(QStringLiteral("out"));
        QVERIFY(QDir().mkpath(out));
        const QString destination = out + u'/' + name;
        QVERIFY(PackageFixtures::writeAll(destination, "old package"));

        const QString failure =
            failureText(Service::exportProject(library.research, destination, false, *library.pool()));
        QCOMPARE(failure.isEmpty(), succeeds);
        QCOMPARE(PackageFixtures::treeBelow(out), QStringList{name});
        if (succeeds) {
            QCOMPARE(archiveNames(destination).first(), QStringLiteral("project.json"));
        } else {
            QVERIFY2(failure.startsWith(QStringLiteral("Could not create project package: ")),
                     qPrintable(failure));
            QCOMPARE(PackageFixtures::readAll(destination), QByteArray("old package"));
        }
    }

    // Quitting during an export: the old package stays and no temporary file is left, whether the
    // archive library is stopped while writing or the export is cancelled before it starts.
    void cancelledExportKeepsTheDestination()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("stopped.zip"));
        auto writer = ZipArchiveWriter::create(path);
        QVERIFY(writer);
        QVERIFY(writer->addFile("project.json", QByteArray(1024 * 1024, 'x')));
        QVERIFY(!writer->commit([] { return true; }));
        QCOMPARE(PackageFixtures::treeBelow(folder.path()), QStringList());

        SeededLibrary library;
        const QString destination = folder.filePath(QStringLiteral("out.zip"));
        QVERIFY(PackageFixtures::writeAll(destination, "old package"));
        CancellationToken cancellation;
        cancellation.cancel(CancellationToken::Reason::shutdown);
        for (const bool all : {false, true}) {
            auto exported = all ? Service::exportProjects({library.research}, destination, true,
                                                          *library.pool(), cancellation)
                                : Service::exportProject(library.research, destination, true, *library.pool(),
                                                         cancellation);
            QVERIFY(!exported && exported.error().isCancellation());
            QCOMPARE(PackageFixtures::treeBelow(folder.path()), QStringList{QStringLiteral("out.zip")});
            QCOMPARE(PackageFixtures::readAll(destination), QByteArray("old package"));
        }
    }

    // An export killed while its archive is written leaves its temporary files beside the
    // destination; the next start removes them, and nothing else: neither another file of a like
    // name nor the temporary file of an export that still runs.
    void theNextStartRemovesWhatAKilledExportLeft()
    {
        TestDataFolder data; // the notes go to a throw-away data folder
        QTemporaryDir folder;
        const QString destination = folder.filePath(QStringLiteral("research.zip"));
        const QString unrelated = folder.filePath(QStringLiteral(".research.zip.notes"));
        QVERIFY(PackageFixtures::writeAll(unrelated, "the user's"));
        const QString store = folder.filePath(QStringLiteral("store"));

        const QString outcome = inChildProcess([&] {
            // Its library's folder goes with `folder`, although its destructors never run.
            qputenv("TMPDIR", QFile::encodeName(folder.path()));
            SeededLibrary library;
            QByteArray noise(1024 * 1024, Qt::Uninitialized);
            for (char &byte : noise)
                byte = char(QRandomGenerator::global()->generate());
            (void)attachment(*library.pool(), store, library.researchPrompts.at(0).id,
                             QStringLiteral("noise.bin"), noise);
            dieAtFileSize(64 * 1024);
            (void)Service::exportProject(library.research, destination, false, *library.pool());
            return QStringLiteral("<finished>");
        });
        QCOMPARE(outcome, QStringLiteral("<the child did not finish>"));
        const auto leftovers = [&] {
            return QDir(folder.path())
                .entryList({QStringLiteral(".research.zip.*.part*")}, QDir::Files | QDir::Hidden);
        };
        const QStringList left = leftovers();
        QCOMPARE(left.size(), 1);

        // An export that runs now, in this process: its file is not a leftover.
        const QString id = UuidText::format(UuidText::generate());
        const QString running = folder.filePath(QStringLiteral(".other.zip.%1.part").arg(id));
        QVERIFY(PackageFixtures::writeAll(running, "in progress"));
        {
            const UnfinishedExport live(running, id);
            QCOMPARE(UnfinishedExport::removeLeftovers(), QStringList{folder.filePath(left.first())});
            QCOMPARE(leftovers(), QStringList());
            QVERIFY(QFile::exists(running));
            QVERIFY(QFile::exists(unrelated));
        }
        // Ended, it took its note along: a later start leaves its file alone too.
        QCOMPARE(UnfinishedExport::removeLeftovers(), QStringList());
        QVERIFY(QFile::exists(running));
    }

    void destinationThatIsAFolderStaysAsItWas()
    {
        SeededLibrary library;
        QTemporaryDir folder;
        const QString destination = folder.filePath(QStringLiteral("taken.zip"));
        QVERIFY(QDir().mkpath(destination + QStringLiteral("/inside")));
        QVERIFY(!failureText(Service::exportProject(library.writing, destination, true, *library.pool()))
                     .isEmpty());
        QCOMPARE(PackageFixtures::treeBelow(folder.path()),
                 (QStringList{QStringLiteral("taken.zip"), QStringLiteral("taken.zip/inside")}));
    }
};

QTEST_GUILESS_MAIN(tst_PackageExport)
#include "tst_PackageExport.moc"
