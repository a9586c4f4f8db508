/*
 * Converts triggers to database rows and back. On the way out the constructor encodes identifiers
 * and JSON, and columnValues() lists the fields for a statement. On the way in decode() checks
 * that the columns have readable types, and makeTrigger() then interprets the texts. Damaged JSON
 * is logged and replaced by a fallback, while an unusable identifier fails the conversion.
 */
#include "Storage/TriggerRecord.h"

#include "Storage/RowRecordSupport.h"
#include "Utilities/JsonWriter.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

#include <cmath>

using namespace RowRecordSupport;

namespace {

const WatchedFolderSizeFilter defaultSizeFilter;

QString encodeConfig(WatchedFolderConfig config)
{
    // JSON has no number for NaN or infinity. The bounds are replaced separately: a minimum of 3
    // with an infinite maximum keeps its 3. The parameter is a copy, so the caller's configuration
    // stays as it was.
    if (!std::isfinite(config.sizeFilter.minimumMB))
        config.sizeFilter.minimumMB = defaultSizeFilter.minimumMB;
    if (!std::isfinite(config.sizeFilter.maximumMB))
        config.sizeFilter.maximumMB = defaultSizeFilter.maximumMB;
    return QString::fromUtf8(config.toJson(JsonWriteOptions{.escapeSlashes = true}));
}

QString encodePromptIDs(const QList<QUuid> &ids)
{
    JsonWriter writer(JsonWriteOptions{.escapeSlashes = true});
    writer.beginArray();
    for (const QUuid &id : ids)
        writer.value(idText(id));
    writer.endArray();
    return QString::fromUtf8(writer.take());
}

// The JSON document of a column, or the description of why it is not one.
Expected<QJsonDocument, QString> parse(const QString &text)
{
    QJsonParseError error;
    QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        return unexpected(error.errorString());
    return document;
}

Expected<WatchedFolderConfig, QString> decodeWatchedFolderConfig(const QString &text)
{
    auto document = parse(text);
    if (!document)
        return unexpected(document.error());
    // Valid JSON of another shape, such as "[]", is refused here, while "{}" goes on to
    // fromJson().
    if (!document->isObject())
        return unexpected(DecodingError::typeMismatch(QStringLiteral("config")).description());
    auto config = WatchedFolderConfig::fromJson(document->object());
    if (!config)
        return unexpected(config.error().description());
    return *config;
}

Expected<QStringList, QString> decodeStringList(const QString &text)
{
    auto document = parse(text);
    if (!document)
        return unexpected(document.error());
    if (!document->isArray())
        return unexpected(DecodingError::typeMismatch(QStringLiteral("promptIDs")).description());
    QStringList texts;
    for (const QJsonValue &value : document->array()) {
        // One entry that is not a string fails the whole list, so ["a", 5] yields nothing and
        // makeTrigger() falls back to promptID. Strings that are not identifiers pass here and are
        // dropped there one by one.
        if (!value.isString())
            return unexpected(DecodingError::typeMismatch(QStringLiteral("promptIDs")).description());
        texts.append(value.toString());
    }
    return texts;
}

} // namespace

TriggerRecord::TriggerRecord(const Trigger &trigger)
    : id(idText(trigger.id)), name(trigger.name), description(trigger.description),
      type(rawValue(trigger.type)), enabled(trigger.enabled), createdAt(trigger.createdAt)
{
    const QList<QUuid> ids = Trigger::uniquePromptIDs(trigger.promptIDs);
    // Taken from the list after repeats are removed, so the column agrees with the first entry
    // written to promptIDs. With an empty list the trigger's own promptID is kept beside "[]".
    promptID = idText(ids.isEmpty() ? trigger.promptID : ids.first());
    promptIDs = encodePromptIDs(ids);
    config = trigger.watchedFolder ? encodeConfig(*trigger.watchedFolder) : QStringLiteral("{}");
}

Expected<Trigger, InvalidRecordIdentifier> TriggerRecord::makeTrigger() const
{
    // Checked before the JSON columns, so a row without a usable id fails before anything is
    // logged for it.
    auto triggerID = requiredID(id, tableName(), QStringLiteral("id"));
    if (!triggerID)
        return unexpected(triggerID.error());

    std::optional<WatchedFolderConfig> watchedFolder;
    if (auto decoded = decodeWatchedFolderConfig(config))
        watchedFolder = *decoded;
    else
        logRecordCodingFailure(decoded.error(), QStringLiteral("decode"), tableName(),
                               QStringLiteral("config"), id);

    QStringList texts;
    if (auto decoded = decodeStringList(promptIDs)) {
        texts = *decoded;
    } else {
        logRecordCodingFailure(decoded.error(), QStringLiteral("decode"), tableName(),
                               QStringLiteral("promptIDs"), id);
        // The fallback goes through the same parsing as a real list. If promptID is not an
        // identifier either, it is dropped below, the list ends up empty and requiredID() reports
        // it.
        texts = {promptID};
    }
    QList<QUuid> ids;
    for (const QString &text : texts) {
        if (auto parsed = UuidText::parse(text))
            ids.append(*parsed);
    }
    ids = Trigger::uniquePromptIDs(ids);

    // The promptID column names the trigger's prompt only when the list holds none.
    QUuid rowPrompt;
    // For promptIDs "[]" and promptID P the trigger gets P as its prompt and an empty list. For a
    // list that does not decode, P is already in ids, so the trigger gets a list holding P.
    if (ids.isEmpty()) {
        auto parsed = requiredID(promptID, tableName(), QStringLiteral("promptID"));
        if (!parsed)
            return unexpected(parsed.error());
        rowPrompt = *parsed;
    }
    return Trigger(*triggerID, name, description, ids.isEmpty() ? rowPrompt : ids.first(), ids, enabled,
                   watchedFolder, createdAt);
}

const QStringList &TriggerRecord::columnNames()
{
    static const QStringList names = {
        QStringLiteral("id"),       QStringLiteral("name"),      QStringLiteral("description"),
        QStringLiteral("promptID"), QStringLiteral("promptIDs"), QStringLiteral("type"),
        QStringLiteral("enabled"),  QStringLiteral("config"),    QStringLiteral("createdAt"),
    };
    return names;
}

SqlArguments TriggerRecord::columnValues() const
{
    // The values carry no names, so their order must match columnNames(). Change both together
    // when adding a column.
    return {id, name, description, promptID, promptIDs, type, enabled, config, createdAt};
}

Expected<TriggerRecord, DatabaseError> TriggerRecord::decode(const Row &row)
{
    RowReader r(row);
    TriggerRecord record;
    record.id = r.text(QStringLiteral("id"));
    record.name = r.text(QStringLiteral("name"));
    record.description = r.text(QStringLiteral("description"));
    record.promptID = r.text(QStringLiteral("promptID"));
    record.promptIDs = r.text(QStringLiteral("promptIDs"));
    record.type = r.text(QStringLiteral("type"));
    record.enabled = r.boolean(QStringLiteral("enabled"));
    record.config = r.text(QStringLiteral("config"));
    record.createdAt = r.date(QStringLiteral("createdAt"));
    // One check after the last read is enough, because the reader remembers the first error and
    // goes on with neutral values. Such a record must not leave this method.
    if (r.hasError())
        return unexpected(rowFailure(r, tableName()));
    return record;
}
