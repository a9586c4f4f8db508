#pragma once

#include "Backends/RunError.h"
#include "Backends/RunRequest.h"
#include "Backends/RunResult.h"
#include "Models/AIBackend.h"
#include "Utilities/CancellationToken.h"
#include "Utilities/Expected.h"

// The contract every backend fulfils. Adapters are plain values that keep nothing between runs:
// one adapter may serve any number of runs at once, and everything a backend needs beyond the
// request (executables, environment, keys) is found anew on every run.
class AIBackendAdapter {
public:
    virtual ~AIBackendAdapter() = default;

    // The backend this adapter was made for.
    virtual AIBackend backend() const = 0;

    // Runs the request and blocks until it ends: call it on a backend-pool thread, never on the
    // GUI thread. Fails with a RunError, with CancellationError once `token` is cancelled (the
    // backend's work is stopped), or with a library's error passed through.
    virtual Expected<RunResult, BackendFailure> run(const RunRequest &request,
                                                    const CancellationToken &token) const = 0;
};
