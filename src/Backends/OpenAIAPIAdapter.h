#pragma once

#include "Backends/AIBackendAdapter.h"

// Sends the request to an OpenAI-compatible or Anthropic HTTP endpoint.
class OpenAIAPIAdapter final : public AIBackendAdapter {
public:
    explicit OpenAIAPIAdapter(AIBackend backend = AIBackend::openAICompatibleAPI) : m_backend(backend) {}

    AIBackend backend() const override { return m_backend; }
    Expected<RunResult, BackendFailure> run(const RunRequest &request,
                                            const CancellationToken &token) const override;

private:
    AIBackend m_backend;
};
