/*
 * Checks how the JSON of a model response becomes a list of run artifacts: decoded images, logs,
 * citations and files fetched over HTTP. Responses are written with single quotes, passed through
 * `JsonTestText::json`, then collected against two local servers, one playing the API and one a
 * foreign host. Routes must be registered before the collecting call, since the fetches happen
 * inside it. Results are compared as short text lines first, then field by field, and the requests
 * the servers recorded show what was fetched and with which headers. The last tests call the
 * smaller helpers for Base64, file extensions, image formats and JSON values directly.
 */
#include "Backends/APIArtifacts.h"

#include "JsonTestText.h"
#include "LoopbackServer.h"

#include <QJsonDocument>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <thread>

using namespace APIArtifacts;
using Reply = LoopbackServer::Reply;

namespace {

// The raw socket test spells this value out again in the header it expects, so the two must change
// together.
const QString key = QStringLiteral("sk-artifacts");

Reply fileReply(const QByteArray &body, const std::optional<QByteArray> &contentType, int status = 200)
{
    Reply reply;
    reply.status = status;
    reply.body = body;
    reply.contentType = contentType;
    return reply;
}

// "kind name contentType" per artifact.
QStringList summary(const QList<RunArtifactResult> &artifacts)
{
    // A missing content type prints as "-", so a citation titled Docs gives "citation Docs -". The
    // lines keep the order of the artifacts, which lets one comparison check kind, name, type,
    // order and count.
    QStringList lines;
    for (const RunArtifactResult &artifact : artifacts)
        lines.append(rawValue(artifact.kind) + u' ' + artifact.displayName + u' ' +
                     artifact.contentType.value_or(QStringLiteral("-")));
    return lines;
}

} // namespace

// Qt Test runs the private slots as tests and takes the rows for a slot from the one with the same
// name plus `_data`. The helpers stay in the plain private section so that they are not run as
// tests.
class tst_APIArtifacts : public QObject {
    Q_OBJECT

private:
    // Both servers live for one test or one data row only, so routes and recorded requests never
    // carry over. `base()` and `collect()` dereference them and therefore work only between
    // `init()` and `cleanup()`.
    std::unique_ptr<LoopbackServer> m_api;
    std::unique_ptr<LoopbackServer> m_other;

    QUrl base() const { return QUrl(m_api->baseURL() + QStringLiteral("/v1")); }

    QList<RunArtifactResult> collect(QString response, const CancellationToken &token = {})
    {
        // Works on the by-value copy, putting the servers' current addresses in for the
        // placeholders. The replacement is plain and case-sensitive over the whole text, so a
        // response must not contain "API" or "OTHER" for another purpose.
        response.replace(QStringLiteral("API"), m_api->baseURL())
            .replace(QStringLiteral("OTHER"), m_other->baseURL());
        // Text that does not parse yields an empty object here, so a malformed response looks just
        // like one without artifacts.
        return collectResponseArtifacts(QJsonDocument::fromJson(response.toUtf8()).object(), base(), key,
                                        token);
    }

private Q_SLOTS:
    void initTestCase() { LoopbackServer::clearProxyEnvironment(); }

    // Qt Test calls this before each test function and again before each data row, so request
    // counts can be compared with absolute numbers.
    void init()
    {
        m_api = std::make_unique<LoopbackServer>();
        m_other = std::make_unique<LoopbackServer>();
    }

    void cleanup()
    {
        m_api.reset();
        m_other.reset();
    }

    void answersWithoutOutputItemsGiveNothing_data()
    {
        QTest::addColumn<QString>("response");
        QTest::newRow("no output") << "{'output_text':'x'}";
        QTest::newRow("output not an array") << "{'output':{'type':'message'}}";
        // The first item alone would give an image, since "aGk=" decodes to "hi". Expecting
        // nothing shows that one non-object entry discards the whole output list instead of being
        // skipped.
        QTest::newRow("output with a non-object")
            << "{'output':[{'type':'image_generation_call','result':'aGk='},1]}";
        // A `result` alone is not enough: without a type the item is not taken for an image.
        QTest::newRow("items without type") << "{'output':[{'result':'aGk='}]}";
        QTest::newRow("message without annotations")
            << "{'output':[{'type':'message','content':[{'type':'output_text','text':'hi'}]}]}";
        QTest::newRow("other item types") << "{'output':[{'type':'web_search_call'},{'type':'reasoning'}]}";
        QTest::newRow("outputs not an array")
            << "{'output':[{'type':'code_interpreter_call','outputs':'logs'}]}";
    }
    void answersWithoutOutputItemsGiveNothing()
    {
        QFETCH(QString, response);
        QVERIFY(collect(JsonTestText::json(response.toUtf8().constData())).isEmpty());
    }

