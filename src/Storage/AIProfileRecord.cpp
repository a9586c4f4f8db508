/*
 * Converts an AI profile to the values of its table row and back. Writing goes from profile to
 * record to columnValues(); reading goes from a row through decode() to a record, and from there
 * through makeProfile() to a profile. The two steps of reading fail for different reasons:
 * decode() when a column cannot be read, makeProfile() when the id text is no identifier.
 */
#include "Storage/AIProfileRecord.h"

#include "Storage/RowRecordSupport.h"
#include "Utilities/JsonWriter.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

using namespace RowRecordSupport;

// For example, b = "x/y" and a = "1" become {"a":"1","b":"x\/y"}. Equal dictionaries give equal
// text.
QString encodeStringDictionary(const StringDictionary &dictionary)
{
    // A QMap iterates in key order, so the keys come out sorted. The writer cannot fail.
    JsonWriter writer(JsonWriteOptions{.sortedKeys = true, .escapeSlashes = true});
    writeStringDictionary(writer, dictionary);
    return QString::fromUtf8(writer.take());
}

// All or nothing: {"a":"1","b":2} is an error, not a dictionary holding only "a". {} gives an
// empty dictionary, while empty text is a parse error.
Expected<StringDictionary, QString> decodeStringDictionary(const QString &text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        return unexpected(error.errorString());
    if (!document.isObject())
        return unexpected(RecordCodingError::invalidStringDictionary().description());
    const QJsonObject object = document.object();
    StringDictionary dictionary;
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        if (!it.value().isString())
            return unexpected(RecordCodingError::invalidStringDictionary().description());
        dictionary.insert(it.key(), it.value().toString());
    }
    return dictionary;
}

// Takes both timestamps as they are; a caller that wants a new updatedAt sets it on the profile
// first, as AIProfileRepository::saveProfile() does.
AIProfileRecord::AIProfileRecord(const AIProfile &profile)
    : id(idText(profile.id)), name(profile.name), description(profile.description),
      backend(rawValue(profile.backend)), model(profile.model), systemPrompt(profile.systemPrompt),
      config(encodeStringDictionary(profile.config)), isDefault(profile.isDefault),
      createdAt(profile.createdAt), updatedAt(profile.updatedAt)
{
}

Expected<AIProfile, InvalidRecordIdentifier> AIProfileRecord::makeProfile() const
{
    auto profileID = requiredID(id, tableName(), QStringLiteral("id"));
    if (!profileID)
        return unexpected(profileID.error());
    StringDictionary settings;
    // Unlike a bad id, unreadable settings do not stop the profile from loading; the log line
    // carries the row's id so that the row can be found.
    if (auto decoded = decodeStringDictionary(config))
        settings = *decoded;
    else
        logRecordCodingFailure(decoded.error(), QStringLiteral("decode"), tableName(),
                               QStringLiteral("config"), id);
    return AIProfile{
        .id = *profileID,
        .name = name,
        .description = description,
        .backend = enumValue(backend, AIBackend::openAICompatibleAPI),
        .model = model,
        .systemPrompt = systemPrompt,
        .config = settings,
        .isDefault = isDefault,
        .createdAt = createdAt,
        .updatedAt = updatedAt,
    };
}

// Must keep the order of columnValues(), whose values carry no names: position is the only link
// between the two. A new column has to be added to both, and to the constructor, decode() and
// makeProfile().
const QStringList &AIProfileRecord::columnNames()
{
    static const QStringList names = {
        QStringLiteral("id"),        QStringLiteral("name"),      QStringLiteral("description"),
        QStringLiteral("backend"),   QStringLiteral("model"),     QStringLiteral("systemPrompt"),
        QStringLiteral("config"),    QStringLiteral("isDefault"), QStringLiteral("createdAt"),
        QStringLiteral("updatedAt"),
    };
    return names;
}

SqlArguments AIProfileRecord::columnValues() const
{
    return {id, name, description, backend, model, systemPrompt, config, isDefault, createdAt, updatedAt};
}

Expected<AIProfileRecord, DatabaseError> AIProfileRecord::decode(const Row &row)
{
    // The reader remembers a failure instead of returning it, so the columns are read in one go
    // and hasError() is asked once at the end, before the record is handed out.
    RowReader r(row);
    AIProfileRecord record;
    record.id = r.text(QStringLiteral("id"));
    record.name = r.text(QStringLiteral("name"));
    record.description = r.text(QStringLiteral("description"));
    record.backend = r.text(QStringLiteral("backend"));
    record.model = r.text(QStringLiteral("model"));
    // The only column read as optional, which keeps a profile without a system prompt distinct
    // from one whose prompt is empty text.
    record.systemPrompt = r.optionalText(QStringLiteral("systemPrompt"));
    record.config = r.text(QStringLiteral("config"));
    record.isDefault = r.boolean(QStringLiteral("isDefault"));
    record.createdAt = r.date(QStringLiteral("createdAt"));
    record.updatedAt = r.date(QStringLiteral("updatedAt"));
    if (r.hasError())
        return unexpected(rowFailure(r, tableName()));
    return record;
}
