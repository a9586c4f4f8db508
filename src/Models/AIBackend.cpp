/*
 * Maps each backend to its display label, program name and default time-out. The switches have no
 * default case, so a compiler that checks enum switches can point out a backend added without an
 * entry here.
 */
#include "Models/AIBackend.h"

QString label(AIBackend backend)
{
    switch (backend) {
    case AIBackend::claudeCLI:
        return QStringLiteral("Claude CLI");
    case AIBackend::codexCLI:
        return QStringLiteral("Codex CLI");
    case AIBackend::geminiCLI:
        return QStringLiteral("Gemini CLI");
    case AIBackend::opencodeCLI:
        return QStringLiteral("OpenCode CLI");
    case AIBackend::openAICompatibleAPI:
        return QStringLiteral("OpenAI-compatible API");
    }
    // Reached only by a value outside the enumerators.
    return QString();
}

bool isCLI(AIBackend backend)
{
    // Everything but the API counts as a tool, so a new enumerator gets the 600-second time-out
    // unless this changes.
    return backend != AIBackend::openAICompatibleAPI;
}

std::optional<QString> executableName(AIBackend backend)
{
    switch (backend) {
    case AIBackend::claudeCLI:
        return QStringLiteral("claude");
    case AIBackend::codexCLI:
        return QStringLiteral("codex");
    case AIBackend::geminiCLI:
        return QStringLiteral("gemini");
    case AIBackend::opencodeCLI:
        return QStringLiteral("opencode");
    case AIBackend::openAICompatibleAPI:
        break;
    }
    return std::nullopt;
}

int defaultTimeoutSeconds(AIBackend backend)
{
    return isCLI(backend) ? 600 : 180;
}
