#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

namespace {

// What makes a file, folder or name in the file system. Comments are left out before matching.
const QRegularExpression &creation()
{
    static const QRegularExpression pattern(QStringLiteral(
        R"(\bmkdir(at)?\s*\(|\bmkd?temp\s*\(|\bmkpath\s*\(|\bO_CREAT\b|\bO_TMPFILE\b|\bQSaveFile\b|)"
        R"(\bQTemporary(File|Dir)\b|QIODevice::(WriteOnly|ReadWrite|Append)\b|\bZIP_CREATE\b|)"
        R"(\brename(at2?)?\s*\(|(?<!\w)::link\s*\(|\blinkat\s*\(|\bsymlink(at)?\s*\(|QFile::(copy|link|rename)\b|)"
        R"(\bfopen\s*\(|(?<!\w)::bind\s*\()"));
    return pattern;
}

// The source without its comments (string literals holding "//" are not expected here).
QString withoutComments(QString text)
{
    static const QRegularExpression block(QStringLiteral(R"(/\*.*?\*/)"),
                                          QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression line(QStringLiteral(R"(//[^\n]*)"));
    text.remove(block);
    text.remove(line);
    return text;
}

// The only sources that may make something in the file system, each with why what it makes is
// recorded as the application's own write (WrittenFiles), or why no folder watcher sees it.
const QMap<QString, QString> &allowed()
{
    static const QMap<QString, QString> places{
        {QStringLiteral("Utilities/linux/FolderCreation.cpp"), QStringLiteral("the folders; records each")},
        {QStringLiteral("Services/Execution/linux/FileWriting.cpp"),
         QStringLiteral("a run's output and artifact files; records each")},
        {QStringLiteral("Utilities/WholeFileReplacement.cpp"), QStringLiteral("records what it wrote")},
        {QStringLiteral("Utilities/linux/DescriptorWriting.cpp"), QStringLiteral("records each copy")},
        {QStringLiteral("Utilities/linux/PrivateFileReplacement.cpp"),
         QStringLiteral("records its temporary and the file")},
        {QStringLiteral("Services/Packages/ZipArchiveWriter.cpp"),
         QStringLiteral("a package's hidden archive, recorded by PackageExport")},
        {QStringLiteral("Services/Packages/PackageExport.cpp"),
         QStringLiteral("records the archive's temporary and the package")},
        {QStringLiteral("Utilities/linux/SystemFileOperations.cpp"),
         QStringLiteral("moves what is there already; a moved file keeps what it was recorded by")},
        {QStringLiteral("Utilities/linux/SystemLog.cpp"), QStringLiteral("the log file in the data folder")},
        {QStringLiteral("Utilities/linux/UnfinishedExport.cpp"),
         QStringLiteral("its note in the data folder")},
        {QStringLiteral("Utilities/linux/OwnerOnlyAccess.cpp"),
         QStringLiteral("an empty private file in the data folder")},
        {QStringLiteral("Storage/AppDatabase.cpp"),
         QStringLiteral("a library's index file in the data folder")},
        {QStringLiteral("Services/Packages/PackageImport.cpp"),
         QStringLiteral("moves a killed import's staged prompt folder within the attachment store in the "
                        "data folder")},
        {QStringLiteral("Services/Packages/linux/ImportFolder.cpp"),
         QStringLiteral("the private import folder in the data folder")},
        {QStringLiteral("Services/Packages/linux/PackageExtraction.cpp"),
         QStringLiteral("a package's files inside the private import folder")},
        {QStringLiteral("Backends/linux/ToolTemporaryFolder.cpp"),
         QStringLiteral("a run's private temporary folder")},
        {QStringLiteral("App/linux/AppInstanceLock.cpp"), QStringLiteral("the lock in the runtime folder")},
        {QStringLiteral("App/linux/HandOverServer.cpp"), QStringLiteral("the socket in the runtime folder")},
        {QStringLiteral("Views/RunInputs/DropFiles.cpp"), QStringLiteral("a buffer in memory")},
    };
    return places;
}

} // namespace

// Everything the application makes where a folder watcher may see it is recorded as its own
// write, so that it never starts a trigger: the sources make files and folders only in the places
// listed above, and a new way must join them or say why nobody watches what it makes.
class tst_OwnWritePaths : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void filesAndFoldersAreMadeOnlyInTheKnownPlaces()
    {
        const QString root = QStringLiteral(VC_SOURCE_DIR "/src/");
        QSet<QString> making;
        QDirIterator files(root, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                           QDirIterator::Subdirectories);
        qsizetype read = 0;
        while (files.hasNext()) {
            const QString path = files.next();
            QFile file(path);
            QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
            ++read;
            if (withoutComments(QString::fromUtf8(file.readAll())).contains(creation()))
                making.insert(path.mid(root.size()));
        }
        QVERIFY(read > 100);
        for (const QString &source : std::as_const(making))
            QVERIFY2(allowed().contains(source),
                     qPrintable(source + QStringLiteral(" makes files or folders: go through "
                                                        "FolderCreation or FileWriting")));
        // The list stays true: each place still makes something.
        for (auto place = allowed().cbegin(); place != allowed().cend(); ++place)
            QVERIFY2(making.contains(place.key()), qPrintable(place.key()));
    }

    void thePatternFindsEachWay_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("makes");
        QTest::newRow("mkpath") << "(void)QDir().mkpath(folder);" << true;
        QTest::newRow("mkdir") << "::mkdir(path, 0700)" << true;
        QTest::newRow("QDir::mkdir") << "QDir(a).mkdir(QStringLiteral(\"b\"))" << true;
        QTest::newRow("mkdirat") << "mkdirat(fd, name, 0700)" << true;
        QTest::newRow("open") << "::open(p, O_WRONLY | O_CREAT, 0600)" << true;
        QTest::newRow("QFile") << "file.open(QIODevice::WriteOnly)" << true;
        QTest::newRow("rename") << "std::rename(a, b)" << true;
        QTest::newRow("copy") << "QFile::copy(a, b)" << true;
        QTest::newRow("in a comment") << "// QDir().mkpath(folder)" << false;
        QTest::newRow("reading") << "file.open(QIODevice::ReadOnly)" << false;
        QTest::newRow("link") << "::link(from, to)" << true;
        QTest::newRow("names") << "renameReferences(text); summary.link(field); QFileInfo link(path); "
                                  "LaunchArguments::link(arguments)"
                               << false;
    }
    void thePatternFindsEachWay()
    {
        QFETCH(QString, code);
        QFETCH(bool, makes);
        QCOMPARE(withoutComments(code).contains(creation()), makes);
    }
};

QTEST_GUILESS_MAIN(tst_OwnWritePaths)
#include "tst_OwnWritePaths.moc"
