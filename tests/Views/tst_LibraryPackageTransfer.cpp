#include "Models/Project.h"
#include "Views/Settings/LibraryPackageTransfer.h"

#include "support/SeededLibrary.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// The Transfer tab's packages over the real service and two real libraries.
class tst_LibraryPackageTransfer : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A project leaves one library and arrives in another; a project whose name the library
    // already has is skipped, as the tab promises.
    void aProjectTravelsBetweenTwoLibraries()
    {
        SeededLibrary source;
        SeededLibrary target;
        QTemporaryDir folder;
        const QString package = folder.filePath(u"Research.zip"_s);
        LibraryPackageTransfer from(source.pool());
        const auto exported = from.exportProject(source.research, package, true);
        QVERIFY2(exported, qPrintable(exported ? QString() : exported.error()));

        LibraryPackageTransfer to(target.pool());
        const auto skipped = to.importPackage(package);
        QVERIFY2(skipped, qPrintable(skipped ? QString() : skipped.error()));
        QVERIFY(skipped->projects.isEmpty());
        QCOMPARE(skipped->skippedProjectCount, 1);

        Project renamed = target.research;
        renamed.name = u"Research (mine)"_s;
        QVERIFY(target.projectRepository().saveProject(renamed));
        const auto imported = to.importPackage(package);
        QVERIFY2(imported, qPrintable(imported ? QString() : imported.error()));
        QCOMPARE(imported->skippedProjectCount, 0);
        QCOMPARE(imported->projects.size(), 1);
        QCOMPARE(imported->projects.first().project.name, u"Research"_s);
        QVERIFY(imported->projects.first().project.id != source.research.id);
        QCOMPARE(imported->projects.first().promptCount, qint64(source.researchPrompts.size()));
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
        const auto intoFolder = transfer.exportProjects({library.research}, folder.path(), false);
        QVERIFY(!intoFolder);
        QVERIFY(!intoFolder.error().trimmed().isEmpty());
        QVERIFY(QFileInfo(folder.path()).isDir());
    }
};

QTEST_GUILESS_MAIN(tst_LibraryPackageTransfer)
#include "tst_LibraryPackageTransfer.moc"
