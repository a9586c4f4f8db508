#pragma once

#include "Models/DecodingError.h"
#include "Utilities/Expected.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// The models and service presets the profile editor offers, as shipped in "models.json". Decoding
// is strict: keys match exactly, unknown keys are ignored, and a required key that is missing or
// null, or any value of the wrong JSON type, fails the whole file.
struct ModelCatalog {
    struct ModelInfo {
        QString id; // what a profile stores as its model
        QString displayName;
        QString status; // exactly "deprecated" hides the model
        bool recommended = false;
        bool isDefault = false; // "default"
        std::optional<QString> description{};

        bool operator==(const ModelInfo &) const = default;
    };

    struct ServicePreset {
        QString id;
        QString name;
        QString baseURL;
        QString endpointPath;
        QString modelPlaceholder;

        bool operator==(const ServicePreset &) const = default;
    };

    struct Provider {
        QString id; // an AIBackend raw value; other ids are never looked up
        QString name;
        QString status;
        std::optional<QString> executable{};
        std::optional<QString> cmdTemplate{};
        QList<ModelInfo> models;
        std::optional<QList<ServicePreset>> servicePresets{};

        bool operator==(const Provider &) const = default;
    };

    QString version;
    QList<Provider> providers;

    bool operator==(const ModelCatalog &) const = default;

    static Expected<ModelCatalog, DecodingError> fromJson(const QJsonObject &object);
    // The file's bytes; the error is the user-facing reason (a JSON syntax error or a decoding error).
    static Expected<ModelCatalog, QString> decode(const QByteArray &bytes);
};

size_t qHash(const ModelCatalog::ModelInfo &model, size_t seed = 0);
size_t qHash(const ModelCatalog::ServicePreset &preset, size_t seed = 0);
