#include "Models/AIProfile.h"

#include "Models/HashSupport.h"
#include "Models/JsonRecordReader.h"
#include "Utilities/CredentialNames.h"
#include "Utilities/CredentialShapes.h"
#include "Utilities/UnicodeText.h"
#include "Utilities/UuidText.h"

#include <QSet>
#include <QStringList>

#include <algorithm>
#include <utility>

namespace {

// An optional sign and one or more ASCII digits, nothing else. QString::toLongLong alone would
// also take blanks around the number and, with base 0, "0x" prefixes.
std::optional<qint64> parseDecimalInteger(const QString &text)
{
    qsizetype digitsFrom = 0;
    if (text.startsWith(u'+') || text.startsWith(u'-'))
        digitsFrom = 1;
    if (digitsFrom == text.size())
        return std::nullopt;
    for (qsizetype i = digitsFrom; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
    }
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt; // beyond the signed 64-bit range
    return value;
}

const QString redactedText = QStringLiteral("[redacted]");

bool isSensitiveQueryName(const QString &encodedName)
{
    QByteArray name = encodedName.toUtf8();
    name.replace('+', ' ');
    const QString lowered = UnicodeText::lowercased(QUrl::fromPercentEncoding(name));
    return lowered.contains(u"key") || lowered.contains(u"token") || lowered.contains(u"secret") ||
           lowered.contains(u"password");
}

// The position of "=" in a query item whose value must be hidden, else -1.
qsizetype sensitiveValueStart(const QString &item)
{
    const qsizetype equals = item.indexOf(u'=');
    if (equals <= 0 || equals + 1 == item.size())
        return -1;
    return isSensitiveQueryName(item.left(equals)) ? equals : -1;
}

// Whether a name holds a number of tokens ("max_tokens", "maxTokens", "budget_tokens",
// "tokenLimit") rather than a token: "tokens", or "token" with a word of amount.
bool namesTokenCount(const QString &name)
{
    static const QSet<QString> amounts{
        QStringLiteral("max"),     QStringLiteral("min"),   QStringLiteral("maximum"),
        QStringLiteral("minimum"), QStringLiteral("limit"), QStringLiteral("budget"),
        QStringLiteral("count"),   QStringLiteral("num"),   QStringLiteral("number"),
    };
    const QStringList words = CredentialNames::words(name);
    if (words.contains(QStringLiteral("tokens")))
        return true;
    return words.contains(QStringLiteral("token")) &&
           std::any_of(words.cbegin(), words.cend(),
                       [](const QString &word) { return amounts.contains(word); });
}

bool hasUserInfo(const QUrl &url)
{
    return !url.userInfo(QUrl::FullyEncoded).isEmpty();
}

} // namespace

bool AIProfile::configFlag(const QString &key, bool fallback) const
{
    const auto it = config.constFind(key);
    if (it == config.constEnd())
        return fallback;
    const QString value = UnicodeText::lowercased(UnicodeText::trimmed(it.value()));
    if (value == u"1" || value == u"true" || value == u"yes" || value == u"on")
        return true;
    if (value == u"0" || value == u"false" || value == u"no" || value == u"off")
        return false;
    return fallback;
}

std::optional<qint64> AIProfile::configInteger(const QString &key) const
{
    const QString value = UnicodeText::trimmed(config.value(key));
    if (value.isEmpty())
        return std::nullopt;
    return parseDecimalInteger(value);
}

bool AIProfile::providerSelected() const
{
    return configFlag(QStringLiteral("providerSelected"), true);
}

QString AIProfile::displayName() const
{
    const QString trimmedName = UnicodeText::trimmed(name);
    return trimmedName.isEmpty() ? QStringLiteral("Untitled profile") : trimmedName;
}

QString AIProfile::backendSummary() const
{
    const QString trimmedModel = UnicodeText::trimmed(model);
    if (trimmedModel.isEmpty())
        return label(backend);
    return label(backend) + QStringLiteral(" [") + trimmedModel + u']';
}

QString AIProfile::displayLabel() const
{
    return backendSummary() + u' ' + displayName();
}

QString AIProfile::choiceLabel() const
{
    return isDefault ? QStringLiteral("(default) ") + displayLabel() : displayLabel();
}

bool AIProfile::isSensitiveConfigKey(const QString &key)
{
    return CredentialNames::holdsCredential(key);
}

namespace {

// A setting whose whole value is kept from view: a secret's name, the settings that say where the
// profile's key is kept, or a number-of-tokens name holding anything but a whole number.
bool hidesWholeValue(const QString &key, const QString &value)
{
    if (AIProfile::isSensitiveConfigKey(key) || key == u"apiKeyEnv" || key == u"apiKeyRef")
        return true;
    const QString trimmed = UnicodeText::trimmed(value);
    return namesTokenCount(key) && !trimmed.isEmpty() && !parseDecimalInteger(trimmed);
}

} // namespace

bool AIProfile::isSensitiveConfigSetting(const QString &key, const QString &value)
{
    return hidesWholeValue(key, value) || CredentialShapes::contains(value);
}

