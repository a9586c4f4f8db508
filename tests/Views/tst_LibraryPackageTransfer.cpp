/*
 * Exercises LibraryPackageTransfer from end to end: one library exports a project to a zip in a
 * scratch folder, another imports it, and the returned report is compared with what should have
 * arrived. Each transfer object is built on one library's pool, so the package file is what
 * carries data from source to target. Results are tested before use, and error() is read when they
 * are false. Libraries and folders are locals of each test, so nothing passes from one test to the
 * next.
 */
#include "Models/Project.h"
#include "Storage/PromptAttachmentRecord.h"
#include "Storage/Sql/RecordOperations.h"
#include "Storage/TemporaryLibraries.h"
#include "Utilities/UuidText.h"
#include "Views/Settings/LibraryPackageTransfer.h"

#include "support/SeededLibrary.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// The Transfer tab's packages over the real service and two real libraries.
class tst_LibraryPackageTransfer : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A project leaves one library and arrives in another; a project whose name the library
    // already has, holding all of it already, is skipped.
    void aProjectTravelsBetweenTwoLibraries()
    {
        // Both libraries are filled by the same seed, so the target already has its own Research
        // project and the first import finds nothing to add.
        SeededLibrary source;
        SeededLibrary target;
        QTemporaryDir folder;
        const QString package = folder.filePath(u"Research.zip"_s);
        LibraryPackageTransfer from(source.pool());
        const auto exported = from.exportProject(source.research, package, true);
        // The message argument can be evaluated even when the check passes, so the conditional
        // keeps error() from being read on a successful result.
        QVERIFY2(exported, qPrintable(exported ? QString() : exported.error()));

        LibraryPackageTransfer to(target.pool());
        const auto skipped = to.importPackage(package);
        QVERIFY2(skipped, qPrintable(skipped ? QString() : skipped.error()));
        QVERIFY(skipped->projects.isEmpty());
        QCOMPARE(skipped->skippedProjectCount, 1);

        // Renaming the target's copy frees the name. The very package that was skipped above now
        // counts as new and is imported.
        Project renamed = target.research;
        renamed.name = u"Research (mine)"_s;
        QVERIFY(target.projectRepository().saveProject(renamed));
        const auto imported = to.importPackage(package);
        QVERIFY2(imported, qPrintable(imported ? QString() : imported.error()));
        QCOMPARE(imported->skippedProjectCount, 0);
        QCOMPARE(imported->projects.size(), 1);
        QCOMPARE(imported->projects.first().project.name, u"Research"_s);
        // The imported project gets an id of its own instead of keeping the one it had in the
        // source library.
        QVERIFY(imported->projects.first().project.id != source.research.id);
        QCOMPARE(imported->projects.first().promptCount, qint64(source.researchPrompts.size()));
    }

    // Into a temporary library (the keyring was locked), an import says so, and its attachment
    // files live in that library's folder and go with it, not in the user's attachments folder.
    void anImportIntoATemporaryLibraryGoesWithIt()
    {
        SeededLibrary source;
        QTemporaryDir folder;
        const QByteArray bytes("hello");
        // The row and the file must agree: size and SHA-256 are taken from the same five bytes
        // that are written to storedPath below. originalPath is just recorded text, and this test
        // creates no file there.
        PromptAttachment value;
        value.id = UuidText::generate();
        value.promptID = source.researchPrompts.first().id;
        value.displayName = u"notes.txt"_s;
        value.originalPath = u"/home/user/notes.txt"_s;
        value.storedPath = folder.filePath(u"store/notes.txt"_s);
        value.contentType = u"public.plain-text"_s;
        value.sizeBytes = bytes.size();
        value.checksum =
            QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
        value.createdAt = QDateTime::currentDateTimeUtc();
        QVERIFY(QDir().mkpath(folder.filePath(u"store"_s)));
        QFile file(value.storedPath);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
        // Closing flushes the bytes to disk before the export reads the stored file.
        file.close();
        QVERIFY(source.pool()->write([&](DatabaseConnection &db) {
            return RecordOperations::insert(db, PromptAttachmentRecord(value));
        }));
        const QString package = folder.filePath(u"Research.zip"_s);
        const auto exported =
            LibraryPackageTransfer(source.pool()).exportProject(source.research, package, true);
        QVERIFY2(exported, qPrintable(exported ? QString() : exported.error()));

        auto temporary = AppDatabase::openTemporary(
            QDir(TemporaryLibraries::newFolder(folder.path())).filePath(u"library.sqlite"_s));
        QVERIFY(temporary);
        QCOMPARE((*temporary)->kind(), AppDatabase::Kind::temporary);
        // The folder that holds library.sqlite. It is handed to the transfer as the place for
        // imported attachments, so they share the library's lifetime.
        const std::optional<QString> own = QFileInfo((*temporary)->path()).absolutePath();
        QString storedPath;
        {
            // The transfer object lives in an inner scope and is gone before the library is reset;
            // the stored path is copied out for the later checks.
            LibraryPackageTransfer to((*temporary)->pool(), own);
            const auto imported = to.importPackage(package);
            QVERIFY2(imported, qPrintable(imported ? QString() : imported.error()));
            QVERIFY(imported->intoTemporaryLibrary);
            QCOMPARE(imported->totalAttachmentCount(), 1);
            const auto stored = (*temporary)->pool()->read([](DatabaseConnection &db) {
                return RecordOperations::fetchAll<PromptAttachmentRecord>(db);
            });
            QVERIFY(stored && stored->size() == 1);
            storedPath = stored->first().storedPath;
        }
        // The added slash keeps a sibling folder whose name merely starts the same way from
        // passing.
        QVERIFY2(storedPath.startsWith(*own + u'/'), qPrintable(storedPath));
        QVERIFY(QFileInfo::exists(storedPath));
        // What the import removes once it has reported is gone before the library ends.
        QTRY_VERIFY(QDir(*own + u"/attachments"_s)
                        .entryList({u".Vellumcraft-Staging-*"_s}, QDir::Dirs | QDir::Hidden)
                        .isEmpty());
        // The arrow acts on the smart pointer inside the result, so this destroys the library
        // itself, and its folder goes with it.
        temporary->reset();
        QVERIFY(!QFileInfo::exists(storedPath));
        QVERIFY(!QFileInfo::exists(*own));
    }

    // Failures come back as the text the alert shows, and nothing is written where it failed.
    void failuresAreTheTextTheUserReads()
    {
        SeededLibrary library;
        QTemporaryDir folder;
        LibraryPackageTransfer transfer(library.pool());
        const auto missing = transfer.importPackage(folder.filePath(u"gone.zip"_s));
        QVERIFY(!missing);
        QVERIFY(!missing.error().trimmed().isEmpty());
        // The destination is an existing directory, so no package file can be written under that
        // name; the last check shows that the directory is still there.
        const auto intoFolder = transfer.exportProjects({library.research}, folder.path(), false);
        QVERIFY(!intoFolder);
        QVERIFY(!intoFolder.error().trimmed().isEmpty());
        QVERIFY(QFileInfo(folder.path()).isDir());
    }
};

// The .moc include below is needed because a class with Q_OBJECT is defined in a .cpp file.
QTEST_GUILESS_MAIN(tst_LibraryPackageTransfer)
#include "tst_LibraryPackageTransfer.moc"
