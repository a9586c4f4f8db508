#include "PackageFixtures.h"
#include "PackageLibraryFixtures.h"
#include "Services/Packages/ProjectPackageService.h"
#include "support/SeededLibrary.h"

#include <QTemporaryDir>
#include <QTest>

using namespace PackageLibraryFixtures;
namespace Service = ProjectPackageService;

namespace {

QString failureText(const auto &result)
{
    return result ? QString() : result.error().description();
}

// What every package operation says when libzip cannot be loaded: the library by name, and why
// it is needed.
void checkNamesTheLibrary(const QString &text)
{
    QVERIFY2(text.contains(QStringLiteral(VC_LIBZIP_SONAME " could not be loaded")), qPrintable(text));
    QVERIFY2(text.contains(u"Exporting and importing project packages needs libzip"), qPrintable(text));
}

} // namespace

// libzip is opened at the first package operation. ctest runs this test with a library path
// whose libzip is not a library, as on a machine where it is missing or broken: exporting and
// importing then fail with a text that says so, and leave every file and row as they were.
class tst_PackagesWithoutZipLibrary : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(qEnvironmentVariable("LD_LIBRARY_PATH").contains(u"without-libzip"),
                 "run through ctest, which hides libzip from this test");
    }

    void anExportFailsAndLeavesTheDestinationAsItWas()
    {
        SeededLibrary library;
        QTemporaryDir folder;
        const QString single = folder.filePath(QStringLiteral("research.zip"));
        QFile old(single);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("the package exported last week");
        old.close();
        const QString all = folder.filePath(QStringLiteral("all.zip"));

        for (int attempt = 0; attempt < 2; ++attempt) {
            const auto exported = Service::exportProject(library.research, single, true, *library.pool());
            QVERIFY(!exported);
            checkNamesTheLibrary(failureText(exported));
            const auto exportedAll =
                Service::exportProjects({library.writing, library.research}, all, false, *library.pool());
            QVERIFY(!exportedAll);
            checkNamesTheLibrary(failureText(exportedAll));
        }
        // No part-written archive beside it either.
        QCOMPARE(PackageFixtures::treeBelow(folder.path()), QStringList{QStringLiteral("research.zip")});
        QCOMPARE(PackageFixtures::readAll(single), QByteArray("the package exported last week"));
    }

    void anImportFailsAndChangesNothing()
    {
        SeededLibrary library;
        QTemporaryDir folder;
        const QString scratch = folder.filePath(QStringLiteral("scratch"));
        QVERIFY(QDir().mkpath(scratch));
        // An empty archive: only its end record.
        const QString package = folder.filePath(QStringLiteral("package.zip"));
        QFile file(package);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0'));
        file.close();
        const QMap<QString, qint64> before = rowCounts(*library.pool());

        PackageImportOptions options;
        options.attachmentsFolder = folder.filePath(QStringLiteral("store"));
        options.temporaryFolder = scratch;
        const auto imported = Service::importPackage(package, *library.pool(), options);
        QVERIFY(!imported);
        checkNamesTheLibrary(failureText(imported));

        QCOMPARE(rowCounts(*library.pool()), before);
        QCOMPARE(PackageFixtures::treeBelow(folder.path()),
                 (QStringList{QStringLiteral("package.zip"), QStringLiteral("scratch")}));
    }
};

QTEST_GUILESS_MAIN(tst_PackagesWithoutZipLibrary)
#include "tst_PackagesWithoutZipLibrary.moc"
