/*
 * Builds snippets, writes them as JSON, reads them back and hashes them. toJson wraps writeJson
 * with a writer of its own, while fromJson reads the same nine keys through a JsonRecordReader
 * that gathers failures until the end. The same JsonDateForm has to be used for writing and
 * reading.
 */
#include "Models/Snippet.h"

#include "Models/JsonRecordReader.h"
#include "Utilities/UuidText.h"

Snippet Snippet::withIdentifier(const QUuid &id, const QString &identifier, const QString &description,
                                const QString &content, const QDateTime &createdAt,
                                const QDateTime &updatedAt, bool isBuiltIn)
{
    // Designated initializers must follow the order in which the struct declares its fields, so
    // reordering Snippet means reordering these.
    return Snippet{
        .id = id,
        .title = identifier,
        .identifier = identifier,
        .isCodeLocked = false,
        .description = description,
        .content = content,
        .createdAt = createdAt,
        .updatedAt = updatedAt,
        .isBuiltIn = isBuiltIn,
    };
}

// Writes one complete object into a writer the caller owns, so a snippet can also be placed inside
// a larger document.
void Snippet::writeJson(JsonWriter &writer, JsonDateForm dateForm) const
{
    writer.beginObject();
    writer.key(u"id").value(UuidText::format(id));
    writer.key(u"title").value(title);
    writer.key(u"identifier").value(identifier);
    writer.key(u"isCodeLocked").value(isCodeLocked);
    writer.key(u"description").value(description);
    writer.key(u"content").value(content);
    writer.key(u"createdAt").value(JsonDate::format(createdAt, dateForm));
    writer.key(u"updatedAt").value(JsonDate::format(updatedAt, dateForm));
    writer.key(u"isBuiltIn").value(isBuiltIn);
    writer.endObject();
}

QByteArray Snippet::toJson(JsonDateForm dateForm, JsonWriteOptions options) const
{
    JsonWriter writer(options);
    writeJson(writer, dateForm);
    return writer.take();
}

Expected<Snippet, DecodingError> Snippet::fromJson(const QJsonObject &object, JsonDateForm dateForm)
{
    // The title defaults to the identifier, so the identifier is read before it.
    JsonRecordReader in(object, dateForm);
    Snippet snippet;
    // The generated id is new on each call, so decoding the same object without an id twice gives
    // two unequal snippets.
    snippet.id = in.optionalUuid(u"id").value_or(UuidText::generate());
    snippet.identifier = in.string(u"identifier");
    snippet.title = in.string(u"title", snippet.identifier);
    snippet.isCodeLocked = in.boolean(u"isCodeLocked", false);
    snippet.description = in.string(u"description", QString());
    snippet.content = in.string(u"content", QString());
    snippet.createdAt = in.date(u"createdAt", QDateTime::currentDateTimeUtc());
    // Falls back on the creation date just read, so a record with neither date gets one and the
    // same moment for both.
    snippet.updatedAt = in.date(u"updatedAt", snippet.createdAt);
    snippet.isBuiltIn = in.boolean(u"isBuiltIn", false);
    // The reads above do not stop at a failure; this one check discards the partly filled snippet.
    if (in.failed())
        return unexpected(in.error());
    return snippet;
}

// Hashes only fields that the defaulted operator== compares, which keeps equal snippets on equal
// hashes.
size_t qHash(const Snippet &snippet, size_t seed)
{
    return qHashMulti(seed, snippet.id, snippet.title, snippet.identifier, snippet.isCodeLocked,
                      snippet.description, snippet.content, snippet.createdAt, snippet.updatedAt,
                      snippet.isBuiltIn);
}
