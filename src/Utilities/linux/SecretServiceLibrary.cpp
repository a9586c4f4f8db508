/*
 * Binds the function table for libsecret and GLib to the symbols of one shared library, and words
 * the message for when that library cannot be loaded.
 */
#include "Utilities/linux/SecretServiceLibrary.h"

const SecretServiceLibrary &SecretServiceLibrary::system()
{
    // Constructed on the first call and shared by later ones; C++ makes this initialization run
    // once even when threads race.
    static const SecretServiceLibrary library("libsecret-1.so.0");
    return library;
}

// Each member's type comes from the header and its symbol from the string here, so the two must
// name the same function: a mismatch would compile and then call through the wrong signature.
void SecretServiceLibrary::resolve(LibrarySymbols &symbols, Functions &functions) const
{
    symbols(functions.service_get_sync, "secret_service_get_sync");
    symbols(functions.service_search_sync, "secret_service_search_sync");
    symbols(functions.item_set_secret_sync, "secret_item_set_secret_sync");
    symbols(functions.password_storev_binary_sync, "secret_password_storev_binary_sync");
    symbols(functions.password_clearv_sync, "secret_password_clearv_sync");
    symbols(functions.value_new, "secret_value_new");
    symbols(functions.value_unref, "secret_value_unref");
    symbols(functions.error_quark, "secret_error_get_quark");
    symbols(functions.dbus_error_quark, "g_dbus_error_quark");
    symbols(functions.io_error_quark, "g_io_error_quark");
    symbols(functions.error_free, "g_error_free");
    symbols(functions.object_unref, "g_object_unref");
    symbols(functions.list_free_full, "g_list_free_full");
    symbols(functions.hash_table_new, "g_hash_table_new");
    symbols(functions.hash_table_insert, "g_hash_table_insert");
    symbols(functions.hash_table_unref, "g_hash_table_unref");
    symbols(functions.str_hash, "g_str_hash");
    symbols(functions.str_equal, "g_str_equal");
}

// Passing both texts to one arg call fills the markers in a single pass, so a "%2" inside the name
// is not replaced.
QString SecretServiceLibrary::failureText(const QString &name, const QString &reason) const
{
    return QStringLiteral("The keyring could not be reached: %1 could not be loaded (%2). "
                          "Saving to the keyring needs libsecret; install it and try again.")
        .arg(name, reason);
}
