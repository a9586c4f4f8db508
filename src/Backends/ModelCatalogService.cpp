/*
 * Finds the catalog file, loads it while the service is being built, and answers lookups from that
 * one copy. The constructor passes a list of paths to load, whose result, possibly none, is kept
 * in m_catalog and is not changed by the lookups. Those build on one another: models and
 * servicePresets start from provider, and defaultModel starts from models, so a catalog that did
 * not load reaches callers as none or an empty list.
 */
#include "Backends/ModelCatalogService.h"

#include "Utilities/AppLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

const QString fileName = QStringLiteral("models.json");

// Compares by the cleaned absolute path but stores the path as given. With the program in
// /opt/app/bin and /opt/app as the working folder, "/opt/app/bin/../models.json" has the key
// "/opt/app/models.json", which the working folder has already added, so it is dropped. Symbolic
// links are not resolved.
void addCandidate(QStringList &candidates, QStringList &standardized, const QString &path)
{
    const QString key =
        path.startsWith(u':') ? path : QDir::cleanPath(QDir::current().absoluteFilePath(path));
    if (standardized.contains(key))
        return;
    standardized.append(key);
    candidates.append(path);
}

} // namespace

ModelCatalogService::ModelCatalogService() : ModelCatalogService(candidateURLs()) {}

ModelCatalogService::ModelCatalogService(const QStringList &candidates) : m_catalog(load(candidates)) {}

QStringList ModelCatalogService::candidateURLs()
{
    QStringList candidates;
    QStringList standardized;
    const QString resource = QStringLiteral(":/") + fileName;
    // The resource is listed only when it is present, while the other paths go in unchecked and
    // load tests them.
    if (QFile::exists(resource))
        addCandidate(candidates, standardized, resource);
    // Qt needs the application object to exist before it can tell this folder.
    const QString programFolder = QCoreApplication::applicationDirPath();
    addCandidate(candidates, standardized,
                 programFolder + QStringLiteral("/../share/vellumcraft/") + fileName);

    const QDir current = QDir::current();
    for (const char *relative :
         {"Sources/Cobblestrand/Resources/models.json", "cobblestrand/cobblestrand/Resources/models.json",
          "Resources/models.json", "models.json"})
        addCandidate(candidates, standardized, current.filePath(QString::fromUtf8(relative)));

    addCandidate(candidates, standardized, programFolder + u'/' + fileName);
    addCandidate(candidates, standardized, programFolder + QStringLiteral("/../") + fileName);
    return candidates;
}

std::optional<ModelCatalog> ModelCatalogService::load(const QStringList &candidates)
{
    const auto found = std::find_if(candidates.begin(), candidates.end(),
                                    [](const QString &path) { return QFileInfo::exists(path); });
    if (found == candidates.end()) {
        AppLog::error(AppLog::adapters(), "models.json not found. Searched: %1",
                      candidates.join(QStringLiteral(", ")));
        return std::nullopt;
    }

    QFile file(*found);
    QString failure;
    // A folder of that name fails to open, and ends the search like a broken file.
    if (!file.open(QIODevice::ReadOnly)) {
        failure = file.errorString();
    } else {
        const QByteArray bytes = file.readAll();
        // readAll reports no failure itself and may return only part of the file, so the error
        // state is asked before decoding.
        if (file.error() != QFileDevice::NoError) {
            failure = file.errorString();
        } else {
            Expected<ModelCatalog, QString> catalog = ModelCatalog::decode(bytes);
            if (catalog)
                return std::move(catalog).value();
            failure = catalog.error();
        }
    }
    // Failures to open, read and decode all end here, giving one log entry with the path and the
    // reason.
    AppLog::error(AppLog::adapters(), "Failed to load/decode models.json at %1: %2", *found, failure);
    return std::nullopt;
}

std::optional<ModelCatalog::Provider> ModelCatalogService::provider(AIBackend backend) const
{
    if (!m_catalog)
        return std::nullopt;
    const QString id = rawValue(backend);
    for (const ModelCatalog::Provider &provider : m_catalog->providers) {
        if (provider.id == id)
            return provider;
    }
    return std::nullopt;
}

QList<ModelCatalog::ModelInfo> ModelCatalogService::models(AIBackend backend) const
{
    QList<ModelCatalog::ModelInfo> models;
    if (const std::optional<ModelCatalog::Provider> found = provider(backend)) {
        for (const ModelCatalog::ModelInfo &model : found->models) {
            if (model.status != u"deprecated")
                models.append(model);
        }
    }
    return models;
}

// Working from the filtered list means a deprecated model is not picked even when it is marked
// default. With A deprecated and default, then B and C unmarked, the answer is B. The recommended
// flag plays no part.
std::optional<QString> ModelCatalogService::defaultModel(AIBackend backend) const
{
    const QList<ModelCatalog::ModelInfo> listed = models(backend);
    for (const ModelCatalog::ModelInfo &model : listed) {
        if (model.isDefault)
            return model.id;
    }
    if (listed.isEmpty())
        return std::nullopt;
    return listed.first().id;
}

QList<ModelCatalog::ServicePreset> ModelCatalogService::servicePresets(AIBackend backend) const
{
    // An unknown provider and one without presets both give an empty list.
    if (const std::optional<ModelCatalog::Provider> found = provider(backend))
        return found->servicePresets.value_or(QList<ModelCatalog::ServicePreset>());
    return {};
}
