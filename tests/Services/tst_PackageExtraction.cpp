/*
 * Drives project package import end to end against real archives and folders in a scratch
 * directory. Cases build a ZIP from entry lists, sometimes patch its bytes, then pass it through
 * the listing, the extraction and the tree check, both as separate steps and together through
 * ExtractedPackage::open. Refusals are compared by their exact message, and the disk is then
 * inspected for leftovers or stray files. The remaining cases cover import folder locking and
 * cleanup, cancellation, and the archive writer. init() gives each test row its own folders, so
 * rows don't see each other's files.
 */
#include "PackageFixtures.h"
#include "Services/Packages/ExtractedPackage.h"
#include "Services/Packages/ImportFolder.h"
#include "Services/Packages/ProjectPackageManifest.h"
#include "Services/Packages/ProjectPackageService.h"
#include "Utilities/linux/UniqueFd.h"

#include <QTemporaryDir>
#include <QTest>

#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace PackageFixtures;
namespace Service = ProjectPackageService;

namespace {

// The offending name is appended in its escaped form, so expected messages are built as prefix
// plus name.
const QString unexpectedFile = QStringLiteral("The package contains an unexpected file: ");
const QString unsafePath = QStringLiteral("The package contains an unsafe path: ");
const QString linkRefused = QStringLiteral("The package contains a symbolic link, which is not allowed.");
const QString unsupported = QStringLiteral("The package contains an unsupported filesystem item.");
const QString tooLarge = QStringLiteral("The package is too large to import.");
const QString noRoot = QStringLiteral("The package does not contain project.json or manifest.json.");
const QString outside = QStringLiteral("The package contains a file outside the import directory.");
const QString damaged = QStringLiteral("The file is damaged or is not a ZIP archive.");
// The two name-limit messages leave out the name itself, which keeps them short however long the
// refused name is. The figures 32 and 1024 are part of the compared text, so changing a limit
// means changing these too.
const QString tooDeep = QStringLiteral(
    "The package contains a path nested more than 32 folders deep, which is not allowed. Export the "
    "project again from Vellumcraft.");
const QString tooLong = QStringLiteral(
    "The package contains a path longer than 1024 bytes, which is not allowed. Export the project "
    "again from Vellumcraft.");

// Small limits, so that the limit cases stay small.
const PackageLimits smallLimits{
    .maximumEntries = 8, .maximumTotalBytes = 256 * 1024, .maximumDocumentBytes = 64 * 1024};

// How a case's archive is made: entries written by the writer, then an optional patch of the bytes.
struct HostileArchive {
    // The defaults allow a case to give entries alone, or nothing at all. Arguments are taken by
    // value and moved in, so a braced list of entries or a lambda can be passed directly.
    HostileArchive(QList<Entry> entries = {}, std::function<void(QByteArray &)> patch = {})
        : entries(std::move(entries)), patch(std::move(patch))
    {
    }
    QList<Entry> entries;
    // Gets the bytes of the whole finished archive and may change or replace them. An empty
    // function leaves the archive as the writer made it.
    std::function<void(QByteArray &)> patch;
};

// The noun is "entries" or "folders", depending on which limit was passed. tooMany(8, "entries")
// gives "The package contains more than 8 entries, ...", with no thousands separator for larger
// limits.
QString tooMany(qint64 limit, const char *what)
{
    return QStringLiteral("The package contains more than %1 %2, which is more than a project package holds. "
                          "Export the project again from Vellumcraft.")
        .arg(limit)
        .arg(QLatin1String(what));
}

// Where the named entry's data begins in the archive, from its local header.
qsizetype dataOffset(const QByteArray &zip, const QByteArray &name)
{
    // A local header is 30 fixed bytes, then the name, then an extra field; their lengths are
    // stored at offsets 26 and 28. A header at 100 with the 21-byte name "attachments/notes.txt"
    // and no extra field puts the data at 151. A signature whose name does not match is stepped
    // over, and the search goes on one byte later.
    for (qsizetype at = 0; (at = zip.indexOf("PK\3\4", at)) >= 0; ++at) {
        if (zip.mid(at + 30, read16(zip, at + 26)) == name)
            return at + 30 + read16(zip, at + 26) + read16(zip, at + 28);
    }
    // Callers have to check for this before using the result as an index.
    return -1;
}

// Sets the CRC-32 the named entry's local header and central directory record state.
void setCrc(QByteArray &zip, const QByteArray &name, quint32 crc)
{
    // Searches for the two bytes both signatures share, so one pass reaches the local header and
    // the central directory. Comparing the name as well keeps a chance "PK" in the data from being
    // patched. Both copies get the same value, so the headers still agree with each other and only
    // the data contradicts them.
    for (qsizetype at = 0; (at = zip.indexOf("PK", at)) >= 0; ++at) {
        if (zip.mid(at, 4) == QByteArray("PK\3\4", 4) && zip.mid(at + 30, read16(zip, at + 26)) == name)
            write32(zip, at + 14, crc);
        // The central directory record is laid out differently: the CRC is at 16, the name length
        // at 28 and the name at 46, against 14, 26 and 30 in the local header.
        if (zip.mid(at, 4) == QByteArray("PK\1\2", 4) && zip.mid(at + 46, read16(zip, at + 28)) == name)
            write32(zip, at + 16, crc);
    }
}

// Turns success into an empty string, so one QCOMPARE covers both outcomes and a failed comparison
// prints the message that came instead.
QString description(const Expected<void, PackageFailure> &result)
{
    return result ? QString() : result.error().description();
}

bool containsLink(const QString &root)
{
    // isSymLink asks about the item itself and not its target, so a dangling link is found as
    // well.
    for (const QString &item : treeBelow(root)) {
        if (QFileInfo(root + u'/' + item).isSymLink())
            return true;
    }
    return false;
}

} // namespace

// Registers the types for use in test data columns. The macro has to stand at global scope, which
// is why it comes after the unnamed namespace closes.
Q_DECLARE_METATYPE(HostileArchive)
Q_DECLARE_METATYPE(PackageFixtures::Entry)

class tst_PackageExtraction : public QObject {
    Q_OBJECT

    QTemporaryDir m_scratch;
    QString m_packages;  // where the archives are written
    QString m_temporary; // the temporary folder the import folders go to

    QString packagePath(const QString &name) const { return m_packages + u'/' + name; }

