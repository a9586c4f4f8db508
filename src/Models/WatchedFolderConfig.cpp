/*
 * Writes the rules of a folder trigger as JSON, reads them back, and hashes and compares them.
 * Decoding starts from a default-constructed configuration and takes two paths: strict keys go
 * through the JsonRecordReader or report to it, while lenient keys are read with JsonReader
 * directly and leave no error behind. The reader is checked once, after the last key, so a single
 * strict failure discards the whole result.
 */
#include "Models/WatchedFolderConfig.h"

#include "Models/JsonRecordReader.h"
#include "Utilities/JsonReader.h"

#include <algorithm>

namespace {

// The caller writes the key first; this supplies its array value. The texts go out as typed, since
// trimming happens only when a file is matched.
void writeTexts(JsonWriter &writer, const QStringList &texts)
{
    writer.beginArray();
    for (const QString &text : texts)
        writer.value(text);
    writer.endArray();
}

// Writes the raw strings that casesOf looks up again on decoding.
template <RawEnum E> void writeCases(JsonWriter &writer, const QList<E> &values)
{
    writer.beginArray();
    for (E value : values)
        writer.value(rawValue(value));
    writer.endArray();
}

// Every element a string; nothing when any is not.
std::optional<QStringList> textsOf(const QJsonArray &array)
{
    QStringList texts;
    texts.reserve(array.size());
    for (const QJsonValue &element : array) {
        // One wrong element rejects the whole list: ["a", 1] gives nothing, not ["a"]. The caller
        // decides whether that means a fallback or a failure.
        if (!element.isString())
            return std::nullopt;
        texts.append(element.toString());
    }
    return texts;
}

// Every element the raw string of a case; nothing when any is not.
template <RawEnum E> std::optional<QList<E>> casesOf(const QJsonArray &array)
{
    QList<E> values;
    values.reserve(array.size());
    for (const QJsonValue &element : array) {
        const std::optional<E> value =
            element.isString() ? fromRawValue<E>(element.toString()) : std::nullopt;
        if (!value)
            return std::nullopt;
        values.append(*value);
    }
    return values;
}

// Lenient keys: whatever cannot be read as the right kind of value gives the fallback.
QStringList lenientTexts(const QJsonObject &object, QStringView key)
{
    // Read past the JsonRecordReader on purpose: a wrong type here must not make the decode fail.
    const JsonField<QJsonArray> field = JsonReader::array(object, key);
    if (!field.isPresent())
        return {};
    return textsOf(field.value).value_or(QStringList());
}

// Strict keys: missing or null gives the fallback, anything unreadable fails the reader.
QStringList strictTexts(JsonRecordReader &in, QStringView key)
{
    const QJsonArray array = in.array(key, QJsonArray());
    // Also true when an earlier key failed; the empty list returned then is never used, because
    // fromJson gives up at its end.
    if (in.failed())
        return {};
    const std::optional<QStringList> texts = textsOf(array);
    if (!texts)
        in.fail(DecodingError::typeMismatch(key.toString()));
    return texts.value_or(QStringList());
}

} // namespace

void WatchedFolderConfig::writeJson(JsonWriter &writer) const
{
    writer.beginObject();
    writer.key(u"folderPath").value(folderPath);
    writer.key(u"recursive").value(recursive);
    // Each key must be followed by exactly one value, here the array from the helper.
    writer.key(u"pathMatches");
    writeTexts(writer, pathMatches);
    writer.key(u"fileNameContains");
    writeTexts(writer, fileNameContains);
    writer.key(u"fileNameExcludes");
    writeTexts(writer, fileNameExcludes);
    writer.key(u"fileExtensions");
    writeTexts(writer, fileExtensions);
    writer.key(u"commonFileTypes");
    writeCases(writer, commonFileTypes);
    writer.key(u"regexPattern").value(regexPattern);
    writer.key(u"sizeFilter");
    sizeFilter.writeJson(writer);
    writer.key(u"ignoreHidden").value(ignoreHidden);
    writer.key(u"allowedEvents");
    writeCases(writer, allowedEvents);
    writer.key(u"debounceMs").value(debounceMs);
    writer.key(u"cooldownMs").value(cooldownMs);
    writer.key(u"maxRunsPerMinute").value(maxRunsPerMinute);
    writer.endObject();
}

QByteArray WatchedFolderConfig::toJson(JsonWriteOptions options) const
{
    JsonWriter writer(options);
    writeJson(writer);
    return writer.take();
}

