/*
 * Checks which files and events a WatchedFolderConfig lets through, judged by path, name,
 * extension and size. In the two tables that drive matches(), a row carries a small function that
 * edits a fresh config, plus a path or file and the expected answer; Qt Test then runs the slot of
 * the same name once per row. Name rows use made-up paths and need nothing on disk, while the size
 * checks look at real entries that initTestCase() puts into one shared temporary folder. Other
 * slots call the tilde expansion, byte conversion, size comparison and list cleaning directly.
 */
#include "Models/WatchedFolderConfig.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <limits>

#include <pwd.h>
#include <unistd.h>

namespace {

using Events = QSet<WatchedFolderEvent>;
using Configure = std::function<void(WatchedFolderConfig &)>;

const Events added{WatchedFolderEvent::fileAdded};
const Events deleted{WatchedFolderEvent::fileDeleted};
const Events addedAndDeleted{WatchedFolderEvent::fileAdded, WatchedFolderEvent::fileDeleted};

// The list is captured by value because the returned function is stored in a test row and runs
// long after this call has ended.
Configure patterns(const QStringList &list)
{
    return [list](WatchedFolderConfig &c) { c.pathMatches = list; };
}

// The bounds are handed on unchanged, even reversed or negative, so that the rows can test how the
// filter itself treats them.
Configure sizeFilter(WatchedFolderSizeComparison comparison, double minimumMB, double maximumMB)
{
    return [=](WatchedFolderConfig &c) { c.sizeFilter = {comparison, minimumMB, maximumMB}; };
}

// 1024 * 1024 bytes: the sizes here are binary megabytes, so a bound of 1.0 means 1048576 bytes.
constexpr qint64 megabyte = 1048576;

} // namespace

// addColumn() and QFETCH need both aliases as metatypes. The macro specialises a Qt template, so
// it has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Configure)
Q_DECLARE_METATYPE(Events)