    // Writes the archive; empty path (and a failed check) when it could not be made.
    QString makeArchive(const QString &name, const HostileArchive &archive)
    {
        const QString path = packagePath(name);
        // writeArchive returns the error text, so an empty string means success.
        const QString written = writeArchive(path, archive.entries);
        if (!written.isEmpty()) {
            qWarning() << "writing the archive failed:" << written;
            return {};
        }
        if (archive.patch) {
            // The patch is applied after writing because it makes archives the writer itself would
            // refuse or never produce, such as repeated names or false sizes.
            QByteArray bytes = readAll(path);
            archive.patch(bytes);
            if (!writeAll(path, bytes))
                return {};
        }
        return path;
    }

private Q_SLOTS:
    void init()
    {
        // Runs before each data row as well as before each plain test. The scratch folder is
        // shared by the whole run and removed with the test object.
        QVERIFY(m_scratch.isValid());
        // Function name and data tag together make the folder unique: the "not a ZIP" row works in
        // "packages-hostileArchivesAreRefusednot-a-ZIP". A test without data has no tag and uses
        // the function name alone.
        m_packages = m_scratch.filePath(QStringLiteral("packages-") + QTest::currentTestFunction() +
                                        QString::fromUtf8(QTest::currentDataTag()).replace(u' ', u'-'));
        // The temporary folder lies inside the packages folder, so walking the packages folder
        // also shows what was written beside an import folder.
        m_temporary = m_packages + QStringLiteral("/tmp");
        QVERIFY(QDir().mkpath(m_temporary));
    }

    void hostileArchivesAreRefused_data()
    {
        QTest::addColumn<HostileArchive>("archive");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("atListing"); // else while extracting or before a document is read
        // A valid document accompanies most of the bad entries, so the refusal comes from the bad
        // entry and not from a missing or broken document.
        const QByteArray doc = validDocument().encode();
        const Entry project = file("project.json", doc);

        // Outside the layout, absolute, Windows separators, zip-slip.
        QTest::newRow("unexpected top-level file")
            << HostileArchive{{project, file("README.txt")}} << unexpectedFile + "README.txt" << true;
        QTest::newRow("top-level hidden file")
            << HostileArchive{{project, file(".profile")}} << unexpectedFile + ".profile" << true;
        // The first component is not a name the layout knows, so this counts as unexpected. The
        // next case starts with "projects" and gets the unsafe path message instead.
        QTest::newRow("parent folder")
            << HostileArchive{{project, file("../evil")}} << unexpectedFile + "../evil" << true;
        QTest::newRow("dot dot inside")
            << HostileArchive{{project, file("projects/../evil")}} << unsafePath + "projects/../evil" << true;
        // Two levels down and four up lands two above the import folder. For the target used in
        // hostileArchivesAreRefused, that is the packages folder, so the file would appear there
        // as "tmp/evil", which the walk at the end of that test does not accept.
        QTest::newRow("dot dot deep") << HostileArchive{{project, file("attachments/a/../../../../tmp/evil")}}
                                      << unsafePath + "attachments/a/../../../../tmp/evil" << true;
        // An absolute name into the scratch folder, so that a file written there would be seen.
        const QString absolute = m_scratch.filePath(QStringLiteral("evil"));
        QTest::newRow("absolute") << HostileArchive{{project, file(QFile::encodeName(absolute))}}
                                  << unexpectedFile + absolute << true;
        // On Linux a backslash is an ordinary character in a file name, so this is one top-level
        // name and not a file below "attachments". The next case does lie below "attachments" and
        // is reported as unsafe.
        QTest::newRow("backslash separator")
            << HostileArchive{{project, file("attachments\\x")}} << unexpectedFile + "attachments\\x" << true;
        QTest::newRow("backslash inside") << HostileArchive{{project, file("attachments/..\\..\\evil")}}
                                          << unsafePath + "attachments/..\\..\\evil" << true;
        // Names are shown escaped: a line break or a bidirectional control cannot bend the alert.
        QTest::newRow("control character") << HostileArchive{{project, file("attachments/a\nb")}}
                                           << unsafePath + "attachments/a\\nb" << true;
        QTest::newRow("delete character") << HostileArchive{{project, file("attachments/a\x7f")}}
                                          << unsafePath + "attachments/a\\x7f" << true;
        QTest::newRow("right-to-left override") << HostileArchive{{project, file("evil\xE2\x80\xAEtxt.exe")}}
                                                << unexpectedFile + "evil\\u202etxt.exe" << true;
        // The literal is split because "b" and "c" are hexadecimal digits: written in one piece,
        // they would be read as part of the escape before them.
        QTest::newRow("isolate and line separator") << HostileArchive{{project, file("a\xE2\x81\xA6"
                                                                                     "b\xE2\x80\xA8"
                                                                                     "c")}}
                                                    << unexpectedFile + "a\\u2066b\\u2028c" << true;

        // A document is read as a file: stored as a folder, or with entries below it, it is not one.
        QTest::newRow("document stored as a folder")
            << HostileArchive{{withMode("project.json", S_IFDIR | 0755, {})}}
            << unexpectedFile + "project.json" << true;
        // The final "x" makes the document path a folder. The manifest is there so that the
        // package has a root document and this entry alone is at fault.
        QTest::newRow("document path used as a folder")
            << HostileArchive{{file("manifest.json", "{}"), file("projects/a/project.json/x")}}
            << unexpectedFile + "projects/a/project.json/x" << true;

        // Links and special files, whatever they point at.
        QTest::newRow("link out of the package")
            << HostileArchive{{project, symlinkEntry("attachments/p/a/key", "/etc/passwd")}} << linkRefused
            << true;
        // Names starting with a dot are allowed below "attachments", as acceptedListings shows, so
        // a hidden link has to be refused for being a link.
        QTest::newRow("hidden link") << HostileArchive{{project, symlinkEntry("attachments/p/a/.key",
                                                                              "../../../../.ssh/id")}}
                                     << linkRefused << true;
        QTest::newRow("link inside the package")
            << HostileArchive{{project, symlinkEntry("attachments/p/a/b", "../../../project.json")}}
            << linkRefused << true;
        // The link is the package's own document here; following it would read a file of the host
        // as the project. The refusal comes at listing, before any document is opened.
        QTest::newRow("link as the document")
            << HostileArchive{{symlinkEntry("project.json", "/etc/passwd")}} << linkRefused << true;
        // The file type comes from the Unix mode recorded with the entry, so the archive can claim
        // a FIFO, device or socket without one existing anywhere.
        QTest::newRow("fifo") << HostileArchive{{project, withMode("attachments/f", S_IFIFO | 0644)}}
                              << unsupported << true;
        QTest::newRow("device") << HostileArchive{{project, withMode("attachments/d", S_IFCHR | 0644)}}
                                << unsupported << true;
        QTest::newRow("socket") << HostileArchive{{project, withMode("attachments/s", S_IFSOCK | 0644)}}
                                << unsupported << true;

        // A name twice: the writer refuses it, so the second name is patched into the first.
        QTest::newRow("repeated name")
            << HostileArchive{{project, file("attachments/a.txt"), file("attachments/b.txt")},
                              [](QByteArray &zip) { zip.replace("attachments/b.txt", "attachments/a.txt"); }}
            << "The package contains a duplicate entry: attachments/a.txt" << true;
        QTest::newRow("repeated document")
            << HostileArchive{{project, file("project.jsoX", "{}")},
                              [](QByteArray &zip) { zip.replace("project.jsoX", "project.json"); }}
            << "The package contains a duplicate entry: project.json" << true;
        // Two spellings of one path: only the extraction sees them meet.
        QTest::newRow("one path spelled twice")
            << HostileArchive{{project, file("attachments/x/a.txt", "first"),
                               file("attachments//x/./a.txt", "second")}}
            << "The package contains a duplicate entry: attachments//x/./a.txt" << false;

        // The last field asks the writer to encrypt the entry. Where the library was built without
        // encryption the archive cannot be made, and the test skips this row.
        QTest::newRow("encrypted") << HostileArchive{{project,
                                                      {"attachments/a.txt", "secret", false, {}, true}}}
                                   << "The package contains an encrypted file: attachments/a.txt" << true;
        QTest::newRow("name not UTF-8")
            << HostileArchive{{project, file("attachments/\xff\xfe")}} << noRoot << true;

        // Limits.
        QTest::newRow("too many entries")
            << HostileArchive{{project, folder("attachments"), file("attachments/1"), file("attachments/2"),
                               file("attachments/3"), file("attachments/4"), file("attachments/5"),
                               file("attachments/6"), file("attachments/7")}}
            << QStringLiteral("The package contains more than 8 entries, which is more than a project "
                              "package holds. Export the project again from Vellumcraft.")
            << true;
        // 300 KiB of one letter compresses to very little, so the limit of 256 KiB has to be held
        // against the declared unpacked size and not the size of the archive.
        QTest::newRow("too many bytes")
            << HostileArchive{{project, file("attachments/big", QByteArray(300 * 1024, 'a'))}} << tooLarge
            << true;
        // A little over 70 KiB is past the 64 KiB limit for a document but well within the 256 KiB
        // total, so only the document limit can refuse it.
        QTest::newRow("document too large")
            << HostileArchive{{file("project.json", QByteArray(70 * 1024, ' ') + doc)}} << tooLarge << true;
        QTest::newRow("data past its declared size")
            << HostileArchive{{project, file("attachments/bomb", QByteArray(300 * 1024, '\0'))},
                              [](QByteArray &zip) {
                                  // Both headers claim 10 bytes, so they agree and the listing has
                                  // nothing to object to. The extraction has to count what really
                                  // comes out. Patching one header alone would give the "headers
                                  // disagree" case below.
                                  setDeclaredSize(zip, "attachments/bomb", 10, Header::both);
                              }}
            << tooLarge << false;
        // The same false size on the document, which is read into memory as well as unpacked; the
        // declared 10 bytes must not be taken as a promise there either.
        QTest::newRow("document past its declared size")
            << HostileArchive{{file("project.json", doc + QByteArray(2000, ' '))},
                              [](QByteArray &zip) { setDeclaredSize(zip, "project.json", 10, Header::both); }}
            << tooLarge << false;

        // Not a package at all.
        QTest::newRow("empty archive")
            << HostileArchive{{project},
                              [](QByteArray &zip) { zip = QByteArray("PK\5\6", 4) + QByteArray(18, '\0'); }}
            << noRoot << true;
        // Whatever the archive library calls it ("No such file" included), a file that opened but
        // cannot be read as an archive is damaged.
        QTest::newRow("not a ZIP") << HostileArchive{{project}, [](QByteArray &zip) { zip = "plain text"; }}
                                   << damaged << true;
        // The end record takes 22 bytes when the archive has no comment, so cutting 30 removes it
        // and the last 8 bytes of the central directory.
        QTest::newRow("truncated") << HostileArchive{{project}, [](QByteArray &zip) { zip.chop(30); }}
                                   << damaged << true;
        QTest::newRow("headers disagree")
            << HostileArchive{{project},
                              [](QByteArray &zip) {
                                  // The local header keeps the true size, so the two records
                                  // contradict each other, and the listing already reports it
                                  // without reading data.
                                  setDeclaredSize(zip, "project.json", 7, Header::central);
                              }}
            << damaged << true;
        QTest::newRow("size of 0xFFFFFFFF without a ZIP64 field")
            << HostileArchive{{project},
                              [](QByteArray &zip) {
                                  // In a ZIP this value says that the real size is in a ZIP64
                                  // extra field. With no such field the size is unknown, so the
                                  // archive is damaged and not merely too large.
                                  setDeclaredSize(zip, "project.json", 0xFFFFFFFF, Header::both);
                              }}
            << damaged << true;
    }

