#pragma once

#include "Models/RunArtifactKind.h"

#include <QByteArray>
#include <QString>

#include <optional>

// An artifact as a backend hands it back, content in memory. The execution service stores the
// content in a file and records a RunArtifact for it.
struct RunArtifactResult {
    RunArtifactKind kind = RunArtifactKind::file;
    // The stored file is named after it.
    QString displayName;
    std::optional<QString> contentType{};
    std::optional<QByteArray> data{};
    // Used when there is no data.
    std::optional<QString> text{};
    // Free texts chosen by the producing backend, such as "openai" and "image_generation_call".
    QString sourceProvider;
    QString sourceType;
    std::optional<QString> metadataJson{};

    // What gets stored: `data` when present, else the UTF-8 bytes of `text`, else nothing.
    std::optional<QByteArray> content() const;
};
