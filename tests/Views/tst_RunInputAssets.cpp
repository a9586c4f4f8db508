// What drops and pastes become as run inputs, from QMimeData fixtures: URLs, text, images written
// to drop files, other data; duplicates; text naming files; and the drop folder on disk, with the
// places it refuses.
#include "Views/RunInputs/DropFiles.h"
#include "Views/RunInputs/RunInputAssets.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QMimeData>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <memory>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using Formats = QList<QPair<QString, QByteArray>>;

// Formats go in one by one because their order matters to the rows that expect the first type to
// win. An empty URL list is not set at all, so a fixture without URLs offers just the formats it
// names.
std::unique_ptr<QMimeData> mimeData(const QList<QUrl> &urls, const Formats &formats)
{
    auto data = std::make_unique<QMimeData>();
    for (const auto &[type, bytes] : formats)
        data->setData(type, bytes);
    if (!urls.isEmpty())
        data->setUrls(urls);
    return data;
}

// Encodes a small red picture in memory. The same format gives the same bytes on each call, so a
// row can use one call as the payload and another as the expected file content.
QByteArray imageBytes(const char *format)
{
    QImage image(2, 2, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// The placeholder makes a file that cannot be opened differ from one that is empty, so a
// comparison with real content fails with a readable message.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

unsigned modeOf(const QString &path)
{
    struct stat info {};
    // lstat looks at the entry itself and does not follow a link, so a link standing in for a
    // folder would show its own mode.
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    // Drops the file type bits and keeps the permission, set-id and sticky bits, so a comparison
    // with 0600 also fails on a stray special bit. A failed lstat gives 0, which matches none of
    // the expected modes.
    return info.st_mode & 07777;
}

} // namespace

// Qt Test runs initTestCase() once, then a _data function before the rows of its test, and init()
// and cleanup() around each row. The _data functions can therefore use `a` and `b`, but must not
// rely on `cache`, which belongs to a single row.
class tst_RunInputAssets : public QObject {
    Q_OBJECT

    QTemporaryDir files;
    // Held by pointer so that it can be replaced for each row, while `files` stays for the whole
    // run.
    std::unique_ptr<QTemporaryDir> cache;
    QString a, b, spaced;

    // "type|path or content|source", drop files as "DROPS/*.<extension>" after their bytes are
    // checked against `imageBytes` (when given).
    QStringList described(const QList<InputAsset> &inputs, const QByteArray &imageBytes = {})
    {
        // Matches upper-case hexadecimal digits without braces and captures the extension. A name
        // of any other shape keeps its full path in the output, so the comparison fails and shows
        // the real name.
        static const QRegularExpression dropName(QStringLiteral(
            "^dropped-item-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.(\\w+)$"));
        QStringList lines;
        for (const InputAsset &input : inputs) {
            // Adds a line of its own, which makes the list longer than expected and so fails the
            // comparison.
            if (input.id.isNull())
                lines.append(QStringLiteral("<no id>"));
            // The path wins over the content. An input with both gets a suffix below, because the
            // expected lines allow for one of them only.
            QString value = input.path ? *input.path : input.content.value_or(QStringLiteral("<none>"));
            if (input.path && input.content)
                value += QStringLiteral(" +content");
            const QFileInfo info(value);
            // Testing `path` first keeps a text input whose content happens to look like a drop
            // file from being treated as one. Files outside the drop folder, such as a.txt, keep
            // their full path.
            if (input.path && info.path() == DropFiles::folderPath()) {
                const auto match = dropName.match(info.fileName());
                value = match.hasMatch() ? QStringLiteral("DROPS/*.") + match.captured(1) : value;
                if (!imageBytes.isEmpty() && fileBytes(*input.path) != imageBytes)
                    value += QStringLiteral(" (other bytes)");
                // The mode is printed in octal, so a file with 0644 would read "(mode 644)".
                if (modeOf(*input.path) != 0600)
                    value += QStringLiteral(" (mode %1)").arg(modeOf(*input.path), 0, 8);
            }
            // A missing source leaves the last field empty, hence expected lines such as
            // "file|<path>|" with a trailing bar. Any type other than file is shown as text.
            lines.append(QStringList{input.type == InputAssetType::file ? QStringLiteral("file")
                                                                        : QStringLiteral("text"),
                                     value, input.metadata.value(InputAsset::sourceKey())}
                             .join(QLatin1Char('|')));
        }
        return lines;
    }

    // Takes a copy because replace() changes the string in place. textNamingFiles() adds the
    // remaining placeholders on top of these two.
    QString placed(QString text) const
    {
        return text.replace(QStringLiteral("%A"), a).replace(QStringLiteral("%B"), b);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(files.isValid());
        a = files.filePath(QStringLiteral("a.txt"));
        b = files.filePath(QStringLiteral("b.txt"));
        // The space matters: this path differs from its URL form, where it is written as %20.
        spaced = files.filePath(QStringLiteral("c d.txt"));
        for (const QString &path : {a, b, spaced}) {
            // The tests need the files to exist; the content is of no interest. Leaving the loop
            // body closes the file and writes the byte out.
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("x");
        }
    }
    // Each test gets a cache folder of its own that does not exist yet.
    void init()
    {
        cache = std::make_unique<QTemporaryDir>();
        QVERIFY(cache->isValid());
        // On Linux, Qt takes the user's cache location from this variable, so drop files land in
        // the temporary folder and not in the real cache. It has to be set before a test asks
        // DropFiles for its folder.
        qputenv("XDG_CACHE_HOME", QFile::encodeName(cache->filePath(QStringLiteral("cache"))));
    }
    // Destroying the object deletes the folder together with the drop files written during the
    // row.
    void cleanup() { cache.reset(); }

    void drops_data()
    {
        QTest::addColumn<QList<QUrl>>("urls");
        QTest::addColumn<Formats>("formats");
        // Expected lines have the form that described() produces. An empty `image` means that the
        // bytes of a drop file are not compared.
        QTest::addColumn<QStringList>("inputs");
        QTest::addColumn<QByteArray>("image");
        const QUrl fileA = QUrl::fromLocalFile(a), fileB = QUrl::fromLocalFile(b);
        // A, B, A gives A, B: the repeat goes and the order of first appearance stays.
        QTest::newRow("file URLs, each once, no source")
            << QList<QUrl>{fileA, fileB, fileA} << Formats{}
            << QStringList{"file|" + a + "|", "file|" + b + "|"} << QByteArray();
        // The address must come through still escaped, with %20 and not a space.
        QTest::newRow("web URL as text")
            << QList<QUrl>{QUrl("https://example.org/a%20b?q=1")} << Formats{}
            << QStringList{"text|https://example.org/a%20b?q=1|url"} << QByteArray();
        QTest::newRow("file URLs with the same paths as text: the files once, no text")
            << QList<QUrl>{fileA, fileB} << Formats{{"text/plain", (a + "\n" + b + "\n").toUtf8()}}
            << QStringList{"file|" + a + "|", "file|" + b + "|"} << QByteArray();
        // The two escaped bytes are the UTF-8 form of é. The type carries a charset parameter, so
        // matching on exactly "text/plain" would miss this text.
        QTest::newRow("plain text, trimmed")
            << QList<QUrl>{} << Formats{{"text/plain;charset=utf-8", "  caf\xC3\xA9 notes\n\n"}}
            << QStringList{"text|café notes|dragged-text"} << QByteArray();
        // The PNG is there on purpose: text that is present but blank still ends the search, and
        // the image is not used in its place.
        QTest::newRow("blank text gives nothing")
            << QList<QUrl>{} << Formats{{"text/plain", " \n\t"}, {"image/png", imageBytes("PNG")}}
            << QStringList{} << QByteArray();
        QTest::newRow("PNG as delivered")
            << QList<QUrl>{} << Formats{{"image/png", imageBytes("PNG")}}
            << QStringList{"file|DROPS/*.png|dragged-image"} << imageBytes("PNG");
        // The unknown type comes first and holds readable text, yet the image wins over it.
        QTest::newRow("JPEG as delivered, with the type's extension")
            << QList<QUrl>{} << Formats{{"application/x-other", "zz"}, {"image/jpeg", imageBytes("JPEG")}}
            << QStringList{"file|DROPS/*.jpg|dragged-image"} << imageBytes("JPEG");
        // Both types hold text; the first one offered is used, and its name becomes the source.
        QTest::newRow("unknown type holding UTF-8 text")
            << QList<QUrl>{} << Formats{{"application/x-note", "  a note \n"}, {"application/x-other", "zz"}}
            << QStringList{"text|a note|application/x-note"} << QByteArray();
        // The length is given because the zero byte would otherwise end the literal. 0xFF cannot
        // occur in UTF-8, so the input describes the data by type and size, here 3 bytes.
        QTest::newRow("unknown type holding binary data")
            << QList<QUrl>{} << Formats{{"application/octet-stream", QByteArray("\xFF\x00\x01", 3)}}
            << QStringList{"text|Dropped item: application/octet-stream (3 bytes)|application/octet-stream"}
            << QByteArray();
        QTest::newRow("unknown type without data gives nothing")
            << QList<QUrl>{} << Formats{{"application/x-empty", QByteArray()}} << QStringList{}
            << QByteArray();
    }
    void drops()
    {
        QFETCH(QList<QUrl>, urls);
        QFETCH(Formats, formats);
        QFETCH(QByteArray, image);
        const auto data = mimeData(urls, formats);
        // A list of lists tells a callback that was called with no inputs (one empty entry) from
        // one that was not called at all (no entry).
        QList<QList<InputAsset>> delivered;
        // True is expected in all rows, including those that deliver an empty list.
        QVERIFY(RunInputAssets::droppedInputs(
            *data, this, [&](const QList<InputAsset> &inputs) { delivered.append(inputs); }));
        QVERIFY2(delivered.isEmpty(), "delivered before the drop event returned");
        // Runs the delivery that was left pending, after the check above has shown that nothing
        // arrived during the call itself.
        QCoreApplication::processEvents();
        QCOMPARE(delivered.size(), 1);
        QTEST(described(delivered.first(), image), "inputs");
    }

    void acceptedDrags_data()
    {
        // These rows concern the answer given while dragging, which is narrower than what
        // droppedInputs() can turn into inputs: other data alone is refused here, although drops()
        // makes text of it.
        QTest::addColumn<Formats>("formats");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("URL list") << Formats{{"text/uri-list", "file:///a\r\n"}} << true;
        QTest::newRow("text in another charset") << Formats{{"text/plain;charset=iso-8859-1", "a"}} << true;
        QTest::newRow("any image type") << Formats{{"image/webp", "x"}} << true;
        QTest::newRow("other data only") << Formats{{"application/x-other", "x"}} << false;
        // HTML does not count as text here, even though its type starts with "text/".
        QTest::newRow("rich text only") << Formats{{"text/html", "<b>x</b>"}} << false;
    }
    void acceptedDrags()
    {
        QFETCH(Formats, formats);
        QTEST(RunInputAssets::acceptsDrop(*mimeData({}, formats)), "accepted");
    }

    void emptyDropCallsNothing()
    {
        QMimeData empty;
        bool called = false;
        // No formats at all gives false and no call, unlike blank text in drops(), which gives
        // true and one call with an empty list.
        QVERIFY(
            !RunInputAssets::droppedInputs(empty, this, [&](const QList<InputAsset> &) { called = true; }));
        // Without this, a callback queued for later would go unnoticed.
        QCoreApplication::processEvents();
        QVERIFY(!called);
    }

    void pastes_data()
    {
        QTest::addColumn<QList<QUrl>>("urls");
        QTest::addColumn<Formats>("formats");
        // Puts the image in as a QImage and not as encoded bytes, which is the other way a
        // clipboard can offer one.
        QTest::addColumn<bool>("qtImage");
        QTest::addColumn<QStringList>("inputs");
        // Here the string is kept beside the file, and the file has a source, unlike the file URLs
        // in drops_data().
        QTest::newRow("file URL, then the string")
            << QList<QUrl>{QUrl::fromLocalFile(a)} << Formats{{"text/plain", " note \n"}} << false
            << QStringList{"file|" + a + "|clipboard", "text|note|clipboard-text"};
        QTest::newRow("web URL") << QList<QUrl>{QUrl("https://example.org/x")} << Formats{} << false
                                 << QStringList{"text|https://example.org/x|clipboard-url"};
        QTest::newRow("an image object becomes a PNG file")
            << QList<QUrl>{} << Formats{} << true << QStringList{"file|DROPS/*.png|clipboard-image"};
        // A drop keeps JPEG bytes as they are; a paste encodes the picture again, so the extension
        // and the content both change.
        QTest::newRow("JPEG bytes become a PNG file too")
            << QList<QUrl>{} << Formats{{"image/jpeg", imageBytes("JPEG")}} << false
            << QStringList{"file|DROPS/*.png|clipboard-image"};
        QTest::newRow("first type as text when nothing else was found")
            << QList<QUrl>{} << Formats{{"application/x-note", " hello "}, {"application/x-other", "zz"}}
            << false << QStringList{"text|hello|application/x-note"};
        QTest::newRow("first type described when it is no text")
            << QList<QUrl>{} << Formats{{"application/octet-stream", QByteArray("\x00\xFE", 2)}} << false
            << QStringList{
                   "text|Clipboard item: application/octet-stream (2 bytes)|application/octet-stream"};
        // The unknown type is first in order but is passed over, because the fallback applies only
        // when URLs, text and images gave nothing.
        QTest::newRow("no first-type fallback once something was found")
            << QList<QUrl>{} << Formats{{"application/x-other", "zz"}, {"text/plain", "kept"}} << false
            << QStringList{"text|kept|clipboard-text"};
        QTest::newRow("first type without data")
            << QList<QUrl>{} << Formats{{"application/x-empty", ""}} << false << QStringList{};
        QTest::newRow("empty clipboard") << QList<QUrl>{} << Formats{} << false << QStringList{};
    }
    void pastes()
    {
        QFETCH(QList<QUrl>, urls);
        QFETCH(Formats, formats);
        QFETCH(bool, qtImage);
        const auto data = mimeData(urls, formats);
        if (qtImage) {
            QImage image(3, 2, QImage::Format_ARGB32);
            image.fill(Qt::blue);
            data->setImageData(image);
        }
        const QList<InputAsset> inputs = RunInputAssets::clipboardInputAssets(*data);
        // No bytes are passed for comparison, since pasted images are encoded anew. The loop below
        // checks the start of the PNG signature instead. It runs only when the lines matched, so a
        // "clipboard-image" input is known to have a path there.
        QTEST(described(inputs), "inputs");
        for (const InputAsset &input : inputs) {
            if (input.metadata.value(InputAsset::sourceKey()) == QLatin1String("clipboard-image"))
                QVERIFY(fileBytes(*input.path).startsWith("\x89PNG"));
        }
    }

    // The key is the path, else the content, else the id; the first wins; `seen` is the caller's.
    void uniqueInputsByKey()
    {
        // The type follows from the path, so an input without one counts as text even when it has
        // no content either.
        const auto input = [](const QUuid &id, std::optional<QString> path, std::optional<QString> content) {
            InputAsset asset;
            asset.id = id;
            asset.type = path ? InputAssetType::file : InputAssetType::text;
            asset.path = std::move(path);
            asset.content = std::move(content);
            return asset;
        };
        const QUuid one = QUuid::createUuid(), two = QUuid::createUuid(), three = QUuid::createUuid();
        const QList<InputAsset> inputs{
            input(one, "/a", "same"),               // kept: key /a
            input(two, std::nullopt, "same"),       // kept: content is no path
            input(three, "/a", std::nullopt),       // a repeat of /a
            input(one, std::nullopt, std::nullopt), // kept: key is the id
            input(two, std::nullopt, std::nullopt), // kept: another id
            input(one, std::nullopt, std::nullopt), // a repeat of the id
            input(three, "/seen", std::nullopt),    // seen by the caller before
            input(two, std::nullopt, "/a"),         // content equal to a path key
        };
        // Filled beforehand to show that keys from an earlier call also shut out inputs of this
        // one.
        QSet<QString> seen{QStringLiteral("/seen")};
        const QList<InputAsset> kept = RunInputAssets::uniqueInputAssets(inputs, seen);
        QCOMPARE(kept, (QList<InputAsset>{inputs[0], inputs[1], inputs[3], inputs[4]}));
        // Paths, contents and ids share one set of keys, which is why the content "/a" is a repeat
        // of the path "/a". Ids enter it in upper case without braces. Four inputs are kept, so
        // four keys join the one already there.
        QCOMPARE(seen, (QSet<QString>{"/seen", "/a", "same", one.toString(QUuid::WithoutBraces).toUpper(),
                                      two.toString(QUuid::WithoutBraces).toUpper()}));
    }

    void textNamingFiles_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<QStringList>("paths"); // empty: the text input stays
        // Placeholders stand for paths in the temporary folder: %A, %B and %P for the three files,
        // %S for the escaped form of the third, and %D for the folder. textNamingFiles() fills
        // them in.
        QTest::newRow("two existing files") << "%A\n%B\n" << QStringList{"%A", "%B"};
        // The NUL is joined on as a QChar because a C string literal would end at it.
        QTest::newRow("NUL splits like a line feed")
            << QString("%A") + QChar(0) + "%B" << QStringList{"%A", "%B"};
        QTest::newRow("CR splits like a line feed") << "%A\r%B" << QStringList{"%A", "%B"};
        QTest::newRow("percent-escaped file URL") << "file://%S" << QStringList{"%P"};
        // A line that names no path does not block the expansion, provided that another line names
        // something that exists.
        QTest::newRow("a free-text line is dropped with the text") << "see these:\n%A" << QStringList{"%A"};
        QTest::newRow("a folder counts") << "%D" << QStringList{"%D"};
        // All or nothing: the first line exists, but one absolute path that does not is enough to
        // leave the whole text alone.
        QTest::newRow("one missing file keeps the text") << "%A\n%D/missing.txt" << QStringList{};
        // The path has to start the line. Here the line counts as free text, and no path line
        // remains.
        QTest::newRow("a word before the path keeps the text") << "see %A" << QStringList{};
        QTest::newRow("relative lines only keep the text") << "a.txt\nb.txt" << QStringList{};
        QTest::newRow("blank text stays") << " \n " << QStringList{};
    }
    void textNamingFiles()
    {
        QFETCH(QString, content);
        QFETCH(QStringList, paths);
        const auto place = [&](QString text) {
            return placed(text)
                .replace(QStringLiteral("%S"), QUrl::fromLocalFile(spaced).path(QUrl::FullyEncoded))
                .replace(QStringLiteral("%P"), spaced)
                .replace(QStringLiteral("%D"), files.path());
        };
        InputAsset text;
        text.id = QUuid::createUuid();
        text.type = InputAssetType::text;
        text.content = place(content);
        // The extra entry shows that all metadata is carried over to the files, not just the
        // source.
        text.metadata = {{InputAsset::sourceKey(), QStringLiteral("dragged-text")}, {"note", "kept"}};
        const QList<InputAsset> expanded = RunInputAssets::expandTextPaths(text);
        if (paths.isEmpty()) {
            // Comparing whole inputs means that the id must stay the same too when nothing is
            // expanded.
            QCOMPARE(expanded, QList<InputAsset>{text});
            return;
        }
        QStringList expandedPaths;
        for (const InputAsset &input : expanded) {
            QCOMPARE(input.type, InputAssetType::file);
            QVERIFY(!input.content);
            QCOMPARE(input.metadata, text.metadata);
            // The new inputs need ids of their own, because the text they replace already used its
            // id.
            QVERIFY(!input.id.isNull() && input.id != text.id);
            expandedPaths.append(*input.path);
        }
        // The expected paths hold placeholders as well, so they go through the same substitution
        // before the comparison, which also checks their order.
        for (QString &path : paths)
            path = place(path);
        QCOMPARE(expandedPaths, paths);
    }

    void otherInputsStay()
    {
        InputAsset file;
        file.id = QUuid::createUuid();
        file.type = InputAssetType::file;
        file.path = a;
        QCOMPARE(RunInputAssets::expandTextPaths(file), QList<InputAsset>{file});
        // The content names an existing file, so a text input with it would be expanded. That this
        // one is returned unchanged shows that the type decides.
        InputAsset clipboard = file;
        clipboard.type = InputAssetType::clipboard;
        clipboard.path.reset();
        clipboard.content = a;
        QCOMPARE(RunInputAssets::expandTextPaths(clipboard), QList<InputAsset>{clipboard});
    }

    // The folder and the file only the user may use, made on first use, and the bytes as given.
    void dropFilesArePrivate()
    {
        const QString root = cache->filePath(QStringLiteral("cache/Vellumcraft"));
        QCOMPARE(DropFiles::folderPath(), root + QStringLiteral("/Drops"));
        // The last argument is the extension to fall back on: the unknown type ends in .bin, while
        // image/png gives .png although "bin" is passed below.
        const auto first =
            DropFiles::write("one", QStringLiteral("image/x-not-known"), QStringLiteral("bin"));
        const auto second = DropFiles::write("two", QStringLiteral("image/png"), QStringLiteral("bin"));
        QVERIFY(first && second);
        QVERIFY(first->startsWith(root + QStringLiteral("/Drops/dropped-item-")) && first->endsWith(".bin"));
        QVERIFY(second->endsWith(".png"));
        QCOMPARE(fileBytes(*first), QByteArray("one"));
        QCOMPARE(fileBytes(*second), QByteArray("two"));
        // The parent folder is checked too, since both levels are created by the first write and
        // must be closed to others.
        QCOMPARE(modeOf(root), 0700u);
        QCOMPARE(modeOf(DropFiles::folderPath()), 0700u);
        QCOMPARE(modeOf(*first), 0600u);
        // Hidden files are counted, so a temporary file left behind by a write would make this
        // more than 2.
        QCOMPARE(QDir(DropFiles::folderPath()).entryList(QDir::Files | QDir::Hidden).size(), 2);
    }

    // A place that could lead elsewhere, or that cannot be a folder, gets no drop file.
    void dropFolderRefusals_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::newRow("the drop folder is a link") << "drops-link";
        QTest::newRow("the application's folder is a link") << "app-link";
        QTest::newRow("the drop folder is a file") << "drops-file";
        QTest::newRow("the cache folder cannot be made") << "cache-file";
        QTest::newRow("the drop folder is another user's") << "drops-foreign";
    }
    void dropFolderRefusals()
    {
        QFETCH(QString, setup);
        const QString cacheRoot = cache->filePath(QStringLiteral("cache"));
        // The place where a file would end up if a link were followed. It is searched after the
        // write.
        QString elsewhere = cache->filePath(QStringLiteral("elsewhere"));
        QVERIFY(QDir().mkpath(elsewhere));
        if (setup == QLatin1String("drops-link")) {
            QVERIFY(QDir().mkpath(cacheRoot + QStringLiteral("/Vellumcraft")));
            QVERIFY(QFile::link(elsewhere, DropFiles::folderPath()));
        } else if (setup == QLatin1String("app-link")) {
            // The target gets a Drops folder of its own, so the path through the link leads to an
            // ordinary folder. Looking at the last part of the path alone would not reveal the
            // link.
            QVERIFY(QDir().mkpath(elsewhere + QStringLiteral("/Drops")));
            QVERIFY(QDir().mkpath(cacheRoot));
            QVERIFY(QFile::link(elsewhere, cacheRoot + QStringLiteral("/Vellumcraft")));
        } else if (setup == QLatin1String("drops-foreign")) {
            QVERIFY(QDir().mkpath(DropFiles::folderPath()));
            // Only the superuser may give a folder away.
            if (::chown(QFile::encodeName(DropFiles::folderPath()).constData(), 65534, 65534) != 0)
                QSKIP("giving the folder to another user needs the superuser");
            // The search below must look inside the foreign folder itself. The superuser could
            // write there regardless of permissions, so the refusal has to come from a check and
            // not from a failed write.
            elsewhere = DropFiles::folderPath();
        } else if (setup == QLatin1String("drops-file")) {
            QVERIFY(QDir().mkpath(cacheRoot + QStringLiteral("/Vellumcraft")));
            QFile file(DropFiles::folderPath());
            QVERIFY(file.open(QIODevice::WriteOnly));
        } else {
            // A regular file takes the place of the cache folder, so no folder can be created
            // beneath it.
            QFile file(cacheRoot);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        // One log line says why, each time.
        const QRegularExpression logLine(QStringLiteral("^Drops: no drop file written: .+"));
        // Qt Test fails the test if an announced message does not appear. One announcement covers
        // one message, so it is repeated before the image drop below.
        QTest::ignoreMessage(QtWarningMsg, logLine);
        QCOMPARE(DropFiles::write("secret", QStringLiteral("image/png"), QStringLiteral("png")),
                 std::nullopt);
        // Searches subfolders and includes hidden and special entries, so that a file in the Drops
        // folder behind the link, or a partly written one, is found as well.
        QDirIterator written(elsewhere, QDir::Files | QDir::Hidden | QDir::System,
                             QDirIterator::Subdirectories);
        QVERIFY2(!written.hasNext(), qPrintable(written.hasNext() ? written.next() : QString()));
        QTest::ignoreMessage(QtWarningMsg, logLine);

        // A drop of an image then gives no input.
        const auto data = mimeData({}, {{"image/png", imageBytes("PNG")}});
        // Starts with one input in it, so an empty list at the end proves that the callback ran
        // and delivered nothing.
        QList<InputAsset> delivered{InputAsset{}};
        // The drop is still taken as handled; the failed write shows only in the empty delivery
        // and the log line.
        QVERIFY(RunInputAssets::droppedInputs(*data, this,
                                              [&](const QList<InputAsset> &inputs) { delivered = inputs; }));
        QCoreApplication::processEvents();
        QCOMPARE(delivered, QList<InputAsset>{});
    }
};

// Supplies main() with an application object, which the processEvents() calls rely on. The include
// after it is needed because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(tst_RunInputAssets)
#include "tst_RunInputAssets.moc"
