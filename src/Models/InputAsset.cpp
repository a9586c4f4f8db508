/*
 * Names, measures, stores and hashes one input of a run, which is a file, a text or the clipboard.
 * The type decides whether the path or the content counts for its label and size. writeJson() and
 * fromJson() use the same keys, and listFromSnapshot() builds on fromJson() to restore a whole
 * list.
 */
#include "Models/InputAsset.h"

#include "Models/HashSupport.h"
#include "Models/JsonRecordReader.h"
#include "Utilities/UnicodeText.h"
#include "Utilities/UuidText.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

namespace {
// Counted in graphemes, so an accented letter or an emoji is one and is never split.
constexpr qsizetype summaryLength = 60;
}

QString InputAsset::displayName() const
{
    // A blank annotation trims to nothing and falls through to the path.
    const QString annotated = UnicodeText::trimmed(metadata.value(displayNameKey()));
    if (!annotated.isEmpty())
        return annotated;
    if (path)
        return UnicodeText::lastPathComponent(*path);
    return QStringLiteral("file");
}

QString InputAsset::summaryLabel() const
{
    switch (type) {
    case InputAssetType::file:
        return displayName();
    case InputAssetType::text: {
        const QString text = UnicodeText::trimmed(content.value_or(QString()));
        // A text of 60 graphemes is returned whole; one of 61 becomes its first 60 and an
        // ellipsis.
        if (UnicodeText::graphemeCount(text) <= summaryLength)
            return text;
        return UnicodeText::graphemePrefix(text, summaryLength) + u'\u2026';
    }
    case InputAssetType::clipboard:
        break;
    }
    return QStringLiteral("clipboard");
}

qint64 InputAsset::sizeBytes() const
{
    // Counts UTF-8 bytes, not characters: "é" as one code point gives 2.
    if (type != InputAssetType::file)
        return content ? content->toUtf8().size() : 0;
    if (!path || path->isEmpty())
        return 0;
    // Asks the disk on each call, so the answer follows the file; a missing file counts as 0.
    const QFileInfo info(*path);
    return info.exists() ? info.size() : 0;
}

void InputAsset::writeJson(JsonWriter &writer) const
{
    writer.beginObject();
    writer.key(u"id").value(UuidText::format(id));
    writer.key(u"type").value(rawValue(type));
    // Leaving the key out keeps "no path" distinct from an empty one when read back.
    if (path)
        writer.key(u"path").value(*path);
    if (content)
        writer.key(u"content").value(*content);
    writer.key(u"metadata");
    writeStringDictionary(writer, metadata);
    writer.endObject();
}

QByteArray InputAsset::toJson(JsonWriteOptions options) const
{
    JsonWriter writer(options);
    writeJson(writer);
    return writer.take();
}

Expected<InputAsset, DecodingError> InputAsset::fromJson(const QJsonObject &object)
{
    // No dates here; the reader's date form is never consulted.
    JsonRecordReader in(object, JsonDateForm::iso8601);
    InputAsset asset;
    asset.id = in.uuid(u"id");
    asset.type = in.enumeration<InputAssetType>(u"type");
    asset.path = in.optionalString(u"path");
    asset.content = in.optionalString(u"content");
    asset.metadata = readStringDictionary(in, u"metadata");
    // Checked once after all reads; until then the fields may hold values from a failed read.
    if (in.failed())
        return unexpected(in.error());
    return asset;
}

// All or nothing: one bad element discards the list. "[]" gives an empty list, while empty bytes
// do not parse and give nothing.
std::optional<QList<InputAsset>> InputAsset::listFromSnapshot(const QByteArray &snapshot)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(snapshot, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    QList<InputAsset> inputs;
    for (const QJsonValue &element : document.array()) {
        if (!element.isObject())
            return std::nullopt;
        auto input = InputAsset::fromJson(element.toObject());
        if (!input)
            return std::nullopt;
        inputs.append(std::move(*input));
    }
    return inputs;
}

size_t qHash(const InputAsset &asset, size_t seed)
{
    // optionalHash() feeds in whether a value is present, so a missing path and an empty one are
    // hashed from different data.
    return qHashMulti(seed, asset.id, asset.type, optionalHash(asset.path), optionalHash(asset.content),
                      qHashStringDictionary(asset.metadata));
}
