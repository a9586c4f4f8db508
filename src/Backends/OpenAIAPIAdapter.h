#pragma once

#include "Backends/AIBackendAdapter.h"
#include "Backends/HTTPClient.h"
#include "Utilities/KeychainStore.h"

#include <QString>

#include <optional>

// Sends the request to an OpenAI-compatible or Anthropic HTTP endpoint as one POST: the Anthropic
// messages endpoint, the OpenAI Responses endpoint (with its artifacts), or chat completions for
// every other server. Keeps nothing between runs and writes no log entries; API keys never appear
// in its error texts.
class OpenAIAPIAdapter final : public AIBackendAdapter {
public:
    explicit OpenAIAPIAdapter(AIBackend backend = AIBackend::openAICompatibleAPI,
                              KeychainStore &keychain = KeychainStore::system(),
                              HTTPClient::Routing routing = {})
        : m_backend(backend), m_keychain(&keychain), m_routing(std::move(routing))
    {
    }

    AIBackend backend() const override { return m_backend; }
    Expected<RunResult, BackendFailure> run(const RunRequest &request,
                                            const CancellationToken &token) const override;

    // The base URL text of a profile: "baseURL" exactly as stored when present, else the default.
    static QString baseText(const AIProfile &profile);

    // The key from the variable "apiKeyEnv" names (when it has a non-blank value), else the stored
    // key. May ask the user's login shells; blocks.
    static std::optional<QString> apiKey(const AIProfile &profile, KeychainStore &keychain,
                                         const CancellationToken &token);

    static const QString &missingKeyMessage();

private:
    AIBackend m_backend;
    KeychainStore *m_keychain;
    HTTPClient::Routing m_routing;
};
