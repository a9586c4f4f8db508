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

// Replaces the secrets a run knows it handed over (an API key, a token in the tool's environment, a
// key written into the profile's settings) by "[redacted]" in what came back, before anything of it
// is stored, logged, shown or written to a file: servers and proxies echo requests in their error
// bodies, and tools print their environment. Secrets go by exact value only, each looked for in
// every form it may have been sent or echoed in: as is (so also after "Bearer "), percent-encoded
// and JSON-escaped. Nothing else of a tool's answer changes: no shape rule applies to it, and a
// value shorter than minimumSecretLength is no secret, so that ordinary text is never rewritten.
namespace SecretRedaction {

constexpr qsizetype minimumSecretLength = 8;

// The forms of one secret, longest first, without duplicates; none for a blank secret or one shorter
// than minimumSecretLength.
QStringList formsOf(const QString &secret);

// Whether a variable's name says it holds a credential: its last word is a key, token or secret
// ("OPENAI_API_KEY", "GITHUB_TOKEN", "CLIENT_SECRET"), or a word names a password.
bool isCredentialVariable(const QString &name);

// The values of the variables whose names mark them as credentials, as a tool's environment holds
// them: inherited from the application's or added for the run.
QStringList secretsIn(const ProcessRunner::Environment &environment);

// The keys written into a profile's settings (its flags, base URL, a setting named for a key): the
// whole value of a setting named for a secret, and every credential-shaped part of the others.
QStringList configSecrets(const AIProfile &profile);

// The keys of a profile, which a tool may have been given or hold itself: the value of the
// variable "apiKeyEnv" names, as `environment` (the tool's) has it or else as the user's
// environment has it, and the profile's stored key. May ask the keyring and the user's login
// shells; blocks.
QStringList profileKeys(const AIProfile &profile, const ProcessRunner::Environment &environment,
                        KeychainStore &keychain, const CancellationToken &token);

// `text` with every form of every secret replaced, in one pass over it.
QString redacted(const QString &text, const QStringList &secrets);

// Every text a result or failure carries, redacted.
RunResult redacted(const RunResult &result, const QStringList &secrets);
BackendFailure redacted(const BackendFailure &failure, const QStringList &secrets);
Expected<RunResult, BackendFailure> redacted(const Expected<RunResult, BackendFailure> &outcome,
                                             const QStringList &secrets);

} // namespace SecretRedaction
