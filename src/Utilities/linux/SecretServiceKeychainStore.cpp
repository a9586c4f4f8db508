/*
 * Stores, finds and deletes secrets by service and account in the desktop keyring. Reads are
 * handed to the D-Bus lookup, while saving and removing first obtain the libsecret function table
 * and make every libsecret and GLib call through it. Saving searches for matching items, unlocking
 * them if needed, then either updates those or adds one. GLib errors end in takeError, which turns
 * them into a KeychainStatus and frees them.
 */
#include "Utilities/linux/SecretServiceKeychainStore.h"

#include "Utilities/AppLog.h"
#include "Utilities/linux/SecretServiceLibrary.h"
#include "Utilities/linux/SecretServiceLookup.h"

#include <utility>

namespace {

// Items this store creates carry the schema's name ("xdg:schema") beside "service" and "account".
const SecretSchema *storeSchema()
{
    // The attribute list ends at the entry with the null name. The schema is static because
    // callers receive a pointer to it.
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
    // Same name and attributes as storeSchema, but the flag leaves the name out of the match. The
    // two attribute lists have to stay alike, or saved items would no longer be found.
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
//   cancelled unlock prompt                         -> userCanceled
//   no bus, no Secret Service, no such collection   -> noSecretService
//   access denied, authentication failed            -> accessDenied
//   locked collection or item                       -> keyringLocked
//   anything else                                   -> otherFailure
// (SecretServiceLookup maps the D-Bus error names of a read the same way.)
qint32 statusFor(const SecretServiceLibrary::Functions &secret, const GError *error)
{
    // Error codes are numbered separately in each domain, so the domain is compared before the
    // code means anything. The quarks come from functions in the loaded library and are not
    // constants, hence the chain of ifs.
    if (error->domain == secret.error_quark()) {
        switch (error->code) {
        case SECRET_ERROR_IS_LOCKED:
            return KeychainStatus::keyringLocked;
        case SECRET_ERROR_NO_SUCH_OBJECT:
            return KeychainStatus::noSecretService;
        default:
            return KeychainStatus::otherFailure;
        }
    }
    if (error->domain == secret.dbus_error_quark()) {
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
            return KeychainStatus::noSecretService;
        case G_DBUS_ERROR_ACCESS_DENIED:
        case G_DBUS_ERROR_AUTH_FAILED:
            return KeychainStatus::accessDenied;
        default:
            return KeychainStatus::otherFailure;
        }
    }
    if (error->domain == secret.io_error_quark()) {
        if (error->code == G_IO_ERROR_CANCELLED)
            return KeychainStatus::userCanceled;
        if (error->code == G_IO_ERROR_PERMISSION_DENIED)
            return KeychainStatus::accessDenied;
        // Failing to reach the session bus at all lands here.
        return KeychainStatus::noSecretService;
    }
    return KeychainStatus::otherFailure;
}

// Takes ownership of a non-null error. The status is worked out before the error is freed, and the
// caller must not use the pointer afterwards.
KeychainStoreError takeError(const SecretServiceLibrary::Functions &secret, GError *error)
{
    const qint32 status = statusFor(secret, error);
    secret.error_free(error);
    return KeychainStoreError::unexpectedStatus(status);
}

// libsecret, or notAvailable (with the reason in the log) when it cannot be loaded.
Expected<const SecretServiceLibrary::Functions *, KeychainStoreError> loadedLibrary()
{
    const SecretServiceLibrary &library = SecretServiceLibrary::system();
    if (const SecretServiceLibrary::Functions *functions = library.functions())
        return functions;
    AppLog::error(AppLog::storage(), "%1", library.errorText());
    return unexpected(KeychainStoreError::unexpectedStatus(KeychainStatus::noSecretService));
}

// The attributes "service" and "account"; the table borrows the texts, which outlive it.
class Attributes {
public:
    // The table is made without destroy functions, so releasing it frees neither keys nor values.
    // The casts are there because GLib takes plain void pointers; hashing and comparing only read
    // the texts. Both byte arrays must stay alive and unmodified as long as this object, so
    // callers keep them in named locals declared before it.
    Attributes(const SecretServiceLibrary::Functions &secret, const QByteArray &service,
               const QByteArray &account)
        : m_secret(secret), m_table(secret.hash_table_new(secret.str_hash, secret.str_equal))
    {
        m_secret.hash_table_insert(m_table, const_cast<char *>("service"),
                                   const_cast<char *>(service.constData()));
        m_secret.hash_table_insert(m_table, const_cast<char *>("account"),
                                   const_cast<char *>(account.constData()));
    }
    // A copy would hold the same table without a reference of its own, and the two destructors
    // would release it twice.
    Attributes(const Attributes &) = delete;
    Attributes &operator=(const Attributes &) = delete;
    ~Attributes() { m_secret.hash_table_unref(m_table); }

    GHashTable *table() const { return m_table; }

private:
    const SecretServiceLibrary::Functions &m_secret;
    GHashTable *m_table;
};

// Owns the list of SecretItem a search returns.
struct ItemList {
    const SecretServiceLibrary::Functions *secret = nullptr;
    GList *list = nullptr;

