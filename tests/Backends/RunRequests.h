/*
 * Builds the input assets and run requests that backend tests hand to the adapters. Assets,
 * prompts and profiles get a fresh random id on each call, so two requests built from the same
 * arguments are still not equal.
 */
#pragma once

#include "Backends/RunRequest.h"

#include <QUuid>

// Requests for the backend tests, built from the few fields the adapters read.
namespace RunRequests {

using Config = QMap<QString, QString>;

inline InputAsset fileInput(const QString &path, const Config &metadata = {})
{
    return InputAsset{QUuid::createUuid(), InputAssetType::file, path, std::nullopt, metadata};
}

inline InputAsset textInput(const std::optional<QString> &content, InputAssetType type = InputAssetType::text)
{
    // A text input carries content and no path, the reverse of fileInput. Absent content stays
    // nullopt, which differs from an empty string.
    return InputAsset{QUuid::createUuid(), type, std::nullopt, content, {}};
}

inline RunRequest request(AIBackend backend, const QString &promptText, const Config &config = {},
                          const QList<InputAsset> &inputs = {}, const QString &model = {})
{
    RunRequest request;
    request.prompt.id = QUuid::createUuid();
    request.prompt.name = QStringLiteral("Test prompt");
    request.prompt.promptText = promptText;
    request.profile.id = QUuid::createUuid();
    request.profile.name = QStringLiteral("Test profile");
    request.profile.backend = backend;
    request.profile.model = model;
    request.profile.config = config;
    request.inputs = inputs;
    // Set for each request alike; a test that wants another limit changes the returned object.
    request.timeout = 30;
    return request;
}

} // namespace RunRequests