class tst_WatchedFolderFilters : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this once before the other slots. If a check fails directly in here, those
    // slots are not run.
    void initTestCase()
    {
        QVERIFY(m_folder.isValid());
        // Large files are sparse: their length is set, no bytes are written.
        makeFile(QStringLiteral("exactly-1MB.bin"), megabyte);
        // 1048575 bytes, the largest size that must still fail a minimum of 1 MB.
        makeFile(QStringLiteral("one-byte-short.bin"), megabyte - 1);
        makeFile(QStringLiteral("five-MB.bin"), 5 * megabyte);
        makeFile(QStringLiteral("empty.txt"), 0);
        // A folder with a file-like name, so that only its kind, not its name, can set it apart
        // from the files.
        QVERIFY(QDir(m_folder.path()).mkdir(QStringLiteral("folder.bin")));
        QVERIFY(
            QFile::link(path(QStringLiteral("exactly-1MB.bin")), path(QStringLiteral("link-to-1MB.bin"))));
        // Created and then removed, so the path is certain to be absent. At 2 MB it would have met
        // the 1 MB minimum had it still been there, so its rejection can only come from the
        // missing size.
        makeFile(QStringLiteral("gone.bin"), 2 * megabyte);
        QVERIFY(QFile::remove(path(QStringLiteral("gone.bin"))));
    }

    // Values must be streamed in the order of the columns, and the column names must equal the
    // names fetched in namesAndPaths().
    void namesAndPaths_data()
    {
        QTest::addColumn<Configure>("configure");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("passes");

        const Configure none = [](WatchedFolderConfig &) {};
        const Configure showHidden = [](WatchedFolderConfig &c) { c.ignoreHidden = false; };
        const QString home = QDir::homePath();

        QTest::newRow("no filters") << none << "/any/where/file.xyz" << true;
        QTest::newRow("no filters, file that does not exist") << none << "/no/such/file" << true;
        QTest::newRow("hidden file") << none << "/a/.DS_Store" << false;
        QTest::newRow("hidden file shown") << showHidden << "/a/.DS_Store" << true;
        // Only the last path component decides whether an entry is hidden; the dot of .cache does
        // not count.
        QTest::newRow("ordinary name in a hidden folder") << none << "/a/.cache/report.pdf" << true;
        // The trailing slash does not leave an empty last component: the name is still .git, hence
        // hidden.
        QTest::newRow("hidden name with a trailing slash") << none << "/a/.git/" << false;

        QTest::newRow("plain pattern in capitals") << patterns({"REPORTS"}) << "/data/reports/q1.txt" << true;
        QTest::newRow("plain pattern ignores accents")
            << patterns({"resume"}) << QString::fromUtf8("/cv/Résumé 2024.pdf") << true;
        QTest::newRow("plain pattern not in path") << patterns({"reports"}) << "/data/other/q1.txt" << false;
        // One matching pattern is enough, and patterns are trimmed: "  other  " finds the folder
        // "other".
        QTest::newRow("one of several patterns")
            << patterns({"nothing", "  other  "}) << "/data/other/q1.txt" << true;
        // A list with nothing but blanks behaves like an empty list; it does not reject
        // everything.
        QTest::newRow("blank patterns are no filter") << patterns({"  ", "\n"}) << "/data/q1.txt" << true;
        QTest::newRow("unanchored wildcard") << patterns({"*.pdf"}) << "/a/report.pdf" << true;
        // Without a leading slash a wildcard pattern may match any stretch of the path, so ".pdf"
        // followed by ".bak" still passes.
        QTest::newRow("unanchored wildcard matches part of the path")
            << patterns({"*.pdf"}) << "/a/report.pdf.bak" << true;
        QTest::newRow("wildcard ignores case") << patterns({"*.PDF"}) << "/a/report.pdf" << true;
        QTest::newRow("anchored wildcard")
            << patterns({"/Users/*/Downloads/*.pdf"}) << "/Users/ann/Downloads/x.pdf" << true;
        // The first star takes "ann/work" and the second "y/x", so a star is not limited to one
        // folder level.
        QTest::newRow("star crosses folders")
            << patterns({"/Users/*/Downloads/*.pdf"}) << "/Users/ann/work/Downloads/y/x.pdf" << true;
        // A pattern that starts with a slash must cover the whole path; the trailing ".bak" is
        // left over, so it fails.
        QTest::newRow("anchored wildcard, longer path")
            << patterns({"/Users/*/Downloads/*.pdf"}) << "/Users/ann/Downloads/x.pdf.bak" << false;
        QTest::newRow("anchored wildcard, other root")
            << patterns({"/Users/*/Downloads/*.pdf"}) << "/Volumes/Users/ann/Downloads/x.pdf" << false;
        QTest::newRow("question mark is one character")
            << patterns({"/a/report?.pdf"}) << "/a/report1.pdf" << true;
        QTest::newRow("question mark is not two")
            << patterns({"/a/report?.pdf"}) << "/a/report12.pdf" << false;
        // If the dot were taken as "any character", it would match the x of "xpdf" and this path
        // would pass.
        QTest::newRow("dot matches only a dot") << patterns({"/a/*.pdf"}) << "/a/xpdf" << false;
        // Brackets, plus and dollar have to be escaped when the wildcard becomes an expression;
        // otherwise "[a]+" would be a character class and "$" an end anchor.
        QTest::newRow("expression characters match themselves")
            << patterns({"*(1)[a]+$.pdf"}) << "/a/copy(1)[a]+$.pdf" << true;
        QTest::newRow("tilde pattern expanded and anchored")
            << patterns({"~/Downloads/*.pdf"}) << home + "/Downloads/x.pdf" << true;
        // The expanded pattern starts with a slash and so is anchored: the home path further
        // inside another path is no match.
        QTest::newRow("tilde pattern anchored at home")
            << patterns({"~/Downloads/*.pdf"}) << "/elsewhere" + home + "/Downloads/x.pdf" << false;
        // A tilde is expanded in the path as well as in the pattern, so both sides compare as full
        // paths.
        QTest::newRow("tilde in the received path")
            << patterns({home + "/Downloads/*.pdf"}) << "~/Downloads/x.pdf" << true;
        QTest::newRow("backslashes in the pattern")
            << patterns({"\\Users\\*\\Downloads\\*.pdf"}) << "/Users/ann/Downloads/x.pdf" << true;
        QTest::newRow("backslashes in the path")
            << patterns({"/Users/*/Downloads/*.pdf"}) << "\\Users\\ann\\Downloads\\x.pdf" << true;

        const Configure invoice = [](WatchedFolderConfig &c) { c.fileNameContains = {"invoice"}; };
        QTest::newRow("name contains, case and accents ignored")
            << invoice << QString::fromUtf8("/in/ÍNVOICE-7.pdf") << true;
        // The word occurs only in the folder, and this filter looks at the file name alone.
        QTest::newRow("name contains, only the name counts") << invoice << "/invoice/receipt.pdf" << false;
        const Configure comma = [](WatchedFolderConfig &c) { c.fileNameContains = {"a,b"}; };
        QTest::newRow("a comma is part of the term") << comma << "/in/a,b.txt" << true;
        // Split at the comma, the term would give "a", which is in "a.txt", and the row would
        // pass.
        QTest::newRow("terms are not split at commas") << comma << "/in/a.txt" << false;
        const Configure blankContains = [](WatchedFolderConfig &c) { c.fileNameContains = {" ", ""}; };
        QTest::newRow("blank required words are no filter") << blankContains << "/in/a.txt" << true;
        // The blanks around the word must be trimmed, or "Dráft-1.pdf" would not contain it and
        // would get through.
        const Configure draft = [](WatchedFolderConfig &c) { c.fileNameExcludes = {" draft "}; };
        QTest::newRow("excluded word") << draft << QString::fromUtf8("/in/Dráft-1.pdf") << false;
        QTest::newRow("excluded word absent") << draft << "/draft/final.pdf" << true;

        const Configure pdf = [](WatchedFolderConfig &c) { c.fileExtensions = {".PDF"}; };
        QTest::newRow("extension with dot and capitals") << pdf << "/s/scan.pdf" << true;
        QTest::newRow("extension in capitals") << pdf << "/s/scan.PDF" << true;
        QTest::newRow("no extension") << pdf << "/s/scan" << false;
        QTest::newRow("trailing dot is no extension") << pdf << "/s/scan." << false;
        // Hidden names are let in here so that the extension rule alone decides; otherwise
        // ".notes.pdf" would be rejected for its leading dot.
        const Configure pdfShowHidden = [](WatchedFolderConfig &c) {
            c.fileExtensions = {"pdf"};
            c.ignoreHidden = false;
        };
        QTest::newRow("leading dot only is no extension") << pdfShowHidden << "/s/.pdf" << false;
        QTest::newRow("hidden name with an extension") << pdfShowHidden << "/s/.notes.pdf" << true;
        // Both entries clean to nothing, which leaves no extension filter at all, so even a name
        // without an extension passes.
        const Configure blankExtensions = [](WatchedFolderConfig &c) { c.fileExtensions = {" ", "."}; };
        QTest::newRow("blank and dot extensions are no filter") << blankExtensions << "/s/scan" << true;
        // Groups and listed extensions add up: a file passes if either one admits its extension.
        const Configure imagesAndRaw = [](WatchedFolderConfig &c) {
            c.commonFileTypes = {WatchedFolderCommonFileType::images};
            c.fileExtensions = {"raw"};
        };
        QTest::newRow("group admits jpg") << imagesAndRaw << "/p/a.jpg" << true;
        QTest::newRow("group admits png") << imagesAndRaw << "/p/a.PNG" << true;
        QTest::newRow("listed extension beside a group") << imagesAndRaw << "/p/a.raw" << true;
        QTest::newRow("neither group nor list") << imagesAndRaw << "/p/a.pdf" << false;
        // Only the part after the last dot is compared. For "archive.tar.gz" that is "gz", which
        // never equals "tar.gz".
        const Configure tarGz = [](WatchedFolderConfig &c) { c.fileExtensions = {"tar.gz"}; };
        QTest::newRow("two-part extension admits nothing") << tarGz << "/p/archive.tar.gz" << false;
        const Configure archives = [](WatchedFolderConfig &c) {
            c.commonFileTypes = {WatchedFolderCommonFileType::archives};
        };
        QTest::newRow("archives group admits gz") << archives << "/p/archive.tar.gz" << true;

        // The blank in front and the newline at the end must be trimmed for this to match. Since
        // "^invoice" cannot match a path starting with "/in/", the row also proves that the name
        // is tried on its own.
        const Configure invoiceRegex = [](WatchedFolderConfig &c) {
            c.regexPattern = QStringLiteral(" ^invoice-\\d+\\.pdf$\n");
        };
        QTest::newRow("expression matches the name") << invoiceRegex << "/in/invoice-42.pdf" << true;
        QTest::newRow("expression is case-sensitive") << invoiceRegex << "/in/Invoice-42.pdf" << false;
        const Configure unanchored = [](WatchedFolderConfig &c) {
            c.regexPattern = QStringLiteral("invoice-\\d+");
        };
        // The name fails because of its capital I, but the folder "invoice-2024" matches, so the
        // whole path is tried too.
        QTest::newRow("expression matches elsewhere in the path")
            << unanchored << "/in/invoice-2024/Invoice-42.pdf" << true;
        QTest::newRow("expression matches the normalised path")
            << Configure([](WatchedFolderConfig &c) { c.regexPattern = QStringLiteral("^/in/b/"); })
            << "\\in\\b\\x.pdf" << true;
        // U+0663 is the Arabic-Indic digit three; \d has to accept it, not just 0 to 9.
        QTest::newRow("expression digits are Unicode")
            << Configure([](WatchedFolderConfig &c) { c.regexPattern = QStringLiteral("^r-\\d$"); })
            << QString::fromUtf8("/in/r-\u0663") << true;
        // A broken expression rejects every path it is asked about here, in contrast to a blank
        // one, which counts as no filter.
        QTest::newRow("expression that does not compile")
            << Configure([](WatchedFolderConfig &c) { c.regexPattern = QStringLiteral("(["); }) << "/in/a.pdf"
            << false;
        QTest::newRow("blank expression is no filter")
            << Configure([](WatchedFolderConfig &c) { c.regexPattern = QStringLiteral(" \n\t"); })
            << "/in/a.pdf" << true;
    }
    void namesAndPaths()
    {
        QFETCH(Configure, configure);
        // This local hides the member function path() for the rest of the slot; the rows hold
        // complete paths and do not need it.
        QFETCH(QString, path);
        QFETCH(bool, passes);
        // A new config for each row keeps the defaults, such as hidden names being ignored,
        // wherever the row does not change them.
        WatchedFolderConfig config;
        configure(config);
        // Joined copies of the lists, taken before matches() runs, to show that cleaning and
        // expanding terms does not write back into the config.
        const QList<QString> listsBefore{config.pathMatches.join(u'|'), config.fileExtensions.join(u'|')};
        QCOMPARE(config.matches(path, added), passes);
        // Every event set gets the same answer when no size filter is active.
        QCOMPARE(config.matches(path, addedAndDeleted), passes);
        // The stored lists stay as written.
        QCOMPARE((QList<QString>{config.pathMatches.join(u'|'), config.fileExtensions.join(u'|')}),
                 listsBefore);
    }

    // Covers the "~name/" form. An unknown name stays unexpanded, so its pattern has no leading
    // slash and may match in the middle of a path.
    void tildeUserIsExpanded()
    {
        // The home folder comes from the user database, as QDir::homePath() may follow the HOME
        // variable and differ. The entry lies in static storage that a later lookup can overwrite,
        // so its strings are copied first.
        const passwd *user = getpwuid(getuid());
        QVERIFY(user && user->pw_name && user->pw_dir);
        const QString name = QString::fromLocal8Bit(user->pw_name);
        const QString userHome = QString::fromLocal8Bit(user->pw_dir);
        QVERIFY(WatchedFolderConfig::pathMatchesPattern(userHome + "/in/a.pdf", "~" + name + "/in/*.pdf"));
        QVERIFY(!WatchedFolderConfig::pathMatchesPattern(userHome + "/in/a.pdf", "~" + name + "/out/*.pdf"));
        // A user that does not exist leaves the pattern as written.
        QVERIFY(
            WatchedFolderConfig::pathMatchesPattern("/x/~no-such-user-vc/a.pdf", "~no-such-user-vc/*.pdf"));
    }

    // The events column matters here: a set that contains fileDeleted passes without a size check,
    // since a deleted file has no size left to read.
    void sizes_data()
    {
        QTest::addColumn<Configure>("configure");
        QTest::addColumn<QString>("file");
        QTest::addColumn<Events>("events");
        QTest::addColumn<bool>("passes");

        // The maximum of 10 plays no part in this comparison.
        const Configure atLeast1 = sizeFilter(WatchedFolderSizeComparison::atLeast, 1.0, 10.0);
        QTest::newRow("at least 1 MB, exactly") << atLeast1 << "exactly-1MB.bin" << added << true;
        QTest::newRow("at least 1 MB, a byte short") << atLeast1 << "one-byte-short.bin" << added << false;
        const Configure atMost1 = sizeFilter(WatchedFolderSizeComparison::atMost, 0, 1.0);
        QTest::newRow("at most 1 MB, exactly") << atMost1 << "exactly-1MB.bin" << added << true;
        QTest::newRow("at most 1 MB, 5 MB") << atMost1 << "five-MB.bin" << added << false;
        // Reversed bounds are put in order, so 10 and 1 mean 1 to 10 MB, both ends included.
        const Configure reversed = sizeFilter(WatchedFolderSizeComparison::between, 10.0, 1.0);
        QTest::newRow("between, bounds reversed") << reversed << "five-MB.bin" << added << true;
        QTest::newRow("between, lower bound inclusive") << reversed << "exactly-1MB.bin" << added << true;
        QTest::newRow("between, below") << reversed << "one-byte-short.bin" << added << false;
        QTest::newRow("between 1 and 5, upper bound inclusive")
            << sizeFilter(WatchedFolderSizeComparison::between, 1.0, 5.0) << "five-MB.bin" << added << true;
        QTest::newRow("negative minimum counts as 0")
            << sizeFilter(WatchedFolderSizeComparison::atLeast, -3, 10) << "empty.txt" << added << true;
        QTest::newRow("folder has no size") << atLeast1 << "folder.bin" << added << false;
        // The target has exactly 1 MB and would pass; the link itself yields no size, and an
        // active size filter rejects an unknown size.
        QTest::newRow("link is not followed") << atLeast1 << "link-to-1MB.bin" << added << false;
        QTest::newRow("deleted file, added event") << atLeast1 << "gone.bin" << added << false;
        QTest::newRow("deleted file, deleted event") << atLeast1 << "gone.bin" << deleted << true;
        QTest::newRow("deleted event beside others") << atLeast1 << "gone.bin" << addedAndDeleted << true;
        // The file still exists and is a byte too small, yet it passes: the event decides, not
        // what is on disk.
        QTest::newRow("deletion of a file too small") << atLeast1 << "one-byte-short.bin" << deleted << true;
        // With "any" the bounds of 100 and 200 are ignored and no size is needed, so a missing
        // file passes.
        QTest::newRow("no size filter, deleted file")
            << sizeFilter(WatchedFolderSizeComparison::any, 100, 200) << "gone.bin" << added << true;
    }
    void sizes()
    {
        QFETCH(Configure, configure);
        QFETCH(QString, file);
        QFETCH(Events, events);
        QFETCH(bool, passes);
        WatchedFolderConfig config;
        configure(config);
        QCOMPARE(config.matches(path(file), events), passes);
    }

    // Zero and "no size" must stay distinct: an empty file gives 0, while a link, a folder or a
    // missing path gives nullopt.
    void fileSizeInBytes()
    {
        QCOMPARE(WatchedFolderConfig::fileSizeInBytes(path("exactly-1MB.bin")),
                 std::optional<qint64>(megabyte));
        QCOMPARE(WatchedFolderConfig::fileSizeInBytes(path("empty.txt")), std::optional<qint64>(0));
        QCOMPARE(WatchedFolderConfig::fileSizeInBytes(path("link-to-1MB.bin")), std::nullopt);
        QCOMPARE(WatchedFolderConfig::fileSizeInBytes(path("folder.bin")), std::nullopt);
        QCOMPARE(WatchedFolderConfig::fileSizeInBytes(path("gone.bin")), std::nullopt);
        // A device node exists but is not a regular file, so it has no size either.
        QCOMPARE(WatchedFolderConfig::fileSizeInBytes(QStringLiteral("/dev/null")), std::nullopt);
    }

    void bytesFromMB_data()
    {
        QTest::addColumn<double>("megabytes");
        QTest::addColumn<qint64>("bytes");
        QTest::newRow("one") << 1.0 << megabyte;
        QTest::newRow("half") << 0.5 << megabyte / 2;
        QTest::newRow("rounds to nearest") << 1.4 / 1048576 << qint64(1);
        // Dividing by a power of two is exact, so the product is exactly 2.5 bytes, which rounds
        // up to 3.
        QTest::newRow("half a byte rounds up") << 2.5 / 1048576 << qint64(3);
        QTest::newRow("zero") << 0.0 << qint64(0);
        QTest::newRow("negative") << -3.0 << qint64(0);
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << qint64(0);
        // Infinity gives 0, like NaN, whereas a finite value that is too large is capped at the
        // 64-bit maximum.
        QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << qint64(0);
        // (2^43 - 1) * 2^20 = 2^63 - 2^20, which still fits. One megabyte more is 2^63, one above
        // the largest qint64, and is capped in the next row.
        QTest::newRow("largest that fits") << 8796093022207.0 << qint64(9223372036853727232LL);
        QTest::newRow("too large for 64 bits") << 8796093022208.0 << std::numeric_limits<qint64>::max();
        QTest::newRow("far too large") << 1e300 << std::numeric_limits<qint64>::max();
    }
    void bytesFromMB()
    {
        QFETCH(double, megabytes);
        QFETCH(qint64, bytes);
        QCOMPARE(WatchedFolderSizeFilter::bytesFromMB(megabytes), bytes);
    }

    void accepts_data()
    {
        QTest::addColumn<int>("comparison");
        QTest::addColumn<double>("minimumMB");
        QTest::addColumn<double>("maximumMB");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("accepted");
        // The comparison travels through the table as an int, a type Qt Test already knows;
        // accepts() casts it back.
        const int any = int(WatchedFolderSizeComparison::any);
        const int atLeast = int(WatchedFolderSizeComparison::atLeast);
        const int atMost = int(WatchedFolderSizeComparison::atMost);
        const int between = int(WatchedFolderSizeComparison::between);
        QTest::newRow("any") << any << 5.0 << 1.0 << qint64(0) << true;
        QTest::newRow("at least, ignores the maximum") << atLeast << 1.0 << 0.5 << 2 * megabyte << true;
        QTest::newRow("at most, ignores the minimum") << atMost << 9.0 << 1.0 << megabyte << true;
        QTest::newRow("at most, one byte over") << atMost << 9.0 << 1.0 << megabyte + 1 << false;
        QTest::newRow("between, equal bounds") << between << 1.0 << 1.0 << megabyte << true;
        QTest::newRow("between, above") << between << 1.0 << 2.0 << 2 * megabyte + 1 << false;
        // The bound is capped at the largest qint64, so even a file of that size is within it.
        QTest::newRow("at most, huge bound")
            << atMost << 1e300 << 1e300 << std::numeric_limits<qint64>::max() << true;
    }
    void accepts()
    {
        QFETCH(int, comparison);
        QFETCH(double, minimumMB);
        QFETCH(double, maximumMB);
        QFETCH(qint64, size);
        QFETCH(bool, accepted);
        const WatchedFolderSizeFilter filter{WatchedFolderSizeComparison(comparison), minimumMB, maximumMB};
        QCOMPARE(filter.accepts(size), accepted);
    }

    void cleanedTermsAndExtensions()
    {
        // Cleaning trims the entries and drops blank ones, but keeps order, capitals and inner
        // blanks, as "Tar.GZ" and "a b" show.
        const QStringList raw{"  pdf ", "", "\n", "Tar.GZ", "a b"};
        QCOMPARE(WatchedFolderConfig::cleanedTerms(raw), QStringList({"pdf", "Tar.GZ", "a b"}));

        WatchedFolderConfig config;
        QVERIFY(config.allowedExtensions().isEmpty());
        // Extensions lose outer blanks, then dots at both ends, then capitals: " ..PDF.. " becomes
        // "pdf". The config keeps the text as entered.
        config.fileExtensions = {" ..PDF.. ", ".", "  ", "Md"};
        QCOMPARE(config.allowedExtensions(), QSet<QString>({"pdf", "md"}));
        QCOMPARE(config.fileExtensions, QStringList({" ..PDF.. ", ".", "  ", "Md"}));
        // The pdfs group brings "pdf" a second time, which the set absorbs; the presentations
        // group adds the other four.
        config.commonFileTypes = {WatchedFolderCommonFileType::pdfs,
                                  WatchedFolderCommonFileType::presentations};
        QCOMPARE(config.allowedExtensions(), QSet<QString>({"pdf", "md", "ppt", "pptx", "key", "odp"}));
    }

private:
    QString path(const QString &name) const { return m_folder.filePath(name); }

    // A failed QVERIFY returns from this helper only; the failure is recorded, but the caller
    // carries on with its next line.
    void makeFile(const QString &name, qint64 size)
    {
        QFile file(path(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.resize(size));
    }

    // Removes the folder and its content when the test object is destroyed, so the slots need no
    // cleanup of their own.
    QTemporaryDir m_folder;
};

// Runs with a QCoreApplication, so no display is needed. The .moc include below is required
// because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(tst_WatchedFolderFilters)
#include "tst_WatchedFolderFilters.moc"
