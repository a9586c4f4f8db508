/*
 * Builds the JSON bodies for the Anthropic, Responses and chat completions requests from a run
 * request and its string settings. The value readers turn settings into optionals, and a body
 * gains a field only when its reader returns a value, except for the Anthropic token limit, which
 * has a default. Without file inputs the user content is one composed string. With them, the
 * Responses and chat builders switch to a list of parts and embed the files as base64 data URLs,
 * so the opened inputs must line up by index with the request's inputs. A failed read ends the
 * build before a body is returned.
 */
#include "Backends/APIRequestBodies.h"

#include "Backends/CLIInvocation.h"
#include "Utilities/UnicodeText.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeDatabase>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <locale.h>

namespace APIRequestBodies {

namespace {

// Goes in front of each text input that is sent as its own part, marking where the prompt ends and
// input begins.
const QString inputSeparator = QStringLiteral("\n--- input ---\n");

// Created once on first use and kept for the life of the process, so callers must not free it. It
// lets temperature() read "0.7" with a point even when the process locale uses a decimal comma.
locale_t cLocale()
{
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return locale;
}

QByteArray compact(const QJsonObject &body)
{
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

// Guarantees that `content` holds a value, which the part builders rely on when they dereference
// it. An input of type file is excluded even if it carries content.
bool isTextInput(const InputAsset &input)
{
    return input.type != InputAssetType::file && input.content && !input.content->isEmpty();
}

// The MIME type is kept beside the URL that already contains it, so makeResponsesInput() can
// choose between an image and a file part without parsing the URL.
struct InlineFile {
    QString mimeType;
    QString dataURL;
};

// The request's input at `index` as the data URL of its opened file.
Expected<InlineFile, PassThroughError> inlineFile(const RunRequest &request, qsizetype index,
                                                  const RunInputFiles::OpenedInputs &files)
{
    // The index must be within the request's inputs, and the input must have passed isFileInput(),
    // because its path is dereferenced below without another check.
    const InputAsset &input = request.inputs.at(index);
    const OpenedFile *file = files.at(index);
    // Opened files come with the request they were opened for; anything else reads nothing.
    if (!file)
        return unexpected(PassThroughError{
            QStringLiteral("Could not read %1: it was not opened for this run").arg(*input.path)});
    // The file system's reason alone ("No such file or directory") does not say which input failed.
    const Expected<QByteArray, FileError> bytes = file->readAll();
    if (!bytes)
        return unexpected(PassThroughError{QStringLiteral("Could not read ") + bytes.error().message});
    // The type comes from the name and not from the bytes: "/tmp/a.png" gives
    // "data:image/png;base64,..." whatever the file holds. Base64 output is pure ASCII, so the
    // Latin-1 conversion loses nothing, but the text is about a third larger than the file and
    // sits in memory whole.
    const QString mimeType = mimeTypeForFileName(UnicodeText::lastPathComponent(*input.path));
    return InlineFile{mimeType, QStringLiteral("data:") + mimeType + QStringLiteral(";base64,") +
                                    QString::fromLatin1(bytes->toBase64())};
}

// The token key is a parameter because the two callers name the limit differently:
// "max_output_tokens" for Responses and "max_tokens" for chat completions. The Anthropic builder
// stays apart, as it sends a limit even when none is configured and sends no "user".
void addCommonValues(QJsonObject &body, const StringDictionary &config, const QString &tokenKey)
{
    if (const std::optional<double> value = temperature(config))
        body.insert(QStringLiteral("temperature"), *value);
    if (const std::optional<qint64> limit = tokenLimit(config))
        body.insert(tokenKey, *limit);
    if (const std::optional<QString> user = sessionUser(config))
        body.insert(QStringLiteral("user"), *user);
}

} // namespace

QString model(const AIProfile &profile, const QString &fallback)
{
    return profile.model.isEmpty() ? fallback : profile.model;
}

std::optional<QString> systemPrompt(const AIProfile &profile)
{
    if (!profile.systemPrompt || profile.systemPrompt->isEmpty())
        return std::nullopt;
    return profile.systemPrompt;
}

std::optional<double> temperature(const StringDictionary &config)
{
    const auto found = config.constFind(QStringLiteral("temperature"));
    if (found == config.cend())
        return std::nullopt;
    const QByteArray text = found->toUtf8();
    // strtod would skip leading white space itself.
    if (text.isEmpty() || text.front() == ' ' || (text.front() >= '\t' && text.front() <= '\r'))
        return std::nullopt;
    char *end = nullptr;
    // The end pointer shows how far parsing got. For "0.7x" it stops at the "x", short of the full
    // size, and the value is refused. A number too large for a double, such as "1e999", comes back
    // as infinity and is caught by the finite check.
    const double value = strtod_l(text.constData(), &end, cLocale());
    if (end != text.constData() + text.size())
        return std::nullopt;
    // "inf" and "nan" parse, but a JSON number cannot carry them.
    if (!std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<qint64> tokenLimit(const StringDictionary &config)
{
    const QString text = config.value(QStringLiteral("max_tokens"));
    // Starts past an optional sign. A missing setting reads as empty text, so 0 equals its size,
    // and a lone "+" gives 1 equal to size 1. Both are refused here, before the digit loop could
    // pass them by having nothing to check.
    qsizetype digits = (text.startsWith(u'+') || text.startsWith(u'-')) ? 1 : 0;
    if (digits == text.size())
        return std::nullopt;
    // Checking each character first means strtoll() cannot stop early at a stray letter or skip
    // leading white space, which is why its end pointer is not needed. It also makes the Latin-1
    // conversion below lossless.
    for (qsizetype i = digits; i < text.size(); ++i) {
        if (text[i] < u'0' || text[i] > u'9')
            return std::nullopt;
    }
    const QByteArray ascii = text.toLatin1();
    // strtoll() sets errno on overflow but does not clear it on success, so a stale ERANGE from an
    // earlier call would otherwise reject a good value. For "9223372036854775808", one above the
    // maximum, the check below returns none.
    errno = 0;
    const long long value = std::strtoll(ascii.constData(), nullptr, 10);
    if (errno == ERANGE)
        return std::nullopt;
    return qint64(value);
}

std::optional<QString> sessionUser(const StringDictionary &config)
{
    const QString user = UnicodeText::trimmed(config.value(QStringLiteral("openai.sessionID")));
    if (user.isEmpty())
        return std::nullopt;
    return user;
}

// The path test protects inlineFile(), which dereferences the path. An input of type file without
// a path is neither text nor file here, so the part builders skip it.
bool isFileInput(const InputAsset &input)
{
    return input.type == InputAssetType::file && input.path.has_value();
}

bool hasFileInputs(const RunRequest &request)
{
    return std::any_of(request.inputs.cbegin(), request.inputs.cend(), isFileInput);
}

QString mimeTypeForFileName(const QString &fileName)
{
    // The last dot decides: "archive.tar.gz" gives "gz" and ".png" gives "png", while "name."
    // gives an empty extension and so the generic type.
    const qsizetype dot = fileName.lastIndexOf(u'.');
    const QString extension = dot < 0 ? QString() : fileName.mid(dot + 1);
    if (extension.isEmpty())
        return QStringLiteral("application/octet-stream");
    // By the extension alone: a whole name such as "archive.tar.gz" would match a longer pattern.
    const QMimeType type =
        QMimeDatabase().mimeTypeForFile(QStringLiteral("x.") + extension, QMimeDatabase::MatchExtension);
    if (!type.isValid() || type.isDefault())
        return QStringLiteral("application/octet-stream");
    return type.name();
}

bool isImageMIMEType(const QString &mimeType)
{
    return mimeType.startsWith(u"image/");
}

QJsonArray makeResponsesTools()
{
    return QJsonArray{
        QJsonObject{{QStringLiteral("type"), QStringLiteral("image_generation")}},
        QJsonObject{{QStringLiteral("type"), QStringLiteral("web_search")}},
        QJsonObject{
            {QStringLiteral("type"), QStringLiteral("code_interpreter")},
            {QStringLiteral("container"), QJsonObject{{QStringLiteral("type"), QStringLiteral("auto")}}}},
    };
}

// Returns a QJsonValue because the result is either a string or an array, and both are valid for
// the "input" field.
Expected<QJsonValue, PassThroughError> makeResponsesInput(const RunRequest &request,
                                                          const RunInputFiles::OpenedInputs &files)
{
    if (!hasFileInputs(request))
        return QJsonValue(composeAPIPrompt(request));

    // The prompt text goes in alone, not the composed prompt, because the inputs follow as
    // separate parts in request order. Using the composed text here would risk sending them twice.
    QJsonArray content{QJsonObject{{QStringLiteral("type"), QStringLiteral("input_text")},
                                   {QStringLiteral("text"), request.prompt.promptText}}};
    for (qsizetype index = 0; index < request.inputs.size(); ++index) {
        const InputAsset &input = request.inputs.at(index);
        if (isTextInput(input)) {
            content.append(QJsonObject{{QStringLiteral("type"), QStringLiteral("input_text")},
                                       {QStringLiteral("text"), inputSeparator + *input.content}});
        } else if (isFileInput(input)) {
            Expected<InlineFile, PassThroughError> file = inlineFile(request, index, files);
            // One unreadable file fails the whole input, so a request is not sent with a file
            // silently left out.
            if (!file)
                return unexpected(file.error());
            // An image part has no file name field, so only the other files carry their display
            // name.
            if (isImageMIMEType(file->mimeType)) {
                content.append(QJsonObject{{QStringLiteral("type"), QStringLiteral("input_image")},
                                           {QStringLiteral("image_url"), file->dataURL},
                                           {QStringLiteral("detail"), QStringLiteral("auto")}});
            } else {
                content.append(QJsonObject{{QStringLiteral("type"), QStringLiteral("input_file")},
                                           {QStringLiteral("filename"), input.displayName()},
                                           {QStringLiteral("file_data"), file->dataURL}});
            }
        }
    }
    return QJsonValue(QJsonArray{
        QJsonObject{{QStringLiteral("role"), QStringLiteral("user")}, {QStringLiteral("content"), content}}});
}

// Unlike makeResponsesInput(), this returns just the parts, and the caller wraps them in the user
// message. Images get no special case and go in as "file" parts like other files.
Expected<QJsonArray, PassThroughError> makeChatUserContent(const RunRequest &request,
                                                           const RunInputFiles::OpenedInputs &files)
{
    QJsonArray content{QJsonObject{{QStringLiteral("type"), QStringLiteral("text")},
                                   {QStringLiteral("text"), request.prompt.promptText}}};
    for (qsizetype index = 0; index < request.inputs.size(); ++index) {
        const InputAsset &input = request.inputs.at(index);
        if (isTextInput(input)) {
            content.append(QJsonObject{{QStringLiteral("type"), QStringLiteral("text")},
                                       {QStringLiteral("text"), inputSeparator + *input.content}});
        } else if (isFileInput(input)) {
            Expected<InlineFile, PassThroughError> file = inlineFile(request, index, files);
            if (!file)
                return unexpected(file.error());
            content.append(QJsonObject{
                {QStringLiteral("type"), QStringLiteral("file")},
                {QStringLiteral("file"), QJsonObject{{QStringLiteral("filename"), input.displayName()},
                                                     {QStringLiteral("file_data"), file->dataURL}}}});
        }
    }
    return content;
}

// No path here returns an error, since no file is read. The Expected result matches the other two
// builders.
Expected<QByteArray, PassThroughError> makeAnthropicBody(const RunRequest &request,
                                                         const StringDictionary &config)
{
    QJsonObject body;
    body.insert(QStringLiteral("model"), model(request.profile, defaultAnthropicModel));
    // The limit is written in any case: a missing, malformed or out-of-range setting falls back to
    // 2048 instead of dropping the field.
    body.insert(QStringLiteral("max_tokens"), tokenLimit(config).value_or(defaultAnthropicMaxTokens));
    // Files are named in the composed text; Anthropic bodies never carry their bytes.
    body.insert(QStringLiteral("messages"),
                QJsonArray{QJsonObject{{QStringLiteral("role"), QStringLiteral("user")},
                                       {QStringLiteral("content"), composeAPIPrompt(request)}}});
    if (const std::optional<QString> system = systemPrompt(request.profile))
        body.insert(QStringLiteral("system"), *system);
    if (const std::optional<double> value = temperature(config))
        body.insert(QStringLiteral("temperature"), *value);
    return compact(body);
}

Expected<QByteArray, PassThroughError> makeResponsesBody(const RunRequest &request,
                                                         const StringDictionary &config,
                                                         const RunInputFiles::OpenedInputs &files)
{
    // Built first because it is the only step that can fail.
    Expected<QJsonValue, PassThroughError> input = makeResponsesInput(request, files);
    if (!input)
        return unexpected(input.error());
    QJsonObject body;
    body.insert(QStringLiteral("model"), model(request.profile, defaultResponsesModel));
    body.insert(QStringLiteral("input"), *input);
    body.insert(QStringLiteral("tools"), makeResponsesTools());
    // Asks for the web search sources and the code interpreter outputs to be included in the
    // response, so these entries belong with the tools enabled above.
    body.insert(QStringLiteral("include"), QJsonArray{QStringLiteral("web_search_call.action.sources"),
                                                      QStringLiteral("code_interpreter_call.outputs")});
    if (const std::optional<QString> system = systemPrompt(request.profile))
        body.insert(QStringLiteral("instructions"), *system);
    addCommonValues(body, config, QStringLiteral("max_output_tokens"));
    return compact(body);
}

Expected<QByteArray, PassThroughError> makeChatCompletionsBody(const RunRequest &request,
                                                               const StringDictionary &config,
                                                               const RunInputFiles::OpenedInputs &files)
{
    QJsonArray messages;
    // The system message has to be appended before the user message, since the array order is the
    // conversation order. Without a system prompt the array holds the user message alone.
    if (const std::optional<QString> system = systemPrompt(request.profile))
        messages.append(QJsonObject{{QStringLiteral("role"), QStringLiteral("system")},
                                    {QStringLiteral("content"), *system}});
    // Starts as the composed string and is replaced as a whole by the part list when there are
    // file inputs, so the two forms are not mixed.
    QJsonValue userContent(composeAPIPrompt(request));
    if (hasFileInputs(request)) {
        Expected<QJsonArray, PassThroughError> parts = makeChatUserContent(request, files);
        if (!parts)
            return unexpected(parts.error());
        userContent = *parts;
    }
    messages.append(QJsonObject{{QStringLiteral("role"), QStringLiteral("user")},
                                {QStringLiteral("content"), userContent}});

    QJsonObject body;
    body.insert(QStringLiteral("model"), model(request.profile, defaultChatModel));
    body.insert(QStringLiteral("messages"), messages);
    addCommonValues(body, config, QStringLiteral("max_tokens"));
    return compact(body);
}

} // namespace APIRequestBodies
