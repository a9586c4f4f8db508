/*
 * Checks how a run's artifacts are named, written to disk and recorded in the library, and what is
 * left when a folder, a record or a link stands in the way. The saving tests store a run first,
 * build results in memory, pass them to a service over the library's pool, then compare the files
 * on disk with the bytes or rows expected. Results go either to a folder named by the run's ID in
 * the artifacts area or to a chosen folder, where a subfolder is named by prompt and time. The
 * naming tests need neither run nor service object. A single capture time and one output folder
 * serve the whole class, so the clean-up between tests has to empty the folders.
 */
#include "Services/Execution/RunArtifactService.h"
#include "Storage/RunRepository.h"
#include "Utilities/DataFolder.h"
#include "Utilities/UuidText.h"
#include "support/MigratedLibrary.h"
#include "support/TestDataFolder.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLocale>
#include <QTest>

namespace {

// Without a name, these results all ask for image.png, which is how the tests make names collide.
// The bytes need not form a real PNG: they are only compared as bytes, and their count gives the
// expected size.
RunArtifactResult image(const QByteArray &bytes, const QString &name = {})
{
    RunArtifactResult result;
    result.kind = RunArtifactKind::image;
    result.displayName = name;
    result.contentType = QStringLiteral("image/png");
    result.data = bytes;
    result.sourceProvider = QStringLiteral("openai");
    result.sourceType = QStringLiteral("image_generation_call");
    result.metadataJson = QStringLiteral("{\"n\":1}");
    return result;
}

// A file that cannot be opened reads as a marker instead of as empty bytes, so a comparison tells
// a missing file from an empty one.
QByteArray read(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// A folder the user chose for artifacts, anchored in itself.
std::optional<RunArtifactFolder> chosen(const QString &path)
{
    // The second path is the anchor: links below it are refused, links at it or above it are
    // followed. With both paths equal, only what is made inside the chosen folder counts as below.
    return RunArtifactFolder{path, path};
}

// Every name in the folder, at any depth, with its bytes.
QStringList snapshot(const QString &folder)
{
    QStringList entries;
    // Hidden and System are needed for dot files and dangling links to be listed too. Links to
    // folders are not descended into, because FollowSymlinks is not set.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // Hex keeps arbitrary bytes intact as text. A subfolder cannot be read as a file, so its
        // entry carries the marker from read() and still shows that the name exists.
        entries.append(path + u'=' + QString::fromLatin1(read(path).toHex()));
    }
    // The iterator promises no order, so two snapshots can only be compared once sorted.
    entries.sort();
    return entries;
}

} // namespace

class tst_RunArtifactService : public QObject {
    Q_OBJECT

private:
    TestDataFolder m_data;
    std::unique_ptr<MigratedLibrary> m_library;
    // Lives as long as the test object, not one test, so cleanup() must empty it.
    QTemporaryDir m_out;
    // Fixed, so that the time in a folder name can be predicted and two runs can be captured in
    // the same second.
    const QDateTime m_capturedAt{QDate(2026, 4, 25), QTime(8, 30, 5), Qt::UTC};

    // A stored run for the artifacts to belong to.
    QUuid storedRun()
    {
        Run run;
        run.id = UuidText::generate();
        run.startedAt = m_capturedAt;
        // QVERIFY returns without a value when it fails, which a function returning a QUuid does
        // not allow; the lambda gives it a void function to leave. A failure is still reported,
        // but the ID is returned all the same.
        [&] { QVERIFY(RunRepository(m_library->pool).saveRun(run).hasValue()); }();
        return run.id;
    }

    // Each call makes a new service over the same pool, so what a test reads back through a second
    // one comes from the library and not from the state of the one that saved.
    RunArtifactService service(FileOperations &files = FileOperations::system())
    {
        return RunArtifactService(RunArtifactRepository(m_library->pool), files);
    }

    QString area() const
    {
        auto root = DataFolder::subfolder(QStringLiteral("RunArtifacts"));
        return root ? *root : QString();
    }

