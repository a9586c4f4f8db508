/*
 * Keeps a profile's API key in the keychain and leaves only a reference to it in the profile's
 * config. The reference is the account name derived from the profile's ID, so saving, reading and
 * deleting all reach the same item. Reading falls back to a plain key in the config, which covers
 * profiles whose key was never moved.
 */
#include "Backends/AIProfileAPIKeyStore.h"

#include "Utilities/AppInfo.h"
#include "Utilities/AppLog.h"
#include "Utilities/UnicodeText.h"
#include "Utilities/UuidText.h"

namespace {

const QString apiKeyName = QStringLiteral("apiKey");
const QString apiKeyRefName = QStringLiteral("apiKeyRef");

} // namespace

const QString &AIProfileAPIKeyStore::service()
{
    // Thread-safe once-only initialisation.
    static const QString name = AppInfo::bundleIdentifier() + QStringLiteral(".ai-profile");
    return name;
}

QString AIProfileAPIKeyStore::account(const QUuid &profileID)
{
    return QStringLiteral("keychain:api-key:") + UuidText::format(profileID);
}

AIProfile AIProfileAPIKeyStore::storingAPIKeyInKeychain(const AIProfile &profile)
{
    const QString key = UnicodeText::trimmed(profile.config.value(apiKeyName));
    // A blank key changes nothing: a reference from an earlier save stays, and so does its
    // keychain item.
    if (key.isEmpty())
        return profile;
    const QString itemAccount = account(profile.id);
    if (auto saved = m_keychain.save(key, service(), itemAccount, true); !saved) {
        AppLog::error(AppLog::storage(), "Failed to store API key for profile %1: %2",
                      UuidText::format(profile.id), saved.error().description());
        // The plain key stays in the config, so storedAPIKey() still finds it.
        return profile;
    }
    AIProfile stored = profile;
    stored.config.insert(apiKeyRefName, itemAccount);
    stored.config.remove(apiKeyName);
    return stored;
}

std::optional<QString> AIProfileAPIKeyStore::storedAPIKey(const AIProfile &profile)
{
    const auto reference = profile.config.constFind(apiKeyRefName);
    // A reference copied from a profile with another ID does not match and is ignored.
    if (reference != profile.config.cend() && *reference == account(profile.id)) {
        auto value = m_keychain.read(service(), *reference);
        // A failed read, a missing item and a blank value all fall through to the plain key.
        if (value && *value && !UnicodeText::trimmed(**value).isEmpty())
            return **value;
    }
    const QString plain = UnicodeText::trimmed(profile.config.value(apiKeyName));
    if (!plain.isEmpty())
        return plain;
    return std::nullopt;
}

void AIProfileAPIKeyStore::deleteStoredAPIKey(const QUuid &profileID)
{
    auto removed = m_keychain.remove(service(), account(profileID));
    if (removed)
        return;
    const KeychainStoreError &error = removed.error();
    // An item that is already gone counts as deleted, so deleting twice logs no error.
    if (error.kind == KeychainStoreError::Kind::unexpectedStatus &&
        error.status == KeychainStatus::itemNotFound)
        return;
    AppLog::error(AppLog::storage(), "Failed to delete API key for profile %1: %2",
                  UuidText::format(profileID), error.description());
}
