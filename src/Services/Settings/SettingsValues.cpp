/*
 * Converts booleans and string lists to and from the bytes a SettingsStore holds. The readers
 * never report an error: they fall back to false or an empty list, so a caller cannot tell a
 * missing value from a damaged one.
 */
#include "Services/Settings/SettingsValues.h"

#include "Services/Settings/SettingsStore.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace SettingsValues {

bool boolValue(const SettingsStore &store, const QString &key)
{
    const std::optional<QByteArray> stored = store.data(key);
    // The match is exact: "TRUE" or "yes" reads as false.
    return stored && (*stored == "true" || *stored == "1");
}

void setBool(SettingsStore &store, const QString &key, bool value)
{
    store.setData(value ? QByteArrayLiteral("true") : QByteArrayLiteral("false"), key);
}

QStringList stringList(const SettingsStore &store, const QString &key)
{
    const std::optional<QByteArray> stored = store.data(key);
    if (!stored)
        return {};
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(*stored, &error);
    // Empty bytes are a parse error as well, so they also end here.
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return {};
    QStringList values;
    for (const QJsonValue &entry : document.array()) {
        // For example, ["a", 1, "b"] reads as a and b.
        if (entry.isString())
            values.append(entry.toString());
    }
    return values;
}

void setStringList(SettingsStore &store, const QString &key, const QStringList &values)
{
    store.setData(QJsonDocument(QJsonArray::fromStringList(values)).toJson(QJsonDocument::Compact), key);
}

} // namespace SettingsValues
