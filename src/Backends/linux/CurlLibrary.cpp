/*
 * Fills in what a library opened on first use must know about libcurl: the names to look up, the
 * start-up call and the failure text. One shared instance serves the whole program, and the three
 * overrides work on the function table passed to them.
 */
#include "Backends/linux/CurlLibrary.h"

const CurlLibrary &CurlLibrary::system()
{
    // A function-local static is built once, even when several threads arrive together. The name
    // carries the ABI number because the plain libcurl.so usually comes only with development
    // packages.
    static const CurlLibrary library("libcurl.so.4");
    return library;
}

void CurlLibrary::resolve(LibrarySymbols &symbols, Functions &functions) const
{
    // The compiler cannot check these strings against the fields' types, so each name must be the
    // function its field was declared from.
    symbols(functions.global_init, "curl_global_init");
    symbols(functions.easy_init, "curl_easy_init");
    symbols(functions.easy_cleanup, "curl_easy_cleanup");
    symbols(functions.easy_setopt, "curl_easy_setopt");
    symbols(functions.easy_getinfo, "curl_easy_getinfo");
    symbols(functions.easy_strerror, "curl_easy_strerror");
    symbols(functions.multi_init, "curl_multi_init");
    symbols(functions.multi_cleanup, "curl_multi_cleanup");
    symbols(functions.multi_add_handle, "curl_multi_add_handle");
    symbols(functions.multi_remove_handle, "curl_multi_remove_handle");
    symbols(functions.multi_perform, "curl_multi_perform");
    symbols(functions.multi_poll, "curl_multi_poll");
    symbols(functions.multi_wakeup, "curl_multi_wakeup");
    symbols(functions.multi_info_read, "curl_multi_info_read");
    symbols(functions.multi_strerror, "curl_multi_strerror");
    symbols(functions.slist_append, "curl_slist_append");
    symbols(functions.slist_free_all, "curl_slist_free_all");
}

QString CurlLibrary::start(const Functions &functions) const
{
    // Now on whichever thread transfers first, no longer before any thread starts: the load runs
    // once, and libcurl's global start has been thread-safe since 7.84.
    if (const CURLcode code = functions.global_init(CURL_GLOBAL_DEFAULT); code != CURLE_OK)
        return QString::fromLocal8Bit(functions.easy_strerror(code));
    return {};
}

QString CurlLibrary::failureText(const QString &name, const QString &reason) const
{
    // Both texts go in through one arg() call, so a percent sign followed by a digit in the name
    // or reason is not taken for a placeholder.
    return QStringLiteral("The HTTP client could not be started: %1 could not be loaded (%2). "
                          "The HTTP API profiles need libcurl; install it and try again.")
        .arg(name, reason);
}
