#pragma once

#include "Backends/AIBackendAdapter.h"

#include <memory>

// The adapter for each backend, by the backend's position in the AIBackend case order. Keeps no
// state: every lookup makes a new adapter value.
namespace AIBackendRegistry {

std::shared_ptr<const AIBackendAdapter> adapter(AIBackend backend);

} // namespace AIBackendRegistry