    ItemList(const SecretServiceLibrary::Functions &functions, GList *items) : secret(&functions), list(items)
    {
    }
    // The source is left with a null list, which its destructor can still pass to list_free_full,
    // so each item is released once.
    ItemList(ItemList &&other) noexcept : secret(other.secret), list(std::exchange(other.list, nullptr)) {}
    ItemList(const ItemList &) = delete;
    ItemList &operator=(const ItemList &) = delete;
    ItemList &operator=(ItemList &&) = delete;
    // Releases the reference held on each item and then the list nodes.
    ~ItemList() { secret->list_free_full(list, secret->object_unref); }

    // GLib represents an empty list as a null pointer.
    bool isEmpty() const { return list == nullptr; }
};

// The items with the service and account, locked ones included, unlocking them (which may ask
// the user).
Expected<ItemList, KeychainStoreError> findItemsUnlocking(const SecretServiceLibrary::Functions &secret,
                                                          const QString &service, const QString &account)
{
    // Named locals, because the attribute table only borrows their bytes until the search is over.
    const QByteArray serviceUtf8 = service.toUtf8();
    const QByteArray accountUtf8 = account.toUtf8();
    GError *error = nullptr;
    SecretService *secretService = secret.service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
    if (error)
        return unexpected(takeError(secret, error));
    const Attributes attributes(secret, serviceUtf8, accountUtf8);
    // SECRET_SEARCH_ALL asks for every match; without it the search stops at one item, and save
    // would leave duplicates with the old value. SECRET_SEARCH_UNLOCK is what may bring up a
    // prompt.
    GList *found = secret.service_search_sync(secretService, matchSchema(), attributes.table(),
                                              SecretSearchFlags(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK),
                                              nullptr, &error);
    secret.object_unref(secretService);
    // Wrapped before the error is looked at, so the list is released on the failure path too.
    ItemList items(secret, found);
    if (error)
        return unexpected(takeError(secret, error));
    return items;
}

} // namespace

Expected<std::optional<QString>, KeychainStoreError> SecretServiceKeychainStore::read(const QString &service,
                                                                                      const QString &account)
{
    // Every launch reads the library key before its window shows; this client needs neither
    // libsecret nor GLib's bus machinery.
    return lookUpSecretServiceItem(service, account);
}

// The last parameter, thisDeviceOnly in the header, is unnamed because it has no effect here.
Expected<void, KeychainStoreError>
SecretServiceKeychainStore::save(const QString &value, const QString &service, const QString &account, bool)
{
    auto library = loadedLibrary();
    if (!library)
        return unexpected(std::move(library.error()));
    // The first dereference opens the Expected, the second follows the pointer to the function
    // table.
    const SecretServiceLibrary::Functions &secret = **library;

    const QByteArray data = value.toUtf8();
    // Existing items get the new value, whoever wrote them; only when there is none is one added.
    auto items = findItemsUnlocking(secret, service, account);
    if (!items)
        return unexpected(std::move(items.error()));

    // The length is passed explicitly, so a value containing a zero character is stored whole.
    // libsecret copies the bytes.
    SecretValue *secretValue = secret.value_new(data.constData(), data.size(), "text/plain");
    GError *error = nullptr;
    if (!items->isEmpty()) {
        // Stops at the first item that fails. Items before it keep the new value and those after
        // it the old one, as nothing is rolled back.
        for (GList *node = items->list; node && !error; node = node->next)
            secret.item_set_secret_sync(static_cast<SecretItem *>(node->data), secretValue, nullptr, &error);
    } else {
        const QByteArray serviceUtf8 = service.toUtf8();
        const QByteArray accountUtf8 = account.toUtf8();
        // The label is the text keyring managers show: service "notes" and account "main" give
        // "notes (main)". Lookups do not use it.
        const QByteArray label = serviceUtf8 + " (" + accountUtf8 + ")";
        const Attributes attributes(secret, serviceUtf8, accountUtf8);
        // Uses storeSchema, so the new item carries the schema name as well, and goes into the
        // user's default collection.
        secret.password_storev_binary_sync(storeSchema(), attributes.table(), SECRET_COLLECTION_DEFAULT,
                                           label.constData(), secretValue, nullptr, &error);
    }
    // Released before the error check, so both outcomes free it.
    secret.value_unref(secretValue);
    if (error)
        return unexpected(takeError(secret, error));
    return {};
}

Expected<void, KeychainStoreError> SecretServiceKeychainStore::remove(const QString &service,
                                                                      const QString &account)
{
    auto library = loadedLibrary();
    if (!library)
        return unexpected(std::move(library.error()));
    const SecretServiceLibrary::Functions &secret = **library;

    const QByteArray serviceUtf8 = service.toUtf8();
    const QByteArray accountUtf8 = account.toUtf8();
    const Attributes attributes(secret, serviceUtf8, accountUtf8);
    GError *error = nullptr;
    // No search comes first: libsecret finds and deletes the matches in this one call.
    const gboolean removed = secret.password_clearv_sync(matchSchema(), attributes.table(), nullptr, &error);
    // A failed call also returns false, so the error is checked first; otherwise a keyring failure
    // would be reported as itemNotFound.
    if (error)
        return unexpected(takeError(secret, error));
    if (!removed)
        return unexpected(KeychainStoreError::unexpectedStatus(KeychainStatus::itemNotFound));
    return {};
}
