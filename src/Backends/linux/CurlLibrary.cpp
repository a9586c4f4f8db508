#include "Backends/linux/CurlLibrary.h"

#include <dlfcn.h>

CurlLibrary::CurlLibrary(QByteArray fileName) : m_fileName(std::move(fileName)) {}

const CurlLibrary &CurlLibrary::system()
{
    static const CurlLibrary library("libcurl.so.4");
    return library;
}

const CurlLibrary::Functions *CurlLibrary::functions() const
{
    std::call_once(m_once, [this] { load(); });
    return m_loaded ? &m_functions : nullptr;
}

QString CurlLibrary::errorText() const
{
    std::call_once(m_once, [this] { load(); });
    return m_errorText;
}

void CurlLibrary::load() const
{
    const QString name = QString::fromLocal8Bit(m_fileName);
    auto failed = [&](const char *detail) {
        m_errorText = QStringLiteral("The HTTP client could not be started: %1 could not be loaded (%2). "
                                     "The HTTP API profiles need libcurl; install it and try again.")
                          .arg(name, QString::fromLocal8Bit(detail ? detail : "unknown error"));
    };
    // RTLD_LOCAL keeps its symbols, and those of its own libraries, out of the program's lookups.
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
    resolve(found.global_init, "curl_global_init");
    resolve(found.easy_init, "curl_easy_init");
    resolve(found.easy_cleanup, "curl_easy_cleanup");
    resolve(found.easy_setopt, "curl_easy_setopt");
    resolve(found.easy_getinfo, "curl_easy_getinfo");
    resolve(found.easy_strerror, "curl_easy_strerror");
    resolve(found.multi_init, "curl_multi_init");
    resolve(found.multi_cleanup, "curl_multi_cleanup");
    resolve(found.multi_add_handle, "curl_multi_add_handle");
    resolve(found.multi_remove_handle, "curl_multi_remove_handle");
    resolve(found.multi_perform, "curl_multi_perform");
    resolve(found.multi_poll, "curl_multi_poll");
    resolve(found.multi_wakeup, "curl_multi_wakeup");
    resolve(found.multi_info_read, "curl_multi_info_read");
    resolve(found.multi_strerror, "curl_multi_strerror");
    resolve(found.slist_append, "curl_slist_append");
    resolve(found.slist_free_all, "curl_slist_free_all");
    if (!complete) {
        dlclose(handle);
        return;
    }
    // Now on whichever thread transfers first, no longer before any thread starts: call_once keeps
    // it to one call, and libcurl's global start has been thread-safe since 7.84.
    if (const CURLcode code = found.global_init(CURL_GLOBAL_DEFAULT); code != CURLE_OK)
        return failed(found.easy_strerror(code));
    m_functions = found;
    m_loaded = true;
}
