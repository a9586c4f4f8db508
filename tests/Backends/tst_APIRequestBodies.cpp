/*
 * Builds the JSON bodies for the Anthropic, Responses and chat completions formats from one
 * RunRequest and compares what each of them contains. The helper built() opens the input files,
 * calls the builder for the chosen format and parses the bytes back into an object; written() then
 * turns a single field into text, so that its type and its absence can be compared too. The tests
 * cover number settings, defaults, composed text, inline files and MIME types. Tests that need
 * paths on disk share one temporary folder.
 */
#include "Backends/APIRequestBodies.h"
#include "Backends/CLIInvocation.h"

#include "RunRequests.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

using namespace APIRequestBodies;
using namespace RunRequests;

namespace {

enum class Body { anthropic, responses, chat };

// Runs one builder and returns its body as an object. A failure is printed as a warning and gives
// an empty object, so fields read from it afterwards come out as absent.
QJsonObject built(Body shape, const RunRequest &request)
{
    // The inputs are opened for each format, although the Anthropic builder does not take them, so
    // an unreadable file stops all three here. A test of the Anthropic body with such a file has
    // to call makeAnthropicBody directly.
    const Expected<RunInputFiles::OpenedInputs, RunError> files = RunInputFiles::openAll(request);
    if (!files) {
        qWarning("inputs failed: %s", qPrintable(files.error().description()));
        return {};
    }
    Expected<QByteArray, PassThroughError> bytes =
        shape == Body::anthropic   ? makeAnthropicBody(request, request.profile.config)
        : shape == Body::responses ? makeResponsesBody(request, request.profile.config, *files)
                                   : makeChatCompletionsBody(request, request.profile.config, *files);
    if (!bytes) {
        qWarning("body failed: %s", qPrintable(bytes.error().message));
        return {};
    }
    // Compact: no line breaks or indentation.
    if (bytes->contains('\n'))
        qWarning("body is not compact");
    return QJsonDocument::fromJson(*bytes).object();
}

// Gives the JSON text of one value, so the number 512 becomes 512 while the string becomes "512"
// with its quotes, and a test can tell them apart. A missing field becomes <absent>, which differs
// from a JSON null.
QString written(const QJsonValue &value)
{
    if (value.isUndefined())
        return QStringLiteral("<absent>");
    // QJsonDocument takes only an array or an object at the top, so the value is wrapped in an
    // array and the two brackets are cut off again: [512] becomes 512.
    return QString::fromUtf8(QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact))
        .mid(1)
        .chopped(1);
}

} // namespace

class tst_APIRequestBodies : public QObject {
    Q_OBJECT

private:
    // Lives as long as the test object and deletes its contents at the end. Names written by
    // different tests must not clash, as a second write to the same name replaces the first.
    QTemporaryDir m_folder;

