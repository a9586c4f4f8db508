// The attachment store on real files and a real library: copies, records, failures that leave
// nothing behind, and removal that never fails because of files.
#include "Services/Library/PromptAttachmentService.h"
#include "Storage/RepositoryTestSupport.h"
#include "Utilities/AttachmentsFolder.h"
#include "Utilities/FileTypeIdentifier.h"
#include "Utilities/UuidText.h"
#include "support/ScriptedFileOperations.h"
#include "support/TestDataFolder.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTest>

#include <sys/stat.h>

using namespace RepositoryTestSupport;

namespace {

// lstat looks at the entry itself and does not follow a symbolic link. The mask drops the file
// type and keeps the permission bits, so a plain private file gives 0600. On failure the result is
// mode_t(-1), which equals none of the expected modes.
mode_t modeOf(const QString &path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : mode_t(-1);
}

} // namespace

// The attachment tests each build their own service over the library that init() fills, so a test
// can pass in a fixed clock or scripted file operations. The stored copies lie outside that
// library, which is why cleanup() removes them separately.
class tst_PromptAttachmentService : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void addCopiesAndRecordsTheStoredFile();
    void theSameFileTwiceGivesTwoCopies();
    void failedStepsLeaveNoFolderOrRecord_data();
    void failedStepsLeaveNoFolderOrRecord();
    void removeDeletesRecordAndFolderAndIgnoresFiles();
    void typeIdentifierTable_data();
    void typeIdentifierTable();

private:
    QString source(const QString &name, const QByteArray &bytes);
    QString attachmentsRoot() const { return *AttachmentsFolder::location(); }
    // Each attachment has a folder of its own below the prompt's folder, so this counts stored
    // copies. A prompt folder that does not exist counts as 0, the same as an empty one.
    int folderCount(const QUuid &promptID) const
    {
        return int(QDir(QDir(attachmentsRoot()).filePath(UuidText::format(promptID)))
                       .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
                       .size());
    }

    std::unique_ptr<TestDataFolder> m_data;
    std::unique_ptr<Library> m_library;
    // Kept for the whole run of this class: a file written by one test is still there in the next,
    // so gone.txt must not be created by any of them.
    QTemporaryDir m_sources;
    const QUuid m_promptID = uuid(7310); // a number no other test uses: the attachments folder is shared
    const QDateTime m_now = at(42);
};

void tst_PromptAttachmentService::init()
{
    m_data = std::make_unique<TestDataFolder>();
    QVERIFY(m_data->isValid());
    m_library = std::make_unique<Library>();
    QVERIFY(m_library->insert(ProjectRecord(project(1, QStringLiteral("Work"), true))));
    // 7310 is also the number behind m_promptID; the two must change together. The project goes in
    // first, as the prompt refers to it.
    QVERIFY(m_library->insert(PromptRecord(prompt(7310, uuid(1), QStringLiteral("P"), QStringLiteral("p")))));
}

// Qt Test calls this after each test and each data row, failed ones included, so no copy is left
// to upset the next folderCount().
void tst_PromptAttachmentService::cleanup()
{
    // Only this test's prompt folder: other tests running at the same time share the folder.
    if (const auto root = AttachmentsFolder::location())
        QDir(QDir(*root).filePath(UuidText::format(m_promptID))).removeRecursively();
    m_library.reset();
    m_data.reset();
}

// Opening with WriteOnly empties an existing file, so a second call with the same name replaces
// its bytes. qFatal ends the process because QVERIFY cannot be used in a function that returns a
// value.
QString tst_PromptAttachmentService::source(const QString &name, const QByteArray &bytes)
{
    const QString path = m_sources.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("could not write the source file");
    return path;
}