    // Each hostile archive is refused with its message, at listing where the central directory
    // shows the problem. The import folder goes on every way out, and nothing is ever written
    // outside it, even when the extraction runs without the listing in front of it.
    void hostileArchivesAreRefused()
    {
        QFETCH(HostileArchive, archive);
        QFETCH(QString, message);
        QFETCH(bool, atListing);
        const QString package = makeArchive(QStringLiteral("hostile.zip"), archive);
        // makeArchive gives an empty path when the writer fails. Only the encrypted row may end
        // that way; for the others it is a test failure.
        if (package.isEmpty() && QString::fromUtf8(QTest::currentDataTag()) == u"encrypted")
            QSKIP("this libzip cannot encrypt");
        QVERIFY(!package.isEmpty());

        // For rows that fail later, this also checks that the listing passes. If a check moved
        // from the extraction to the listing, the row's atListing value would have to change with
        // it.
        QCOMPARE(description(Service::listZipEntries(package, smallLimits)), atListing ? message : QString());
        auto opened = ExtractedPackage::open(package, m_temporary, smallLimits);
        QVERIFY(!opened);
        QCOMPARE(opened.error().description(), message);
        // The package lies beside this folder and not in it, so anything found here was left by
        // the failed opening.
        QCOMPARE(treeBelow(m_temporary), QStringList());

        // The extraction alone holds the line too: never a link, never anything outside.
        const QString target = m_temporary + QStringLiteral("/target");
        // The result of the unpacking below is ignored on purpose. Some archives fail partway and
        // may leave ordinary files in the target; what counts is that no link exists and nothing
        // lies elsewhere.
        QVERIFY(QDir().mkpath(target));
        (void)Service::unzipPackage(package, target, smallLimits);
        QVERIFY(!containsLink(target));
        for (const QString &item : treeBelow(m_packages)) {
            // Three things may exist: the archive, the temporary folder, and the target with its
            // contents. An entry "../evil" written literally would show up as "tmp/evil" and fail
            // here with its name as the message.
            QVERIFY2(item == u"hostile.zip" || item == u"tmp" || item.startsWith(u"tmp/target"),
                     qPrintable(item));
        }
        // The absolute name points into the scratch folder, above the packages folder, so the walk
        // above could not have seen it.
        QVERIFY(!QFileInfo::exists(m_scratch.filePath(QStringLiteral("evil"))));
        Service::removeTemporaryItem(target);
    }

