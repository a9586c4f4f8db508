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
// key written into the profile's settings, a header's credential) by "[redacted]" in what came
// back, before anything of it is stored, logged, shown or written to a file: servers and proxies
// echo requests in their error bodies, and tools print their environment. Secrets go by exact value
// only, each looked for in every form it may have been sent or echoed in: as is (so also after
// "Bearer "), percent-encoded, JSON-escaped (\u escapes of ASCII too) and, for a URL's password,
// as the Basic authentication that sends it. Only a value that looks generated is a secret
// (looksGenerated: "postgres", "lm-studio", "sk-no-key-required", "credentials.json", a date are
// not), and such a value is replaced wherever it stands, whatever touches it (a CJK letter, a
// colour code, "_"): a generated key inside other text is still that key. Nothing else of a tool's
// answer changes: no shape rule applies to it, and every character beside a secret stays.
namespace SecretRedaction {

constexpr qsizetype minimumSecretLength = 8;

// Whether a value, trimmed, looks generated rather than written by a person: at least 12
// characters mixing letters and digits, or 20 of a base64 or hex alphabet, or a part of letters
// and digits mixed throughout ("Xk82mPq9Lw"); never words between separators ("sk-no-key-required",
// "my-keyvault-prod01", "keys/deploy_ed25519", "repo,read:org,workflow", "application/json"), a
// date or a time, a host's or a file's name, a path or a URL (a URL's password is a secret of its
// own).
bool looksGenerated(const QString &value);

// The forms of one secret, trimmed, longest first, without duplicates, and of the credential after
// its scheme ("token …", "Bearer …"); none for a value that does not look generated.
QStringList formsOf(const QString &secret);

// The passwords of the URLs in a text ("postgres://user:password@host/db"), as written and decoded,
// and the Basic authentication that sends a generated one.
QStringList urlPasswordsIn(const QString &text);

// The values of the credential headers in a list of headers, one a line or separated by commas,
// each "Name: value" or "Name=value" ("Authorization: Bearer …", "x-api-key=…"), as written and
// percent-decoded.
QStringList headerValuesIn(const QString &text);

// The secrets of a tool's environment, inherited from the application's or added for the run: the
// values of the variables whose names hold a credential (CredentialNames: "OPENAI_API_KEY_2",
// "MYSQL_PWD", "REDISCLI_AUTH"), the credential headers of a variable of headers
// ("ANTHROPIC_CUSTOM_HEADERS"), and the password of any URL.
QStringList secretsIn(const ProcessRunner::Environment &environment);

// The keys written into a profile's settings (its flags, base URL, a setting named for a key): the
// whole value of a setting named for a secret, and every credential-shaped part of the others.
QStringList configSecrets(const AIProfile &profile);

// The keys of a profile, which a tool may have been given or hold itself: the value of the
// variable "apiKeyEnv" names, as `environment` (the tool's) has it or else as the user's
// environment has it, the values of the variables a setting names as credential headers' sources
// (codex's "env_http_headers"), and the profile's stored key. May ask the keyring and the user's login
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
