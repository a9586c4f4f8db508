#pragma once

#include "Backends/AIBackendAdapter.h"
#include "Backends/CLIInvocation.h"
#include "Utilities/KeychainStore.h"

// Runs a prompt through the `opencode` command-line tool in its JSON output mode.
class OpenCodeCLIAdapter final : public AIBackendAdapter {
public:
    // `keychain` holds the profile's stored key, which is redacted from what the tool prints.
    explicit OpenCodeCLIAdapter(AIBackend backend = AIBackend::opencodeCLI,
                                KeychainStore &keychain = KeychainStore::system())
        : m_backend(backend), m_keychain(&keychain)
    {
    }

    AIBackend backend() const override { return m_backend; }
    Expected<RunResult, BackendFailure> run(const RunRequest &request,
                                            const CancellationToken &token) const override;

    // The command line for the request. Reads nothing but the request (and, for a relative
    // folder, the application's working folder); the command preview shows exactly this.
    static CLIInvocation makeInvocation(const RunRequest &request);

private:
    AIBackend m_backend;
    KeychainStore *m_keychain;
};
