#include "Utilities/linux/SecretServiceKeychainStore.h"

#include <QStringDecoder>

#include <libsecret/secret.h>

#include <utility>

namespace {

// Items this store creates carry the schema's name ("xdg:schema") beside "service" and "account".
const SecretSchema *storeSchema()
{
    static const SecretSchema value = {"app.vellumcraft.Vellumcraft.GenericPassword",
                                       SECRET_SCHEMA_NONE,
                                       {
                                           {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                           {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                           {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
                                       },
                                       0,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr};
    return &value;
}

// Finding and deleting go by "service" and "account" alone, so that an item someone wrote by hand
// with the same attributes (secret-tool store) is the same item.
const SecretSchema *matchSchema()
{
    static const SecretSchema value = {"app.vellumcraft.Vellumcraft.GenericPassword",
                                       SECRET_SCHEMA_DONT_MATCH_NAME,
                                       {
                                           {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                           {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                           {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
                                       },
                                       0,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr};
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

// Owns the list of SecretItem a search returns.
struct ItemList {
    GList *list = nullptr;

    explicit ItemList(GList *items) : list(items) {}
    ItemList(ItemList &&other) noexcept : list(std::exchange(other.list, nullptr)) {}
    ItemList(const ItemList &) = delete;
    ItemList &operator=(const ItemList &) = delete;
    ItemList &operator=(ItemList &&) = delete;
    ~ItemList() { g_list_free_full(list, g_object_unref); }

    bool isEmpty() const { return list == nullptr; }
};

// The items with the service and account, locked ones included. `flags` adds SECRET_SEARCH_UNLOCK
// (which may ask the user) or SECRET_SEARCH_LOAD_SECRETS to SECRET_SEARCH_ALL.
Expected<ItemList, KeychainStoreError> findItems(const QString &service, const QString &account, int flags)
{
    const QByteArray serviceUtf8 = service.toUtf8();
    const QByteArray accountUtf8 = account.toUtf8();
    GError *error = nullptr;
    SecretService *secretService = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
    if (error)
        return unexpected(takeError(error));
    GHashTable *attributes = secret_attributes_build(matchSchema(), "service", serviceUtf8.constData(),
                                                     "account", accountUtf8.constData(), nullptr);
    GList *found = secret_service_search_sync(secretService, matchSchema(), attributes,
                                              SecretSearchFlags(SECRET_SEARCH_ALL | flags), nullptr, &error);
    g_hash_table_unref(attributes);
    g_object_unref(secretService);
    ItemList items(found);
    if (error)
        return unexpected(takeError(error));
    return items;
}

} // namespace

Expected<std::optional<QString>, KeychainStoreError> SecretServiceKeychainStore::read(const QString &service,
                                                                                      const QString &account)
{
    // No unlocking: a read never asks the user. A locked item is reported as locked, not as missing
    // (a lookup that unlocks nothing would simply not see it).
    auto items = findItems(service, account, SECRET_SEARCH_LOAD_SECRETS);
    if (!items)
        return unexpected(std::move(items.error()));
    if (items->isEmpty())
        return std::optional<QString>();

    SecretValue *value = nullptr;
    bool locked = false;
    for (GList *node = items->list; node && !value; node = node->next) {
        auto *item = static_cast<SecretItem *>(node->data);
        if (secret_item_get_locked(item))
            locked = true;
        else
            value = secret_item_get_secret(item);
    }
    if (!value) {
        // An unlocked item whose secret did not arrive is a failure, never "no such item".
        return unexpected(KeychainStoreError::unexpectedStatus(locked ? KeychainStatus::interactionNotAllowed
                                                                      : KeychainStatus::internalComponent));
    }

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

Expected<void, KeychainStoreError>
SecretServiceKeychainStore::save(const QString &value, const QString &service, const QString &account, bool)
{
    const QByteArray data = value.toUtf8();
    // Existing items get the new value, whoever wrote them; only when there is none is one added.
    auto items = findItems(service, account, SECRET_SEARCH_UNLOCK);
    if (!items)
        return unexpected(std::move(items.error()));

    SecretValue *secret = secret_value_new(data.constData(), data.size(), "text/plain");
    GError *error = nullptr;
    if (!items->isEmpty()) {
        for (GList *node = items->list; node && !error; node = node->next)
            secret_item_set_secret_sync(static_cast<SecretItem *>(node->data), secret, nullptr, &error);
    } else {
        const QByteArray serviceUtf8 = service.toUtf8();
        const QByteArray accountUtf8 = account.toUtf8();
        const QByteArray label = serviceUtf8 + " (" + accountUtf8 + ")";
        secret_password_store_binary_sync(storeSchema(), SECRET_COLLECTION_DEFAULT, label.constData(), secret,
                                          nullptr, &error, "service", serviceUtf8.constData(), "account",
                                          accountUtf8.constData(), nullptr);
    }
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
        secret_password_clear_sync(matchSchema(), nullptr, &error, "service", serviceUtf8.constData(),
                                   "account", accountUtf8.constData(), nullptr);
    if (error)
        return unexpected(takeError(error));
    if (!removed)
        return unexpected(KeychainStoreError::unexpectedStatus(KeychainStatus::itemNotFound));
    return {};
}
