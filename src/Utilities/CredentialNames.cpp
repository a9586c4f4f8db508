#include "Utilities/CredentialNames.h"

#include <algorithm>
#include <iterator>

namespace CredentialNames {

namespace {

bool isLower(QChar c)
{
    return c.isLower();
}

// Words whose value is a credential wherever they stand in a name.
constexpr QStringView credentialWords[] = {
    u"key",         u"keys",     u"apikey", u"token",  u"secret",        u"secrets",
    u"pat",         u"password", u"passwd", u"pwd",    u"passphrase",    u"credential",
    u"credentials", u"creds",    u"auth",   u"cookie", u"authorization", u"cookies",
};

// The word run together with another: "PGPASSWORD", "GHTOKEN", "OPENAIAPIKEY", "clientsecret".
constexpr QStringView credentialParts[] = {u"password", u"passwd", u"passphrase"};
constexpr QStringView credentialEndings[] = {u"apikey",    u"token",     u"secret",
                                             u"accesskey", u"secretkey", u"privatekey"};

// A last word that says what kind of value the name holds: a place, a name, a time, a count, a
// choice. Such a value is never the credential itself.
constexpr QStringView kindWords[] = {
    u"name",    u"names",    u"region",    u"zone",       u"location",  u"file",     u"files",    u"filename",
    u"path",    u"paths",    u"dir",       u"dirs",       u"directory", u"folder",   u"home",     u"url",
    u"urls",    u"uri",      u"host",      u"hostname",   u"port",      u"endpoint", u"socket",   u"sock",
    u"time",    u"date",     u"timestamp", u"expiration", u"expiry",    u"expires",  u"ttl",      u"timeout",
    u"scope",   u"scopes",   u"profile",   u"type",       u"kind",      u"method",   u"mode",     u"format",
    u"version", u"count",    u"max",       u"min",        u"limit",     u"size",     u"length",   u"tokens",
    u"env",     u"prefix",   u"header",    u"field",      u"param",     u"helper",   u"provider", u"source",
    u"enabled", u"required", u"store",     u"command",    u"cmd"};

// Words that make a token a number of them ("max_token", "tokenBudget").
constexpr QStringView amountWords[] = {u"max",    u"min",   u"maximum", u"minimum", u"limit",
                                       u"budget", u"count", u"num",     u"number"};

template <std::size_t N> bool among(const QStringView (&list)[N], QStringView word)
{
    return std::find(std::begin(list), std::end(list), word) != std::end(list);
}

} // namespace

QStringList words(QStringView name)
{
    QStringList found;
    QString word;
    QChar previous;
    const auto flush = [&] {
        while (!word.isEmpty() && word.back().isDigit())
            word.chop(1);
        if (!word.isEmpty())
            found.append(word.toLower());
        word.clear();
    };
    for (const QChar c : name) {
        if (!c.isLetterOrNumber()) {
            flush();
        } else {
            if (c.isUpper() && isLower(previous))
                flush();
            word.append(c);
        }
        previous = c;
    }
    flush();
    return found;
}

bool isCredentialWord(QStringView word)
{
    if (among(credentialWords, word))
        return true;
    return std::any_of(std::begin(credentialParts), std::end(credentialParts),
                       [&](QStringView part) { return word.contains(part); }) ||
           std::any_of(std::begin(credentialEndings), std::end(credentialEndings),
                       [&](QStringView ending) { return word.endsWith(ending); });
}

bool holdsCredential(QStringView name)
{
    const QStringList all = words(name);
    if (all.isEmpty() || among(kindWords, all.last()))
        return false;
    // "PWD" alone is the shell's working folder; "MYSQL_PWD" a password.
    if (all.size() == 1 && all.first() == u"pwd")
        return false;
    bool token = false;
    bool other = false;
    for (const QString &word : all) {
        if (!isCredentialWord(word))
            continue;
        (word.endsWith(u"token") ? token : other) = true;
    }
    if (other)
        return true;
    return token && std::none_of(all.cbegin(), all.cend(),
                                 [](const QString &word) { return among(amountWords, QStringView(word)); });
}

bool namesAuthorization(QStringView name)
{
    const QStringList all = words(name);
    return !all.isEmpty() && all.last() == u"authorization";
}

} // namespace CredentialNames
