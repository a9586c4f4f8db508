/*
 * Turns the JSON of a model's answer into a list of artifacts, decoding inline data and
 * downloading what is only referenced. collectResponseArtifacts walks the output items and hands
 * message items to collectMessageAnnotationArtifacts. Both read fields through jsonStringValue and
 * fetch bytes through downloadArtifactURL, which decides from the URL's origin whether the key is
 * sent. An entry that cannot be decoded or fetched is skipped, so it does not cost the others. No
 * state is kept between calls; base URL, key, token and routing are passed down each time.
 */
#include "Backends/APIArtifacts.h"

#include "Backends/APIEndpoint.h"
#include "Backends/HTTPClient.h"
#include "Backends/JSONFieldReaders.h"
#include "Utilities/UnicodeText.h"

#include <QJsonArray>
#include <QMimeDatabase>

namespace APIArtifacts {

namespace {

// Recorded on every artifact built here, whatever host the base URL names.
const QString provider = QStringLiteral("openai");

// Fills the fields all kinds share and keeps the source JSON object as metadata. Callers add the
// content type and the data or text afterwards; a citation has none of these.
RunArtifactResult artifact(RunArtifactKind kind, const QString &displayName, const QString &sourceType,
                           const QJsonObject &source)
{
    RunArtifactResult result;
    result.kind = kind;
    result.displayName = displayName;
    result.sourceProvider = provider;
    result.sourceType = sourceType;
    result.metadataJson = JSONFields::rawJSONText(source);
    return result;
}

// "." and ".." contain nothing that percent-encoding would change, so they have to be refused by
// name: as path segments they mean the current and the parent directory.
bool isSingleSegment(const QString &id)
{
    return !id.isEmpty() && id != u"." && id != u"..";
}

} // namespace

std::optional<QString> jsonStringValue(const QJsonObject &object, QStringView key)
{
    const QJsonValue value = object.value(key);
    switch (value.type()) {
    // A null is no value: read as the text "null" it became a three-byte "image" and a log or a
    // citation named "null".
    case QJsonValue::Undefined:
    case QJsonValue::Null:
        return std::nullopt;
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    // Strings, numbers, arrays and objects all end here, so a title given as an object becomes its
    // JSON text instead of counting as missing.
    default:
        return JSONFields::rawJSONText(value);
    }
}

std::optional<QByteArray> decodeStrictBase64(const QString &text)
{
    // Qt accepts missing padding and a lone trailing character; the standard form does not.
    if (text.size() % 4 != 0)
        return std::nullopt;
    // Checked before toLatin1, which cannot represent every character; past this loop the
    // conversion loses nothing. Line breaks and the URL-safe "-" and "_" are refused here too.
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // "=" is accepted at any position here; a misplaced one is left to the decoder, which
        // stops on errors. "TQ==" passes and gives the single byte "M", while "TQ" already fails
        // the length test.
        const bool alphabet = (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') ||
                              (u >= u'0' && u <= u'9') || u == u'+' || u == u'/' || u == u'=';
        if (!alphabet)
            return std::nullopt;
    }
    auto decoded = QByteArray::fromBase64Encoding(
        text.toLatin1(), QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    // Empty text passes every test and gives an empty array, not none.
    if (decoded.decodingStatus != QByteArray::Base64DecodingStatus::Ok)
        return std::nullopt;
    return decoded.decoded;
}

// The branches must match those of imageFileExtensionForFormat, because a generated image takes
// its content type from here and its name's suffix from there. "JPEG" gives image/jpeg here and
// jpg there.
QString imageMIMETypeForFormat(const QString &format)
{
    const QString lower = format.toLower();
    if (lower == u"jpg" || lower == u"jpeg")
        return QStringLiteral("image/jpeg");
    if (lower == u"webp")
        return QStringLiteral("image/webp");
    return QStringLiteral("image/png");
}

QString imageFileExtensionForFormat(const QString &format)
{
    const QString lower = format.toLower();
    if (lower == u"jpg" || lower == u"jpeg")
        return QStringLiteral("jpg");
    if (lower == u"webp")
        return QStringLiteral("webp");
    return QStringLiteral("png");
}

QString fileExtensionForMIMEType(const QString &mimeType, const QUrl &url)
{
    const QMimeType type = QMimeDatabase().mimeTypeForName(mimeType);
    if (type.isValid() && !type.preferredSuffix().isEmpty())
        return type.preferredSuffix();
    // path() leaves out the query, so a dot in a query is never taken for the start of an
    // extension.
    const QString name = UnicodeText::lastPathComponent(url.path());
    const qsizetype dot = name.lastIndexOf(u'.');
    // Needs text on both sides of the last dot: "plot.tar.gz" gives "gz", while ".hidden", "name."
    // and a name without a dot fall through to "bin".
    if (dot > 0 && dot + 1 < name.size())
        return name.mid(dot + 1);
    return QStringLiteral("bin");
}

// For the ids "c1" and "a/b" the appended path is containers/c1/files/a%2Fb/content, so a slash in
// an id cannot add a segment.
std::optional<QUrl> containerFileURL(const QUrl &baseURL, const QString &containerID, const QString &fileID)
{
    if (!isSingleSegment(containerID) || !isSingleSegment(fileID))
        return std::nullopt;
    // Each id is one segment: "/" and every other reserved character are percent-encoded.
    const QString path = QStringLiteral("containers/") +
                         QString::fromLatin1(QUrl::toPercentEncoding(containerID)) +
                         QStringLiteral("/files/") + QString::fromLatin1(QUrl::toPercentEncoding(fileID)) +
                         QStringLiteral("/content");
    return APIEndpoint::appendingPath(baseURL, path);
}

std::optional<DownloadedURL> downloadArtifactURL(const QUrl &url, const QString &apiKey, const QUrl &baseURL,
                                                 const CancellationToken &token,
                                                 const HTTPClient::Routing &routing)
{
    HTTPClient::Request request;
    request.method = "GET";
    request.url = url;
    request.timeoutSeconds = 60;
    HTTPClient::Redirects redirects = HTTPClient::Redirects::any;
    // The key and the narrower redirect rule are set together: a request carrying the key must not
    // follow a redirect to another origin, where the header would reveal it.
    if (APIEndpoint::isSameOrigin(url, baseURL)) {
        request.headers.append(HTTPClient::Header{"Authorization", "Bearer " + apiKey.toUtf8()});
        redirects = HTTPClient::Redirects::sameOrigin;
    }
    const Expected<HTTPClient::Response, HTTPClient::Error> response =
        HTTPClient::send(request, redirects, baseURL, token, routing);
    // The first test must come first, since status and body exist only when the send succeeded. An
    // empty body counts as a failure, so a returned download always has data.
    if (!response || response->status < 200 || response->status > 299 || response->body.isEmpty())
        return std::nullopt;

    DownloadedURL downloaded;
    downloaded.data = response->body;
    if (response->contentType) {
        const QByteArray header = *response->contentType;
        // Parameters are cut off because the extension lookup and the callers' "image/" test work
        // on the bare type: "text/csv; charset=utf-8" becomes "text/csv".
        const qsizetype semicolon = header.indexOf(';');
        downloaded.contentType =
            UnicodeText::trimmed(QString::fromUtf8(semicolon < 0 ? header : header.left(semicolon)));
    } else {
        downloaded.contentType = QStringLiteral("application/octet-stream");
    }
    // Uses the URL that was asked for, not one reached by a redirect, when the type alone gives no
    // extension.
    downloaded.fileExtension = fileExtensionForMIMEType(downloaded.contentType, url);
    return downloaded;
}

QList<RunArtifactResult> collectMessageAnnotationArtifacts(const QJsonObject &item, const QUrl &baseURL,
                                                           const QString &apiKey,
                                                           const CancellationToken &token,
                                                           const HTTPClient::Routing &routing)
{
    QList<RunArtifactResult> artifacts;
    const std::optional<QJsonArray> content = JSONFields::arrayOfObjects(item.value(u"content"));
    if (!content)
        return artifacts;
    for (const QJsonValue &partValue : *content) {
        // A part without usable annotations is passed over, and the parts after it are still read.
        const std::optional<QJsonArray> annotations =
            JSONFields::arrayOfObjects(partValue.toObject().value(u"annotations"));
        if (!annotations)
            continue;
        for (const QJsonValue &annotationValue : *annotations) {
            const QJsonObject annotation = annotationValue.toObject();
            const std::optional<QString> type = jsonStringValue(annotation, u"type");
            // An annotation without a type equals neither literal and adds nothing.
            if (type == u"url_citation") {
                // The title comes first, then the URL, then a fixed word. A null title counts as
                // missing and falls back to the URL, but an empty title is kept as it is.
                const QString name =
                    jsonStringValue(annotation, u"title")
                        .value_or(jsonStringValue(annotation, u"url").value_or(QStringLiteral("Citation")));
                artifacts.append(
                    artifact(RunArtifactKind::citation, name, QStringLiteral("url_citation"), annotation));
            } else if (type == u"container_file_citation") {
                const std::optional<QString> containerID = jsonStringValue(annotation, u"container_id");
                const std::optional<QString> fileID = jsonStringValue(annotation, u"file_id");
                // Both ids are needed to build the URL, so an annotation lacking either one is
                // left out.
                if (!containerID || !fileID)
                    continue;
                const std::optional<QUrl> url = containerFileURL(baseURL, *containerID, *fileID);
                if (!url)
                    continue;
                const std::optional<DownloadedURL> file =
                    downloadArtifactURL(*url, apiKey, baseURL, token, routing);
                if (!file)
                    continue;
                // Named only after the download, because the fallback name needs the extension
                // found there. A filename of only white space also takes the fallback, for example
                // "code-interpreter-file.csv".
                QString name =
                    UnicodeText::trimmed(jsonStringValue(annotation, u"filename").value_or(QString()));
                if (name.isEmpty())
                    name = QStringLiteral("code-interpreter-file.") + file->fileExtension;
                // The kind follows the content type the server sent, not the annotation:
                // "image/png" makes an image, "text/csv" a file.
                const RunArtifactKind kind =
                    file->contentType.startsWith(u"image/") ? RunArtifactKind::image : RunArtifactKind::file;
                RunArtifactResult result =
                    artifact(kind, name, QStringLiteral("container_file_citation"), annotation);
                result.contentType = file->contentType;
                result.data = file->data;
                artifacts.append(result);
            }
        }
    }
    return artifacts;
}

QList<RunArtifactResult> collectResponseArtifacts(const QJsonObject &response, const QUrl &baseURL,
                                                  const QString &apiKey, const CancellationToken &token,
                                                  const HTTPClient::Routing &routing)
{
    QList<RunArtifactResult> artifacts;
    const std::optional<QJsonArray> output = JSONFields::arrayOfObjects(response.value(u"output"));
    if (!output)
        return artifacts;

    // Each counter runs through the whole answer, not one item, and goes up only when an artifact
    // is made, so the numbers have no gaps. If the first generated image cannot be decoded, the
    // second is still named "generated-image-1.png".
    int generatedImages = 1;
    int logs = 1;
    int interpreterImages = 1;
    for (const QJsonValue &itemValue : *output) {
        const QJsonObject item = itemValue.toObject();
        const std::optional<QString> type = jsonStringValue(item, u"type");
        if (type == u"image_generation_call") {
            const std::optional<QString> result = jsonStringValue(item, u"result");
            const std::optional<QByteArray> image = result ? decodeStrictBase64(*result) : std::nullopt;
            if (!image)
                continue;
            // The answer's format decides both the name's suffix and the content type; the decoded
            // bytes are not examined. A missing format counts as PNG.
            const QString format = jsonStringValue(item, u"output_format").value_or(QStringLiteral("png"));
            RunArtifactResult generated = artifact(RunArtifactKind::image,
                                                   QStringLiteral("generated-image-%1.%2")
                                                       .arg(generatedImages++)
                                                       .arg(imageFileExtensionForFormat(format)),
                                                   QStringLiteral("image_generation_call"), item);
            generated.contentType = imageMIMETypeForFormat(format);
            generated.data = *image;
            artifacts.append(generated);
        } else if (type == u"code_interpreter_call") {
            const std::optional<QJsonArray> outputs = JSONFields::arrayOfObjects(item.value(u"outputs"));
            if (!outputs)
                continue;
            for (const QJsonValue &outputValue : *outputs) {
                const QJsonObject interpreterOutput = outputValue.toObject();
                const std::optional<QString> outputType = jsonStringValue(interpreterOutput, u"type");
                if (outputType == u"logs") {
                    const std::optional<QString> text = jsonStringValue(interpreterOutput, u"logs");
                    // Trimming serves only to detect blank logs, which use up no number; the text
                    // is stored with its white space.
                    if (!text || UnicodeText::trimmed(*text).isEmpty())
                        continue;
                    RunArtifactResult log = artifact(
                        RunArtifactKind::logs, QStringLiteral("code-interpreter-logs-%1.txt").arg(logs++),
                        QStringLiteral("code_interpreter_call.logs"), interpreterOutput);
                    log.contentType = QStringLiteral("text/plain");
                    log.text = *text;
                    artifacts.append(log);
                } else if (outputType == u"image") {
                    const std::optional<QString> urlText = jsonStringValue(interpreterOutput, u"url");
                    // Strict parsing makes a malformed address invalid instead of repairing it,
                    // and a missing one becomes an empty URL, so the test below stops both before
                    // any request.
                    const QUrl url = urlText ? QUrl(*urlText, QUrl::StrictMode) : QUrl();
                    if (!url.isValid() || url.isEmpty())
                        continue;
                    // This address comes from the answer and may be on any host;
                    // downloadArtifactURL adds the key only when it shares the base URL's origin.
                    const std::optional<DownloadedURL> file =
                        downloadArtifactURL(url, apiKey, baseURL, token, routing);
                    if (!file)
                        continue;
                    // Built after the download because the name needs its extension; a failed
                    // download therefore leaves the counter alone.
                    RunArtifactResult image =
                        artifact(RunArtifactKind::image,
                                 QStringLiteral("code-interpreter-image-%1.%2")
                                     .arg(interpreterImages++)
                                     .arg(file->fileExtension),
                                 QStringLiteral("code_interpreter_call.image"), interpreterOutput);
                    image.contentType = file->contentType;
                    image.data = file->data;
                    artifacts.append(image);
                }
            }
        } else if (type == u"message") {
            // Appended in place, so citations and container files keep the position of their
            // message among the other items. An item of any other type matches no branch and adds
            // nothing.
            artifacts.append(collectMessageAnnotationArtifacts(item, baseURL, apiKey, token, routing));
        }
    }
    return artifacts;
}

} // namespace APIArtifacts
