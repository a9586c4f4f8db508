#pragma once

// The AI profiles screen's world for a test: the seeded encrypted library, API keys in a keyring in
// memory, the real availability service and model catalog, a hub that records what it posts, and
// the profiles model over all of them.
#include "Backends/AIProfileAPIKeyStore.h"
#include "Backends/AIProfileAvailabilityService.h"
#include "Backends/ModelCatalogService.h"
#include "Services/Shell/NotificationHub.h"
#include "Storage/AIProfileRepository.h"
#include "Utilities/UuidText.h"
#include "Views/AIProfiles/AIProfileViewModel.h"
#include "support/InMemoryKeychainStore.h"
#include "support/SeededLibrary.h"

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <QThreadPool>

#include <memory>

// A small model catalog: claude lists two models (one deprecated one more), codex one, gemini and
// opencode none; the HTTP backend one model and two presets beside the catalog's "custom".
inline QString writeTestCatalog(const QTemporaryDir &folder)
{
    const QString path = folder.filePath(QStringLiteral("models.json"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("could not write the test catalog");
    file.write(R"({"version": "test", "providers": [
  {"id": "claudeCLI", "name": "Claude", "status": "ok", "models": [
    {"id": "claude-opus", "displayName": "Opus", "status": "ok", "recommended": false, "default": false},
    {"id": "claude-old", "displayName": "Old", "status": "deprecated", "recommended": false, "default": false},
    {"id": "claude-sonnet", "displayName": "Sonnet", "status": "ok", "recommended": true, "default": true}]},
  {"id": "codexCLI", "name": "Codex", "status": "ok", "models": [
    {"id": "gpt-5-codex", "displayName": "GPT-5 Codex", "status": "ok", "recommended": false, "default": true}]},
  {"id": "geminiCLI", "name": "Gemini", "status": "ok", "models": []},
  {"id": "openAICompatibleAPI", "name": "API", "status": "ok", "models": [
    {"id": "gpt-4.1-mini", "displayName": "GPT-4.1 mini", "status": "ok", "recommended": true, "default": false}],
   "servicePresets": [
    {"id": "custom", "name": "Custom", "baseURL": "", "endpointPath": "", "modelPlaceholder": ""},
    {"id": "openai", "name": "OpenAI", "baseURL": "https://api.openai.com/v1", "endpointPath": "/responses",
     "modelPlaceholder": "gpt-4.1-mini"},
    {"id": "local", "name": "Local server", "baseURL": "http://127.0.0.1:1234/v1",
     "endpointPath": "/chat/completions", "modelPlaceholder": "local-model"}]}]})");
    return path;
}

struct AIProfileLibraryFixture {
    AIProfileLibraryFixture()
    {
        QObject::connect(&hub, &NotificationHub::posted, &hub,
                         [this](const QString &name, const QUuid &object) {
                             posted.append(name + QLatin1Char(' ') + UuidText::format(object));
                         });
    }

    static QString notice(const QUuid &id)
    {
        return NotificationHub::aiProfilesDidChange + QLatin1Char(' ') + UuidText::format(id);
    }

    // A profile written straight to the library, as another screen or an earlier session left it.
    AIProfile store(const QString &name, AIBackend backend = AIBackend::claudeCLI, bool isDefault = false,
                    const StringDictionary &config = {})
    {
        AIProfile profile;
        profile.id = QUuid::createUuid();
        profile.name = name;
        profile.backend = backend;
        profile.config = config;
        profile.isDefault = isDefault;
        profile.createdAt = QDateTime(QDate(2026, 5, 2), QTime(8, 30), Qt::UTC);
        profile.updatedAt = profile.createdAt;
        if (!repository.saveProfile(profile))
            qFatal("could not store %s", qPrintable(name));
        return *stored(profile.id);
    }

    std::optional<AIProfile> stored(const QUuid &id) const
    {
        auto read = repository.fetchProfile(id);
        return read ? *read : std::nullopt;
    }

    QStringList listedNames() const
    {
        QStringList names;
        for (const AIProfile &profile : model.profiles())
            names.append(profile.name);
        return names;
    }

    // Makes every insert and update of profiles fail, as a full disk would.
    void refuseProfileWrites()
    {
        for (const char *when : {"INSERT", "UPDATE", "DELETE"})
            if (!library.exec(QStringLiteral("CREATE TRIGGER refuse%1 BEFORE %1 ON ai_profiles "
                                             "BEGIN SELECT RAISE(ABORT, 'disk full'); END")
                                  .arg(QString::fromLatin1(when))))
                qFatal("could not break the profiles table");
    }

    SeededLibrary library;
    InMemoryKeychainStore keychain;
    std::shared_ptr<AIProfileAPIKeyStore> apiKeys = std::make_shared<AIProfileAPIKeyStore>(keychain);
    AIProfileRepository repository{library.pool(), apiKeys};
    QThreadPool pool;
    AIProfileAvailabilityService availability{repository, keychain, pool};
    QTemporaryDir catalogFolder;
    ModelCatalogService catalog{QStringList{writeTestCatalog(catalogFolder)}};
    NotificationHub hub;
    AIProfileViewModel model{repository, apiKeys, availability, catalog, hub};
    QStringList posted;
};
