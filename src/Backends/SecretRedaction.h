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
// and JSON-escaped, and only where it stands whole, not inside a longer word. Nothing else of a
// tool's answer changes: no shape rule applies to it, and a value that could not be a key
// (couldBeKey: "postgres", "lm-studio", a path) is no secret, so that ordinary text is never
// rewritten. The blanks around a secret and every character beside it stay.
namespace SecretRedaction {

constexpr qsizetype minimumSecretLength = 8;

// Whether a value, trimmed, could be a key: at least minimumSecretLength characters with both
// letters and digits, or at least 16 characters without a blank; never a path or a URL (a URL's
// password is a secret of its own).
bool couldBeKey(const QString &value);

// The forms of one secret, trimmed, longest first, without duplicates; none for a value that could
// not be a key.
QStringList formsOf(const QString &secret);

// Whether a variable's name says it holds a credential: any of its words is a key, token, secret,
// password, PAT or credential ("OPENAI_API_KEY_2", "AWS_BEARER_TOKEN_BEDROCK", "PGPASSWORD"), unless
// its last word says the value is a place or a count ("PASSWORD_STORE_DIR", "MAX_TOKENS").
bool isCredentialVariable(const QString &name);

// The passwords of the URLs in a text ("postgres://user:password@host/db"), as written and decoded.
QStringList urlPasswordsIn(const QString &text);

// The secrets of a tool's environment, inherited from the application's or added for the run: the
// values of the variables whose names mark them as credentials, and the password of any URL.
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
