#pragma once

#include "Models/AIProfile.h"
#include "Models/InputAsset.h"
#include "Models/Prompt.h"

#include <QList>
#include <QUuid>

#include <optional>

// A run ready to start: the prompt as stored with this run's additional context appended (its
// snippets, variables and workflow tokens still unrendered), the profile chosen for it, and its
// inputs in order. Nothing of the run exists until it is passed to startRun.
struct ConfiguredRunRequest {
    Prompt prompt;
    AIProfile profile;
    QList<InputAsset> inputs;

    bool operator==(const ConfiguredRunRequest &) const = default;
};

// What asking for a prompt run gives: a request ready to start, or the id of the skipped run that
// was recorded instead (an automated run refused because of its profile).
class ConfiguredRun {
public:
    static ConfiguredRun ready(ConfiguredRunRequest request) { return ConfiguredRun(std::move(request), {}); }
    static ConfiguredRun skipped(const QUuid &runID) { return ConfiguredRun(std::nullopt, runID); }

    bool isReady() const { return m_request.has_value(); }
    // Only for a ready run.
    const ConfiguredRunRequest &request() const { return *m_request; }
    // Only for a skipped run.
    const QUuid &skippedRunID() const { return m_skippedRunID; }

private:
    ConfiguredRun(std::optional<ConfiguredRunRequest> request, const QUuid &skippedRunID)
        : m_request(std::move(request)), m_skippedRunID(skippedRunID)
    {
    }

    std::optional<ConfiguredRunRequest> m_request;
    QUuid m_skippedRunID;
};
