#include "Utilities/DataFolder.h"
#include "Utilities/FileOperations.h"
#include "Utilities/FileStatus.h"
#include "Utilities/FolderCreation.h"
#include "Utilities/PrivateFileReplacement.h"
#include "Utilities/WholeFileReplacement.h"
#include "Utilities/WrittenFiles.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>

#include <sys/stat.h>
#include <sys/xattr.h>

Q_DECLARE_METATYPE(FileStatus)

namespace {

void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(content), content.size());
}

// The permission bits of what is at the path, the link itself for a symbolic link; -1 for nothing.
int modeOf(const QString &path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// The real file system operations behind the library's moves and the data-folder helper.
class tst_FileOperations : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_home;
    FileOperations &files() { return FileOperations::system(); }

    static FileStatus madeFolder()
    {
        FileStatus status;
        status.type = FileStatus::Type::folder;
        status.device = 2049;
        status.inode = 4242;
        status.modifiedSeconds = 1'700'000'000;
        status.changedSeconds = 1'700'000'000;
        status.changedNanoseconds = 250;
        status.hasBirthTime = true;
        status.bornSeconds = 1'700'000'000;
        status.bornNanoseconds = 100;
        return status;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        // Test mode puts the data location under $HOME/.qttest; a throw-away home keeps it there.
        qputenv("HOME", QFile::encodeName(m_home.path()));
        QStandardPaths::setTestModeEnabled(true);
    }

    void moveNeverReplacesAnExistingFile()
    {
        QTemporaryDir dir;
        const QString a = dir.filePath(QStringLiteral("a")), b = dir.filePath(QStringLiteral("b"));
        writeFile(a, "first");
        writeFile(b, "second");

        auto refused = files().move(a, b);
        QVERIFY(!refused);
        QCOMPARE(refused.error().code, EEXIST);
        QVERIFY(refused.error().description().contains(a));
        QCOMPARE(readFile(a), QByteArray("first"));
        QCOMPARE(readFile(b), QByteArray("second"));

        const QString c = dir.filePath(QStringLiteral("sub/c"));
        QVERIFY(files().makeFolder(dir.filePath(QStringLiteral("sub"))));
        QVERIFY(files().move(a, c));
        QVERIFY(!files().exists(a));
        QCOMPARE(readFile(c), QByteArray("first"));
    }

    void copyNeverReplacesAndLeavesNoPartialFile()
    {
        QTemporaryDir dir;
        const QString a = dir.filePath(QStringLiteral("a")), b = dir.filePath(QStringLiteral("b"));
        const QByteArray large(200000, 'q');
        writeFile(a, large);
        writeFile(b, "second");

        auto refused = files().copyFile(a, b);
        QVERIFY(!refused);
        QCOMPARE(refused.error().code, EEXIST);
        QCOMPARE(readFile(b), QByteArray("second"));

        const QString c = dir.filePath(QStringLiteral("c"));
        QVERIFY(files().copyFile(a, c));
        QCOMPARE(readFile(c), large);
        QCOMPARE(readFile(a), large);

        // A source that cannot be read leaves nothing at the destination.
        const QString d = dir.filePath(QStringLiteral("d"));
        auto missing = files().copyFile(dir.filePath(QStringLiteral("missing")), d);
        QVERIFY(!missing);
        QCOMPARE(missing.error().code, ENOENT);
        QVERIFY(!files().exists(d));
        auto folder = files().copyFile(dir.path(), d);
        QVERIFY(!folder);
        QVERIFY(!files().exists(d));
    }

    void makeFolderCreatesIntermediatesAndAcceptsAnExistingOne()
    {
        QTemporaryDir dir;
        const QString nested = dir.filePath(QStringLiteral("one/two/three"));
        QVERIFY(files().makeFolder(nested));
        QVERIFY(QFileInfo(nested).isDir());
        QVERIFY(files().makeFolder(nested));

        writeFile(dir.filePath(QStringLiteral("plain")), "x");
        auto blocked = files().makeFolder(dir.filePath(QStringLiteral("plain/inner")));
        QVERIFY(!blocked);
        QCOMPARE(blocked.error().code, ENOTDIR);
    }

    // Every level made is the application's own write, and stays so as files come into it; a
    // folder that was there before is not, nor is one someone else puts where ours was.
    void foldersMadeAreOwnWrites()
    {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("theirs")));
        const QString theirs = dir.filePath(QStringLiteral("theirs"));
        QVERIFY(FolderCreation::makePath(theirs + QStringLiteral("/a/b"), 0777));
        QVERIFY(files().makeFolder(dir.filePath(QStringLiteral("private/c"))));
        QCOMPARE(modeOf(dir.filePath(QStringLiteral("private/c"))), 0700);
        writeFile(theirs + QStringLiteral("/a/b/file.md"), "x");
        QVERIFY(QFile::setPermissions(theirs + QStringLiteral("/a"), QFile::ReadOwner | QFile::WriteOwner |
                                                                         QFile::ExeOwner | QFile::ReadGroup));
        for (const char *own : {"theirs/a", "theirs/a/b", "private", "private/c"})
            QVERIFY2(WrittenFiles::isOwnWrite(dir.filePath(QLatin1String(own))), own);
        QVERIFY(!WrittenFiles::isOwnWrite(theirs));
        QVERIFY(!WrittenFiles::isOwnWrite(theirs + QStringLiteral("/a/b/file.md")));

        QVERIFY(QDir(theirs + QStringLiteral("/a/b")).removeRecursively());
        QVERIFY(!WrittenFiles::isOwnWrite(theirs + QStringLiteral("/a/b")));
        // A hold on the old folder keeps its inode from being handed to the new one.
        QVERIFY(QDir(theirs).rename(QStringLiteral("a"), QStringLiteral("moved")));
        QVERIFY(QDir(theirs).mkdir(QStringLiteral("a")));
        QVERIFY(!WrittenFiles::isOwnWrite(theirs + QStringLiteral("/a")));
        QVERIFY(WrittenFiles::isOwnWrite(theirs + QStringLiteral("/moved")));
    }

    // A folder the application made is told from a later one given the same inode by its birth time,
    // or, where the file system keeps none (ext2/3, ext4 with small inodes, most FUSE and network
    // file systems), by its change time.
    void madeFolderIsToldFromOneMadeAgain_data()
    {
        QTest::addColumn<FileStatus>("now");
        QTest::addColumn<bool>("same");
        const FileStatus made = madeFolder();
        const auto with = [&](auto change) {
            FileStatus status = made;
            change(status);
            return status;
        };
        const auto withoutBirth = [](FileStatus status) {
            status.hasBirthTime = false;
            status.bornSeconds = 0;
            status.bornNanoseconds = 0;
            return status;
        };
        QTest::newRow("as made") << made << true;
        QTest::newRow("files came and went in it") << with([](FileStatus &s) {
            s.changedSeconds += 5;
            s.modifiedSeconds += 5;
        }) << true;
        QTest::newRow("made again: a later birth time") << with([](FileStatus &s) {
            s.bornSeconds += 5;
            s.changedSeconds += 5;
        }) << false;
        QTest::newRow("made again in the same second")
            << with([](FileStatus &s) { ++s.bornNanoseconds; }) << false;
        QTest::newRow("another inode") << with([](FileStatus &s) { ++s.inode; }) << false;
        QTest::newRow("a file now") << with([](FileStatus &s) { s.type = FileStatus::Type::regularFile; })
                                    << false;
        QTest::newRow("no birth times: the same") << withoutBirth(made) << true;
        QTest::newRow("no birth times: made again, same inode")
            << withoutBirth(with([](FileStatus &s) { s.changedSeconds += 2; })) << false;
        QTest::newRow("no birth times: made again within the second")
            << withoutBirth(with([](FileStatus &s) { ++s.changedNanoseconds; })) << false;
    }
    void madeFolderIsToldFromOneMadeAgain()
    {
        QFETCH(FileStatus, now);
        QFETCH(bool, same);
        const FileStatus made = madeFolder();
        const bool birthKnown = now.hasBirthTime;
        // The rule reads the record as the file system gave it: without birth times on both sides.
        FileStatus recorded = made;
        if (!birthKnown) {
            recorded.hasBirthTime = false;
            recorded.bornSeconds = 0;
            recorded.bornNanoseconds = 0;
        }
        QCOMPARE(WrittenFiles::isSameFolder(recorded, now), same);
    }

    // On a file system without birth times the application's own writes into its folders change
    // their change times, and the folders stay its own.
    void ownFoldersStayOwnWithoutBirthTimes()
    {
        WrittenFiles::setBirthTimesIgnored(true);
        const auto restore = qScopeGuard([] { WrittenFiles::setBirthTimesIgnored(false); });
        QTemporaryDir dir;
        const QString made = dir.filePath(QStringLiteral("made"));
        QVERIFY(FolderCreation::makePath(made + QStringLiteral("/inner"), 0777));
        QVERIFY(WholeFileReplacement::replace(made + QStringLiteral("/inner/a.md"), "a"));
        QVERIFY(WholeFileReplacement::replace(made + QStringLiteral("/inner/a.md"), "again"));
        QVERIFY(WholeFileReplacement::replace(made + QStringLiteral("/b.md"), "b"));
        QVERIFY(FolderCreation::makePath(made + QStringLiteral("/second"), 0777));
        for (const char *own : {"made", "made/inner", "made/second"})
            QVERIFY2(WrittenFiles::isOwnWrite(dir.filePath(QLatin1String(own))), own);
        QVERIFY(!WrittenFiles::isOwnWrite(dir.path()));
    }

    void removalsReportWhatFailed()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("f"));
        writeFile(file, "x");
        QVERIFY(files().remove(file));
        QVERIFY(!files().exists(file));
        auto missing = files().remove(file);
        QVERIFY(!missing);
        QCOMPARE(missing.error().code, ENOENT);

        const QString folder = dir.filePath(QStringLiteral("folder"));
        QVERIFY(files().makeFolder(folder + QStringLiteral("/inner")));
        writeFile(folder + QStringLiteral("/inner/f"), "x");
        QVERIFY(files().removeFolder(folder));
        QVERIFY(!files().exists(folder));
    }

    void backupExclusionSetsTheAttribute()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("f"));
        writeFile(file, "x");
        auto marked = files().setExcludedFromBackup(file);
        if (!marked && marked.error().code == ENOTSUP)
            QSKIP("the temporary folder's file system has no user extended attributes");
        QVERIFY2(marked, qPrintable(marked ? QString() : marked.error().description()));
        char value[16] = {};
        const ssize_t length =
            getxattr(QFile::encodeName(file).constData(), "user.xdg.robots.backup", value, sizeof value);
        QCOMPARE(QByteArray(value, int(length)), QByteArray("false"));

        auto missing = files().setExcludedFromBackup(dir.filePath(QStringLiteral("missing")));
        QVERIFY(!missing);
        QCOMPARE(missing.error().code, ENOENT);
    }

    void dataFolderIsCreatedUnderTheDataLocation()
    {
        const QString expected = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                                 QStringLiteral("/Vellumcraft");
        QVERIFY(expected.startsWith(m_home.path()));
        QVERIFY(!QFileInfo::exists(expected));

        auto location = DataFolder::location();
        QVERIFY(location);
        QCOMPARE(*location, expected);
        QVERIFY(QFileInfo(expected).isDir());

        auto attachments = DataFolder::subfolder(QStringLiteral("Attachments"));
        QVERIFY(attachments);
        QCOMPARE(*attachments, expected + QStringLiteral("/Attachments"));
        QVERIFY(QFileInfo(*attachments).isDir());
    }

    // New folders are 0700 whatever the umask, folders of an earlier version are tightened, and a
    // symbolic link is never followed to tighten what it points at.
    void dataFolderIsPrivateToTheUser()
    {
        const mode_t previousMask = ::umask(022);
        auto location = DataFolder::location();
        auto attachments = DataFolder::subfolder(QStringLiteral("Attachments"));
        QVERIFY(location && attachments);
        QCOMPARE(modeOf(*location), 0700);
        QCOMPARE(modeOf(*attachments), 0700);

        QVERIFY(::chmod(QFile::encodeName(*location).constData(), 0755) == 0);
        QVERIFY(::chmod(QFile::encodeName(*attachments).constData(), 0755) == 0);
        const QString elsewhere = m_home.filePath(QStringLiteral("shared"));
        QVERIFY(QDir().mkpath(elsewhere));
        QVERIFY(::chmod(QFile::encodeName(elsewhere).constData(), 0755) == 0);
        QVERIFY(QFile::link(elsewhere, *location + QStringLiteral("/Linked")));

        QVERIFY(DataFolder::location());
        QVERIFY(DataFolder::subfolder(QStringLiteral("Attachments")));
        QVERIFY(DataFolder::subfolder(QStringLiteral("Linked")));
        ::umask(previousMask);
        QCOMPARE(modeOf(*location), 0700);
        QCOMPARE(modeOf(*attachments), 0700);
        QCOMPARE(modeOf(elsewhere), 0755);
    }

    // A file kept for the next start goes into a folder only the user may use: made 0700 whatever
    // the umask, narrowed when an earlier one was wider, never through a link to another folder.
    void aPrivateFolderHoldsWhatIsKeptForTheNextStart()
    {
        const mode_t previousMask = ::umask(022);
        const auto restoreMask = qScopeGuard([previousMask] { ::umask(previousMask); });
        const QString made = m_home.filePath(QStringLiteral("state/made"));
        QVERIFY(PrivateFileReplacement::writeInPrivateFolder(made + QStringLiteral("/kept.json"), "{}"));
        QCOMPARE(modeOf(made), 0700);
        QCOMPARE(modeOf(made + QStringLiteral("/kept.json")), 0600);

        const QString wide = m_home.filePath(QStringLiteral("state/wide"));
        QVERIFY(QDir().mkpath(wide));
        QVERIFY(::chmod(QFile::encodeName(wide).constData(), 0755) == 0);
        QVERIFY(PrivateFileReplacement::writeInPrivateFolder(wide + QStringLiteral("/kept.json"), "{}"));
        QCOMPARE(modeOf(wide), 0700);

        const QString elsewhere = m_home.filePath(QStringLiteral("elsewhere"));
        QVERIFY(QDir().mkpath(elsewhere));
        const QString linked = m_home.filePath(QStringLiteral("state/linked"));
        QVERIFY(QFile::link(elsewhere, linked));
        QVERIFY(!PrivateFileReplacement::writeInPrivateFolder(linked + QStringLiteral("/kept.json"), "{}"));
        QVERIFY(!QFile::exists(elsewhere + QStringLiteral("/kept.json")));
    }

    void dataFolderThatCannotBeCreatedIsAnError()
    {
        const QString location = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
        QVERIFY(QDir(location).removeRecursively());
        writeFile(location, "a file where the folder belongs");
        auto result = DataFolder::location();
        QFile::remove(location);
        QVERIFY(!result);
        QCOMPARE(result.error().code, ENOTDIR);
    }
};

QTEST_GUILESS_MAIN(tst_FileOperations)
#include "tst_FileOperations.moc"
