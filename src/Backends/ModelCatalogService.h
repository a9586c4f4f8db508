#pragma once

#include "Backends/ModelCatalog.h"
#include "Models/AIBackend.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The model catalog, loaded once when the service is built and never reloaded; a missing or broken
// file is logged once and leaves every list empty. Used on the GUI thread.
class ModelCatalogService {
public:
    // Searches candidateURLs().
    ModelCatalogService();
    // Searches the given paths instead, in order.
    explicit ModelCatalogService(const QStringList &candidates);

    // Where "models.json" is looked for, in order, each standardised path once: the compiled-in
    // resource, the installed data folder, four paths below the working folder, then beside and
    // above the program's folder.
    static QStringList candidateURLs();
    // The first candidate that exists, decoded; none when there is none or it does not decode
    // (later candidates are then not tried). Failures are logged.
    static std::optional<ModelCatalog> load(const QStringList &candidates);

    const std::optional<ModelCatalog> &catalog() const { return m_catalog; }

    // The first provider whose id is the backend's raw value.
    std::optional<ModelCatalog::Provider> provider(AIBackend backend) const;
    // The provider's models in file order, deprecated ones left out.
    QList<ModelCatalog::ModelInfo> models(AIBackend backend) const;
    // The first listed model marked default, else the first listed model.
    std::optional<QString> defaultModel(AIBackend backend) const;
    QList<ModelCatalog::ServicePreset> servicePresets(AIBackend backend) const;

private:
    std::optional<ModelCatalog> m_catalog;
};