    void deepOrLongNamesAreRefusedAtListing_data()
    {
        QTest::addColumn<int>("levels");
        QTest::addColumn<int>("nameLength");
        QTest::addColumn<QString>("message");
        // The name is 12 bytes of "attachments/", two bytes a level and 9 of "notes.txt": 521
        // bytes for 250 levels, which is only too deep. For 1,000 levels it is 2,021 bytes, past
        // both limits, and the expected message shows that length takes precedence over depth.
        QTest::newRow("250 levels") << 250 << 1 << tooDeep;
        QTest::newRow("1,000 levels") << 1000 << 1 << tooLong;
        QTest::newRow("2,000 levels") << 2000 << 1 << tooLong;
        // 50 levels of 121 bytes plus 21 make 6,071 bytes.
        QTest::newRow("50 levels of 120-character names") << 50 << 120 << tooLong;
        QTest::newRow("33 levels") << 31 << 1 << tooDeep; // with "attachments" and the file
    }

    // A few kilobytes of archive would otherwise have the extraction build, and the tree check
    // walk, thousands of levels: the listing refuses the name before anything is unpacked, with a
    // message of its own size (never the name, never the import folder), and nothing stays.
    void deepOrLongNamesAreRefusedAtListing()
    {
        QFETCH(int, levels);
        QFETCH(int, nameLength);
        QFETCH(QString, message);
        QByteArray name = "attachments/";
        for (int level = 0; level < levels; ++level)
            name += QByteArray(nameLength, 'a') + '/';
        name += "notes.txt";
        const QString package = makeArchive(QStringLiteral("deep.zip"),
                                            {{file("project.json", validDocument().encode()), file(name)}});
        QVERIFY(!package.isEmpty());
        // Guards the premise of the test: the archive itself is tiny, so no limit on its size
        // could be what refuses it.
        QVERIFY(QFileInfo(package).size() < 16 * 1024);

        QCOMPARE(description(Service::listZipEntries(package)), message);
        auto opened = ExtractedPackage::open(package, m_temporary);
        QVERIFY(!opened);
        QCOMPARE(opened.error().description(), message);
        QCOMPARE(treeBelow(m_temporary), QStringList());

        // The extraction alone refuses it too, before it makes a folder for it.
        auto folder = Service::createImportFolder(m_temporary);
        QVERIFY(folder);
        QCOMPARE(description(Service::unzipPackage(package, *folder)), message);
        // The document comes first in the archive and is already unpacked when the bad name is
        // reached. The absence of "attachments" shows that not even the first folder of that name
        // was made.
        QCOMPARE(treeBelow(*folder), QStringList({"project.json"}));
        Service::removeTemporaryItem(*folder);
    }

    // A names-only limit is the listing's: a name at the limits passes (with folders enough for
    // its depth: a package's folders follow its files).
    void namesAtTheLimitsPass()
    {
        // "attachments" and 31 more components make exactly 32, and the length is 11 + 31 * 21 =
        // 662 bytes, within 1024. One level more would be refused as too deep.
        QByteArray name = "attachments";
        for (int level = 1; level < 32; ++level)
            name += '/' + QByteArray(20, 'a');
        const QString package = makeArchive(QStringLiteral("limit.zip"),
                                            {{file("project.json", validDocument().encode()), file(name)}});
        QVERIFY(!package.isEmpty());
        PackageLimits limits;
        // The last component is the file, so the name implies 31 folders. Two files would not
        // normally be allowed that many, and without this the folder limit would refuse the
        // package before its depth was tested.
        limits.foldersPerPackage = 32;
        QCOMPARE(description(Service::listZipEntries(package, limits)), QString());
        auto folder = Service::createImportFolder(m_temporary);
        QVERIFY(folder);
        QCOMPARE(description(Service::unzipPackage(package, *folder, limits)), QString());
        // The tree check has to accept the same depth as the listing. If the two counted levels
        // differently, a package could pass the first and fail here.
        QCOMPARE(description(Service::validatePackageTree(*folder, limits)), QString());
        Service::removeTemporaryItem(*folder);
        QCOMPARE(treeBelow(m_temporary), QStringList());
    }

    // A missing file says so; only a file that is there but cannot be read as an archive is
    // "damaged".
    void aMissingPackageIsNotDamaged()
    {
        const QString missing = packagePath(QStringLiteral("gone.zip"));
        QCOMPARE(description(Service::listZipEntries(missing)),
                 QStringLiteral("Could not open project package: No such file"));
        auto opened = ExtractedPackage::open(missing, m_temporary);
        QVERIFY(!opened);
        QCOMPARE(opened.error().description(),
                 QStringLiteral("Could not open project package: No such file"));
        // The failure must not leave an empty import folder behind.
        QCOMPARE(treeBelow(m_temporary), QStringList());
    }

    // A tree deeper than a path can name (built through descriptors, as the extraction builds)
    // is checked without an error that shows the import folder, and removed whole.
    void treesDeeperThanAPathCanNameAreCheckedAndRemoved()
    {
        auto folder = Service::createImportFolder(m_temporary);
        QVERIFY(folder);
        QVERIFY(writeAll(*folder + QStringLiteral("/project.json"), "{}"));
        const QByteArray level(40, 'd');
        int levels = 0;
        {
            // The inner scope closes the descriptors before the tree is checked and removed. Each
            // step works relative to the folder above it, because no single path could reach the
            // bottom.
            UniqueFd current(::open(QFile::encodeName(*folder).constData(), O_RDONLY | O_DIRECTORY));
            QVERIFY(current.isValid());
            QCOMPARE(::mkdirat(current.get(), "attachments", 0700), 0);
            current = UniqueFd(::openat(current.get(), "attachments", O_RDONLY | O_DIRECTORY));
            for (; levels < 300; ++levels) {
                QCOMPARE(::mkdirat(current.get(), level.constData(), 0700), 0);
                // openat runs on the old descriptor before the assignment replaces it, so the
                // order is right although both appear in one statement.
                current = UniqueFd(::openat(current.get(), level.constData(), O_RDONLY | O_DIRECTORY));
                QVERIFY(current.isValid());
            }
            const UniqueFd bottom(::openat(current.get(), "notes.txt", O_WRONLY | O_CREAT | O_EXCL, 0600));
            QVERIFY(bottom.isValid());
            // A link at the very bottom points back to the packages folder. A removal that
            // followed it would delete the "keep" file written below.
            QCOMPARE(::symlinkat(QFile::encodeName(m_packages).constData(), current.get(), "out"), 0);
        }
        // 300 levels of 41 bytes are 12,300, against a PATH_MAX of 4,096 on Linux. This fails if
        // the numbers above are ever lowered too far to prove anything.
        QVERIFY(levels * (level.size() + 1) > PATH_MAX);
        QVERIFY(writeAll(m_packages + QStringLiteral("/keep"), "kept"));

        const QString checked = description(Service::validatePackageTree(*folder));
        // The message is a fixed text. Equality therefore also shows that no system error about an
        // overlong path, with the import folder in it, came through.
        QCOMPARE(checked, tooDeep);

        Service::removeTemporaryItem(*folder);
        QVERIFY(!QFileInfo::exists(*folder));
        QCOMPARE(treeBelow(m_temporary), QStringList());
        QCOMPARE(readAll(m_packages + QStringLiteral("/keep")), QByteArray("kept"));
    }

