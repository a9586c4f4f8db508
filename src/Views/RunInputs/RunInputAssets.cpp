/*
 * Turns the contents of a drop or a paste into run inputs. A drop is read as one kind only, the
 * first present of URLs, plain text, image and anything else, while a paste gathers URLs, text and
 * image together and describes unknown data only when these gave nothing. Images become files on
 * disk through DropFiles before they become inputs. Both ways end in the same removal of
 * duplicates; a drop's result is then delivered in a queued call, a paste's is returned directly.
 * Turning texts that name files into file inputs is a separate step for callers.
 */
#include "Views/RunInputs/RunInputAssets.h"

#include "Utilities/DroppedFilePaths.h"
#include "Utilities/UnicodeText.h"
#include "Utilities/UuidText.h"
#include "Views/RunInputs/DropFiles.h"

#include <QFileInfo>
#include <QImage>
#include <QMetaObject>
#include <QMimeData>
#include <QObject>
#include <QStringDecoder>
#include <QUrl>

namespace RunInputAssets {

namespace {

// The format under which Qt lists an image set as an object; it does not start with "image/", so
// it has to be tested for by itself.
const QString qtImageType = QStringLiteral("application/x-qt-image");

InputAsset newInput(InputAssetType type, const QString &source)
{
    InputAsset input;
    input.id = UuidText::generate();
    input.type = type;
    // With an empty source the key is left out of the metadata altogether, not stored as an empty
    // string.
    if (!source.isEmpty())
        input.metadata.insert(InputAsset::sourceKey(), source);
    return input;
}

InputAsset fileInput(const QString &path, const QString &source)
{
    InputAsset input = newInput(InputAssetType::file, source);
    input.path = path;
    return input;
}

InputAsset textInput(const QString &content, const QString &source)
{
    InputAsset input = newInput(InputAssetType::text, source);
    input.content = content;
    return input;
}

// A local file URL gives its path (through the shared path rules, which refuse remote hosts and
// control characters); none for any other URL.
std::optional<QString> localPath(const QUrl &url)
{
    if (url.scheme().compare(QLatin1String("file"), Qt::CaseInsensitive) != 0)
        return std::nullopt;
    const QStringList paths = DroppedFilePaths::filePathsFromDroppedValue(QVariant(url));
    return paths.isEmpty() ? std::nullopt : std::optional<QString>(paths.first());
}

// Each URL as a file input (empty source: none) or a text input with `textSource`.
void appendURLs(const QMimeData &data, const QString &fileSource, const QString &textSource,
                QList<InputAsset> &inputs)
{
    for (const QUrl &url : data.urls()) {
        // The scheme alone picks the branch: a file URL that the path rules refuse, such as one
        // with a remote host, is dropped and does not come back as a text input.
        if (url.scheme().compare(QLatin1String("file"), Qt::CaseInsensitive) == 0) {
            if (const auto path = localPath(url))
                inputs.append(fileInput(*path, fileSource));
        } else if (url.isValid() && !url.isEmpty()) {
            inputs.append(textInput(url.toString(QUrl::FullyEncoded), textSource));
        }
    }
}

bool isPlainTextType(const QString &format)
{
    return format == QLatin1String("text/plain") || format.startsWith(QLatin1String("text/plain;"));
}

// The first plain-text format, decoded by its charset (UTF-8 when it names none we know); none
// when the data holds no plain text or it cannot be decoded.
std::optional<QString> plainText(const QMimeData &data)
{
    for (const QString &format : data.formats()) {
        if (!isPlainTextType(format))
            continue;
        QByteArray charset = "UTF-8";
        const qsizetype at = format.indexOf(QLatin1String("charset="), 0, Qt::CaseInsensitive);
        // The 8 is the length of "charset=". For "text/plain;charset=utf-16;x=1" the match is at
        // 11, the rest from 19 is "utf-16;x=1", and cutting at the semicolon leaves "utf-16".
        if (at >= 0)
            charset = format.mid(at + 8).section(QLatin1Char(';'), 0, 0).trimmed().toLatin1();
        QStringDecoder decoder(charset.constData());
        if (!decoder.isValid())
            decoder = QStringDecoder(QStringDecoder::Utf8);
        const QString text = decoder(data.data(format));
        // Must come after the conversion to QString, which is what runs the decoder and sets its
        // error state. An error ends the search: later plain-text formats are not tried.
        if (decoder.hasError())
            return std::nullopt;
        return text;
    }
    return std::nullopt;
}

bool isImageType(const QString &format)
{
    return format.startsWith(QLatin1String("image/")) || format == qtImageType;
}

// Data of a type we have no reading for: its text when it is UTF-8 and not blank, else a line
// that says what it was.
std::optional<InputAsset> describedData(const QMimeData &data, const QString &type, const QString &label)
{
    const QByteArray bytes = data.data(type);
    if (bytes.isEmpty())
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString decoded = decoder(bytes);
    const QString text = UnicodeText::trimmed(decoded);
    // Both tests are needed: bytes that are no UTF-8 still decode to replacement characters, which
    // would pass as text that is not blank.
    if (!decoder.hasError() && !text.isEmpty())
        return textInput(text, type);
    // Twelve undecodable bytes of type "application/x-foo" dropped on a row become "Dropped item:
    // application/x-foo (12 bytes)".
    return textInput(QStringLiteral("%1: %2 (%3 bytes)").arg(label, type).arg(bytes.size()), type);
}

QList<InputAsset> readDrop(const QMimeData &data)
{
    QList<InputAsset> inputs;
    // A file manager sends the same files as text too: with URLs, the text is not read.
    if (data.hasUrls()) {
        appendURLs(data, QString(), QStringLiteral("url"), inputs);
        return inputs;
    }
    const QStringList formats = data.formats();
    // Plain text settles the matter by being offered: when it is blank or cannot be decoded the
    // drop gives no input, even if an image format is present too.
    if (std::any_of(formats.cbegin(), formats.cend(), isPlainTextType)) {
        if (const auto text = plainText(data)) {
            if (const QString trimmed = UnicodeText::trimmed(*text); !trimmed.isEmpty())
                inputs.append(textInput(trimmed, QStringLiteral("dragged-text")));
        }
        return inputs;
    }
    const auto image = std::find_if(formats.cbegin(), formats.cend(), isImageType);
    if (image != formats.cend()) {
        // The bytes as delivered; only an image Qt holds as an object has none and is encoded.
        std::optional<QByteArray> bytes;
        QString type = *image;
        if (type == qtImageType) {
            bytes = DropFiles::pngData(qvariant_cast<QImage>(data.imageData()));
            // The type has to follow the encoding, since the written file's extension is derived
            // from it.
            type = QStringLiteral("image/png");
        } else if (QByteArray delivered = data.data(type); !delivered.isEmpty()) {
            bytes = std::move(delivered);
        }
        // Without bytes, or when the file cannot be written, the list stays empty and the drop is
        // not described as text instead.
        if (bytes) {
            if (const auto path = DropFiles::write(*bytes, type, QStringLiteral("png")))
                inputs.append(fileInput(*path, QStringLiteral("dragged-image")));
        }
        return inputs;
    }
    if (!formats.isEmpty()) {
        if (auto input = describedData(data, formats.first(), QStringLiteral("Dropped item")))
            inputs.append(std::move(*input));
    }
    return inputs;
}

// The pasted image, from Qt's image object or the first image format it can decode.
QImage pastedImage(const QMimeData &data)
{
    if (data.hasImage()) {
        const QImage image = qvariant_cast<QImage>(data.imageData());
        // Qt can announce an image and still fail to deliver it, so a null one falls through to
        // the raw formats below.
        if (!image.isNull())
            return image;
    }
    for (const QString &format : data.formats()) {
        if (format.startsWith(QLatin1String("image/"))) {
            const QImage image = QImage::fromData(data.data(format));
            if (!image.isNull())
                return image;
        }
    }
    return {};
}

// Paths and contents share one set of keys. A paste holding the file /tmp/a.txt and also the text
// "/tmp/a.txt" therefore keeps just the file, which was appended first. The id is used only when
// an input has neither, and as ids are fresh such inputs do not collide.
QString keyOf(const InputAsset &input)
{
    if (input.path)
        return *input.path;
    if (input.content)
        return *input.content;
    return UuidText::format(input.id);
}

} // namespace

QStringList acceptedDropTypes()
{
    return {QStringLiteral("text/uri-list"), QStringLiteral("text/plain"), QStringLiteral("image/png"),
            QStringLiteral("image/jpeg"),    QStringLiteral("image/tiff"), qtImageType};
}

bool acceptsDrop(const QMimeData &data)
{
    const QStringList accepted = acceptedDropTypes();
    const QStringList formats = data.formats();
    // One matching format is enough. The two predicates widen the fixed list, so "image/webp" or
    // "text/plain;charset=utf-16" is accepted although neither is listed.
    return std::any_of(formats.cbegin(), formats.cend(), [&](const QString &format) {
        return accepted.contains(format) || isPlainTextType(format) || isImageType(format);
    });
}

bool droppedInputs(const QMimeData &data, QObject *context,
                   std::function<void(const QList<InputAsset> &)> completion)
{
    if (data.formats().isEmpty())
        return false;
    // Read now: the drop's data is gone once the event has returned.
    QSet<QString> seen;
    QList<InputAsset> inputs = uniqueInputAssets(readDrop(data), seen);
    // The lambda owns the inputs, so nothing refers to the drop's data by then. If `context` is
    // destroyed before its event loop gets to the call, Qt discards it and `completion` is not
    // run.
    QMetaObject::invokeMethod(
        context, [completion = std::move(completion), inputs = std::move(inputs)] { completion(inputs); },
        Qt::QueuedConnection);
    return true;
}

QList<InputAsset> clipboardInputAssets(const QMimeData &data)
{
    QList<InputAsset> inputs;
    appendURLs(data, QStringLiteral("clipboard"), QStringLiteral("clipboard-url"), inputs);
    if (const auto text = plainText(data)) {
        if (const QString trimmed = UnicodeText::trimmed(*text); !trimmed.isEmpty())
            inputs.append(textInput(trimmed, QStringLiteral("clipboard-text")));
    }
    // Writes a new file on each call. Its name holds a fresh ID, so pasting the same image twice
    // gives two paths, which the removal of duplicates does not merge.
    if (const auto path = pastedImageFile(data))
        inputs.append(fileInput(*path, QStringLiteral("clipboard-image")));
    const QStringList formats = data.formats();
    // Also reached when an image was there but could not be encoded or written; the paste then
    // yields a description of its first format, provided that format has data.
    if (inputs.isEmpty() && !formats.isEmpty()) {
        if (auto input = describedData(data, formats.first(), QStringLiteral("Clipboard item")))
            inputs.append(std::move(*input));
    }
    QSet<QString> seen;
    return uniqueInputAssets(inputs, seen);
}

std::optional<QString> pastedImageFile(const QMimeData &data)
{
    const auto png = DropFiles::pngData(pastedImage(data));
    if (!png)
        return std::nullopt;
    return DropFiles::write(*png, QStringLiteral("image/png"), QStringLiteral("png"));
}

// `seen` belongs to the caller: passing the same set to several calls removes duplicates across
// all of them, while a new set limits the check to one list.
QList<InputAsset> uniqueInputAssets(const QList<InputAsset> &inputs, QSet<QString> &seen)
{
    QList<InputAsset> kept;
    for (const InputAsset &input : inputs) {
        const QString key = keyOf(input);
        if (seen.contains(key))
            continue;
        seen.insert(key);
        kept.append(input);
    }
    return kept;
}

QList<InputAsset> expandTextPaths(const InputAsset &input)
{
    if (input.type != InputAssetType::text || !input.content)
        return {input};
    const QString trimmed = UnicodeText::trimmed(*input.content);
    if (trimmed.isEmpty())
        return {input};
    const QStringList paths = DroppedFilePaths::filePathsFromText(trimmed);
    if (paths.isEmpty())
        return {input};
    QList<InputAsset> files;
    // All or nothing: if the text names two paths and the second is missing, the file input
    // already built for the first is discarded and the original text is returned unchanged.
    for (const QString &path : paths) {
        auto file = fileInputIfExists(path, input);
        if (!file)
            return {input};
        files.append(std::move(*file));
    }
    return files;
}

std::optional<InputAsset> fileInputIfExists(const QString &path, const InputAsset &templateInput)
{
    // Follows symbolic links, so a link whose target is gone counts as missing.
    if (!QFileInfo::exists(path))
        return std::nullopt;
    InputAsset input;
    // A new id, not the template's, because one text can expand into several files.
    input.id = UuidText::generate();
    input.type = InputAssetType::file;
    input.path = path;
    input.metadata = templateInput.metadata;
    return input;
}

} // namespace RunInputAssets
