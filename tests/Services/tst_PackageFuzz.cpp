#include "PackageFixtures.h"
#include "Services/Packages/ExtractedPackage.h"
#include "Services/Packages/ProjectPackageManifest.h"

#include <QTemporaryDir>
#include <QtTest>

#include <random>

using namespace PackageFixtures;

namespace {

// The entries of valid packages of both kinds, the starting points of the mutations.
QList<QList<Entry>> corpus()
{
    const ProjectPackageDocument document = validDocument();
    ProjectPackageManifest manifest;
    manifest.exportedAt = date(3);
    manifest.projects.append(
        {document.project.id, document.project.name, QStringLiteral("projects/report/project.json")});
    QList<Entry> allProjects{file("manifest.json", manifest.encode()),
                             file("projects/report/project.json", document.encode())};
    for (const ProjectPackageAttachment &attachment : document.attachments)
        allProjects.append(file(("projects/report/" + attachment.relativePath).toUtf8(), "hello"));

    return {singleProjectEntries(document), allProjects};
}

// One to three edits of the kinds that break readers: a byte changed, a field set to a limit
// value, a piece cut out, repeated or the tail dropped.
QByteArray mutated(QByteArray bytes, std::mt19937 &random)
{
    const auto below = [&](qsizetype n) {
        return n <= 0 ? 0 : qsizetype(std::uniform_int_distribution<qint64>(0, n - 1)(random));
    };
    const int edits = 1 + int(below(3));
    for (int i = 0; i < edits && !bytes.isEmpty(); ++i) {
        const qsizetype at = below(bytes.size());
        switch (below(5)) {
        case 0:
            bytes[at] = char(below(256));
            break;
        case 1: {
            static const quint32 limits[] = {0, 1, 0x7fffffff, 0xffffffff, 0xffff};
            if (at + 4 <= bytes.size())
                write32(bytes, at, limits[below(std::size(limits))]);
            break;
        }
        case 2:
            bytes.remove(at, 1 + below(64));
            break;
        case 3:
            bytes.insert(below(bytes.size()), bytes.mid(at, 1 + below(64)));
            break;
        default:
            bytes.truncate(at);
            break;
        }
    }
    return bytes;
}

} // namespace

class tst_PackageFuzz : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Mutated packages through listing, unpacking, the tree check and reading: each one either
    // opens or is refused with a message, never naming the import folder, and nothing of it stays
    // in the temporary folder. The seed is fixed, so a failure repeats.
    void mutatedPackagesAreRefusedCleanly()
    {
        QTemporaryDir folder;
        const QString scratch = folder.filePath(QStringLiteral("scratch"));
        QVERIFY(QDir().mkpath(scratch));
        const QList<QList<Entry>> seeds = corpus();
        const PackageLimits limits{
            .maximumEntries = 64, .maximumTotalBytes = 1024 * 1024, .maximumDocumentBytes = 256 * 1024};

        std::mt19937 random(20261214);
        const QString package = folder.filePath(QStringLiteral("package.zip"));
        int opened = 0;
        int refused = 0;
        QSet<QString> messages;
        for (int round = 0; round < 300; ++round) {
            QList<Entry> entries = seeds.at(round % seeds.size());
            // Every other round the archive is sound and a document's text is broken, so that the
            // reading gets its share; else the archive's bytes are.
            if (round % 4 < 2) {
                Entry &document =
                    entries.first().name == "manifest.json" && round % 4 == 1 ? entries[1] : entries[0];
                document.bytes = mutated(document.bytes, random);
                QCOMPARE(writeArchive(package, entries), QString());
            } else {
                QCOMPARE(writeArchive(package, entries), QString());
                QVERIFY(writeAll(package, mutated(readAll(package), random)));
            }
            {
                auto result = ExtractedPackage::open(package, scratch, limits);
                if (result) {
                    ++opened;
                } else {
                    ++refused;
                    const QString message = result.error().description();
                    QVERIFY2(!message.trimmed().isEmpty(), qPrintable(QString::number(round)));
                    QVERIFY2(!message.contains(scratch), qPrintable(message));
                    messages.insert(message.left(40));
                }
            }
            QVERIFY2(treeBelow(scratch).isEmpty(), qPrintable(QStringLiteral("round %1").arg(round)));
        }
        qInfo("%d mutated packages opened, %d refused with %lld kinds of message", opened, refused,
              qint64(messages.size()));
        QVERIFY(opened > 0 && refused > 0);
    }
};

QTEST_GUILESS_MAIN(tst_PackageFuzz)
#include "tst_PackageFuzz.moc"