    // Cancelling (the application quitting) ends each step of the opening between items, and the
    // import folder goes with it.
    void cancellationEndsEachStep()
    {
        QList<Entry> entries{file("project.json", validDocument().encode()), folder("attachments")};
        for (int n = 0; n < 200; ++n)
            entries.append(file("attachments/" + QByteArray::number(n), QByteArray(1024, 'x')));
        const QString package = makeArchive(QStringLiteral("many.zip"), {entries, {}});
        QVERIFY(!package.isEmpty());
        CancellationToken cancelled;
        // The token is cancelled before any step starts, so each step has to notice it at its
        // first look and the outcome does not depend on timing.
        cancelled.cancel(CancellationToken::Reason::shutdown);

        auto opened = ExtractedPackage::open(package, m_temporary, {}, cancelled);
        QVERIFY(!opened);
        QVERIFY(opened.error().isCancellation());
        QCOMPARE(treeBelow(m_temporary), QStringList());

        auto folder = Service::createImportFolder(m_temporary);
        QVERIFY(folder);
        const auto unpacked = Service::unzipPackage(package, *folder, {}, cancelled);
        QVERIFY(!unpacked && unpacked.error().isCancellation());
        // Not even the first entry was written, so the token is consulted before an item and not
        // after it.
        QCOMPARE(treeBelow(*folder), QStringList());
        // Fills the same folder without the token, so that the cancelled tree check has a
        // complete, valid tree in front of it and can fail for no other reason than the
        // cancellation.
        QCOMPARE(description(Service::unzipPackage(package, *folder)), QString());
        const auto walked = Service::validatePackageTree(*folder, {}, cancelled);
        QVERIFY(!walked && walked.error().isCancellation());
        Service::removeTemporaryItem(*folder);
        QCOMPARE(treeBelow(m_temporary), QStringList());
    }

    // A package of many small entries, or of entries that imply many folders (more than their
    // files need, or more than any package may hold), is refused at listing with the limit in the
    // message, before anything is unpacked; the unpacking alone stops at the folder limit too.
    void manySmallEntriesAreRefusedAtListing_data()
    {
        QTest::addColumn<int>("entries");
        QTest::addColumn<int>("levels");
        QTest::addColumn<QString>("message");
        const PackageLimits limits;
        // The document comes on top of these files, which makes the package exactly one over the
        // limit. Zero levels puts the files directly into "attachments".
        QTest::newRow("one entry too many")
            << int(limits.maximumEntries) << 0 << tooMany(limits.maximumEntries, "entries");
        // 15,000 entries, each in two folders of its own that no entry names: within what the files
        // may imply, but the files and folders made count as entries.
        QTest::newRow("implied folders count") << 15000 << 2 << tooMany(limits.maximumEntries, "entries");
        // The project document and 2,000 files: 4,010 folders.
        QTest::newRow("2,000 entries 31 deep") << 2000 << 30 << tooMany(limits.folderLimit(2001), "folders");
        // 10 files with 10 folders each and "attachments" make 101 folders, far more than eleven
        // files may imply, though the total is small.
        QTest::newRow("10 entries 10 deep") << 10 << 10 << tooMany(limits.folderLimit(11), "folders");
        // 2,001 folders and 1,001 files stay within both limits, so ordinary nesting is not
        // refused.
        QTest::newRow("within both") << 1000 << 2 << QString();
    }
    void manySmallEntriesAreRefusedAtListing()
    {
        QFETCH(int, entries);
        QFETCH(int, levels);
        QFETCH(QString, message);
        QList<Entry> archive{file("project.json", validDocument().encode())};
        for (int n = 0; n < entries; ++n) {
            // The number gives each entry a branch of its own, so no folders below "attachments"
            // are shared. It is also the first level, which is why the loop below starts at 1.
            QByteArray name = "attachments/" + QByteArray::number(n);
            for (int level = 1; level < levels; ++level)
                name += "/a";
            // With levels, "x" is the file and the number is a folder; without, the number is the
            // file. The files are empty, so no byte limit can interfere.
            archive.append(file(name + (levels > 0 ? "/x" : ""), ""));
        }
        const QString package = makeArchive(QStringLiteral("many.zip"), {archive, {}});
        QVERIFY(!package.isEmpty());

        QCOMPARE(description(Service::listZipEntries(package)), message);
        if (message.isEmpty())
            return;
        auto opened = ExtractedPackage::open(package, m_temporary);
        QVERIFY(!opened);
        QCOMPARE(opened.error().description(), message);
        QCOMPARE(treeBelow(m_temporary), QStringList());

        // The unpacking alone, with a small limit: it stops once it has made one folder more.
        if (levels == 0)
            return;
        PackageLimits small;
        small.maximumFolders = 40;
        // The limit depends on the number of files as well as on maximumFolders, so it is computed
        // and not assumed to be 40. The added one is the project document.
        const qint64 limit = small.folderLimit(entries + 1);
        auto folder = Service::createImportFolder(m_temporary);
        QVERIFY(folder);
        QCOMPARE(description(Service::unzipPackage(package, *folder, small)), tooMany(limit, "folders"));
        // Only folders are counted, since files unpacked before the stop lie among them.
        qsizetype folders = 0;
        for (const QString &item : treeBelow(*folder))
            folders += QFileInfo(*folder + u'/' + item).isDir() ? 1 : 0;
        QCOMPARE(folders, limit + 1);
        Service::removeTemporaryItem(*folder);
    }

    // Data that does not match its checksum or does not decompress is damage, whatever the archive
    // library calls it; the listing, which reads no data, lets it through.
    void damagedDataInsideAnEntry_data()
    {
        QTest::addColumn<HostileArchive>("archive");
        // 72,000 bytes of repeated text, which deflate shrinks well, so the entry holds compressed
        // data for the second case to spoil.
        const QByteArray text = QByteArray("one line of notes\n").repeated(4000);
        const QList<Entry> entries{file("project.json", validDocument().encode()),
                                   file("attachments/notes.txt", text)};
        QTest::newRow("checksum") << HostileArchive{
            entries, [](QByteArray &zip) { setCrc(zip, "attachments/notes.txt", 0x12345678); }};
        QTest::newRow("compressed data")
            << HostileArchive{entries, [](QByteArray &zip) {
                                  // In deflate the low bits of the first byte are the final-block
                                  // flag and a two-bit block type; 0xff sets both type bits, a
                                  // value no valid block has. If the entry is not found, the
                                  // offset is -1, nothing is patched, and the test fails because
                                  // no damage is reported.
                                  const qsizetype at = dataOffset(zip, "attachments/notes.txt");
                                  // A deflate block of the reserved type.
                                  for (qsizetype i = at; i >= 0 && i < at + 8; ++i)
                                      zip[i] = char(0xff);
                              }};
    }
    void damagedDataInsideAnEntry()
    {
        QFETCH(HostileArchive, archive);
        const QString package = makeArchive(QStringLiteral("damaged.zip"), archive);
        QVERIFY(!package.isEmpty());
        // Shows that the damage is really in the data: the headers are still consistent, so only
        // reading the entry can reveal it.
        QCOMPARE(description(Service::listZipEntries(package)), QString());
        auto opened = ExtractedPackage::open(package, m_temporary);
        QVERIFY(!opened);
        QCOMPARE(opened.error().description(), damaged);
        QCOMPARE(treeBelow(m_temporary), QStringList());
    }

