/*
 * Makes a new adapter for a backend by calling the factory at that backend's position in a table,
 * so the table and the enum's case order must change together.
 */
#include "Backends/AIBackendRegistry.h"

#include "Backends/ClaudeCLIAdapter.h"
#include "Backends/CodexCLIAdapter.h"
#include "Backends/GeminiCLIAdapter.h"
#include "Backends/OpenAIAPIAdapter.h"
#include "Backends/OpenCodeCLIAdapter.h"

#include <array>

namespace AIBackendRegistry {

namespace {

template <class Adapter> std::shared_ptr<const AIBackendAdapter> make(AIBackend backend)
{
    return std::make_shared<const Adapter>(backend);
}

using Factory = std::shared_ptr<const AIBackendAdapter> (*)(AIBackend);

// Indexed by the position of the backend in the AIBackend case order.
constexpr std::array<Factory, 5> adapters{
    make<ClaudeCLIAdapter>,   make<CodexCLIAdapter>,  make<GeminiCLIAdapter>,
    make<OpenCodeCLIAdapter>, make<OpenAIAPIAdapter>,
};

} // namespace

std::shared_ptr<const AIBackendAdapter> adapter(AIBackend backend)
{
    const auto position = static_cast<std::size_t>(allCases<AIBackend>().indexOf(backend));
    // A backend missing from the case list has index -1, which the cast turns into a huge number;
    // at() then throws instead of reading past the table.
    return adapters.at(position)(backend);
}

} // namespace AIBackendRegistry
