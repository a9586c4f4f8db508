/*
 * Converts between JSON bytes and a single object, turning parse failures into a DecodingError and
 * placing errors from array elements at their index.
 */
#include "Services/Packages/PackageJson.h"

#include <QJsonParseError>

QByteArray PackageJson::write(const QJsonObject &object)
{
    return JsonWriter::write(object, {.sortedKeys = true, .escapeSlashes = true, .indented = true});
}

Expected<QJsonObject, DecodingError> PackageJson::parse(const QByteArray &bytes)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    // Checked before isObject(), so a syntax error is reported with its offset rather than as a
    // wrong top-level type.
    if (error.error != QJsonParseError::NoError)
        return unexpected(DecodingError::typeMismatch(
            QString(), QStringLiteral("The data is not valid JSON: %1 at offset %2.")
                           .arg(error.errorString())
                           .arg(error.offset)));
    if (!document.isObject())
        return unexpected(
            DecodingError::typeMismatch(QString(), QStringLiteral("The data is not a JSON object.")));
    return document.object();
}

DecodingError PackageJson::elementError(QStringView key, qsizetype index, DecodingError inner)
{
    const QString place = QStringLiteral("%1[%2]").arg(key).arg(index);
    // Nesting works from the inside out: "name" becomes "b[1].name", then "a[0].b[1].name". An
    // empty inner key leaves just "a[0]", without a trailing dot.
    inner.key = inner.key.isEmpty() ? place : place + u'.' + inner.key;
    return inner;
}
