#include "Backends/CLISettingCheck.h"

#include "Backends/ClaudeCLIAdapter.h"
#include "Backends/CodexCLIAdapter.h"
#include "Backends/GeminiCLIAdapter.h"
#include "Backends/OpenCodeCLIAdapter.h"

namespace CLISettingCheck {

QStringList refusedSettings(const AIProfile &profile)
{
    RunRequest request;
    request.profile = profile;
    // Folders become absolute paths, never options; left out, building the command line reads no
    // user database for a "~user" in them.
    for (const char *key : {"changeDirectory", "codex.changeDirectory", "codex.changeDirectoryEnabled"})
        request.profile.config.remove(QString::fromLatin1(key));
    switch (profile.backend) {
    case AIBackend::claudeCLI:
        return ClaudeCLIAdapter::makeInvocation(request).refusals;
    case AIBackend::codexCLI:
        return CodexCLIAdapter::makeInvocation(request).refusals;
    case AIBackend::geminiCLI:
        return GeminiCLIAdapter::makeInvocation(request).refusals;
    case AIBackend::opencodeCLI:
        return OpenCodeCLIAdapter::makeInvocation(request).refusals;
    case AIBackend::openAICompatibleAPI:
        break;
    }
    return {};
}

} // namespace CLISettingCheck