    void generatedImagesAreNumberedAsProduced()
    {
        // Five calls give three images. The number moves only when a result decodes, so the
        // invalid second call and the fifth without a result leave no gap: "world" becomes image 2
        // and the JPEG image 3.
        const QList<RunArtifactResult> artifacts = collect(JsonTestText::json(
            "{'output':[{'type':'image_generation_call','result':'aGVsbG8=','output_format':'webp'},"
            "{'type':'image_generation_call','result':'not base64!'},"
            "{'type':'image_generation_call','result':'d29ybGQ='},"
            "{'type':'image_generation_call','result':'anBn','output_format':'JPEG'},"
            "{'type':'image_generation_call'}]}"));
        // A call without `output_format` counts as PNG, and "JPEG" is matched regardless of case.
        // QCOMPARE returns on a mismatch, so this check also guards the indexing below.
        QCOMPARE(summary(artifacts), (QStringList{"image generated-image-1.webp image/webp",
                                                  "image generated-image-2.png image/png",
                                                  "image generated-image-3.jpg image/jpeg"}));
        QCOMPARE(artifacts[0].data, std::optional<QByteArray>("hello"));
        QCOMPARE(artifacts[1].data, std::optional<QByteArray>("world"));
        QCOMPARE(artifacts[0].sourceProvider, QStringLiteral("openai"));
        QCOMPARE(artifacts[0].sourceType, QStringLiteral("image_generation_call"));
        QCOMPARE(artifacts[0].text, std::nullopt);
        // The metadata is the whole item, its Base64 result included.
        QCOMPARE(artifacts[0].metadataJson,
                 std::optional<QString>(JsonTestText::json(
                     "{'output_format':'webp','result':'aGVsbG8=','type':'image_generation_call'}")));
    }

    // A null is no value: a failed image call must not become a three-byte image, nor a null log
    // or title a text reading "null", and no counter moves for them.
    void nullsReadAsAbsent()
    {
        // The word "null" is itself four characters of the Base64 alphabet, so read as text it
        // would pass strict decoding as three bytes. The failed call comes first so that a wrongly
        // moved counter would show up as generated-image-2.
        const QList<RunArtifactResult> artifacts = collect(
            JsonTestText::json("{'output':[{'type':'image_generation_call','status':'failed','result':null},"
                               "{'type':'image_generation_call','result':'aGVsbG8=','output_format':null},"
                               "{'type':'code_interpreter_call','outputs':[{'type':'logs','logs':null},"
                               "{'type':'logs','logs':'ok'},{'type':'image','url':null}]},"
                               "{'type':null},"
                               "{'type':'message','content':[{'type':'output_text','annotations':["
                               "{'type':'url_citation','title':null,'url':'https://example.com/a'},"
                               "{'type':'url_citation','title':null,'url':null},"
                               "{'type':'container_file_citation','container_id':null,'file_id':'f'}]}]}]}"));
        // The null title falls back to the URL, and with the URL null as well the name is the
        // fixed word "Citation". The item with a null type and the file citation with a null
        // container leave nothing.
        QCOMPARE(summary(artifacts),
                 (QStringList{"image generated-image-1.png image/png",
                              "logs code-interpreter-logs-1.txt text/plain",
                              "citation https://example.com/a -", "citation Citation -"}));
        QCOMPARE(artifacts[0].data, std::optional<QByteArray>("hello"));
        QCOMPARE(artifacts[1].text, std::optional<QString>(QStringLiteral("ok")));
        // Neither the null image URL nor the null container id may lead to a request.
        QCOMPARE(m_api->received().size(), 0);
    }

