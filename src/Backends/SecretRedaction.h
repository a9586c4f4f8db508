#pragma once

#include "Backends/ProcessRunner.h"
#include "Backends/RunError.h"
#include "Backends/RunResult.h"
#include "Models/AIProfile.h"
#include "Utilities/CancellationToken.h"
#include "Utilities/Expected.h"
#include "Utilities/KeychainStore.h"

#include <QString>
#include <QStringList>

// Replaces the secrets a run sent (an API key, a token handed to a tool) by "[redacted]" in what
// came back, before anything of it is stored, logged or shown: servers and proxies echo requests in
// their error bodies, and tools print their environment. Each secret is looked for in every form
// it may have been sent or echoed in: as is (so also after "Bearer "), percent-encoded and
// JSON-escaped.
namespace SecretRedaction {

// The forms of one secret, longest first, without duplicates; none for a blank secret.
QStringList formsOf(const QString &secret);

// The values of the variables whose names mark them as credentials ("…_API_KEY", "…TOKEN",
// "…SECRET"), as a profile hands them to a tool.
QStringList secretsIn(const ProcessRunner::Environment &environment);

// The keys of a profile, which a tool may have been given or hold itself: the value of the
// variable "apiKeyEnv" names, as `environment` (the tool's) has it or else as the user's
// environment has it, and the profile's stored key. May ask the keyring and the user's login
// shells; blocks.
QStringList profileKeys(const AIProfile &profile, const ProcessRunner::Environment &environment,
                        KeychainStore &keychain, const CancellationToken &token);

// `text` with every form of every secret replaced, and every credential-shaped part
// (CredentialShapes).
QString redacted(const QString &text, const QStringList &secrets);

// Every text a result or failure carries, redacted.
RunResult redacted(const RunResult &result, const QStringList &secrets);
BackendFailure redacted(const BackendFailure &failure, const QStringList &secrets);
Expected<RunResult, BackendFailure> redacted(const Expected<RunResult, BackendFailure> &outcome,
                                             const QStringList &secrets);

} // namespace SecretRedaction