    // What killed imports left in the temporary folder goes at the next start; an import that
    // still runs (in this copy or another: its folder is locked) keeps its folder, and so does
    // anything that only looks like one.
    void leftoverImportFoldersAreRemoved()
    {
        // createImportFolder hands back only a path and nothing keeps the folder locked, so these
        // two stand for what a killed import leaves: one with contents, one empty.
        const QString killed = *Service::createImportFolder(m_temporary);
        QVERIFY(QDir().mkpath(killed + QStringLiteral("/attachments/a/b")));
        QVERIFY(writeAll(killed + QStringLiteral("/attachments/a/b/notes.txt"), "left"));
        const QString empty = *Service::createImportFolder(m_temporary);

        const QString package =
            makeArchive(QStringLiteral("one.zip"), {singleProjectEntries(validDocument()), {}});
        // The optional outlives the block below and can be ended with reset() at a chosen moment,
        // which the last part of the test needs.
        std::optional<ExtractedPackage> running;
        {
            auto opened = ExtractedPackage::open(package, m_temporary);
            QVERIFY(opened);
            running.emplace(std::move(*opened));
        }
        // A second live folder, held directly and without a package, so the lock alone has to
        // protect it.
        auto locked = ImportFolder::create(m_temporary);
        QVERIFY(locked);

        const QString id = QStringLiteral("3F2504E0-4F89-11D3-9A0C-0305E82C3301");
        QTemporaryDir elsewhere;
        QVERIFY(writeAll(elsewhere.filePath(QStringLiteral("keep")), "kept"));
        // The name matches an import folder exactly but it is a link. The sweep must neither list
        // it as removed nor reach through it to the "keep" file.
        QVERIFY(QFile::link(elsewhere.path(), m_temporary + QStringLiteral("/Vellumcraft-Import-") + id));
        // Each name misses the pattern in one way: lower-case letters, no identifier, a leading
        // dot, and a suffix. Loosening the match would delete folders that belong to someone else.
        const QStringList lookAlikes{QStringLiteral("Vellumcraft-Import-") + id.toLower(),
                                     QStringLiteral("Vellumcraft-Import-x"),
                                     QStringLiteral(".Vellumcraft-Import-") + id,
                                     QStringLiteral("Vellumcraft-Import-") + id + QStringLiteral("-old")};
        for (const QString &name : lookAlikes)
            QVERIFY(QDir().mkpath(m_temporary + u'/' + name + QStringLiteral("/inside")));
        const QStringList before = treeBelow(m_temporary);

        // A sweep that is already cancelled has to return at once with nothing removed, so
        // quitting during startup does not wait for it.
        CancellationToken quitting;
        quitting.cancel(CancellationToken::Reason::shutdown);
        QCOMPARE(ImportFolder::removeLeftovers(m_temporary, quitting), QStringList());
        QCOMPARE(treeBelow(m_temporary), before);

        QStringList removed = ImportFolder::removeLeftovers(m_temporary);
        // The generated names have no order to rely on, so both lists are sorted before they are
        // compared.
        removed.sort();
        QStringList expected{killed, empty};
        expected.sort();
        QCOMPARE(removed, expected);
        QVERIFY(!QFileInfo::exists(killed) && !QFileInfo::exists(empty));
        QVERIFY(QFileInfo(running->folder() + QStringLiteral("/project.json")).isFile());
        QVERIFY(QFileInfo(locked->path()).isDir());
        QCOMPARE(readAll(elsewhere.filePath(QStringLiteral("keep"))), QByteArray("kept"));
        for (const QString &name : lookAlikes)
            QVERIFY(QFileInfo(m_temporary + u'/' + name + QStringLiteral("/inside")).isDir());

        // Once the import is over, its folder goes with it.
        const QString runningFolder = running->folder();
        running.reset();
        QVERIFY(!QFileInfo::exists(runningFolder));
    }

    // A cancelled import does not wait for its folder to go: the folder goes on its own thread, and
    // stays locked until it has gone, so that no start takes it meanwhile.
    void aCancelledImportsFolderGoesInTheBackground()
    {
        CancellationToken cancellation;
        QString path;
        {
            // The folder is given the token at creation and consults it when it is destroyed. That
            // is what decides between removing in place and in the background.
            auto folder = ImportFolder::create(m_temporary, cancellation);
            QVERIFY(folder);
            path = folder->path();
            // 50 branches of two folders and a file, 151 items with "attachments", give the
            // removal some work to do.
            for (int n = 0; n < 50; ++n) {
                const QString inner = path + QStringLiteral("/attachments/%1/a").arg(n);
                QVERIFY(QDir().mkpath(inner));
                QVERIFY(writeAll(inner + QStringLiteral("/x"), "x"));
            }
            // Must come before the closing brace: the folder is destroyed there, and a later
            // cancel would test the ordinary removal.
            cancellation.cancel(CancellationToken::Reason::shutdown);
        }
        // The removal runs on another thread, so this polls for a while; a plain QVERIFY could
        // look too early.
        QTRY_VERIFY(!QFileInfo::exists(path));
        QCOMPARE(treeBelow(m_temporary), QStringList());
    }