void tst_PromptAttachmentService::addCopiesAndRecordsTheStoredFile()
{
    // The copy and its folders are the user's alone, whatever the umask lets through.
    const mode_t usualMask = ::umask(022);
    // The mask belongs to the whole process and a failed check returns early, so a guard puts it
    // back. Under 022 a file created with 0666 ends up as 0644 and a folder created with 0777 as
    // 0755; the 0600 and 0700 expected below therefore cannot come from the mask.
    const auto restoreMask = qScopeGuard([usualMask] { ::umask(usualMask); });
    const QByteArray bytes = QByteArray(300000, 'x') + "tail";
    const QString path = source(QStringLiteral("Report.PDF"), bytes);
    // The third argument is the clock; a fixed one lets createdAt be compared exactly.
    PromptAttachmentService service(PromptAttachmentRepository(m_library->pool), FileOperations::system(),
                                    [this] { return m_now; });

    const auto added = service.addAttachment(path, m_promptID);
    QVERIFY2(added, added ? "" : qPrintable(added.error().description()));
    // The layout is root, prompt id, attachment id, then the file name with its case kept. The
    // service picks the attachment id, so the path can only be worked out from the result.
    const QString expectedStored = QDir(attachmentsRoot())
                                       .filePath(UuidText::format(m_promptID) + QLatin1Char('/') +
                                                 UuidText::format(added->id) + QStringLiteral("/Report.PDF"));
    QCOMPARE(added->storedPath, expectedStored);
    QCOMPARE(added->displayName, QStringLiteral("Report.PDF"));
    QCOMPARE(added->originalPath, std::optional<QString>(path));
    QCOMPARE(added->contentType, std::optional<QString>(QStringLiteral("com.adobe.pdf")));
    QCOMPARE(added->sizeBytes, qint64(bytes.size()));
    QCOMPARE(added->checksum, std::optional<QString>(QString::fromLatin1(
                                  QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex())));
    QCOMPARE(added->createdAt, m_now);
    const QString attachmentFolder = QFileInfo(added->storedPath).path();
    QCOMPARE(modeOf(added->storedPath), mode_t(0600));
    QCOMPARE(modeOf(attachmentFolder), mode_t(0700));
    QCOMPARE(modeOf(QFileInfo(attachmentFolder).path()), mode_t(0700));

    // The run uses the copy: changing the source afterwards changes nothing stored.
    source(QStringLiteral("Report.PDF"), "changed");
    QFile stored(added->storedPath);
    QVERIFY(stored.open(QIODevice::ReadOnly));
    QCOMPARE(stored.readAll(), bytes);

    const auto listed = service.attachments(m_promptID);
    QVERIFY(listed);
    QCOMPARE(*listed, QList<PromptAttachment>{*added});

    // An empty file without an extension: no type, the checksum of no bytes.
    const auto empty = service.addAttachment(source(QStringLiteral("NOTES"), QByteArray()), m_promptID);
    QVERIFY(empty);
    QCOMPARE(empty->contentType, std::nullopt);
    QCOMPARE(empty->sizeBytes, qint64(0));
    QCOMPARE(empty->checksum, std::optional<QString>(QStringLiteral(
                                  "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855")));
}

// Both copies keep the name a.txt without clashing, because each lies in the folder of its own
// attachment id.
void tst_PromptAttachmentService::theSameFileTwiceGivesTwoCopies()
{
    const QString path = source(QStringLiteral("a.txt"), "alpha");
    PromptAttachmentService service{PromptAttachmentRepository(m_library->pool)};
    const auto first = service.addAttachment(path, m_promptID);
    const auto second = service.addAttachment(path, m_promptID);
    QVERIFY(first && second);
    QVERIFY(first->id != second->id);
    QVERIFY(first->storedPath != second->storedPath);
    QVERIFY(first->storedPath.endsWith(QStringLiteral("/a.txt")) &&
            second->storedPath.endsWith(QStringLiteral("/a.txt")));
    QVERIFY(QFile::exists(first->storedPath) && QFile::exists(second->storedPath));
    QCOMPARE(service.attachments(m_promptID)->size(), 2);
    QCOMPARE(folderCount(m_promptID), 2);
}

// The test picks its setup by these strings, and its last branch takes whatever is not listed
// before it. A new row needs a branch of its own, or it gets the refusing trigger meant for
// "database".
void tst_PromptAttachmentService::failedStepsLeaveNoFolderOrRecord_data()
{
    QTest::addColumn<QString>("step");
    QTest::newRow("copy fails") << QStringLiteral("copy");
    QTest::newRow("source missing") << QStringLiteral("missing");
    QTest::newRow("database write fails") << QStringLiteral("database");
    QTest::newRow("a name with a line break") << QStringLiteral("line break");
    QTest::newRow("a name with a backslash") << QStringLiteral("backslash");
}

