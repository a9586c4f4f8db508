#pragma once

#include "Backends/HTTPClient.h"
#include "Models/RunArtifactResult.h"
#include "Utilities/CancellationToken.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

// The artifacts of a Responses API answer: generated images, code-interpreter logs, images and
// container files, and web citations. Collecting never fails a run: whatever cannot be decoded or
// fetched is left out. Downloads block, one after the other, and end at once when `token` is
// cancelled.
namespace APIArtifacts {

struct DownloadedURL {
    QByteArray data;
    QString contentType;
    QString fileExtension;
};

// The answer's "output" items in order; artifacts in the order found.
QList<RunArtifactResult> collectResponseArtifacts(const QJsonObject &response, const QUrl &baseURL,
                                                  const QString &apiKey, const CancellationToken &token,
                                                  const HTTPClient::Routing &routing = {});
// The citations and container files annotated on one "message" item.
QList<RunArtifactResult> collectMessageAnnotationArtifacts(const QJsonObject &item, const QUrl &baseURL,
                                                           const QString &apiKey,
                                                           const CancellationToken &token,
                                                           const HTTPClient::Routing &routing = {});

// A GET with a 60 s inactivity limit. On the base URL's origin it carries the key and follows
// only same-origin redirects; elsewhere it carries no credentials and follows redirects freely.
// None on any failure, a status outside 200...299 or an empty body.
std::optional<DownloadedURL> downloadArtifactURL(const QUrl &url, const QString &apiKey, const QUrl &baseURL,
                                                 const CancellationToken &token,
                                                 const HTTPClient::Routing &routing = {});

// The registry's preferred extension, else the URL's path extension, else "bin".
QString fileExtensionForMIMEType(const QString &mimeType, const QUrl &url);
// "jpg"/"jpeg" and "webp" (any case) have their own types; every other format is PNG.
QString imageMIMETypeForFormat(const QString &format);
QString imageFileExtensionForFormat(const QString &format);

// A string as it is; other JSON values as text (numbers in decimal, true/false, compact JSON); a
// missing key and a null give none.
std::optional<QString> jsonStringValue(const QJsonObject &object, QStringView key);
// Standard alphabet with "=" padding, length a multiple of four, nothing else.
std::optional<QByteArray> decodeStrictBase64(const QString &text);

// The URL of a container file below the base URL; none for an id that is empty, "." or "..",
// which would not stay one path segment.
std::optional<QUrl> containerFileURL(const QUrl &baseURL, const QString &containerID, const QString &fileID);

} // namespace APIArtifacts
