#pragma once

#include "Models/AIBackend.h"
#include "Models/DecodingError.h"
#include "Models/StringDictionary.h"
#include "Utilities/Expected.h"
#include "Utilities/JsonDate.h"
#include "Utilities/JsonWriter.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <optional>

// How prompts are run: a backend, a model, an optional system prompt and the backend's settings.
// Every setting is held as text; flags and numbers are read back through configFlag and
// configInteger.
struct AIProfile {
    QUuid id;
    QString name;
    QString description;
    AIBackend backend = AIBackend::claudeCLI;
    QString model;
    std::optional<QString> systemPrompt{};
    StringDictionary config;
    bool isDefault = false;
    QDateTime createdAt;
    QDateTime updatedAt;

    // "1", "true", "yes", "on" and "0", "false", "no", "off" in any case and with blanks around;
    // a missing, blank or other value gives the fallback.
    bool configFlag(const QString &key, bool fallback) const;
    // An optional sign and decimal digits within the signed 64-bit range; anything else (a
    // missing or blank value included) gives nothing.
    std::optional<qint64> configInteger(const QString &key) const;
    // Whether the user has chosen the backend; a profile without the setting counts as chosen.
    bool providerSelected() const;

    QString displayName() const;
    QString backendSummary() const;
    QString displayLabel() const;
    QString choiceLabel() const;

    // The copy stored with runs and exported: values of settings named for secrets blanked, keys
    // kept, credentials written into "baseURL" replaced as redactedURLText does, and every
    // credential-shaped part of the other values and of the system prompt replaced (CredentialShapes).
    AIProfile redactedForSnapshot() const;
    // Whether a setting's name says it holds a secret, by the rule every name goes by
    // (CredentialNames: "apiKey", "accessToken", "DB_PASSWORD"; never "max_tokens", "tokenLimit").
    static bool isSensitiveConfigKey(const QString &key);
    // The name as above, or a value holding a credential's shape anywhere ("sk-…", "ghp_…",
    // "Bearer …", a JSON web token, "--api-key …"), or a number-of-tokens name holding anything but
    // a whole number.
    static bool isSensitiveConfigSetting(const QString &key, const QString &value);
    static QString redactedConfigValue(const QString &value);

    // A URL as text (fully encoded) with what may carry a credential shown as "[redacted]": the
    // user information as a whole, and the non-empty value of every query parameter whose name
    // contains "key", "token", "secret" or "password" in any case. Everything else is kept.
    static QString redactedURLText(const QUrl &url);
    // Whether redactedURLText would hide anything in `url`.
    static bool urlHoldsCredentials(const QUrl &url);

    // One object with the field names as keys, in field order; an absent systemPrompt is left out.
    void writeJson(JsonWriter &writer, JsonDateForm dateForm) const;
    QByteArray toJson(JsonDateForm dateForm, JsonWriteOptions options = {}) const;
    // description and isDefault default to "" and false; systemPrompt may be missing or null;
    // every other key is required.
    static Expected<AIProfile, DecodingError> fromJson(const QJsonObject &object, JsonDateForm dateForm);

    bool operator==(const AIProfile &) const = default;
};

size_t qHash(const AIProfile &profile, size_t seed = 0);