    // The writer the export uses: files from a path, replacing an archive already there, and
    // the library's own text when something cannot be written.
    void writerBuildsAndReportsFailures()
    {
        const QString source = m_packages + QStringLiteral("/notes.txt");
        QVERIFY(writeAll(source, "from a file"));
        const QString path = packagePath(QStringLiteral("w.zip"));
        // Not a ZIP at all, so if the writer tried to add to the existing file the listing below
        // would not succeed.
        QVERIFY(writeAll(path, "an older file in the way"));
        {
            auto writer = ZipArchiveWriter::create(path);
            QVERIFY(writer);
            QVERIFY(writer->addFile("project.json", validDocument().encode()));
            QVERIFY(writer->addFolder("attachments"));
            QVERIFY(writer->addFileFromPath("attachments/notes.txt", source));
            QVERIFY(writer->commit());
        }
        auto folder = Service::createImportFolder(m_temporary);
        QVERIFY(folder);
        QCOMPARE(description(Service::listZipEntries(path)), QString());
        QCOMPARE(description(Service::unzipPackage(path, *folder)), QString());
        QCOMPARE(readAll(*folder + QStringLiteral("/attachments/notes.txt")), QByteArray("from a file"));
        Service::removeTemporaryItem(*folder);

        auto missingSource = ZipArchiveWriter::create(packagePath(QStringLiteral("m.zip")));
        QVERIFY(missingSource);
        const auto added = missingSource->addFileFromPath("a", m_packages + QStringLiteral("/gone.txt"));
        // The library may report the missing source when it is added or only when the archive is
        // written, and either is accepted. The default result stands in when commit is never
        // reached, and the error is then taken from the step that failed.
        const auto committed = added ? missingSource->commit() : Expected<void, QString>();
        QVERIFY(!added || !committed);
        QVERIFY(!(added ? committed.error() : added.error()).isEmpty());
        // A failed commit must not leave a partial archive that could pass for an export.
        QVERIFY(!QFileInfo::exists(packagePath(QStringLiteral("m.zip"))));

        // Creating the writer succeeds even where the folder does not exist; the path is first
        // needed at commit, so callers have to check that result too.
        auto noFolder = ZipArchiveWriter::create(m_packages + QStringLiteral("/no/such/folder/x.zip"));
        QVERIFY(noFolder);
        QVERIFY(noFolder->addFile("project.json", "{}"));
        const auto failed = noFolder->commit();
        QVERIFY(!failed);
        QVERIFY(!failed.error().isEmpty());
    }

    // A temporary folder that cannot take the import folder fails with the file system's error.
    void importFolderThatCannotBeMade()
    {
        const QString package =
            makeArchive(QStringLiteral("one.zip"), {singleProjectEntries(validDocument()), {}});
        auto opened = ExtractedPackage::open(package, m_packages + QStringLiteral("/missing"));
        QVERIFY(!opened);
        // The failure carries the file system's error and not just text. Only the start of the
        // description is compared, since the rest varies with the path and the system.
        QVERIFY(opened.error().fileError());
        QVERIFY(opened.error().description().startsWith(u"Could not create the import folder "));
    }

    void acceptedListings_data()
    {
        QTest::addColumn<QList<Entry>>("entries");
        const QByteArray doc = validDocument().encode();
        // "{}" is enough for the manifest because the listing, the extraction and the tree check
        // look at names, types and sizes and not at the contents.
        QTest::newRow("manifest and projects") << QList<Entry>{
            file("manifest.json", "{}"), folder("projects"), file("projects/a/project.json", doc)};
        QTest::newRow("unnormalised names")
            << QList<Entry>{file("manifest.json", "{}"), file("projects//a/./project.json", doc)};
        // The counterpart of the hidden top-level file that is refused: below "attachments" a dot
        // name is the user's own data.
        QTest::newRow("hidden attachment")
            << QList<Entry>{file("project.json", doc), file("attachments/p/a/.env")};
        // The modes hold permission bits only, with no S_IFREG. An absent type has to be taken as
        // a regular file and not as an unsupported item.
        QTest::newRow("entries without a file type")
            << QList<Entry>{withMode("project.json", 0644, doc), withMode("attachments/x", 0600)};
    }

    void acceptedListings()
    {
        QFETCH(QList<Entry>, entries);
        const QString package = makeArchive(QStringLiteral("fine.zip"), {entries, {}});
        QVERIFY(!package.isEmpty());
        // The three steps are called one by one, so a wrong refusal shows which of them made it.
        QCOMPARE(description(Service::listZipEntries(package, smallLimits)), QString());
        const QString target = m_temporary + QStringLiteral("/target");
        QVERIFY(QDir().mkpath(target));
        QCOMPARE(description(Service::unzipPackage(package, target, smallLimits)), QString());
        QCOMPARE(description(Service::validatePackageTree(target)), QString());
    }

    // Unpacked "projects//a/./project.json" lands at "projects/a/project.json"; files and folders
    // are the owner's only, whatever modes the archive records.
    void extractionNormalisesNamesAndKeepsFilesPrivate()
    {
        // The recorded mode 0777 is the widest possible, so any use of the archive's permissions
        // would show in the check below.
        const QString package = makeArchive(
            QStringLiteral("p.zip"),
            {{file("manifest.json", "{}"), withMode("projects//a/./project.json", S_IFREG | 0777, "doc")},
             {}});
        QVERIFY(!package.isEmpty());
        auto folder = Service::createImportFolder(m_temporary);
        QVERIFY(folder);
        QVERIFY(QFileInfo(*folder).fileName().startsWith(u"Vellumcraft-Import-"));
        QCOMPARE(description(Service::unzipPackage(package, *folder)), QString());
        QCOMPARE(treeBelow(*folder),
                 QStringList({"manifest.json", "projects", "projects/a", "projects/a/project.json"}));
        QCOMPARE(readAll(*folder + QStringLiteral("/projects/a/project.json")), QByteArray("doc"));
        for (const QString &item :
             {QString(), QStringLiteral("/projects"), QStringLiteral("/projects/a/project.json")}) {
            struct stat status;
            QCOMPARE(::stat(QFile::encodeName(*folder + item).constData(), &status), 0);
            // The mask keeps the setuid, setgid and sticky bits along with the permissions, so
            // those must be clear too. Folders need the execute bit to be entered, hence 0700
            // against 0600 for files.
            QCOMPARE(status.st_mode & 07777, S_ISDIR(status.st_mode) ? 0700u : 0600u);
        }
        Service::removeTemporaryItem(*folder);
        QVERIFY(!QFileInfo::exists(*folder));
        Service::removeTemporaryItem(*folder); // nothing there: quiet
    }

    void treeCheck_data()
    {
        QTest::addColumn<QString>("item"); // what is made in the import folder
        QTest::addColumn<QString>("message");
        // Splitting an empty string gives one empty word, so no branch in treeCheck matches and
        // the tree stays as built.
        QTest::newRow("valid tree") << ""
                                    << "";
        // The link lies in attachments/p/a, so three steps up reach the import folder. A link that
        // resolves inside is refused for being a link; one that resolves outside gets the other
        // message.
        QTest::newRow("link to a file inside")
            << "link attachments/p/a/x -> ../../../project.json" << linkRefused;
        QTest::newRow("link out") << "link attachments/p/a/x -> OUTSIDE" << outside;
        QTest::newRow("hidden link out") << "link attachments/p/a/.x -> OUTSIDE" << outside;
        QTest::newRow("hidden link inside") << "link attachments/.x -> ../project.json" << linkRefused;
        // The target does not exist and cannot be shown to lie inside, so it is reported as
        // outside.
        QTest::newRow("dangling link") << "link attachments/p/a/x -> nothing-here" << outside;
        QTest::newRow("link to a folder inside") << "link attachments/p/a/x -> .." << linkRefused;
        QTest::newRow("fifo") << "fifo attachments/f" << unsupported;
        QTest::newRow("top-level hidden file") << "file .hidden" << unexpectedFile + ".hidden";
        QTest::newRow("unexpected folder") << "folder other" << unexpectedFile + "other";
    }

