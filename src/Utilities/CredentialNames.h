#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

// The one rule for whether a name says its value is a credential, whatever names it: a variable of
// a tool's environment ("OPENAI_API_KEY_2", "PGPASSWORD", "MYSQL_PWD"), a profile setting's key
// ("apiKey", "accessToken"), a header ("X-Upstream-Authorization", "Cookie") or a name in a text the
// application builds ("GITHUB_PAT=…", "client_secret: …"). A name counts by its words: any of them
// is a key, token, secret, password, PAT, credential, auth or cookie, unless its last word says what
// kind of value it holds ("PASSWORD_STORE_DIR", "KEY_VAULT_NAME", "GITHUB_TOKEN_SCOPES",
// "AWS_CREDENTIAL_EXPIRATION") or the token it names is counted ("MAX_TOKENS", "maxTokenCount").
namespace CredentialNames {

// The words of a name: split at anything but letters and digits and where a lower-case letter meets
// an upper-case one ("maxOutputTokens", "X-Api-Key"), lower-cased, digits at a word's end dropped
// ("KEY2", "TOKEN_2"), words left empty dropped.
QStringList words(QStringView name);

// Whether a word of a name says the value is a credential ("key", "token", "pgpassword", "ghtoken").
bool isCredentialWord(QStringView word);

// Whether the name's words say its value is a credential.
bool holdsCredential(QStringView name);

// Whether the name is an "Authorization" header's, whose value may start with a scheme ("Bearer").
bool namesAuthorization(QStringView name);

} // namespace CredentialNames
