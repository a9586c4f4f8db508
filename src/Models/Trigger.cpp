/*
 * Builds folder triggers, keeps their prompt lists free of repeats, and turns them into JSON and
 * back. Decoding reads the keys through one JsonRecordReader and checks it for failure once, at
 * the end; two helpers tell an absent key from a present one, because absence has its own default.
 * The decoded values then pass through the list constructor, so a stored record meets the same
 * rules as a trigger built in code.
 */
#include "Models/Trigger.h"

#include "Models/HashSupport.h"
#include "Models/JsonRecordReader.h"
#include "Utilities/UuidText.h"

#include <QSet>

namespace {

// What a decoded trigger without rules gets: the configuration defaults, except that no event is
// allowed.
WatchedFolderConfig idleConfig()
{
    WatchedFolderConfig config;
    // A default configuration allows every event, so without this line the trigger would not be
    // idle.
    config.allowedEvents.clear();
    return config;
}

// The error of the nested configuration, named by its path ("watchedFolder.debounceMs").
DecodingError nestedError(QStringView key, DecodingError inner)
{
    inner.key = nestedKey(key.toString(), inner.key);
    return inner;
}

// Nothing when the key is missing, null or unreadable, but an empty list for an empty array, so
// that fromJson falls back to promptID only where no list was stored.
std::optional<QList<QUuid>> optionalUuids(JsonRecordReader &in, QStringView key)
{
    // Looked up twice: the field tells whether the key is there, the reader records a wrong type
    // as a failure.
    const JsonField<QJsonArray> field = JsonReader::array(in.object(), key);
    const QJsonArray array = in.array(key, QJsonArray());
    if (in.failed() || !field.isPresent())
        return std::nullopt;
    QList<QUuid> ids;
    ids.reserve(array.size());
    for (const QJsonValue &element : array) {
        const std::optional<QUuid> id = JsonReader::uuidValue(element);
        if (!id) {
            in.fail(element.isString()
                        ? DecodingError::dataCorrupted(key.toString(), QStringLiteral("not an identifier"))
                        : DecodingError::typeMismatch(key.toString()));
            return std::nullopt;
        }
        ids.append(*id);
    }
    return ids;
}

// A missing or null key gives nothing and leads to idleConfig; an empty object counts as present
// and decodes to the full defaults, with every event allowed.
std::optional<WatchedFolderConfig> optionalConfig(JsonRecordReader &in, QStringView key)
{
    const JsonField<QJsonObject> field = JsonReader::object(in.object(), key);
    const QJsonObject object = in.jsonObject(key, QJsonObject());
    if (in.failed() || !field.isPresent())
        return std::nullopt;
    auto config = WatchedFolderConfig::fromJson(object);
    if (!config) {
        in.fail(nestedError(key, config.error()));
        return std::nullopt;
    }
    return *config;
}

} // namespace

Trigger::Trigger(const QUuid &id, const QString &name, const QString &description, const QUuid &promptID,
                 bool enabled, const std::optional<WatchedFolderConfig> &watchedFolder,
                 const QDateTime &createdAt)
    : id(id), name(name), description(description), promptID(promptID), promptIDs{promptID}, enabled(enabled),
      watchedFolder(watchedFolder), createdAt(createdAt)
{
}

Trigger::Trigger(const QUuid &id, const QString &name, const QString &description, const QUuid &promptID,
                 const QList<QUuid> &promptIDs, bool enabled,
                 const std::optional<WatchedFolderConfig> &watchedFolder, const QDateTime &createdAt)
    : id(id), name(name), description(description), promptID(promptID), promptIDs(uniquePromptIDs(promptIDs)),
      enabled(enabled), watchedFolder(watchedFolder), createdAt(createdAt)
{
    // The parameters hide the members, hence this->. Given promptID A and the list B, A, B, the
    // trigger stores B, A and promptID becomes B.
    if (!this->promptIDs.isEmpty())
        this->promptID = this->promptIDs.first();
}

QList<QUuid> Trigger::uniquePromptIDs(const QList<QUuid> &ids)
{
    QList<QUuid> unique;
    // The set only answers whether an id came before; the order comes from the list.
    QSet<QUuid> seen;
    for (const QUuid &id : ids) {
        if (!seen.contains(id)) {
            seen.insert(id);
            unique.append(id);
        }
    }
    return unique;
}

QList<QUuid> Trigger::linkedPromptIDs() const
{
    // promptIDs is a public field that can be assigned directly, so repeats are dropped again here
    // and in writeJson.
    return uniquePromptIDs(promptIDs);
}

void Trigger::setLinkedPromptIDs(const QList<QUuid> &ids)
{
    promptIDs = uniquePromptIDs(ids);
    if (!promptIDs.isEmpty())
        promptID = promptIDs.first();
}

void Trigger::writeJson(JsonWriter &writer, JsonDateForm dateForm) const
{
    writer.beginObject();
    writer.key(u"id").value(UuidText::format(id));
    writer.key(u"name").value(name);
    writer.key(u"description").value(description);
    writer.key(u"promptID").value(UuidText::format(promptID));
    writer.key(u"promptIDs").beginArray();
    for (const QUuid &prompt : uniquePromptIDs(promptIDs))
        writer.value(UuidText::format(prompt));
    writer.endArray();
    writer.key(u"type").value(rawValue(type));
    writer.key(u"enabled").value(enabled);
    // With the key left out, fromJson gives idleConfig and not an absent configuration, so such a
    // trigger does not compare equal after a round trip.
    if (watchedFolder) {
        writer.key(u"watchedFolder");
        watchedFolder->writeJson(writer);
    }
    writer.key(u"createdAt").value(JsonDate::format(createdAt, dateForm));
    writer.endObject();
}

QByteArray Trigger::toJson(JsonDateForm dateForm, JsonWriteOptions options) const
{
    JsonWriter writer(options);
    writeJson(writer, dateForm);
    return writer.take();
}

Expected<Trigger, DecodingError> Trigger::fromJson(const QJsonObject &object, JsonDateForm dateForm)
{
    JsonRecordReader in(object, dateForm);
    // Read first because it is the fallback for promptIDs.
    const QUuid promptID = in.uuid(u"promptID");
    const QList<QUuid> promptIDs = optionalUuids(in, u"promptIDs").value_or(QList<QUuid>{promptID});
    const QUuid id = in.uuid(u"id", UuidText::generate());
    const QString name = in.string(u"name", QStringLiteral("New Trigger"));
    const QString description = in.string(u"description", QString());
    // Read only to refuse a type other than folder watching.
    in.enumeration<TriggerType>(u"type", TriggerType::watchedFolder);
    const bool enabled = in.boolean(u"enabled", true);
    const WatchedFolderConfig watchedFolder = optionalConfig(in, u"watchedFolder").value_or(idleConfig());
    const QDateTime createdAt = in.date(u"createdAt", QDateTime::currentDateTimeUtc());
    // Up to here a value may be the mere fallback of a failed read, so no trigger is built before
    // this check.
    if (in.failed())
        return unexpected(in.error());
    return Trigger(id, name, description, promptID, promptIDs, enabled, watchedFolder, createdAt);
}

// Hashes the fields that the defaulted operator== compares. A field hashed but not compared would
// let equal triggers hash apart.
size_t qHash(const Trigger &trigger, size_t seed)
{
    return qHashMulti(seed, trigger.id, trigger.name, trigger.description, trigger.promptID,
                      trigger.promptIDs, trigger.type, trigger.enabled, optionalHash(trigger.watchedFolder),
                      trigger.createdAt);
}