QString AIProfile::redactedConfigValue(const QString &value)
{
    return UnicodeText::trimmed(value).isEmpty() ? QString() : QStringLiteral("[redacted]");
}

bool AIProfile::urlHoldsCredentials(const QUrl &url)
{
    if (hasUserInfo(url))
        return true;
    if (!url.hasQuery())
        return false;
    const QStringList items = url.query(QUrl::FullyEncoded).split(u'&');
    return std::any_of(items.cbegin(), items.cend(),
                       [](const QString &item) { return sensitiveValueStart(item) >= 0; });
}

QString AIProfile::redactedURLText(const QUrl &url)
{
    // Built from the encoded parts: QUrl would percent-encode the brackets of "[redacted]" itself.
    QString text =
        url.toString(QUrl::FullyEncoded | QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment);
    if (hasUserInfo(url)) {
        const QString authorityStart =
            url.scheme().isEmpty() ? QStringLiteral("//") : url.scheme() + QStringLiteral("://");
        if (text.startsWith(authorityStart))
            text.insert(authorityStart.size(), redactedText + u'@');
    }
    if (url.hasQuery()) {
        QStringList items = url.query(QUrl::FullyEncoded).split(u'&');
        for (QString &item : items) {
            if (const qsizetype equals = sensitiveValueStart(item); equals >= 0)
                item = item.left(equals + 1) + redactedText;
        }
        text += u'?' + items.join(u'&');
    }
    if (url.hasFragment())
        text += u'#' + url.fragment(QUrl::FullyEncoded);
    return text;
}

AIProfile AIProfile::redactedForSnapshot() const
{
    AIProfile copy = *this;
    for (auto it = copy.config.begin(); it != copy.config.end(); ++it) {
        if (hidesWholeValue(it.key(), it.value())) {
            it.value() = redactedConfigValue(it.value());
            continue;
        }
        if (it.key() == u"baseURL") {
            // Tolerant parsing finds credentials in every text the HTTP backend would send to; a
            // base URL without any stays exactly as typed.
            const QUrl url(UnicodeText::trimmed(it.value()), QUrl::TolerantMode);
            if (url.isValid() && urlHoldsCredentials(url))
                it.value() = redactedURLText(url);
        }
        // A key inside a value (extra flags, a note, a URL's path) goes; the rest of the value stays.
        it.value() = CredentialShapes::redacted(it.value());
    }
    if (copy.systemPrompt)
        copy.systemPrompt = CredentialShapes::redacted(*copy.systemPrompt);
    // The user's own texts may hold a key as well ("uses sk-… on the team account"): the snapshot
    // and a package's copy keep none of it.
    copy.name = CredentialShapes::redacted(copy.name);
    copy.description = CredentialShapes::redacted(copy.description);
    copy.model = CredentialShapes::redacted(copy.model);
    return copy;
}

void AIProfile::writeJson(JsonWriter &writer, JsonDateForm dateForm) const
{
    writer.beginObject();
    writer.key(u"id").value(UuidText::format(id));
    writer.key(u"name").value(name);
    writer.key(u"description").value(description);
    writer.key(u"backend").value(rawValue(backend));
    writer.key(u"model").value(model);
    if (systemPrompt)
        writer.key(u"systemPrompt").value(*systemPrompt);
    writer.key(u"config");
    writeStringDictionary(writer, config);
    writer.key(u"isDefault").value(isDefault);
    writer.key(u"createdAt").value(JsonDate::format(createdAt, dateForm));
    writer.key(u"updatedAt").value(JsonDate::format(updatedAt, dateForm));
    writer.endObject();
}

QByteArray AIProfile::toJson(JsonDateForm dateForm, JsonWriteOptions options) const
{
    JsonWriter writer(options);
    writeJson(writer, dateForm);
    return writer.take();
}

Expected<AIProfile, DecodingError> AIProfile::fromJson(const QJsonObject &object, JsonDateForm dateForm)
{
    JsonRecordReader in(object, dateForm);
    AIProfile profile;
    profile.id = in.uuid(u"id");
    profile.name = in.string(u"name");
    profile.description = in.string(u"description", QString());
    profile.backend = in.enumeration<AIBackend>(u"backend");
    profile.model = in.string(u"model");
    profile.systemPrompt = in.optionalString(u"systemPrompt");
    profile.config = readStringDictionary(in, u"config");
    profile.isDefault = in.boolean(u"isDefault", false);
    profile.createdAt = in.date(u"createdAt");
    profile.updatedAt = in.date(u"updatedAt");
    if (in.failed())
        return unexpected(in.error());
    return profile;
}

size_t qHash(const AIProfile &profile, size_t seed)
{
    return qHashMulti(seed, profile.id, profile.name, profile.description, profile.backend, profile.model,
                      optionalHash(profile.systemPrompt), qHashStringDictionary(profile.config),
                      profile.isDefault, profile.createdAt, profile.updatedAt);
}
