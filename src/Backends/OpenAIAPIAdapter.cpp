#include "Backends/OpenAIAPIAdapter.h"

#include "Backends/AIProfileAPIKeyStore.h"
#include "Backends/APIArtifacts.h"
#include "Backends/APIEndpoint.h"
#include "Backends/APIRequestBodies.h"
#include "Backends/APIResponseNormalizers.h"
#include "Backends/HTTPClient.h"
#include "Backends/LoginShellEnvironment.h"
#include "Backends/RunInputFiles.h"
#include "Backends/SecretRedaction.h"
#include "Backends/UTF8Text.h"
#include "Utilities/UnicodeText.h"

#include <QJsonDocument>
#include <QJsonParseError>

namespace {

const QString baseURLKey = QStringLiteral("baseURL");
const QString apiKeyEnvKey = QStringLiteral("apiKeyEnv");
const QString anthropicVersionKey = QStringLiteral("anthropic.version");
const QString defaultAnthropicVersion = QStringLiteral("2023-06-01");

// A header value with a line break would end the header early and smuggle in another one.
bool hasControlCharacter(const QString &text)
{
    return std::any_of(text.cbegin(), text.cend(),
                       [](QChar c) { return c.category() == QChar::Other_Control; });
}

// The request and its answer, once the endpoint and the key are known.
Expected<RunResult, BackendFailure> exchange(const RunRequest &request, const QUrl &baseURL,
                                             APIEndpoint::Shape shape, const QString &key,
                                             const CancellationToken &token,
                                             const HTTPClient::Routing &routing)
{
    const StringDictionary &config = request.profile.config;
    HTTPClient::Request http;
    http.method = "POST";
    http.url = APIEndpoint::appendingPath(baseURL, APIEndpoint::pathFor(shape));
    http.timeoutSeconds = request.timeout;
    http.headers.append(HTTPClient::Header{"Content-Type", "application/json"});
    Expected<QByteArray, PassThroughError> body = QByteArray();
    switch (shape) {
    case APIEndpoint::Shape::anthropicMessages: {
        const QString version = config.value(anthropicVersionKey, defaultAnthropicVersion);
        if (hasControlCharacter(version))
            return unexpected(BackendFailure(RunError::invalidInput(QStringLiteral(
                "The anthropic.version setting contains a line break or another control character."))));
        http.headers.append(HTTPClient::Header{"x-api-key", key.toUtf8()});
        http.headers.append(HTTPClient::Header{"anthropic-version", version.toUtf8()});
        body = APIRequestBodies::makeAnthropicBody(request, config);
        break;
    }
    case APIEndpoint::Shape::responses:
    case APIEndpoint::Shape::chatCompletions: {
        // These bodies carry the files' bytes, read from the files as opened and checked here.
        const Expected<RunInputFiles::OpenedInputs, RunError> files = RunInputFiles::openAll(request);
        if (!files)
            return unexpected(BackendFailure(files.error()));
        http.headers.append(HTTPClient::Header{"Authorization", "Bearer " + key.toUtf8()});
        body = shape == APIEndpoint::Shape::responses
                   ? APIRequestBodies::makeResponsesBody(request, config, *files)
                   : APIRequestBodies::makeChatCompletionsBody(request, config, *files);
        break;
    }
    }
    if (!body)
        return unexpected(BackendFailure(body.error()));
    http.body = std::move(body).value();

    const Expected<HTTPClient::Response, HTTPClient::Error> response =
        HTTPClient::send(std::move(http), HTTPClient::Redirects::sameOrigin, baseURL, token, routing);
    if (!response) {
        if (response.error().cancelled)
            return unexpected(BackendFailure(CancellationError()));
        return unexpected(BackendFailure(PassThroughError{response.error().message}));
    }
    // libcurl speaks only HTTP here, so every completed transfer has a status; none means the
    // answer was not an HTTP response.
    if (response->status <= 0)
        return unexpected(BackendFailure(RunError::other(QStringLiteral("Invalid response"))));
    if (response->status < 200 || response->status > 299)
        return unexpected(BackendFailure(RunError::nonZeroExit(
            qint32(response->status), decodeUTF8Strictly(response->body).value_or(QString()))));

    // The parser alone would say "illegal value" or "unterminated object", which does not tell the
    // user that the server's answer was at fault.
    if (response->body.trimmed().isEmpty())
        return unexpected(
            BackendFailure(PassThroughError{QStringLiteral("The server returned an empty response.")}));
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(response->body, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return unexpected(BackendFailure(
            PassThroughError{QStringLiteral("Invalid JSON response: ") + parseError.errorString()}));
    const QJsonObject object = document.isObject() ? document.object() : QJsonObject();

    const NormalizedCLIResult normalized =
        normalizeAPIResponse(object, response->body, shape == APIEndpoint::Shape::anthropicMessages);
    RunResult result;
    result.output = normalized.parsedTextOutput;
    result.exitCode = 0;
    result.cliJsonResult = normalized;
    if (shape == APIEndpoint::Shape::responses) {
        result.artifacts = APIArtifacts::collectResponseArtifacts(object, baseURL, key, token, routing);
        if (token.isCancelled())
            return unexpected(BackendFailure(CancellationError()));
    }
    return result;
}

} // namespace

const QString &OpenAIAPIAdapter::missingKeyMessage()
{
    static const QString message =
        QStringLiteral("No API key set. Provide apiKey or an apiKeyEnv available "
                       "to the app, the systemd user environment, or shell startup files.");
    return message;
}

QString OpenAIAPIAdapter::baseText(const AIProfile &profile)
{
    const auto found = profile.config.constFind(baseURLKey);
    return found == profile.config.cend() ? APIEndpoint::defaultBaseURL : *found;
}

std::optional<QString> OpenAIAPIAdapter::apiKey(const AIProfile &profile, KeychainStore &keychain,
                                                const CancellationToken &token)
{
    // A name with blanks around it is never a variable name; the availability check trims it too.
    const QString variable = UnicodeText::trimmed(profile.config.value(apiKeyEnvKey));
    if (!variable.isEmpty()) {
        const std::optional<QString> value = ProcessRunner::environmentValue(variable, token);
        if (value && !UnicodeText::trimmed(*value).isEmpty())
            return value;
    }
    return AIProfileAPIKeyStore(keychain).storedAPIKey(profile);
}

Expected<RunResult, BackendFailure> OpenAIAPIAdapter::run(const RunRequest &request,
                                                          const CancellationToken &token) const
{
    const QString base = baseText(request.profile);
    const Expected<QUrl, QString> baseURL = APIEndpoint::validateBaseURL(base);
    if (!baseURL)
        return unexpected(BackendFailure(RunError::invalidInput(baseURL.error())));
    // The same trimmed text the URL was made from decides the endpoint.
    const APIEndpoint::Shape shape = APIEndpoint::shapeFor(base);

    const std::optional<QString> key = apiKey(request.profile, *m_keychain, token);
    if (token.isCancelled())
        return unexpected(BackendFailure(CancellationError()));
    if (!key)
        return unexpected(BackendFailure(RunError::backendUnavailable(missingKeyMessage())));
    if (hasControlCharacter(*key))
        return unexpected(BackendFailure(RunError::invalidInput(
            QStringLiteral("The API key contains a line break or another control character."))));

    // Whatever comes back may echo the key (an error body quoting the request, a proxy's page):
    // it is redacted before anything stores or logs it.
    QStringList secrets = SecretRedaction::configSecrets(request.profile);
    secrets.append(*key);
    return SecretRedaction::redacted(exchange(request, *baseURL, shape, *key, token, m_routing), secrets);
}