    // Stops the whole run with qFatal on an open error or a short write. QVERIFY cannot be used
    // here, because it returns without a value from a function that must return a path. The QFile
    // destructor closes the file, so the bytes are on disk for the caller.
    QString writeFile(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_folder.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }

private Q_SLOTS:
    // The setting is text that must be a whole signed 64-bit number. When it is not, the Anthropic
    // body falls back to 2048, while the other two leave the field out.
    void tokenLimitGrammar_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("anthropic");
        QTest::addColumn<QString>("others");
        QTest::newRow("plus sign") << "+512"
                                   << "512"
                                   << "512";
        // Only the form of the number is checked, not its range, so negative values and zero are
        // passed on.
        QTest::newRow("minus sign") << "-5"
                                    << "-5"
                                    << "-5";
        QTest::newRow("zero") << "0"
                              << "0"
                              << "0";
        // This is 2^63 - 1 and must come through digit for digit; held as a double it would round
        // to 9223372036854775808.
        QTest::newRow("largest") << "9223372036854775807"
                                 << "9223372036854775807"
                                 << "9223372036854775807";
        // The text is not trimmed, so a blank on either side makes it invalid.
        QTest::newRow("trailing blank") << "512 "
                                        << "2048"
                                        << "<absent>";
        QTest::newRow("leading blank") << " 512"
                                       << "2048"
                                       << "<absent>";
        QTest::newRow("exponent") << "1e3"
                                  << "2048"
                                  << "<absent>";
        QTest::newRow("fraction") << "12.5"
                                  << "2048"
                                  << "<absent>";
        // This would fit an unsigned 64-bit number but exceeds the signed limit; the next row
        // exceeds it by exactly one.
        QTest::newRow("twenty digits") << "12345678901234567890"
                                       << "2048"
                                       << "<absent>";
        QTest::newRow("one beyond 64 bits") << "9223372036854775808"
                                            << "2048"
                                            << "<absent>";
        QTest::newRow("sign alone") << "-"
                                    << "2048"
                                    << "<absent>";
        QTest::newRow("empty") << ""
                               << "2048"
                               << "<absent>";
        // The escapes spell 512 in Arabic-Indic digits. Only ASCII digits count, even though
        // Unicode classes these as digits as well.
        QTest::newRow("Arabic-Indic digits") << "\u0665\u0661\u0662"
                                             << "2048"
                                             << "<absent>";
    }
    void tokenLimitGrammar()
    {
        QFETCH(QString, text);
        QFETCH(QString, anthropic);
        QFETCH(QString, others);
        // The namespace has to be written out, because inside its own initializer the name
        // `request` already means the new variable.
        const RunRequest request = RunRequests::request(AIBackend::openAICompatibleAPI, QStringLiteral("p"),
                                                        {{QStringLiteral("max_tokens"), text}});
        QCOMPARE(written(built(Body::anthropic, request).value(u"max_tokens")), anthropic);
        // The Responses format calls the same limit max_output_tokens, so one setting feeds two
        // field names.
        QCOMPARE(written(built(Body::responses, request).value(u"max_output_tokens")), others);
        QCOMPARE(written(built(Body::chat, request).value(u"max_tokens")), others);
    }

    // All three formats treat this setting alike: a finite number is sent as a JSON number, and
    // other text leaves the field out, without a default.
    void temperatureGrammar_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("sent");
        QTest::newRow("decimal") << "0.7"
                                 << "0.7";
        QTest::newRow("signed integer") << "+1"
                                        << "1";
        QTest::newRow("exponent") << "5e-1"
                                  << "0.5";
        // Hexadecimal floats are accepted: 0x1p-1 is 1 times 2 to the power of -1, which is 0.5.
        QTest::newRow("hexadecimal float of strtod") << "0x1p-1"
                                                     << "0.5";
        // strtod itself skips leading white space, so blanks and tabs in front need a check of
        // their own.
        QTest::newRow("leading blank") << " 0.7"
                                       << "<absent>";
        QTest::newRow("leading tab") << "\t0.7"
                                     << "<absent>";
        QTest::newRow("trailing blank") << "0.7 "
                                        << "<absent>";
        QTest::newRow("decimal comma") << "0,7"
                                       << "<absent>";
        QTest::newRow("word") << "warm"
                              << "<absent>";
        QTest::newRow("empty") << ""
                               << "<absent>";
        // JSON has no NaN or infinity, and Qt writes both as null. Such values must therefore be
        // dropped before the field is set.
        QTest::newRow("not a number is left out, not null") << "nan"
                                                            << "<absent>";
        QTest::newRow("infinity") << "inf"
                                  << "<absent>";
        // The largest double is about 1.8e308, so this overflows to infinity and is dropped like
        // the row above.
        QTest::newRow("overflow") << "1e999"
                                  << "<absent>";
        // A parser of C strings would stop at the NUL and accept 0.7, so the whole text must be
        // seen to be used up. The value is joined from parts because a plain literal would itself
        // end at the NUL.
        QTest::newRow("embedded NUL") << QStringLiteral("0.7") + QChar(0) + QStringLiteral("1") << "<absent>";
    }
    void temperatureGrammar()
    {
        QFETCH(QString, text);
        QFETCH(QString, sent);
        const RunRequest request = RunRequests::request(AIBackend::openAICompatibleAPI, QStringLiteral("p"),
                                                        {{QStringLiteral("temperature"), text}});
        for (const Body shape : {Body::anthropic, Body::responses, Body::chat})
            QCOMPARE(written(built(shape, request).value(u"temperature")), sent);
    }

    void modelSystemPromptAndUser_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("system");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QStringList>("expected"); // anthropic, responses, chat models; system; user
        // An empty model picks a default that differs by format, and a user of blanks alone counts
        // as none.
        QTest::newRow("defaults") << ""
                                  << ""
                                  << "   "
                                  << QStringList{"claude-sonnet-4-5", "gpt-4.1-mini", "gpt-4o-mini",
                                                 "<absent>", "<absent>"};
        // One blank is not empty, so it replaces the default model and is sent untrimmed, whereas
        // the user text loses its blanks and line break.
        QTest::newRow("blank model kept, user trimmed")
            << " "
            << "Be brief."
            << "\n sess-1 \t" << QStringList{" ", " ", " ", "Be brief.", "sess-1"};
    }
    void modelSystemPromptAndUser()
    {
        QFETCH(QString, model);
        QFETCH(QString, system);
        QFETCH(QString, user);
        QFETCH(QStringList, expected);
        RunRequest request = RunRequests::request(AIBackend::openAICompatibleAPI, QStringLiteral("p"),
                                                  {{QStringLiteral("openai.sessionID"), user}}, {}, model);
        // The system prompt is set on the finished request, before the first body is built from
        // it.
        request.profile.systemPrompt = system;

        const QJsonObject anthropic = built(Body::anthropic, request);
        const QJsonObject responses = built(Body::responses, request);
        const QJsonObject chat = built(Body::chat, request);
        QCOMPARE(anthropic.value(u"model").toString(), expected[0]);
        QCOMPARE(responses.value(u"model").toString(), expected[1]);
        QCOMPARE(chat.value(u"model").toString(), expected[2]);

        const bool hasSystem = expected[3] != u"<absent>";
        // toString() returns its argument when the field is missing. With no system prompt
        // expected that argument is <absent>, so a missing field passes; otherwise it is an empty
        // string, so a missing field fails.
        QCOMPARE(anthropic.value(u"system").toString(hasSystem ? QString() : expected[3]), expected[3]);
        QCOMPARE(responses.value(u"instructions").toString(hasSystem ? QString() : expected[3]), expected[3]);
        const QJsonArray messages = chat.value(u"messages").toArray();
        // Chat completions have no separate field for the system prompt; it goes in front of the
        // user message as a message of its own.
        QCOMPARE(messages.size(), hasSystem ? 2 : 1);
        if (hasSystem)
            QCOMPARE(written(messages[0]), QStringLiteral("{\"content\":\"Be brief.\",\"role\":\"system\"}"));

        QVERIFY(!anthropic.contains(u"user"));
        // The marker <absent> is compared bare, but a real value goes through written() first, so
        // that both sides carry the JSON quotes.
        QCOMPARE(written(responses.value(u"user")),
                 expected[4] == u"<absent>" ? expected[4] : written(expected[4]));
        QCOMPARE(written(chat.value(u"user")),
                 expected[4] == u"<absent>" ? expected[4] : written(expected[4]));
    }

    void textOnlyRunsSendTheComposedText()
    {
        // The last input has the file type but no path, so the run still counts as text only and
        // no content parts are built.
        const QList<InputAsset> inputs{
            textInput(QStringLiteral("first")),
            textInput(QStringLiteral("second"), InputAssetType::clipboard),
            // A file input without a path does not count as one.
            InputAsset{QUuid::createUuid(), InputAssetType::file, std::nullopt, std::nullopt, {}}};
        const RunRequest request =
            RunRequests::request(AIBackend::openAICompatibleAPI, QStringLiteral("Summarise"), {}, inputs);
        // The expected text comes from composeAPIPrompt itself, so this test fixes that the three
        // formats carry the same text, not how it is worded. The check below makes sure the
        // clipboard input is part of it.
        const QString composed = composeAPIPrompt(request);
        QVERIFY(composed.contains(u"second"));

        const QJsonObject responses = built(Body::responses, request);
        // With text alone, input is a plain string; an array of parts would make toString() return
        // an empty text and fail here.
        QCOMPARE(responses.value(u"input").toString(), composed);
        // The order of the tools is fixed by the array, while the keys inside each object are
        // sorted by QJsonObject, so container comes before type.
        QCOMPARE(written(responses.value(u"tools")),
                 QStringLiteral("[{\"type\":\"image_generation\"},{\"type\":\"web_search\"},"
                                "{\"container\":{\"type\":\"auto\"},\"type\":\"code_interpreter\"}]"));
        QCOMPARE(written(responses.value(u"include")),
                 QStringLiteral("[\"web_search_call.action.sources\",\"code_interpreter_call.outputs\"]"));

        const QJsonArray chatMessages = built(Body::chat, request).value(u"messages").toArray();
        QCOMPARE(written(chatMessages.last()),
                 written(QJsonObject{{QStringLiteral("role"), QStringLiteral("user")},
                                     {QStringLiteral("content"), composed}}));
        const QJsonObject anthropic = built(Body::anthropic, request);
        QCOMPARE(written(anthropic.value(u"messages")),
                 written(QJsonArray{QJsonObject{{QStringLiteral("role"), QStringLiteral("user")},
                                                {QStringLiteral("content"), composed}}}));
    }

    void filesAreSentInlineAsDataURLs()
    {
        QVERIFY(m_folder.isValid());
        // The length is given by hand: 8 signature bytes and 11 bytes of text make 19. It has to
        // be changed together with the literal.
        const QByteArray png("\x89PNG\r\n\x1a\nimage bytes", 19);
        const QString picture = writeFile(QStringLiteral("chart.png"), png);
        // The content is readable text but the name has no extension, and the type expected below
        // is application/octet-stream, so the content does not decide it.
        const QString notes = writeFile(QStringLiteral("NOTES"), "plain");
        // Four inputs and the prompt give four parts, not five, because the empty text input is
        // dropped.
        const QList<InputAsset> inputs{
            fileInput(picture), textInput(QString()), textInput(QStringLiteral("extra")),
            fileInput(notes, {{QStringLiteral("displayName"), QStringLiteral("My notes")}})};
        const RunRequest request =
            RunRequests::request(AIBackend::openAICompatibleAPI, QStringLiteral("Describe"), {}, inputs);
        const QString pngURL = QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64());
        const QString notesURL = QStringLiteral("data:application/octet-stream;base64,cGxhaW4=");

        const QJsonArray input = built(Body::responses, request).value(u"input").toArray();
        QCOMPARE(input.size(), 1);
        QCOMPARE(input[0].toObject().value(u"role").toString(), QStringLiteral("user"));
        const QJsonArray parts = input[0].toObject().value(u"content").toArray();
        QCOMPARE(parts.size(), 4);
        QCOMPARE(written(parts[0]), QStringLiteral("{\"text\":\"Describe\",\"type\":\"input_text\"}"));
        // The Responses format has an image part of its own; other files are sent as input_file.
        QCOMPARE(written(parts[1]),
                 written(QJsonObject{{QStringLiteral("detail"), QStringLiteral("auto")},
                                     {QStringLiteral("image_url"), pngURL},
                                     {QStringLiteral("type"), QStringLiteral("input_image")}}));
        // A text input gets a heading line in front, which separates it from the prompt and from
        // the files around it.
        QCOMPARE(written(parts[2]),
                 QStringLiteral("{\"text\":\"\\n--- input ---\\nextra\",\"type\":\"input_text\"}"));
        // displayName from the metadata replaces the real name NOTES.
        QCOMPARE(written(parts[3]),
                 written(QJsonObject{{QStringLiteral("file_data"), notesURL},
                                     {QStringLiteral("filename"), QStringLiteral("My notes")},
                                     {QStringLiteral("type"), QStringLiteral("input_file")}}));

        const QJsonArray messages = built(Body::chat, request).value(u"messages").toArray();
        const QJsonArray chatParts = messages.last().toObject().value(u"content").toArray();
        QCOMPARE(chatParts.size(), 4);
        QCOMPARE(written(chatParts[0]), QStringLiteral("{\"text\":\"Describe\",\"type\":\"text\"}"));
        // Chat completions send the picture as an ordinary file part too, with the last part of
        // its path as the filename.
        QCOMPARE(written(chatParts[1]),
                 written(QJsonObject{{QStringLiteral("file"),
                                      QJsonObject{{QStringLiteral("file_data"), pngURL},
                                                  {QStringLiteral("filename"), QStringLiteral("chart.png")}}},
                                     {QStringLiteral("type"), QStringLiteral("file")}}));
        QCOMPARE(chatParts[2].toObject().value(u"text").toString(), QStringLiteral("\n--- input ---\nextra"));
        QCOMPARE(chatParts[3].toObject().value(u"file").toObject().value(u"file_data").toString(), notesURL);

        // Anthropic bodies name the files in the text and carry no bytes.
        Expected<QByteArray, PassThroughError> anthropic = makeAnthropicBody(request, request.profile.config);
        QVERIFY(anthropic.hasValue());
        QVERIFY(!anthropic->contains("base64"));
        QVERIFY(anthropic->contains("chart.png"));
    }

    void unreadableFileNamesItsPathAndTheReason()
    {
        // filePath() only joins folder and name; nothing is created, so opening must fail. The
        // reason expected below is the wording of the operating system.
        const QString missing = m_folder.filePath(QStringLiteral("missing.txt"));
        const RunRequest request = RunRequests::request(AIBackend::openAICompatibleAPI, QStringLiteral("p"),
                                                        {}, {fileInput(missing)});
        const Expected<RunInputFiles::OpenedInputs, RunError> files = RunInputFiles::openAll(request);
        // Has to come before files.error() is read, since an error exists only when opening
        // failed.
        QVERIFY(!files);
        QCOMPARE(files.error().description(),
                 QStringLiteral("Could not read %1: No such file or directory").arg(missing));
        // The Anthropic body never opens the files.
        QVERIFY(makeAnthropicBody(request, request.profile.config).hasValue());
    }

    void mimeTypesByExtension_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("mimeType");
        QTest::addColumn<bool>("image");
        QTest::newRow("png") << "a.png"
                             << "image/png" << true;
        QTest::newRow("upper case") << "A.JPG"
                                    << "image/jpeg" << true;
        QTest::newRow("pdf") << "report.pdf"
                             << "application/pdf" << false;
        // Only the part after the last dot counts, so gz decides and the tar in front is ignored.
        QTest::newRow("last extension only") << "archive.tar.gz"
                                             << "application/gzip" << false;
        QTest::newRow("text") << "notes.txt"
                              << "text/plain" << false;
        QTest::newRow("no extension") << "README"
                                      << "application/octet-stream" << false;
        // The text after the dot is empty, which is treated like a name without an extension.
        QTest::newRow("trailing dot") << "file."
                                      << "application/octet-stream" << false;
        QTest::newRow("unknown extension") << "data.zzqq"
                                           << "application/octet-stream" << false;
    }
    void mimeTypesByExtension()
    {
        QFETCH(QString, name);
        QFETCH(QString, mimeType);
        QFETCH(bool, image);
        QCOMPARE(mimeTypeForFileName(name), mimeType);
        // The image test takes a MIME type and not a name, so the two functions are chained as
        // they would be for a real file.
        QCOMPARE(isImageMIMEType(mimeTypeForFileName(name)), image);
    }
};

QTEST_GUILESS_MAIN(tst_APIRequestBodies)
#include "tst_APIRequestBodies.moc"
