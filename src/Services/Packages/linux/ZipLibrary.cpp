#include "Services/Packages/linux/ZipLibrary.h"

#include <dlfcn.h>

ZipLibrary::ZipLibrary(QByteArray fileName) : m_fileName(std::move(fileName)) {}

const ZipLibrary &ZipLibrary::system()
{
    // The build names the shared object of the libzip whose headers it compiled against.
    static const ZipLibrary library(VC_LIBZIP_SONAME);
    return library;
}

const ZipLibrary::Functions *ZipLibrary::functions() const
{
    std::call_once(m_once, [this] { load(); });
    return m_loaded ? &m_functions : nullptr;
}

QString ZipLibrary::errorText() const
{
    std::call_once(m_once, [this] { load(); });
    return m_errorText;
}

void ZipLibrary::load() const
{
    const QString name = QString::fromLocal8Bit(m_fileName);
    auto failed = [&](const char *detail) {
        m_errorText =
            QStringLiteral("The ZIP archive library could not be started: %1 could not be loaded (%2). "
                           "Exporting and importing project packages needs libzip; install it "
                           "and try again.")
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
    resolve(found.open, "zip_open");
    resolve(found.close, "zip_close");
    resolve(found.discard, "zip_discard");
    resolve(found.get_error, "zip_get_error");
    resolve(found.error_init_with_code, "zip_error_init_with_code");
    resolve(found.error_fini, "zip_error_fini");
    resolve(found.error_strerror, "zip_error_strerror");
    resolve(found.get_num_entries, "zip_get_num_entries");
    resolve(found.get_name, "zip_get_name");
    resolve(found.stat_init, "zip_stat_init");
    resolve(found.stat_index, "zip_stat_index");
    resolve(found.file_get_external_attributes, "zip_file_get_external_attributes");
    resolve(found.file_set_external_attributes, "zip_file_set_external_attributes");
    resolve(found.fopen_index, "zip_fopen_index");
    resolve(found.fread, "zip_fread");
    resolve(found.fclose, "zip_fclose");
    resolve(found.file_get_error, "zip_file_get_error");
    resolve(found.dir_add, "zip_dir_add");
    resolve(found.file_add, "zip_file_add");
    resolve(found.source_buffer, "zip_source_buffer");
    resolve(found.source_file, "zip_source_file");
    resolve(found.source_free, "zip_source_free");
    resolve(found.file_set_encryption, "zip_file_set_encryption");
    resolve(found.register_cancel_callback_with_state, "zip_register_cancel_callback_with_state");
    if (!complete) {
        dlclose(handle);
        return;
    }
    m_functions = found;
    m_loaded = true;
}
