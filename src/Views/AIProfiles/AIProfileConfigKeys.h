#pragma once

#include "Backends/ModelCatalog.h"
#include "Models/AIBackend.h"
#include "Models/AIProfile.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class ModelCatalogService;

// The keys of a profile's settings dictionary, which the backends, the run job and the availability
// checks read, and the bindings through which the profile editor's controls read and write them.
// Values are stored as typed; clearing a field keeps its key with "". Only the two legacy codex keys
// and "apiKey" (after the keychain move) are ever removed.
namespace AIProfileConfigKeys {

enum class ValueForm { flag, text, path, wholeNumber, decimal, choice, list, json, flags, reference };

struct Key {
    QString key;
    ValueForm form;
    // What a missing value reads as: "true"/"false" for flags, "" for the rest.
    QString defaultValue;
    // The backend that reads it; none for the general keys.
    std::optional<AIBackend> backend;
};

// Every key the system reads, general keys first, then each tool's in table order.
const QList<Key> &all();
// The key's entry, or none for a key the system does not know.
std::optional<Key> find(const QString &key);

inline const QString providerSelected = QStringLiteral("providerSelected");
inline const QString executablePath = QStringLiteral("executablePath");
inline const QString timeoutSeconds = QStringLiteral("timeoutSeconds");
inline const QString changeDirectory = QStringLiteral("changeDirectory");
inline const QString apiKeyEnv = QStringLiteral("apiKeyEnv");
inline const QString apiKey = QStringLiteral("apiKey");
inline const QString apiKeyRef = QStringLiteral("apiKeyRef");
inline const QString baseURL = QStringLiteral("baseURL");
inline const QString temperature = QStringLiteral("temperature");
inline const QString maxTokens = QStringLiteral("max_tokens");
inline const QString codexChangeDirectoryEnabled = QStringLiteral("codex.changeDirectoryEnabled");
inline const QString codexChangeDirectory = QStringLiteral("codex.changeDirectory");

// A text control's binding: reads the value or "", writes the text as typed ("" included).
struct TextBinding {
    QString key;
    QString read(const AIProfile &profile) const;
    void write(AIProfile &profile, const QString &text) const;
};
TextBinding textBinding(const QString &key);

// A switch's binding: reads through AIProfile::configFlag with the row's default, writes "true" or
// "false". The editor stores a flipped switch at once.
struct FlagBinding {
    QString key;
    bool fallback = false;
    bool read(const AIProfile &profile) const;
    void write(AIProfile &profile, bool on) const;
};
FlagBinding flagBinding(const QString &key, bool fallback);

// The Change Directory field: "changeDirectory" when it holds more than blanks; else, for codex,
// the legacy folder while its legacy switch is on. Writing stores "changeDirectory" and, for codex
// only, removes both legacy keys.
struct ChangeDirectoryBinding {
    QString read(const AIProfile &profile) const;
    void write(AIProfile &profile, const QString &text) const;
};
ChangeDirectoryBinding changeDirectoryBinding();

// One entry of a choice picker.
struct Choice {
    QString title;
    QString tag;
    bool operator==(const Choice &) const = default;
};
// `label` tagged "" first (the tool's own default), then each value tagged with itself.
QList<Choice> choiceOptions(const QString &label, const QStringList &values);

// The key the Session ID field writes for that backend.
QString sessionIDKey(AIBackend backend);

// Whether the profile's key lives in the keychain ("apiKeyRef" not blank).
bool hasStoredAPIKey(const AIProfile &profile);

// The Base URL picker's id of its custom entry.
inline const QString customBaseURL = QStringLiteral("custom");
// The HTTP backend's presets in catalog order, any preset with the id "custom" left out.
QList<ModelCatalog::ServicePreset> servicePresetChoices(const ModelCatalogService &catalog);
// The preset whose base URL equals the trimmed "baseURL" exactly, else "custom" (blank included).
QString baseURLSelection(const AIProfile &profile, const QList<ModelCatalog::ServicePreset> &presets);
// "custom" stores ""; a preset stores its URL and fills a blank model with its placeholder; an
// unknown id changes nothing.
void applyBaseURLSelection(AIProfile &profile, const QString &selection,
                           const QList<ModelCatalog::ServicePreset> &presets);

} // namespace AIProfileConfigKeys