// Each row brings about one failure before the service is called, then expects an error, no
// attachment folder and no row. The trigger needs no removal, since init() gives the next row a
// new library.
void tst_PromptAttachmentService::failedStepsLeaveNoFolderOrRecord()
{
    QFETCH(QString, step);
    ScriptedFileOperations files;
    QString path = source(QStringLiteral("a.txt"), "alpha");
    if (step == QLatin1String("copy"))
        files.failWhen(ScriptedFileOperations::Operation::copyFile,
                       ScriptedFileOperations::endsWith(QStringLiteral("a.txt")), ENOSPC);
    else if (step == QLatin1String("missing"))
        path = m_sources.filePath(QStringLiteral("gone.txt"));
    else if (step == QLatin1String("line break"))
        path = source(QStringLiteral("two\nlines.txt"), "beta");
    else if (step == QLatin1String("backslash"))
        path = source(QStringLiteral("a\\b.txt"), "gamma");
    else
        QVERIFY(m_library->exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON prompt_attachments "
                                               "BEGIN SELECT RAISE(ABORT, 'refused'); END")));

    PromptAttachmentService service(PromptAttachmentRepository(m_library->pool), files);
    const auto added = service.addAttachment(path, m_promptID);
    QVERIFY(!added);
    QVERIFY(!added.error().description().isEmpty());
    // Only the refused insert counts as a database error; a missing source or an unacceptable name
    // is reported as a file error, like a failed copy.
    if (step == QLatin1String("database"))
        QVERIFY(added.error().databaseError());
    else
        QVERIFY(added.error().fileError());
    QCOMPARE(folderCount(m_promptID), 0);
    QCOMPARE(m_library->integer(QStringLiteral("SELECT COUNT(*) FROM prompt_attachments")), qint64(0));
}

void tst_PromptAttachmentService::removeDeletesRecordAndFolderAndIgnoresFiles()
{
    PromptAttachmentService service{PromptAttachmentRepository(m_library->pool)};
    const auto kept = service.addAttachment(source(QStringLiteral("keep.md"), "k"), m_promptID);
    const auto removed = service.addAttachment(source(QStringLiteral("drop.md"), "d"), m_promptID);
    const auto byHand = service.addAttachment(source(QStringLiteral("hand.md"), "h"), m_promptID);
    QVERIFY(kept && removed && byHand);

    QVERIFY(service.removeAttachment(removed->id));
    QVERIFY(!QFileInfo::exists(QFileInfo(removed->storedPath).path()));

    // Folder deleted by hand first: the record still goes, without an error.
    QVERIFY(QDir(QFileInfo(byHand->storedPath).path()).removeRecursively());
    QVERIFY(service.removeAttachment(byHand->id));

    // Unknown id: nothing changes.
    QVERIFY(service.removeAttachment(uuid(999)));

    QCOMPARE(*service.attachments(m_promptID), QList<PromptAttachment>{*kept});
    QVERIFY(QFile::exists(kept->storedPath));
    QCOMPARE(folderCount(m_promptID), 1);

    // The prompt's own folder stays, even when empty.
    QVERIFY(service.removeAttachment(kept->id));
    QVERIFY(QFileInfo(QDir(attachmentsRoot()).filePath(UuidText::format(m_promptID))).isDir());
}

// An empty type stands for no identifier. Only the part after the last dot counts, whatever its
// case, so data.json.zip is a zip archive. The name .md has nothing before its dot and a. nothing
// after it, so neither has an extension.
void tst_PromptAttachmentService::typeIdentifierTable_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("type");
    QTest::newRow("pdf") << "a.pdf"
                         << "com.adobe.pdf";
    QTest::newRow("upper case") << "SCAN.JPEG"
                                << "public.jpeg";
    QTest::newRow("last extension") << "data.json.zip"
                                    << "public.zip-archive";
    QTest::newRow("docx") << "x.docx"
                          << "org.openxmlformats.wordprocessingml.document";
    QTest::newRow("unknown") << "a.xyz"
                             << "";
    QTest::newRow("none") << "Makefile"
                          << "";
    QTest::newRow("hidden file") << ".md"
                                 << "";
    QTest::newRow("trailing dot") << "a."
                                  << "";
}

// value_or turns a missing identifier into the empty string the table uses, so one column covers
// both outcomes.
void tst_PromptAttachmentService::typeIdentifierTable()
{
    QFETCH(QString, name);
    QFETCH(QString, type);
    QCOMPARE(FileTypeIdentifier::forFileName(name).value_or(QString()), type);
}

QTEST_GUILESS_MAIN(tst_PromptAttachmentService)
#include "tst_PromptAttachmentService.moc"