    // The tree on disk is checked again, hidden items included, links never followed.
    void treeCheck()
    {
        QFETCH(QString, item);
        QFETCH(QString, message);
        auto folder = Service::createImportFolder(m_temporary);
        QVERIFY(folder);
        const QString root = *folder;
        QVERIFY(writeAll(root + QStringLiteral("/project.json"), "{}"));
        QVERIFY(QDir().mkpath(root + QStringLiteral("/attachments/p/a")));
        QVERIFY(writeAll(root + QStringLiteral("/attachments/p/a/notes.txt"), "n"));
        // Lies beside the temporary folder, out of the import folder's reach. It is read again at
        // the end, since a check or removal that followed the link could have damaged it.
        QVERIFY(writeAll(m_packages + QStringLiteral("/secret"), "private key"));
        // The item is a small command: a kind, a path, and for links an arrow and a target, so the
        // target is the fourth word. Paths with spaces would break this.
        const QStringList words = item.split(u' ');
        if (words.first() == u"link") {
            const QString target =
                words.at(3) == u"OUTSIDE" ? m_packages + QStringLiteral("/secret") : words.at(3);
            QCOMPARE(::symlink(QFile::encodeName(target).constData(),
                               QFile::encodeName(root + u'/' + words.at(1)).constData()),
                     0);
        } else if (words.first() == u"fifo") {
            QCOMPARE(::mkfifo(QFile::encodeName(root + u'/' + words.at(1)).constData(), 0600), 0);
        } else if (words.first() == u"file") {
            QVERIFY(writeAll(root + u'/' + words.at(1), "x"));
        } else if (words.first() == u"folder") {
            QVERIFY(QDir().mkpath(root + u'/' + words.at(1)));
        }
        QCOMPARE(description(Service::validatePackageTree(root)), message);
        Service::removeTemporaryItem(root);
        QVERIFY(!QFileInfo::exists(root));
        QCOMPARE(readAll(m_packages + QStringLiteral("/secret")), QByteArray("private key"));
    }

    // The temporary folder may itself be reached through a link.
    void treeCheckResolvesTheImportFolder()
    {
        const QString linked = m_packages + QStringLiteral("/linked-tmp");
        // If the check compared resolved item paths with an unresolved root, project.json would
        // seem to lie outside its own folder. Both sides have to be resolved the same way.
        QCOMPARE(::symlink(QFile::encodeName(m_temporary).constData(), QFile::encodeName(linked).constData()),
                 0);
        auto folder = Service::createImportFolder(linked);
        QVERIFY(folder);
        QVERIFY(writeAll(*folder + QStringLiteral("/project.json"), "{}"));
        QCOMPARE(description(Service::validatePackageTree(*folder)), QString());
        Service::removeTemporaryItem(*folder);
        QCOMPARE(treeBelow(m_temporary), QStringList());
    }

    // A valid single-project package opens to its document, with the attachment's bytes at its
    // path; the import folder goes with the opened package.
    void singleProjectPackageRoundTrips()
    {
        const ProjectPackageDocument document = validDocument();
        const QString package = makeArchive(QStringLiteral("one.zip"), {singleProjectEntries(document), {}});
        QVERIFY(!package.isEmpty());
        QString folder;
        {
            auto opened = ExtractedPackage::open(package, m_temporary);
            // The conditional is needed because a successful result has no error to describe.
            QVERIFY2(opened, qPrintable(opened ? QString() : opened.error().description()));
            folder = opened->folder();
            QCOMPARE(opened->documents().size(), 1);
            const ProjectPackageLoadedDocument &loaded = opened->documents().first();
            QCOMPARE(loaded.root, folder);
            QCOMPARE(loaded.document, document);
            QCOMPARE(readAll(loaded.root + u'/' + document.attachments.first().relativePath),
                     QByteArray("hello"));
            // The move hands over responsibility for the folder. It has to stay while the new
            // owner lives and go once at the end of the block; the emptied source must not remove
            // it as well.
            ExtractedPackage moved = std::move(*opened);
            QCOMPARE(moved.folder(), folder);
        }
        QVERIFY(!QFileInfo::exists(folder));
        QCOMPARE(treeBelow(m_temporary), QStringList());
    }

    void allProjectsPackageRoundTrips()
    {
        const ProjectPackageDocument first = validDocument(id(1));
        ProjectPackageDocument second = validDocument(id(2));
        // The prompts carry a project id of their own, which has to agree with the second
        // document's.
        for (Prompt &prompt : second.prompts)
            prompt.projectID = id(2);
        ProjectPackageManifest manifest;
        manifest.exportedAt = date(4);
        // Listed as B then A, while the archive below stores A then B, so the order of the opened
        // documents shows which of the two was followed.
        manifest.projects = {{id(2), QStringLiteral("B"), QStringLiteral("projects/B-2/project.json")},
                             {id(1), QStringLiteral("A"), QStringLiteral("projects/A-1/project.json")}};
        QList<Entry> entries{file("manifest.json", manifest.encode()), folder("projects")};
        for (const auto &[name, document] : {std::pair("A-1", first), std::pair("B-2", second)}) {
            const QByteArray base = "projects/" + QByteArray(name) + '/';
            entries.append(file(base + "project.json", document.encode()));
            // Each attachment contains its own folder's name. Both projects use the same kind of
            // relative path, so a mix-up of their roots would show in the bytes read back.
            entries.append(file(base + document.attachments.first().relativePath.toUtf8(), name));
        }
        const QString package = makeArchive(QStringLiteral("all.zip"), {entries, {}});
        QVERIFY(!package.isEmpty());
        auto opened = ExtractedPackage::open(package, m_temporary);
        QVERIFY2(opened, qPrintable(opened ? QString() : opened.error().description()));
        QCOMPARE(opened->documents().size(), 2);
        QCOMPARE(opened->documents().at(0).document, second); // manifest order
        QCOMPARE(opened->documents().at(1).document, first);
        const ProjectPackageLoadedDocument &b = opened->documents().at(0);
        // With several projects the root is the project's own folder and not the import folder,
        // and attachment paths are relative to it.
        QCOMPARE(b.root, opened->folder() + QStringLiteral("/projects/B-2"));
        QCOMPARE(readAll(b.root + u'/' + b.document.attachments.first().relativePath), QByteArray("B-2"));
    }
};

// Runs without a GUI application, so no display is needed. The class is declared in a source file,
// which is why the generated moc code has to be included after it.
QTEST_GUILESS_MAIN(tst_PackageExtraction)
#include "tst_PackageExtraction.moc"
