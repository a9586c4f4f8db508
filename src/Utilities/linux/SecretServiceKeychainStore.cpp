#include "Utilities/linux/SecretServiceKeychainStore.h"

#include <QStringDecoder>

#include <libsecret/secret.h>

namespace {

const SecretSchema *schema()
{
    static const SecretSchema value = {
        "app.vellumcraft.Vellumcraft.GenericPassword",
        SECRET_SCHEMA_NONE,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return &value;
}

// Maps a libsecret / GIO / D-Bus failure to a fixed status:
//   cancelled unlock prompt                         -> userCanceled (-128)
//   no bus, no Secret Service, no such collection   -> notAvailable (-25291)
//   access denied, authentication failed            -> authFailed (-25293)
//   locked collection or item                       -> interactionNotAllowed (-25308)
//   anything else                                   -> internalComponent (-26276)
qint32 statusFor(const GError *error)
{
    if (error->domain == SECRET_ERROR) {
        switch (error->code) {
        case SECRET_ERROR_IS_LOCKED:
            return KeychainStatus::interactionNotAllowed;
        case SECRET_ERROR_NO_SUCH_OBJECT:
            return KeychainStatus::notAvailable;
        default:
            return KeychainStatus::internalComponent;
        }
    }
    if (error->domain == G_DBUS_ERROR) {
        switch (error->code) {
        case G_DBUS_ERROR_SERVICE_UNKNOWN:
        case G_DBUS_ERROR_NAME_HAS_NO_OWNER:
        case G_DBUS_ERROR_NO_SERVER:
        case G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND:
        case G_DBUS_ERROR_SPAWN_EXEC_FAILED:
        case G_DBUS_ERROR_SPAWN_FAILED:
        case G_DBUS_ERROR_SPAWN_CHILD_EXITED:
        case G_DBUS_ERROR_SPAWN_CHILD_SIGNALED:
        case G_DBUS_ERROR_DISCONNECTED:
        case G_DBUS_ERROR_UNKNOWN_OBJECT:
            return KeychainStatus::notAvailable;
        case G_DBUS_ERROR_ACCESS_DENIED:
        case G_DBUS_ERROR_AUTH_FAILED:
            return KeychainStatus::authFailed;
        default:
            return KeychainStatus::internalComponent;
        }
    }
    if (error->domain == G_IO_ERROR) {
        if (error->code == G_IO_ERROR_CANCELLED)
            return KeychainStatus::userCanceled;
        if (error->code == G_IO_ERROR_PERMISSION_DENIED)
            return KeychainStatus::authFailed;
        // Failing to reach the session bus at all lands here.
        return KeychainStatus::notAvailable;
    }
    return KeychainStatus::internalComponent;
}

KeychainStoreError takeError(GError *error)
{
    const qint32 status = statusFor(error);
    g_error_free(error);
    return KeychainStoreError::unexpectedStatus(status);
}

} // namespace

Expected<std::optional<QString>, KeychainStoreError>
SecretServiceKeychainStore::read(const QString &service, const QString &account)
{
    const QByteArray serviceUtf8 = service.toUtf8();
    const QByteArray accountUtf8 = account.toUtf8();
    GError *error = nullptr;
    SecretValue *value = secret_password_lookup_binary_sync(schema(), nullptr, &error, "service",
                                                            serviceUtf8.constData(), "account",
                                                            accountUtf8.constData(), nullptr);
    if (error)
        return unexpected(takeError(error));
    if (!value)
        return std::optional<QString>();

    gsize length = 0;
    const gchar *bytes = secret_value_get(value, &length);
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(QByteArrayView(bytes, qsizetype(length)));
    const bool valid = !decoder.hasError();
    secret_value_unref(value);
    if (!valid)
        return unexpected(KeychainStoreError::invalidData());
    return std::optional<QString>(std::move(text));
}

Expected<void, KeychainStoreError> SecretServiceKeychainStore::save(const QString &value,
                                                                    const QString &service,
                                                                    const QString &account, bool)
{
    const QByteArray data = value.toUtf8();
    const QByteArray serviceUtf8 = service.toUtf8();
    const QByteArray accountUtf8 = account.toUtf8();
    const QByteArray label = service.toUtf8() + " (" + account.toUtf8() + ")";
    SecretValue *secret = secret_value_new(data.constData(), data.size(), "text/plain");
    GError *error = nullptr;
    // The service replaces an item with the same attributes, so saving twice leaves one item.
    secret_password_store_binary_sync(schema(), SECRET_COLLECTION_DEFAULT, label.constData(), secret,
                                      nullptr, &error, "service", serviceUtf8.constData(), "account",
                                      accountUtf8.constData(), nullptr);
    secret_value_unref(secret);
    if (error)
        return unexpected(takeError(error));
    return {};
}

Expected<void, KeychainStoreError> SecretServiceKeychainStore::remove(const QString &service,
                                                                      const QString &account)
{
    const QByteArray serviceUtf8 = service.toUtf8();
    const QByteArray accountUtf8 = account.toUtf8();
    GError *error = nullptr;
    const gboolean removed =
        secret_password_clear_sync(schema(), nullptr, &error, "service", serviceUtf8.constData(),
                                   "account", accountUtf8.constData(), nullptr);
    if (error)
        return unexpected(takeError(error));
    if (!removed)
        return unexpected(KeychainStoreError::unexpectedStatus(KeychainStatus::itemNotFound));
    return {};
}
