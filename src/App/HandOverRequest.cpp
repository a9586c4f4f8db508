/*
 * Converts a hand-over request to framed bytes and back. The sending side joins a length header
 * and compact JSON; a reader can take the length from the header first and then decode that many
 * bytes. Decoding checks size, JSON shape, the activation flag and the link in that order, and the
 * first failed check gives the error.
 */
#include "App/HandOverRequest.h"

#include "App/LaunchArguments.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

bool HandOverRequest::fitsLimit() const
{
    return !url || url->toUtf8().size() <= maximumLinkSize;
}

QByteArray HandOverRequest::encode() const
{
    QJsonObject object{{QStringLiteral("activate"), true}};
    if (url)
        object.insert(QStringLiteral("url"), *url);
    const QByteArray json = QJsonDocument(object).toJson(QJsonDocument::Compact);
    const quint32 size = quint32(json.size());
    QByteArray message(headerSize, '\0');
    // Writes the most significant byte first: a size of 300 is shifted by 24, 16, 8 and 0 bits and
    // gives the bytes 0, 0, 1 and 44.
    for (int i = 0; i < headerSize; ++i)
        message[i] = char((size >> (8 * (headerSize - 1 - i))) & 0xff);
    return message + json;
}

std::optional<qsizetype> HandOverRequest::messageLength(QByteArrayView header)
{
    if (header.size() < headerSize)
        return std::nullopt;
    quint32 size = 0;
    // Without the cast, a byte such as 0xff would be negative where char is signed and would set
    // the higher bits too.
    for (int i = 0; i < headerSize; ++i)
        size = (size << 8) | quint8(header.at(i));
    if (size == 0 || size > quint32(maximumMessageSize))
        return std::nullopt;
    return qsizetype(size);
}

Expected<HandOverRequest, HandOverRequest::Error> HandOverRequest::decode(QByteArrayView json)
{
    const auto fail = [](const char *message) { return unexpected(Error{QString::fromUtf8(message)}); };
    if (json.size() > maximumMessageSize)
        return fail("The request is too long.");

    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json.toByteArray(), &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return fail("The request is not a JSON object.");
    const QJsonObject object = document.object();
    // A missing key yields an undefined value, which differs from true, as do the number 1 and the
    // text "true".
    if (object.value(QStringLiteral("activate")) != QJsonValue(true))
        return fail("The request does not ask for activation.");

    HandOverRequest request;
    const QJsonValue url = object.value(QStringLiteral("url"));
    // An absent link and a null one both mean activation alone; an empty string goes on and fails
    // the prefix check.
    if (url.isUndefined() || url.isNull())
        return request;
    if (!url.isString())
        return fail("The request's link is not text.");
    if (!LaunchArguments::isAppLink(url.toString()))
        return fail("The request's link is not a vellumcraft link.");
    request.url = url.toString();
    if (!request.fitsLimit())
        return fail("The request's link is too long.");
    return request;
}
