/*
 * Writes string dictionaries as JSON objects, reads them back and hashes them. Reading reports a
 * bad value through the caller's JsonRecordReader, so the caller has to check the reader before
 * using the result.
 */
#include "Models/StringDictionary.h"

#include "Models/JsonRecordReader.h"
#include "Utilities/JsonWriter.h"

void writeStringDictionary(JsonWriter &writer, const StringDictionary &dictionary)
{
    writer.beginObject();
    for (auto it = dictionary.cbegin(); it != dictionary.cend(); ++it)
        writer.key(it.key()).value(it.value());
    writer.endObject();
}

StringDictionary readStringDictionary(JsonRecordReader &reader, QStringView key)
{
    const QJsonObject object = reader.jsonObject(key);
    StringDictionary dictionary;
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        if (!it.value().isString()) {
            // The error names the inner entry as well as the outer key. Entries read so far are
            // dropped, so no partial dictionary is returned.
            reader.fail(DecodingError::typeMismatch(nestedKey(key.toString(), it.key())));
            return {};
        }
        dictionary.insert(it.key(), it.value().toString());
    }
    return dictionary;
}

size_t qHashStringDictionary(const StringDictionary &dictionary, size_t seed)
{
    // Each step feeds the previous hash in as the seed, so the result depends on the order of
    // entries, which QMap's sorting fixes.
    size_t hash = qHash(dictionary.size(), seed);
    for (auto it = dictionary.cbegin(); it != dictionary.cend(); ++it)
        hash = qHashMulti(hash, it.key(), it.value());
    return hash;
}
