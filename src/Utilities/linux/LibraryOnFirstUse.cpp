#include "Utilities/LibraryOnFirstUse.h"

#include <dlfcn.h>

namespace {

QString lastError()
{
    const char *detail = dlerror();
    return QString::fromLocal8Bit(detail ? detail : "unknown error");
}

} // namespace

void *LibrarySymbols::address(const char *symbol)
{
    if (!m_missing.isEmpty())
        return nullptr;
    void *found = dlsym(m_handle, symbol);
    if (!found)
        m_missing = lastError();
    return found;
}

namespace LibraryOnFirstUseDetail {

QString open(const QByteArray &fileName, const std::function<void(LibrarySymbols &)> &resolve)
{
    // RTLD_LOCAL keeps its symbols, and those of its own libraries, out of the program's lookups;
    // dlsym on the handle still finds those of the libraries it loaded.
    void *handle = dlopen(fileName.constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        return lastError();
    LibrarySymbols symbols(handle);
    resolve(symbols);
    if (symbols.missing().isEmpty())
        return {};
    dlclose(handle);
    return symbols.missing();
}

} // namespace LibraryOnFirstUseDetail
