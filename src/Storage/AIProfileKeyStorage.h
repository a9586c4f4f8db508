#pragma once

#include "Models/AIProfile.h"

#include <QUuid>

// Where AI profiles' API keys are kept outside the library. The profile repository stores a typed
// key before it writes a profile and deletes a profile's key after the profile's row is gone; the
// keyring-backed implementation lives with the backends, which storage may not depend on.
class AIProfileKeyStorage {
public:
    virtual ~AIProfileKeyStorage() = default;

    // The profile with a non-blank typed "apiKey" moved out of its settings and "apiKeyRef" naming
    // where it went; unchanged when there is no such key or it could not be stored. Never fails.
    virtual AIProfile storingAPIKeyInKeychain(const AIProfile &profile) = 0;
    // Removes the stored key of that profile; a missing key is fine. Never fails.
    virtual void deleteStoredAPIKey(const QUuid &profileID) = 0;
};
