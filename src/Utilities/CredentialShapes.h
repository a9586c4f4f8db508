#pragma once

#include <QString>
#include <QStringList>

// Text shaped as a credential, wherever it stands in a value or an output: the keys and tokens of
// the usual services ("sk-…", "ghp_…", "glpat-…", "AIza…", a JSON web token…), a bearer token, and
// the value after an option or assignment whose name holds a credential (CredentialNames:
// "--api-key X", "api_key=X", "GITHUB_PAT=X"). Case is ignored. Ordinary words ("token", "the bearer of") are
// not credentials: a bearer token inside a text must hold a digit. A shape is a guess: it is applied only to
// what the application builds itself (a command line it records, a profile's copy, the log), never to what a
// user wrote or a tool answered. Each function's cost follows the text's length.
namespace CredentialShapes {

// Whether any part of `text` has a credential's shape.
bool contains(const QString &text);
// `text` with each credential-shaped part replaced by "[redacted]"; everything else kept.
QString redacted(const QString &text);
// The credential-shaped parts of `text`, in order (a whole "Bearer …" value's token included); of
// the headers a table or an option gives, only those whose names say they hold a credential
// ("x-api-key", "X-Upstream-Authorization" without its scheme; never "Accept" or "X-Title").
QStringList credentialsIn(const QString &text);
// The variables an "env_http_headers" table names as the sources of credential headers
// ({"X-Api-Key" = "CORP_GATEWAY_KEY"}): the tool sends their values as credentials.
QStringList headerVariablesIn(const QString &text);
// A JSON document (UTF-8) with each string in it redacted as its decoded text is, so that an
// escape cannot hide a key nor a replacement break the document. Bytes outside the changed strings
// stay as they are: a document with nothing to hide comes back unchanged.
QByteArray redactedJson(const QByteArray &json);

} // namespace CredentialShapes
