/*
 * Creates, locks, unlocks and deletes a keyring collection through blocking calls on the D-Bus
 * session bus. create() draws a random password, wraps it in a secret tied to a newly opened
 * session, and keeps the returned object path together with that password. unlock() wraps the kept
 * password again in another new session, and remove() goes through unlock() first. Success is
 * judged by the type of the reply, while the text of a D-Bus error reply goes to the caller's
 * error string.
 */
#include "support/SecretServiceCollection.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QUuid>
#include <QVariantMap>

namespace {

const QString serviceName = QStringLiteral("org.freedesktop.secrets");
const QString servicePath = QStringLiteral("/org/freedesktop/secrets");
const QString serviceInterface = QStringLiteral("org.freedesktop.Secret.Service");
const QString internalInterface = QStringLiteral("org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface");

// The Secret Service's secret: (session, parameters, value, content type).
struct Secret {
    QDBusObjectPath session;
    QByteArray parameters;
    QByteArray value;
    QString contentType;
};

} // namespace

// Has to stand at global scope, after Secret is complete and before the first
// QVariant::fromValue() on one.
Q_DECLARE_METATYPE(Secret)

namespace {

// The order of the fields is the wire format, a D-Bus structure with signature (oayays).
// Reordering them here or in the reading operator changes what the service receives.
QDBusArgument &operator<<(QDBusArgument &argument, const Secret &secret)
{
    argument.beginStructure();
    argument << secret.session << secret.parameters << secret.value << secret.contentType;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, Secret &secret)
{
    argument.beginStructure();
    argument >> secret.session >> secret.parameters >> secret.value >> secret.contentType;
    argument.endStructure();
    return argument;
}

// Waits up to 10000 ms for the answer. `error` may be null and is written only for an error reply,
// as "<method>: <error name> <message>", so callers check the type of the returned message rather
// than the string.
QDBusMessage call(const QString &path, const QString &interface, const QString &method,
                  const QVariantList &arguments, QString *error)
{
    QDBusMessage message = QDBusMessage::createMethodCall(serviceName, path, interface, method);
    message.setArguments(arguments);
    QDBusMessage reply = QDBusConnection::sessionBus().call(message, QDBus::Block, 10000);
    if (reply.type() == QDBusMessage::ErrorMessage && error)
        *error =
            method + QStringLiteral(": ") + reply.errorName() + QStringLiteral(" ") + reply.errorMessage();
    return reply;
}

// The password travels in a "plain" session, opened on the same bus connection as the call.
std::optional<Secret> masterSecret(const QByteArray &password, QString *error)
{
    // QtDBus can marshal a Secret inside a QVariant only once its stream operators are registered.
    // Registering again on a later call is harmless.
    qDBusRegisterMetaType<Secret>();
    const QDBusMessage opened =
        call(servicePath, serviceInterface, QStringLiteral("OpenSession"),
             {QStringLiteral("plain"), QVariant::fromValue(QDBusVariant(QString()))}, error);
    // OpenSession answers with two values, the algorithm's output and the session's object path.
    // Only the second is used.
    if (opened.type() != QDBusMessage::ReplyMessage || opened.arguments().size() != 2)
        return std::nullopt;
    // The parameters stay empty because a plain session encrypts nothing and so has none to pass.
    return Secret{
        opened.arguments().at(1).value<QDBusObjectPath>(), {}, password, QStringLiteral("text/plain")};
}

} // namespace

std::optional<SecretServiceCollection> SecretServiceCollection::create(const QString &label, QString *error)
{
    // Id128 gives 32 hexadecimal digits without braces or hyphens.
    const QByteArray password = QUuid::createUuid().toByteArray(QUuid::Id128);
    const std::optional<Secret> master = masterSecret(password, error);
    if (!master)
        return std::nullopt;
    const QVariantMap properties = {{QStringLiteral("org.freedesktop.Secret.Collection.Label"), label}};
    const QDBusMessage created =
        call(servicePath, internalInterface, QStringLiteral("CreateWithMasterPassword"),
             {properties, QVariant::fromValue(*master)}, error);
    if (created.type() != QDBusMessage::ReplyMessage || created.arguments().isEmpty())
        return std::nullopt;
    // The password is kept because unlock() must present the same one again.
    return SecretServiceCollection(created.arguments().at(0).value<QDBusObjectPath>().path(), password);
}

bool SecretServiceCollection::lock(QString *error)
{
    // Lock takes an array of object paths, so even a single collection goes in a list.
    const QList<QDBusObjectPath> objects = {QDBusObjectPath(m_path)};
    const QDBusMessage reply =
        call(servicePath, serviceInterface, QStringLiteral("Lock"), {QVariant::fromValue(objects)}, error);
    return reply.type() == QDBusMessage::ReplyMessage;
}

bool SecretServiceCollection::unlock(QString *error)
{
    // A secret names the session it was made for, so each unlock opens a session and builds a new
    // one.
    const std::optional<Secret> master = masterSecret(m_password, error);
    if (!master)
        return false;
    const QDBusMessage reply =
        call(servicePath, internalInterface, QStringLiteral("UnlockWithMasterPassword"),
             {QVariant::fromValue(QDBusObjectPath(m_path)), QVariant::fromValue(*master)}, error);
    return reply.type() == QDBusMessage::ReplyMessage;
}

bool SecretServiceCollection::remove(QString *error)
{
    // Done without asking whether the collection is locked. When it fails, Delete is not attempted
    // and `error` holds what unlock() reported.
    if (!unlock(error))
        return false;
    const QDBusMessage reply = call(m_path, QStringLiteral("org.freedesktop.Secret.Collection"),
                                    QStringLiteral("Delete"), {}, error);
    return reply.type() == QDBusMessage::ReplyMessage;
}
