#include "Backends/OpenAIAPIAdapter.h"

// The HTTP client is not part of this library yet; until it is, API profiles fail plainly
// instead of doing nothing.
Expected<RunResult, BackendFailure> OpenAIAPIAdapter::run(const RunRequest &,
                                                          const CancellationToken &token) const
{
    if (token.isCancelled())
        return unexpected(BackendFailure(CancellationError()));
    return unexpected(
        BackendFailure(RunError::other(QStringLiteral("The HTTP API backend is not available yet."))));
}
