#pragma once

#include "Backends/RunError.h"
#include "Backends/RunInputFiles.h"
#include "Backends/RunRequest.h"
#include "Models/StringDictionary.h"
#include "Utilities/Expected.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonValue>
#include <QString>

#include <optional>

// The three JSON bodies the HTTP backend sends, built from the run request and the profile's
// settings. Each is one compact JSON object; key order carries no meaning. Settings that do not
// parse are left out (the Anthropic token limit then takes its default). A file's bytes come only
// from the request's inputs as RunInputFiles opened and checked them, never from a path opened
// here. The only failure is an opened file that cannot be read: "Could not read <path>: " and the
// file system's reason.
namespace APIRequestBodies {

inline constexpr qint64 defaultAnthropicMaxTokens = 2048;
inline const QString defaultAnthropicModel = QStringLiteral("claude-sonnet-4-5");
inline const QString defaultResponsesModel = QStringLiteral("gpt-4.1-mini");
inline const QString defaultChatModel = QStringLiteral("gpt-4o-mini");

Expected<QByteArray, PassThroughError> makeAnthropicBody(const RunRequest &request,
                                                         const StringDictionary &config);
Expected<QByteArray, PassThroughError> makeResponsesBody(const RunRequest &request,
                                                         const StringDictionary &config,
                                                         const RunInputFiles::OpenedInputs &files);
Expected<QByteArray, PassThroughError> makeChatCompletionsBody(const RunRequest &request,
                                                               const StringDictionary &config,
                                                               const RunInputFiles::OpenedInputs &files);

// The composed prompt as a string without file inputs; else one user message whose parts are the
// prompt text, the non-empty text inputs and each file inline (images as "input_image").
Expected<QJsonValue, PassThroughError> makeResponsesInput(const RunRequest &request,
                                                          const RunInputFiles::OpenedInputs &files);
// Image generation, web search and the code interpreter, always.
QJsonArray makeResponsesTools();
// The prompt text, the non-empty text inputs and each file inline as a "file" part.
Expected<QJsonArray, PassThroughError> makeChatUserContent(const RunRequest &request,
                                                           const RunInputFiles::OpenedInputs &files);

// The registry's MIME type for the name's extension; "application/octet-stream" when there is no
// extension or the registry does not know it.
QString mimeTypeForFileName(const QString &fileName);
bool isImageMIMEType(const QString &mimeType);

// The value rules. model: the profile's model unless empty; systemPrompt: present and not empty.
QString model(const AIProfile &profile, const QString &fallback);
std::optional<QString> systemPrompt(const AIProfile &profile);
// The whole text is a finite number in C-locale strtod syntax; no leading white space.
std::optional<double> temperature(const StringDictionary &config);
// An optional sign and decimal digits within the signed 64-bit range.
std::optional<qint64> tokenLimit(const StringDictionary &config);
// "openai.sessionID" trimmed, when not empty.
std::optional<QString> sessionUser(const StringDictionary &config);

// A file input: an input of type file that has a path.
bool isFileInput(const InputAsset &input);
bool hasFileInputs(const RunRequest &request);

} // namespace APIRequestBodies