Expected<WatchedFolderConfig, DecodingError> WatchedFolderConfig::fromJson(const QJsonObject &object)
{
    const WatchedFolderConfig defaults;
    // No dates here; the reader's date form is never consulted.
    JsonRecordReader in(object, JsonDateForm::iso8601);
    // Already holds the defaults, so the keys below that are assigned only when present need no
    // other branch.
    WatchedFolderConfig config;
    config.folderPath = in.string(u"folderPath", defaults.folderPath);
    config.recursive = in.boolean(u"recursive", defaults.recursive);
    config.pathMatches = lenientTexts(object, u"pathMatches");
    config.fileNameContains = lenientTexts(object, u"fileNameContains");
    config.fileNameExcludes = lenientTexts(object, u"fileNameExcludes");
    config.fileExtensions = strictTexts(in, u"fileExtensions");

    // One unknown name drops the whole list: ["images", "fonts"] gives the default, no groups at
    // all, and not just images.
    const JsonField<QJsonArray> types = JsonReader::array(object, u"commonFileTypes");
    if (types.isPresent())
        config.commonFileTypes =
            casesOf<WatchedFolderCommonFileType>(types.value).value_or(defaults.commonFileTypes);

    config.regexPattern = JsonReader::string(object, u"regexPattern").valueOr(defaults.regexPattern);

    const JsonField<QJsonObject> size = JsonReader::object(object, u"sizeFilter");
    if (size.isPresent()) {
        // A size filter that does not decode is replaced as a whole; its error is dropped.
        auto filter = WatchedFolderSizeFilter::fromJson(size.value);
        config.sizeFilter = filter ? *filter : defaults.sizeFilter;
    }

    config.ignoreHidden = in.boolean(u"ignoreHidden", defaults.ignoreHidden);

    // An empty array is kept as it is: no event may fire the trigger.
    const JsonField<QJsonArray> events = JsonReader::array(object, u"allowedEvents");
    // Strict, unlike commonFileTypes: falling back to the default would allow every event. A value
    // that is no array is a type mismatch, while an unreadable element, such as "fileMoved" or 3,
    // counts as corrupted data.
    if (events.isWrongType()) {
        in.fail(DecodingError::typeMismatch(QStringLiteral("allowedEvents")));
    } else if (events.isPresent()) {
        if (const auto parsed = casesOf<WatchedFolderEvent>(events.value))
            config.allowedEvents = *parsed;
        else
            in.fail(DecodingError::dataCorrupted(QStringLiteral("allowedEvents"),
                                                 QStringLiteral("an element names no event")));
    }

    // The three numbers are kept as stored, even when negative or zero.
    config.debounceMs = in.integer(u"debounceMs", defaults.debounceMs);
    config.cooldownMs = in.integer(u"cooldownMs", defaults.cooldownMs);
    config.maxRunsPerMinute = in.integer(u"maxRunsPerMinute", defaults.maxRunsPerMinute);
    if (in.failed())
        return unexpected(in.error());
    return config;
}

// Covers the same fourteen fields as operator==. Order counts in both, so the same extensions
// listed in another order make a different configuration.
size_t qHash(const WatchedFolderConfig &config, size_t seed)
{
    return qHashMulti(seed, config.folderPath, config.recursive, config.pathMatches, config.fileNameContains,
                      config.fileNameExcludes, config.fileExtensions, config.commonFileTypes,
                      config.regexPattern, config.sizeFilter, config.ignoreHidden, config.allowedEvents,
                      config.debounceMs, config.cooldownMs, config.maxRunsPerMinute);
}

namespace {

// With both end iterators given, lists of different length are unequal and two empty lists are
// equal without any element being read. Used for the lists of enumeration values; the text lists
// hold QString, which is not compared bytewise, and keep their own operator.
template <class T> bool sameItems(const QList<T> &a, const QList<T> &b)
{
    return std::equal(a.cbegin(), a.cend(), b.cbegin(), b.cend());
}

} // namespace

bool WatchedFolderConfig::operator==(const WatchedFolderConfig &other) const
{
    return folderPath == other.folderPath && recursive == other.recursive &&
           pathMatches == other.pathMatches && fileNameContains == other.fileNameContains &&
           fileNameExcludes == other.fileNameExcludes && fileExtensions == other.fileExtensions &&
           sameItems(commonFileTypes, other.commonFileTypes) && regexPattern == other.regexPattern &&
           sizeFilter == other.sizeFilter && ignoreHidden == other.ignoreHidden &&
           sameItems(allowedEvents, other.allowedEvents) && debounceMs == other.debounceMs &&
           cooldownMs == other.cooldownMs && maxRunsPerMinute == other.maxRunsPerMinute;
}
