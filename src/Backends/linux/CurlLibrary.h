#pragma once

#include "Utilities/LibraryOnFirstUse.h"

#include <curl/curl.h>

// The libcurl functions the HTTP client calls.
struct CurlLibraryFunctions {
    decltype(&curl_global_init) global_init;
    decltype(&curl_easy_init) easy_init;
    decltype(&curl_easy_cleanup) easy_cleanup;
    decltype(&curl_easy_setopt) easy_setopt;
    decltype(&curl_easy_getinfo) easy_getinfo;
    decltype(&curl_easy_strerror) easy_strerror;
    decltype(&curl_multi_init) multi_init;
    decltype(&curl_multi_cleanup) multi_cleanup;
    decltype(&curl_multi_add_handle) multi_add_handle;
    decltype(&curl_multi_remove_handle) multi_remove_handle;
    decltype(&curl_multi_perform) multi_perform;
    decltype(&curl_multi_poll) multi_poll;
    decltype(&curl_multi_wakeup) multi_wakeup;
    decltype(&curl_multi_info_read) multi_info_read;
    decltype(&curl_multi_strerror) multi_strerror;
    decltype(&curl_slist_append) slist_append;
    decltype(&curl_slist_free_all) slist_free_all;
};

// libcurl, opened on the first transfer rather than linked: it brings two dozen libraries of its own
// (TLS, HTTP/2, SSH, Kerberos, LDAP ...) whose loading every launch would pay, while only runs of the
// HTTP API profiles use it. Only the functions the HTTP client calls are looked up.
class CurlLibrary : public LibraryOnFirstUse<CurlLibraryFunctions> {
public:
    // `fileName` as dlopen looks it up; tests name one that does not exist.
    explicit CurlLibrary(QByteArray fileName) : LibraryOnFirstUse(std::move(fileName)) {}

    // The program's libcurl, "libcurl.so.4".
    static const CurlLibrary &system();

private:
    void resolve(LibrarySymbols &symbols, Functions &functions) const override;
    QString start(const Functions &functions) const override;
    QString failureText(const QString &name, const QString &reason) const override;
};
