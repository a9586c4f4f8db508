#include "App/HandOverRequest.h"

#include "App/LaunchArguments.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

QByteArray HandOverRequest::encode() const
{
    QJsonObject object{{QStringLiteral("activate"), true}};
    if (url)
        object.insert(QStringLiteral("url"), *url);
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

Expected<HandOverRequest, HandOverRequest::Error> HandOverRequest::decode(QByteArrayView line)
{
    const auto fail = [](const char *message) { return unexpected(Error{QString::fromUtf8(message)}); };
    if (line.size() > maximumLineSize)
        return fail("The request is too long.");

    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(line.toByteArray(), &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return fail("The request is not a JSON object.");
    const QJsonObject object = document.object();
    if (object.value(QStringLiteral("activate")) != QJsonValue(true))
        return fail("The request does not ask for activation.");

    HandOverRequest request;
    const QJsonValue url = object.value(QStringLiteral("url"));
    if (url.isUndefined() || url.isNull())
        return request;
    if (!url.isString())
        return fail("The request's link is not text.");
    if (!LaunchArguments::isAppLink(url.toString()))
        return fail("The request's link is not a vellumcraft link.");
    request.url = url.toString();
    return request;
}
