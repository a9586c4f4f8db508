/*
 * Decodes the seed catalogue on two levels: decodeCatalogue parses the bytes and walks the array,
 * and decodeSeed turns an element into a seed or nothing. The first nothing ends the walk, and the
 * seeds gathered so far are dropped.
 */
#include "Storage/BootstrapPromptSeed.h"

#include "Utilities/JsonReader.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

namespace {

std::optional<BootstrapPromptSeed> decodeSeed(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    BootstrapPromptSeed seed;
    // Each row ties a key to a field of the local seed, so another required text needs only a row
    // here.
    const struct {
        QStringView key;
        QString *target;
    } texts[] = {{u"name", &seed.name},
                 {u"description", &seed.description},
                 {u"promptText", &seed.promptText},
                 {u"iconEmoji", &seed.iconEmoji},
                 {u"colorToken", &seed.colorToken}};
    for (const auto &text : texts) {
        const JsonField<QString> field = JsonReader::string(object, text.key);
        if (!field.isPresent())
            return std::nullopt;
        *text.target = field.value;
    }
    const struct {
        QStringView key;
        bool *target;
    } flags[] = {{u"isPinned", &seed.isPinned}, {u"requiresInput", &seed.requiresInput}};
    for (const auto &flag : flags) {
        const JsonField<bool> field = JsonReader::boolean(object, flag.key);
        if (!field.isPresent())
            return std::nullopt;
        *flag.target = field.value;
    }
    const JsonField<QString> output = JsonReader::string(object, u"outputFilePath");
    // Asked before presence, since testing for a present value alone would let a number pass as a
    // missing path.
    if (output.isWrongType())
        return std::nullopt;
    if (output.isPresent())
        seed.outputFilePath = output.value;
    return seed;
}

} // namespace

std::optional<QList<BootstrapPromptSeed>> BootstrapPromptSeed::decodeCatalogue(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    // An empty array is valid and gives an empty list, which differs from the nullopt of a broken
    // catalogue.
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    QList<BootstrapPromptSeed> seeds;
    for (const QJsonValue &value : document.array()) {
        auto seed = decodeSeed(value);
        if (!seed)
            return std::nullopt;
        seeds.append(std::move(*seed));
    }
    return seeds;
}
