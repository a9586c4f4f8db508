#pragma once

#include "Models/RunStatus.h"

#include <QString>

#include <optional>

// What a prompt row of the sidebar shows of its prompt's runs: a status, and a detail that tells
// the flow's own steps apart ("Queued" and "Running" both have the status running) or carries the
// failure's text. Rows show the status only.
struct SidebarRunState {
    RunStatus status = RunStatus::running;
    std::optional<QString> detail;

    bool operator==(const SidebarRunState &) const = default;
};
