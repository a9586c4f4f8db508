#include "Utilities/linux/SecretServiceLibrary.h"

#include <dlfcn.h>

#include <type_traits>

SecretServiceLibrary::SecretServiceLibrary(QByteArray fileName) : m_fileName(std::move(fileName)) {}

const SecretServiceLibrary &SecretServiceLibrary::system()
{
    static const SecretServiceLibrary library("libsecret-1.so.0");
    return library;
}

const SecretServiceLibrary::Functions *SecretServiceLibrary::functions() const
{
    std::call_once(m_once, [this] { load(); });
    return m_loaded ? &m_functions : nullptr;
}

QString SecretServiceLibrary::errorText() const
{
    std::call_once(m_once, [this] { load(); });
    return m_errorText;
}

void SecretServiceLibrary::load() const
{
    const QString name = QString::fromLocal8Bit(m_fileName);
    auto failed = [&](const char *detail) {
        m_errorText = QStringLiteral("The keyring could not be reached: %1 could not be loaded (%2). "
                                     "Saving to the keyring needs libsecret; install it and try again.")
                          .arg(name, QString::fromLocal8Bit(detail ? detail : "unknown error"));
    };
    // RTLD_LOCAL keeps its symbols, and those of its own libraries, out of the program's lookups;
    // dlsym on the handle still finds GLib's, which it loaded.
    void *handle = dlopen(m_fileName.constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        return failed(dlerror());

    Functions found{};
    bool complete = true;
    auto resolve = [&](auto &target, const char *symbol) {
        if (!complete)
            return;
        void *address = dlsym(handle, symbol);
        if (!address) {
            complete = false;
            failed(dlerror());
            return;
        }
        target = reinterpret_cast<std::remove_reference_t<decltype(target)>>(address);
    };
    resolve(found.service_get_sync, "secret_service_get_sync");
    resolve(found.service_search_sync, "secret_service_search_sync");
    resolve(found.item_set_secret_sync, "secret_item_set_secret_sync");
    resolve(found.password_storev_binary_sync, "secret_password_storev_binary_sync");
    resolve(found.password_clearv_sync, "secret_password_clearv_sync");
    resolve(found.value_new, "secret_value_new");
    resolve(found.value_unref, "secret_value_unref");
    resolve(found.error_quark, "secret_error_get_quark");
    resolve(found.dbus_error_quark, "g_dbus_error_quark");
    resolve(found.io_error_quark, "g_io_error_quark");
    resolve(found.error_free, "g_error_free");
    resolve(found.object_unref, "g_object_unref");
    resolve(found.list_free_full, "g_list_free_full");
    resolve(found.hash_table_new, "g_hash_table_new");
    resolve(found.hash_table_insert, "g_hash_table_insert");
    resolve(found.hash_table_unref, "g_hash_table_unref");
    resolve(found.str_hash, "g_str_hash");
    resolve(found.str_equal, "g_str_equal");
    if (!complete) {
        dlclose(handle);
        return;
    }
    m_functions = found;
    m_loaded = true;
}