    // The time part of a named folder, in local time although the capture time is UTC. In a zone
    // two hours ahead, 08:30:05 UTC gives 2026-04-25-103005. The C locale keeps the digits
    // independent of the user's settings.
    QString stamp() const
    {
        return QLocale::c().toString(m_capturedAt.toLocalTime(), QStringLiteral("yyyy-MM-dd-HHmmss"));
    }

private Q_SLOTS:
    // Runs before every test and every data row, so no run or artifact row carries over.
    void init() { m_library = std::make_unique<MigratedLibrary>(); }
    void cleanup()
    {
        // The library is let go before the folders are removed.
        m_library.reset();
        QDir(area()).removeRecursively();
        QDir(m_out.path()).removeRecursively();
        // removeRecursively() takes the folder itself away as well, and the QTemporaryDir does not
        // make it again; the next test needs it back at the same path.
        QDir().mkpath(m_out.path());
    }

    void sanitizing_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("maximum");
        QTest::addColumn<QString>("expected");
        QTest::newRow("kept as is") << "Report2026" << 64 << "Report2026";
        // The space and bracket between the words count as one run and give one dash; runs at
        // either end give none.
        QTest::newRow("runs become one dash")
            << "  Quarterly Report (final) " << 64 << "Quarterly-Report-final";
        // The cut comes after the replacement: My-Prompt has nine characters and the first eight
        // stay.
        QTest::newRow("stops at the maximum") << "My Prompt" << 8 << "My-Promp";
        // The text becomes abcdefg-hij; its first eight characters end in the dash, which is then
        // dropped, so the result may be shorter than the maximum.
        QTest::newRow("dash at the cut is trimmed") << "abcdefg hij" << 8 << "abcdefg";
        // The accented letters are not turned into plain ones: é, the space and Ü form one run and
        // become a single dash.
        QTest::newRow("non-ASCII letters are separators") << "Café Übersicht" << 64 << "Caf-bersicht";
        QTest::newRow("only symbols") << "!!! ???" << 64 << "fallback";
        QTest::newRow("emoji") << "\U0001F600 smile" << 64 << "smile";
        QTest::newRow("empty") << "" << 64 << "fallback";
    }
    void sanitizing()
    {
        QFETCH(QString, text);
        QFETCH(int, maximum);
        QFETCH(QString, expected);
        QCOMPARE(RunArtifactService::sanitizedComponent(text, maximum, QStringLiteral("fallback")), expected);
    }

    void fileNames_data()
    {
        QTest::addColumn<QString>("displayName");
        QTest::addColumn<QString>("contentType"); // "<none>": absent
        // The enum travels as an int, so it needs no registration as a test data type; fileNames()
        // casts it back.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("expected");
        // Within this method the name hides the image() helper above.
        const int image = int(RunArtifactKind::image);
        const int file = int(RunArtifactKind::file);
        const int logs = int(RunArtifactKind::logs);
        const int citation = int(RunArtifactKind::citation);
        // Only the base is sanitized here, losing the closing bracket at its end; the extension
        // keeps its capitals.
        QTest::newRow("name with extension") << "Quarterly Report (final).PDF"
                                             << "<none>" << file << "Quarterly-Report-final.PDF";
        QTest::newRow("extension from the content type") << "notes"
                                                         << "text/markdown" << file << "notes.md";
        QTest::newRow("own extension wins") << "photo.jpeg"
                                            << "image/png" << image << "photo.jpeg";
        // A blank name of kind file with no content type gets the fallback base and no extension
        // at all.
        QTest::newRow("nothing at all") << "  "
                                        << "<none>" << file << "artifact";
        QTest::newRow("image defaults") << ""
                                        << "<none>" << image << "image.png";
        QTest::newRow("logs defaults") << ""
                                       << "<none>" << logs << "logs.txt";
        // A content type that yields no extension falls back to txt, while the given name is kept.
        QTest::newRow("unknown type") << "source"
                                      << "application/x-not-a-type" << citation << "source.txt";
        // Nothing of the name survives, so the fallback base is joined to the extension from the
        // content type.
        QTest::newRow("symbols only") << "***"
                                      << "application/pdf" << file << "artifact.pdf";
        QTest::newRow("last path component") << "a/b/report.csv"
                                             << "<none>" << file << "report.csv";
        // The extension has a bound of its own: 16 letters are cut to 12.
        QTest::newRow("long extension cut") << "x.abcdefghijklmnop"
                                            << "<none>" << file << "x.abcdefghijkl";
        // The bound of 64 holds for the base alone, so the whole name comes to 68 characters.
        QTest::newRow("long name cut before the extension")
            << QString(QLatin1Char('n')).repeated(70) + QStringLiteral(".txt") << "<none>" << file
            << QString(QLatin1Char('n')).repeated(64) + QStringLiteral(".txt");
    }
    void fileNames()
    {
        QFETCH(QString, displayName);
        QFETCH(QString, contentType);
        QFETCH(int, kind);
        QFETCH(QString, expected);
        // The marker becomes an absent content type here, which an empty string would not be.
        QCOMPARE(RunArtifactService::artifactFileName(
                     displayName,
                     contentType == u"<none>" ? std::nullopt : std::optional<QString>(contentType),
                     RunArtifactKind(kind)),
                 expected);
    }

    void savesEachArtifactUnderTheRunsFolder()
    {
        const QUuid runID = storedRun();
        // Has neither data nor text, so it should get a row but no file.
        RunArtifactResult empty;
        empty.kind = RunArtifactKind::citation;
        empty.displayName = QStringLiteral("A source");
        empty.sourceProvider = QStringLiteral("openai");
        empty.sourceType = QStringLiteral("url_citation");
        RunArtifactResult logs;
        logs.kind = RunArtifactKind::logs;
        logs.text = QStringLiteral("line one\n");
        service().saveArtifacts({image("one"), image("two"), empty, logs}, runID, QStringLiteral("Prompt"),
                                std::nullopt, m_capturedAt);

        const QString folder = QDir(area()).filePath(UuidText::format(runID));
        // The second image finds image.png taken and gets the suffix -2. It is listed first
        // because a dash sorts before a dot.
        QCOMPARE(QDir(folder).entryList(QDir::Files), (QStringList{"image-2.png", "image.png", "logs.txt"}));
        QCOMPARE(read(folder + QStringLiteral("/image.png")), QByteArray("one"));
        QCOMPARE(read(folder + QStringLiteral("/image-2.png")), QByteArray("two"));

        const auto stored = service().artifacts(runID);
        QVERIFY(stored.hasValue());
        QCOMPARE(stored->size(), 4);
        // Rows are turned into text and sorted, so the comparison does not depend on the order in
        // which the library returns them.
        QStringList rows;
        for (const RunArtifact &artifact : *stored) {
            QCOMPARE(artifact.createdAt, m_capturedAt);
            QCOMPARE(artifact.runID, runID);
            rows.append(rawValue(artifact.kind) + u' ' +
                        artifact.storedPath.value_or(QStringLiteral("<none>")) + u' ' +
                        QString::number(artifact.sizeBytes));
        }
        rows.sort();
        // Sizes are in bytes: 3 for "one" and "two", 9 for the log line with its line break, and 0
        // where no file was written.
        QCOMPARE(rows, (QStringList{"citation <none> 0", "image " + folder + "/image-2.png 3",
                                    "image " + folder + "/image.png 3", "logs " + folder + "/logs.txt 9"}));
        const RunArtifact &first = stored->at(0);
        QCOMPARE(first.sourceProvider, QStringLiteral("openai"));
    }

    void resultWithoutContentMakesNoFolder()
    {
        const QUuid runID = storedRun();
        RunArtifactResult empty;
        empty.kind = RunArtifactKind::citation;
        // A chosen folder is passed on purpose: without content, neither its named subfolder nor
        // the run's default folder may appear.
        auto saved = service().saveArtifact(empty, runID, QStringLiteral("Prompt"), chosen(m_out.path()),
                                            m_capturedAt);
        QVERIFY(saved.hasValue());
        QCOMPARE(saved->storedPath, std::nullopt);
        QCOMPARE(saved->sizeBytes, qint64(0));
        QVERIFY(QDir(m_out.path()).isEmpty());
        QVERIFY(!QDir(QDir(area()).filePath(UuidText::format(runID))).exists());
    }

    void namedFolderHoldsThePromptAndTime()
    {
        const QUuid runID = storedRun();
        service().saveArtifacts({image("a"), image("b")}, runID, QStringLiteral("My Prompt"),
                                chosen(m_out.path()), m_capturedAt);
        // The prompt's part is cut to eight characters, as in the sanitizing row above, then
        // joined to the time by a dash.
        const QString folder = m_out.filePath(QStringLiteral("My-Promp-") + stamp());
        QCOMPARE(QDir(folder).entryList(QDir::Files), (QStringList{"image-2.png", "image.png"}));
        // The default folder of the run is cleared even so, and not made.
        QVERIFY(!QDir(QDir(area()).filePath(UuidText::format(runID))).exists());
    }

    // Two runs of one prompt captured in the same second share a named folder: neither may
    // replace the other's file.
    void runsSharingANamedFolderKeepBothFiles()
    {
        const QUuid first = storedRun();
        const QUuid second = storedRun();
        service().saveArtifacts({image("first")}, first, QStringLiteral("Same"), chosen(m_out.path()),
                                m_capturedAt);
        // The named folder holds no run ID, so this save lands where the first one did and must
        // move on to image-2.png.
        service().saveArtifacts({image("second")}, second, QStringLiteral("Same"), chosen(m_out.path()),
                                m_capturedAt);
        const QString folder = m_out.filePath(QStringLiteral("Same-") + stamp());
        QCOMPARE(read(folder + QStringLiteral("/image.png")), QByteArray("first"));
        QCOMPARE(read(folder + QStringLiteral("/image-2.png")), QByteArray("second"));
    }

    void savingAgainReplacesTheRunsDefaultFolder()
    {
        const QUuid runID = storedRun();
        service().saveArtifacts({image("old"), image("old")}, runID, QStringLiteral("P"), std::nullopt,
                                m_capturedAt);
        service().saveArtifacts({image("new", QStringLiteral("fresh.png"))}, runID, QStringLiteral("P"),
                                std::nullopt, m_capturedAt);
        const QString folder = QDir(area()).filePath(UuidText::format(runID));
        // The first save left image.png and image-2.png. Neither remains, so the folder was
        // emptied before the new file was written, not added to.
        QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{"fresh.png"});

        service().removeRunFolder(runID);
        QVERIFY(!QDir(folder).exists());
        service().removeRunFolder(UuidText::generate()); // unknown: nothing happens
    }

    void emptyListTouchesNothing()
    {
        const QUuid runID = storedRun();
        service().saveArtifacts({image("old")}, runID, QStringLiteral("P"), std::nullopt, m_capturedAt);
        // An empty list leaves even the run's default folder uncleared, unlike a list with
        // results, which clears it.
        service().saveArtifacts({}, runID, QStringLiteral("P"), std::nullopt, m_capturedAt);
        QCOMPARE(QDir(QDir(area()).filePath(UuidText::format(runID))).entryList(QDir::Files),
                 QStringList{"image.png"});
    }

    void failuresDropOnlyThatArtifact()
    {
        const QUuid runID = storedRun();
        // A folder that cannot be made: that artifact is dropped, nothing is thrown, and the one
        // without content is still recorded.
        QFile blocker(m_out.filePath(QStringLiteral("blocker")));
        // A plain file now sits where the artifact folder should be, so no subfolder can be made
        // beneath it.
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        RunArtifactResult citation;
        citation.kind = RunArtifactKind::citation;
        service().saveArtifacts({image("x"), citation}, runID, QStringLiteral("P"),
                                chosen(blocker.fileName()), m_capturedAt);
        const auto stored = service().artifacts(runID);
        QCOMPARE(stored->size(), 1);
        QCOMPARE(stored->at(0).kind, RunArtifactKind::citation);

        // A record that cannot be written (its run is unknown) leaves its file behind.
        const QUuid unknownRun = UuidText::generate();
        // saveArtifact() hands its error back, where saveArtifacts() drops the artifact and goes
        // on. The file is written before the record, which is why it exists although the record
        // failed.
        auto saved = service().saveArtifact(image("orphan"), unknownRun, QStringLiteral("P"), std::nullopt,
                                            m_capturedAt);
        QVERIFY(!saved.hasValue());
        QCOMPARE(saved.error().kind, RunArtifactSaveError::Kind::database);
        QCOMPARE(read(QDir(area()).filePath(UuidText::format(unknownRun) + QStringLiteral("/image.png"))),
                 QByteArray("orphan"));
    }

    // A watched folder is one others write to: a folder link planted below the anchor must not
    // carry an artifact into the folder it leads to. The artifact is refused, naming the link.
    void aFolderLinkBelowTheAnchorIsRefused_data()
    {
        QTest::addColumn<QString>("folder"); // the artifact folder, inside the output folder
        QTest::addColumn<QString>("link");   // the planted link, inside the output folder
        QTest::newRow("the artifact folder") << "art"
                                             << "art";
        // The link is a parent of the artifact folder, so checking the last part of the path alone
        // would not find it.
        QTest::newRow("a folder on the way") << "art/deeper"
                                             << "art";
        // Here the artifact folder is real and the link takes the place of the subfolder that the
        // service itself would make. The placeholder is filled in by the test.
        QTest::newRow("the run's named folder") << "art"
                                                << "art/P-<stamp>";
    }
    void aFolderLinkBelowTheAnchorIsRefused()
    {
        QFETCH(QString, folder);
        QFETCH(QString, link);
        link.replace(QStringLiteral("<stamp>"), stamp());
        QTemporaryDir victim;
        // The file sits one level down, so the snapshots also show a change inside a subfolder.
        QVERIFY(QDir().mkpath(victim.filePath(QStringLiteral("inner"))));
        QFile kept(victim.filePath(QStringLiteral("inner/rc")));
        QVERIFY(kept.open(QIODevice::WriteOnly) && kept.write("mine\n") == 5);
        kept.close();
        const QStringList before = snapshot(victim.path());

        const QString linkPath = m_out.filePath(link);
        // Makes the link's parent only: the output folder itself for art, the real folder art for
        // the link inside it.
        QVERIFY(QDir().mkpath(QFileInfo(linkPath).path()));
        QVERIFY(QFile::link(victim.path(), linkPath));
        const QUuid runID = storedRun();
        // The anchor is the output folder, above the artifact folder, so the planted link lies
        // below it in all three rows.
        auto saved =
            service().saveArtifact(image("answer"), runID, QStringLiteral("P"),
                                   RunArtifactFolder{m_out.filePath(folder), m_out.path()}, m_capturedAt);
        QVERIFY(!saved.hasValue());
        QCOMPARE(saved.error().kind, RunArtifactSaveError::Kind::file);
        QVERIFY2(saved.error().message.contains(linkPath) &&
                     saved.error().message.contains(QStringLiteral("is a symbolic link to ") + victim.path()),
                 qPrintable(saved.error().message));
        QCOMPARE(snapshot(victim.path()), before);
        // The refusal comes before any record, so the library holds no row for a file that was not
        // written.
        QCOMPARE(service().artifacts(runID)->size(), 0);

        // Links in the anchor and above it are the user's own: a folder chosen through a link is used.
        QTemporaryDir real;
        const QString chosenLink = m_out.filePath(QStringLiteral("chosen"));
        QVERIFY(QFile::link(real.path(), chosenLink));
        // The same kind of link now is the anchor itself, so the artifact goes through it into the
        // real folder.
        auto through = service().saveArtifact(image("answer"), runID, QStringLiteral("P"), chosen(chosenLink),
                                              m_capturedAt);
        QVERIFY2(through.hasValue(), qPrintable(through ? QString() : through.error().message));
        QCOMPARE(read(real.filePath(QStringLiteral("P-") + stamp() + QStringLiteral("/image.png"))),
                 QByteArray("answer"));
    }

    // The run's own folder in the artifacts area: a link there is neither emptied nor written into.
    void aLinkForTheRunsFolderIsLeftAlone()
    {
        QTemporaryDir victim;
        QFile kept(victim.filePath(QStringLiteral("rc")));
        QVERIFY(kept.open(QIODevice::WriteOnly) && kept.write("mine\n") == 5);
        kept.close();
        const QStringList before = snapshot(victim.path());
        const QUuid runID = storedRun();
        // The area may not exist yet, and a link cannot be made in a folder that is missing.
        QVERIFY(QDir().mkpath(area()));
        const QString linkPath = QDir(area()).filePath(UuidText::format(runID));
        QVERIFY(QFile::link(victim.path(), linkPath));

        // This path first clears the run's default folder, so following the link would delete the
        // files it leads to, even before anything is written.
        service().saveArtifacts({image("answer")}, runID, QStringLiteral("P"), std::nullopt, m_capturedAt);
        QCOMPARE(snapshot(victim.path()), before);
        QCOMPARE(service().artifacts(runID)->size(), 0);
        // The list call reports no error, so the single call is used to see the reason.
        auto saved =
            service().saveArtifact(image("answer"), runID, QStringLiteral("P"), std::nullopt, m_capturedAt);
        QVERIFY(!saved.hasValue());
        QVERIFY2(saved.error().message.contains(QStringLiteral("is a symbolic link")),
                 qPrintable(saved.error().message));
        // The link was not swapped for a real folder either.
        QVERIFY(QFileInfo(linkPath).isSymLink());
        QCOMPARE(snapshot(victim.path()), before);
    }

    // A link at an artifact file's own place, dangling or not, is a name taken like any other: the
    // artifact takes the next free name and nothing is written where the link leads.
    void aLinkAtAFilesPlaceTakesItsName()
    {
        QTemporaryDir victim;
        QFile kept(victim.filePath(QStringLiteral("rc")));
        QVERIFY(kept.open(QIODevice::WriteOnly) && kept.write("mine\n") == 5);
        kept.close();
        const QStringList before = snapshot(victim.path());
        const QString folder = m_out.filePath(QStringLiteral("P-") + stamp());
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(QFile::link(victim.filePath(QStringLiteral("rc")), folder + QStringLiteral("/image.png")));
        // The target does not exist. QFile::exists() follows links and would call this name free,
        // and opening it for writing could create the file in the other folder.
        QVERIFY(
            QFile::link(victim.filePath(QStringLiteral("nothere")), folder + QStringLiteral("/logs.txt")));

        const QUuid runID = storedRun();
        RunArtifactResult logs;
        logs.kind = RunArtifactKind::logs;
        logs.text = QStringLiteral("line\n");
        service().saveArtifacts({image("answer"), logs}, runID, QStringLiteral("P"), chosen(m_out.path()),
                                m_capturedAt);
        // A file created through the dangling link would show up here as a new entry, and a write
        // through the other link as changed bytes.
        QCOMPARE(snapshot(victim.path()), before);
        QCOMPARE(read(folder + QStringLiteral("/image-2.png")), QByteArray("answer"));
        QCOMPARE(read(folder + QStringLiteral("/logs-2.txt")), QByteArray("line\n"));
        QCOMPARE(service().artifacts(runID)->size(), 2);
    }
};

// Supplies a main() with a QCoreApplication, so the tests run without a display. The moc file is
// included below because the Q_OBJECT class is declared in a source file.
QTEST_GUILESS_MAIN(tst_RunArtifactService)
#include "tst_RunArtifactService.moc"