    void base64IsReadStrictly_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        // Valid text comes in groups of four characters with at most two pads at the end.
        // "aGVsbG8=" has eight characters and passes; "aGVsbG8" has seven and "aGVsbG8==" nine, so
        // both fail.
        QTest::newRow("padded") << "aGVsbG8=" << true;
        QTest::newRow("two pads") << "aGVsbA==" << true;
        QTest::newRow("no padding needed") << "aGVs" << true;
        // Only the standard alphabet with "+" and "/" is accepted; the "-" and "_" of the URL-safe
        // variant are rejected in a later row.
        QTest::newRow("plus and slash") << "+/+/" << true;
        QTest::newRow("empty") << "" << true;
        QTest::newRow("padding missing") << "aGVsbG8" << false;
        QTest::newRow("lone character") << "a" << false;
        // Whitespace is not skipped, neither inside the text nor as a trailing line break.
        QTest::newRow("blank inside") << "aGVs bG8=" << false;
        QTest::newRow("line break at the end") << "aGVsbG8=\n" << false;
        QTest::newRow("URL-safe alphabet") << "-_-_" << false;
        // The length of eight is fine here, so this row fails on the position of the pad alone. In
        // the same way "a===" has a valid length but one pad too many.
        QTest::newRow("padding in the middle") << "aGV=sbG8" << false;
        QTest::newRow("too much padding") << "aGVsbG8==" << false;
        QTest::newRow("three pads") << "a===" << false;
        QTest::newRow("non-ASCII") << "aGVs\u00e9G8=" << false;
    }
    void base64IsReadStrictly()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        // Only acceptance is compared here; the decoded bytes are checked by the tests on
        // generated images.
        QCOMPARE(decodeStrictBase64(text).has_value(), valid);
    }

    void codeInterpreterLogsAndImages()
    {
        m_api->route("/files/plot.png", fileReply("PNG1", "image/png"));
        // The path has no extension, so the ".png" in the expected name has to come from the
        // content type, whose "; q=1" parameter must be dropped first.
        m_other->route("/cdn/chart", fileReply("PNG2", "image/png; q=1"));
        m_api->route("/files/missing.png", fileReply("gone", "text/plain", 404));
        m_api->route("/files/empty.png", fileReply("", "image/png"));

        // The two calls mix usable outputs with ones to be left out: blank logs, a 404, a
        // malformed URL, an image without a URL and an unknown output type. The doubled
        // backslashes reach the JSON parser as its own escapes.
        const QList<RunArtifactResult> artifacts = collect(JsonTestText::json(
            "{'output':[{'type':'code_interpreter_call','outputs':["
            "{'type':'logs','logs':'  step 1\\n'},{'type':'logs','logs':' \\n\\t'},"
            "{'type':'image','url':'API/files/missing.png'},{'type':'image','url':'API/files/plot.png'},"
            "{'type':'image','url':'http://[bad'},{'type':'image'},{'type':'files'}]},"
            "{'type':'code_interpreter_call','outputs':[{'type':'logs','logs':'done'},"
            "{'type':'image','url':'API/files/empty.png'},{'type':'image','url':'OTHER/cdn/chart'}]}]}"));
        // Logs and images are counted separately, and both counts run on across calls, so the
        // second call starts at logs 2. The images from missing.png and empty.png use up no
        // number, which makes the chart image 2.
        QCOMPARE(summary(artifacts), (QStringList{"logs code-interpreter-logs-1.txt text/plain",
                                                  "image code-interpreter-image-1.png image/png",
                                                  "logs code-interpreter-logs-2.txt text/plain",
                                                  "image code-interpreter-image-2.png image/png"}));
        // A log of whitespace alone is dropped, but a kept log is not trimmed: its leading blanks
        // and final line break survive.
        QCOMPARE(artifacts[0].text, std::optional<QString>(QStringLiteral("  step 1\n")));
        QCOMPARE(artifacts[0].data, std::nullopt);
        // The source type joins the type of the call and the type of the single output with a dot.
        // The metadata below likewise holds that one output, not the whole call.
        QCOMPARE(artifacts[0].sourceType, QStringLiteral("code_interpreter_call.logs"));
        QCOMPARE(artifacts[0].metadataJson,
                 std::optional<QString>(JsonTestText::json("{'logs':'  step 1\\n','type':'logs'}")));
        QCOMPARE(artifacts[1].data, std::optional<QByteArray>("PNG1"));
        QCOMPARE(artifacts[1].sourceType, QStringLiteral("code_interpreter_call.image"));
        QCOMPARE(artifacts[3].data, std::optional<QByteArray>("PNG2"));

        // The key goes to the API's own origin only.
        for (const LoopbackServer::Request &request : m_api->received())
            QCOMPARE(request.header("Authorization"), QByteArray("Bearer ") + key.toUtf8());
        // The foreign image is still fetched, just without the key. The exact count also makes the
        // index in the next check valid.
        QCOMPARE(m_other->received().size(), 1);
        QVERIFY(!m_other->received()[0].hasHeader("Authorization"));
    }

    void imageURLsWithoutSchemeAreNotFetched()
    {
        // The route exists, so a fetch would succeed and yield an artifact; an empty result
        // therefore means the URLs were refused.
        m_api->route("/files/plot.png", fileReply("PNG1", "image/png"));
        // QUrl reads "localhost:PORT/..." as a URL whose scheme is "localhost", while the second
        // form names a host but no scheme. A separate PORT placeholder is used because "API" would
        // bring its own scheme along.
        QString response = JsonTestText::json("{'output':[{'type':'code_interpreter_call','outputs':["
                                              "{'type':'image','url':'localhost:PORT/files/plot.png'},"
                                              "{'type':'image','url':'//127.0.0.1:PORT/files/plot.png'}]}]}");
        response.replace(QStringLiteral("PORT"), QString::number(m_api->port()));
        QVERIFY(collect(response).isEmpty());
        QCOMPARE(m_api->received().size(), 0);
    }

    void messageAnnotations()
    {
        // File citations carry no URL. It is built from the base URL and the two ids, hence the
        // /v1 prefix, which the image URLs in the test of code interpreter outputs do not have.
        m_api->route("/v1/containers/cntr_1/files/cfile_png/content",
                     fileReply("PNG", "image/png;charset=binary"));
        m_api->route("/v1/containers/cntr_1/files/cfile_raw/content",
                     fileReply("RAW", "application/x-vc-raw"));
        // Reserved characters in an id are percent-encoded so that it stays one path segment:
        // "cntr/2" becomes "cntr%2F2" and "a b?c" becomes "a%20b%3Fc". Unencoded, the slash would
        // split the path and the question mark would start a query.
        m_api->route("/v1/containers/cntr%2F2/files/a%20b%3Fc/content", fileReply("CSV", "text/csv"));
        m_api->route("/v1/containers/cntr_1/files/cfile_404/content", fileReply("no", "text/plain", 404));

        const QList<RunArtifactResult> artifacts = collect(JsonTestText::json(
            "{'output':[{'type':'message','content':[{'type':'output_text','text':'t','annotations':["
            "{'type':'url_citation','title':'Docs','url':'https://example.com/a'},"
            "{'type':'url_citation','url':'https://example.com/b'},"
            "{'type':'url_citation'},"
            "{'type':'url_citation','title':'','url':'https://example.com/c'},"
            "{'type':'url_citation','title':'Docs','url':'https://example.com/a'},"
            "{'type':'container_file_citation','container_id':'cntr_1','file_id':'cfile_png','filename':'"
            "plot.png'},"
            "{'type':'container_file_citation','container_id':'cntr_1','file_id':'cfile_raw','filename':'   "
            "'},"
            "{'type':'container_file_citation','container_id':'cntr/2','file_id':'a b?c','filename':' "
            "data.csv '},"
            "{'type':'container_file_citation','container_id':'cntr_1','file_id':'cfile_404'},"
            "{'type':'container_file_citation','container_id':'cntr_1'},"
            "{'type':'file_citation','file_id':'x'}]},"
            "{'type':'output_text','annotations':'none'}]}]}"));
        // A citation without a title is named by its URL, or "Citation" if it has neither, and the
        // repeated Docs citation is kept. File names are trimmed, so " data.csv " loses its blanks
        // and a blank name gives way to "code-interpreter-file" with an extension. The content
        // type decides between image and file. The 404, the citation without a file id, the
        // `file_citation` and the annotations that are not an array add nothing.
        QCOMPARE(
            summary(artifacts),
            (QStringList{"citation Docs -", "citation https://example.com/b -", "citation Citation -",
                         "citation  -", "citation Docs -", "image plot.png image/png",
                         "file code-interpreter-file.bin application/x-vc-raw", "file data.csv text/csv"}));
        QCOMPARE(artifacts[0].data, std::nullopt);
        QCOMPARE(artifacts[0].sourceType, QStringLiteral("url_citation"));
        // A citation has no data of its own; its link is kept in the metadata.
        QCOMPARE(artifacts[0].metadataJson,
                 std::optional<QString>(JsonTestText::json(
                     "{'title':'Docs','type':'url_citation','url':'https://example.com/a'}")));
        // The five URL citations take indexes 0 to 4, so the files start here.
        QCOMPARE(artifacts[5].sourceType, QStringLiteral("container_file_citation"));
        QCOMPARE(artifacts[5].data, std::optional<QByteArray>("PNG"));
        QCOMPARE(artifacts[7].data, std::optional<QByteArray>("CSV"));
    }

    void aFileWithoutContentTypeIsBinary()
    {
        // Served from the socket itself: the loopback server always adds a Content-Type.
        QTcpServer listener;
        // With no port given the system picks a free one, so the base URL can be built only after
        // listening has succeeded.
        QVERIFY(listener.listen(QHostAddress::LocalHost));
        const QUrl rawBase(QStringLiteral("http://127.0.0.1:%1/v1").arg(listener.serverPort()));
        // The content part has no type of its own: annotations are collected from it all the same.
        const QJsonObject item = JsonTestText::object("{'type':'message','content':[{'annotations':[{'type':'"
                                                      "container_file_citation','container_id':'c',"
                                                      "'file_id':'f'}]}]}");
        QList<RunArtifactResult> artifacts;
        // Collecting waits for the HTTP answer, which this thread has to write, so the call needs
        // a thread of its own. `artifacts` is captured by reference and must not be read before
        // the join.
        std::thread collector(
            [&] { artifacts = collectMessageAnnotationArtifacts(item, rawBase, key, CancellationToken()); });
        QVERIFY(listener.waitForNewConnection(10000));
        // The listener owns this socket and deletes it when it goes out of scope itself.
        QTcpSocket *socket = listener.nextPendingConnection();
        QByteArray head;
        // The request head may arrive in several pieces, so reading goes on until the blank line
        // that ends it, or until ten seconds pass without new data.
        while (!head.contains("\r\n\r\n") && socket->waitForReadyRead(10000))
            head += socket->readAll();
        // The length of 3 matches "RAW", and the close header announces the disconnect that
        // follows. Nothing in the head names a content type, which is the point of the test.
        socket->write("HTTP/1.1 200 OK\r\nContent-Length: 3\r\nConnection: close\r\n\r\nRAW");
        socket->waitForBytesWritten(10000);
        socket->disconnectFromHost();
        // After the join the collector has finished writing `artifacts`, so the list can be read
        // here without a lock.
        collector.join();
        QVERIFY(head.startsWith("GET /v1/containers/c/files/f/content HTTP/1.1\r\n"));
        // The line breaks on both sides make this match a whole header line, not part of a longer
        // one.
        QVERIFY(head.contains("\r\nAuthorization: Bearer sk-artifacts\r\n"));
        QCOMPARE(summary(artifacts), QStringList{"file code-interpreter-file.bin application/octet-stream"});
    }

    void idsThatAreNotOneSegmentAreLeftOut_data()
    {
        QTest::addColumn<QString>("containerID");
        QTest::addColumn<QString>("fileID");
        QTest::newRow("empty container") << ""
                                         << "f";
        // "." and ".." are dot segments, which URL normalisation removes. With ".." as the
        // container, /v1/containers/../files/f/content would turn into /v1/files/f/content, a
        // different endpoint.
        QTest::newRow("dot file") << "c"
                                  << ".";
        QTest::newRow("dot-dot container") << ".."
                                           << "f";
    }
    void idsThatAreNotOneSegmentAreLeftOut()
    {
        QFETCH(QString, containerID);
        QFETCH(QString, fileID);
        QJsonObject annotation{{QStringLiteral("type"), QStringLiteral("container_file_citation")},
                               {QStringLiteral("container_id"), containerID},
                               {QStringLiteral("file_id"), fileID}};
        const QJsonObject item{
            {QStringLiteral("type"), QStringLiteral("message")},
            {QStringLiteral("content"),
             QJsonArray{QJsonObject{{QStringLiteral("annotations"), QJsonArray{annotation}}}}}};
        QVERIFY(collectMessageAnnotationArtifacts(item, base(), key, CancellationToken()).isEmpty());
        QCOMPARE(m_api->received().size(), 0);
        // No URL can be built from such ids, which is why no request was sent above.
        QCOMPARE(containerFileURL(base(), containerID, fileID), std::nullopt);
    }

    void aStoppedRunFetchesNothing()
    {
        // The route would answer, so only the cancelled token can keep this image out.
        m_api->route("/files/plot.png", fileReply("PNG1", "image/png"));
        CancellationToken token;
        token.cancel();
        const QList<RunArtifactResult> artifacts =
            collect(JsonTestText::json("{'output':[{'type':'code_interpreter_call','outputs':[{'type':'image'"
                                       ",'url':'API/files/plot.png'}]},"
                                       "{'type':'image_generation_call','result':'aGk='}]}"),
                    token);
        // Cancelling stops the fetches, not the collecting: the image embedded in the response
        // needs no network and is still decoded.
        QCOMPARE(summary(artifacts), QStringList{"image generated-image-1.png image/png"});
        QCOMPARE(m_api->received().size(), 0);
    }

    void extensionsForMIMETypes_data()
    {
        QTest::addColumn<QString>("mimeType");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("extension");
        QTest::newRow("png") << "image/png"
                             << "https://h/x"
                             << "png";
        // For a known type the URL's own extension is ignored, so ".jpeg" here becomes "jpg" and
        // ".log" in the next row becomes "txt".
        QTest::newRow("jpeg") << "image/jpeg"
                              << "https://h/x.jpeg"
                              << "jpg";
        QTest::newRow("plain text") << "text/plain"
                                    << "https://h/x.log"
                                    << "txt";
        // Only a type without a known extension falls back to the one in the URL.
        QTest::newRow("unknown type, URL extension") << "application/x-vc-unknown"
                                                     << "https://h/a/report.dat"
                                                     << "dat";
        QTest::newRow("octet stream without extension") << "application/octet-stream"
                                                        << "https://h/a/content"
                                                        << "bin";
        // The dot belongs to the directory "a.b". Only the last path segment counts, and "c" has
        // no extension, so the fallback "bin" applies.
        QTest::newRow("empty type") << ""
                                    << "https://h/a.b/c"
                                    << "bin";
    }
    void extensionsForMIMETypes()
    {
        QFETCH(QString, mimeType);
        QFETCH(QString, url);
        QFETCH(QString, extension);
        QCOMPARE(fileExtensionForMIMEType(mimeType, QUrl(url)), extension);
    }

    void imageFormats_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("mimeType");
        QTest::addColumn<QString>("extension");
        QTest::newRow("jpg") << "jpg"
                             << "image/jpeg"
                             << "jpg";
        QTest::newRow("JPEG") << "JPEG"
                              << "image/jpeg"
                              << "jpg";
        QTest::newRow("WebP") << "WebP"
                              << "image/webp"
                              << "webp";
        QTest::newRow("png") << "png"
                             << "image/png"
                             << "png";
        // Any format other than the JPEG and WebP spellings is treated as PNG, so "gif" yields the
        // PNG type and extension too.
        QTest::newRow("anything else") << "gif"
                                       << "image/png"
                                       << "png";
    }
    void imageFormats()
    {
        QFETCH(QString, format);
        QFETCH(QString, mimeType);
        QFETCH(QString, extension);
        // Both helpers must agree on each format, since the name and the content type of one image
        // are made from them.
        QCOMPARE(imageMIMETypeForFormat(format), mimeType);
        QCOMPARE(imageFileExtensionForFormat(format), extension);
    }

    void jsonValuesReadAsText()
    {
        const QJsonObject object =
            JsonTestText::object("{'s':'x','n':12,'f':1.5,'b':true,'z':null,'a':[1],'o':{'k':1}}");
        // A string comes back without quotes, whereas numbers, booleans, arrays and objects come
        // back as their JSON text.
        QCOMPARE(JsonTestText::show(jsonStringValue(object, u"s")), QStringLiteral("x"));
        QCOMPARE(JsonTestText::show(jsonStringValue(object, u"n")), QStringLiteral("12"));
        QCOMPARE(JsonTestText::show(jsonStringValue(object, u"f")), QStringLiteral("1.5"));
        QCOMPARE(JsonTestText::show(jsonStringValue(object, u"b")), QStringLiteral("true"));
        // A null value and a missing key give the same absent result, which the tests on null
        // fields rely on.
        QCOMPARE(jsonStringValue(object, u"z"), std::nullopt);
        QCOMPARE(JsonTestText::show(jsonStringValue(object, u"a")), QStringLiteral("[1]"));
        QCOMPARE(JsonTestText::show(jsonStringValue(object, u"o")), JsonTestText::json("{'k':1}"));
        QCOMPARE(jsonStringValue(object, u"missing"), std::nullopt);
    }
};

// Starts a QCoreApplication without any GUI. The moc output is included after the class because a
// Q_OBJECT class defined in a source file needs its generated code in the same translation unit.
QTEST_GUILESS_MAIN(tst_APIArtifacts)
#include "tst_APIArtifacts.moc"
