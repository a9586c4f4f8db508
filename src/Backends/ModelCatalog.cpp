/*
 * Turns the bytes of the catalog into a tree of plain values, or into a single error. decode
 * parses the text and hands the root object to fromJson, which works down through the providers to
 * their models and presets, with decodeList running one decoder per array element. Each object is
 * read through a JsonRecordReader of its own, which is asked for a failure once, after the last
 * field. On its way up an error gains the position in each list it passes, so it ends up naming
 * the spot from the root.
 */
#include "Backends/ModelCatalog.h"

#include "Models/HashSupport.h"
#include "Models/JsonRecordReader.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

namespace {

// Each element of a required (or, with `optional`, optional) array decoded by `decodeOne`; the
// first failing element fails the list, its key named by its path.
template <class T, class Decode>
std::optional<QList<T>> decodeList(JsonRecordReader &reader, QStringView key, bool optional, Decode decodeOne)
{
    // An earlier field that failed has already decided the outcome, so the array is not looked at
    // and the reader keeps the error it has.
    if (reader.failed())
        return std::nullopt;
    const JsonField<QJsonArray> field = JsonReader::array(reader.object(), key);
    // This none leaves the reader unfailed, unlike the ones below, so a caller tells an absent
    // list from a broken one by asking the reader.
    if (optional && field.isAbsent())
        return std::nullopt;
    const Expected<QJsonArray, DecodingError> array = requireField(field, key.toString());
    if (!array) {
        reader.fail(array.error());
        return std::nullopt;
    }
    QList<T> list;
    list.reserve(array->size());
    for (qsizetype i = 0; i < array->size(); ++i) {
        const QString path = QStringLiteral("%1[%2]").arg(key).arg(i);
        const QJsonValue element = array->at(i);
        if (!element.isObject()) {
            reader.fail(element.isNull() ? DecodingError::valueNotFound(path)
                                         : DecodingError::typeMismatch(path));
            return std::nullopt;
        }
        Expected<T, DecodingError> decoded = decodeOne(element.toObject());
        if (!decoded) {
            // The decoder names the key within its own object, so the position goes in front. A
            // third model without an id arrives as "id", becomes "models[2].id" here, and then
            // "providers[0].models[2].id" when the enclosing provider fails its own list.
            DecodingError error = decoded.error();
            error.key = path + u'.' + error.key;
            reader.fail(error);
            return std::nullopt;
        }
        list.append(std::move(decoded).value());
    }
    return list;
}

Expected<ModelCatalog::ModelInfo, DecodingError> decodeModel(const QJsonObject &object)
{
    JsonRecordReader in(object, JsonDateForm::iso8601);
    ModelCatalog::ModelInfo model;
    model.id = in.string(u"id");
    model.displayName = in.string(u"displayName");
    model.status = in.string(u"status");
    model.recommended = in.boolean(u"recommended");
    model.isDefault = in.boolean(u"default");
    model.description = in.optionalString(u"description");
    if (in.failed())
        return unexpected(in.error());
    return model;
}

Expected<ModelCatalog::ServicePreset, DecodingError> decodePreset(const QJsonObject &object)
{
    JsonRecordReader in(object, JsonDateForm::iso8601);
    ModelCatalog::ServicePreset preset;
    preset.id = in.string(u"id");
    preset.name = in.string(u"name");
    preset.baseURL = in.string(u"baseURL");
    preset.endpointPath = in.string(u"endpointPath");
    preset.modelPlaceholder = in.string(u"modelPlaceholder");
    if (in.failed())
        return unexpected(in.error());
    return preset;
}

Expected<ModelCatalog::Provider, DecodingError> decodeProvider(const QJsonObject &object)
{
    JsonRecordReader in(object, JsonDateForm::iso8601);
    ModelCatalog::Provider provider;
    provider.id = in.string(u"id");
    provider.name = in.string(u"name");
    provider.status = in.string(u"status");
    provider.executable = in.optionalString(u"executable");
    provider.cmdTemplate = in.optionalString(u"cmdTemplate");
    // The empty list stands in only after a failure, and the check below then drops the whole
    // provider.
    provider.models = decodeList<ModelCatalog::ModelInfo>(in, u"models", false, decodeModel)
                          .value_or(QList<ModelCatalog::ModelInfo>());
    // Stays none when the key is absent, which operator== keeps apart from an empty array.
    provider.servicePresets =
        decodeList<ModelCatalog::ServicePreset>(in, u"servicePresets", true, decodePreset);
    if (in.failed())
        return unexpected(in.error());
    return provider;
}

} // namespace

Expected<ModelCatalog, DecodingError> ModelCatalog::fromJson(const QJsonObject &object)
{
    JsonRecordReader in(object, JsonDateForm::iso8601);
    ModelCatalog catalog;
    catalog.version = in.string(u"version");
    catalog.providers =
        decodeList<Provider>(in, u"providers", false, decodeProvider).value_or(QList<Provider>());
    if (in.failed())
        return unexpected(in.error());
    return catalog;
}

Expected<ModelCatalog, QString> ModelCatalog::decode(const QByteArray &bytes)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return unexpected(parseError.errorString());
    // A file holding just [] parses without an error, so the type of the root needs its own test.
    if (!document.isObject())
        return unexpected(QStringLiteral("The catalog is not a JSON object."));
    Expected<ModelCatalog, DecodingError> catalog = fromJson(document.object());
    if (!catalog)
        return unexpected(catalog.error().description());
    return std::move(catalog).value();
}

// Takes in the same six fields that operator== compares; hashing anything that operator== ignores
// would let equal models hash apart.
size_t qHash(const ModelCatalog::ModelInfo &model, size_t seed)
{
    return qHashMulti(seed, model.id, model.displayName, model.status, model.recommended, model.isDefault,
                      optionalHash(model.description));
}

size_t qHash(const ModelCatalog::ServicePreset &preset, size_t seed)
{
    return qHashMulti(seed, preset.id, preset.name, preset.baseURL, preset.endpointPath,
                      preset.modelPlaceholder);
}
