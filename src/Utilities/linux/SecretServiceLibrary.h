#pragma once

#include "Utilities/LibraryOnFirstUse.h"

#include <libsecret/secret.h>

// The libsecret functions saving and removing items call, and the GLib ones they need.
struct SecretServiceLibraryFunctions {
    decltype(&secret_service_get_sync) service_get_sync;
    decltype(&secret_service_search_sync) service_search_sync;
    decltype(&secret_item_set_secret_sync) item_set_secret_sync;
    decltype(&secret_password_storev_binary_sync) password_storev_binary_sync;
    decltype(&secret_password_clearv_sync) password_clearv_sync;
    decltype(&secret_value_new) value_new;
    decltype(&secret_value_unref) value_unref;
    decltype(&secret_error_get_quark) error_quark;
    decltype(&g_dbus_error_quark) dbus_error_quark;
    decltype(&g_io_error_quark) io_error_quark;
    decltype(&g_error_free) error_free;
    decltype(&g_object_unref) object_unref;
    decltype(&g_list_free_full) list_free_full;
    decltype(&g_hash_table_new) hash_table_new;
    decltype(&g_hash_table_insert) hash_table_insert;
    decltype(&g_hash_table_unref) hash_table_unref;
    decltype(&g_str_hash) str_hash;
    decltype(&g_str_equal) str_equal;
};

// libsecret, opened when an item is first saved or removed rather than linked: with GIO, GObject
// and the libraries under them it would be loaded before every launch, while a launch only reads
// (see SecretServiceLookup). The GLib functions come through the same handle.
class SecretServiceLibrary : public LibraryOnFirstUse<SecretServiceLibraryFunctions> {
public:
    // `fileName` as dlopen looks it up; tests name one that does not exist.
    explicit SecretServiceLibrary(QByteArray fileName) : LibraryOnFirstUse(std::move(fileName)) {}

    // The system's libsecret, "libsecret-1.so.0".
    static const SecretServiceLibrary &system();

private:
    void resolve(LibrarySymbols &symbols, Functions &functions) const override;
    QString failureText(const QString &name, const QString &reason) const override;
};
