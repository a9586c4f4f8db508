#pragma once

#include <QByteArray>
#include <QString>

#include <zip.h>

#include <mutex>

// libzip, opened when the first package is written or read rather than linked: every launch would
// pay for loading it (and bzip2 under it), while only exporting and importing project packages use
// it. Only the functions the archive reader and writer call are looked up.
class ZipLibrary {
public:
    struct Functions {
        decltype(&zip_open) open;
        decltype(&zip_close) close;
        decltype(&zip_discard) discard;
        decltype(&zip_get_error) get_error;
        decltype(&zip_error_init_with_code) error_init_with_code;
        decltype(&zip_error_fini) error_fini;
        decltype(&zip_error_strerror) error_strerror;
        decltype(&zip_get_num_entries) get_num_entries;
        decltype(&zip_get_name) get_name;
        decltype(&zip_stat_init) stat_init;
        decltype(&zip_stat_index) stat_index;
        decltype(&zip_file_get_external_attributes) file_get_external_attributes;
        decltype(&zip_file_set_external_attributes) file_set_external_attributes;
        decltype(&zip_fopen_index) fopen_index;
        decltype(&zip_fread) fread;
        decltype(&zip_fclose) fclose;
        decltype(&zip_file_get_error) file_get_error;
        decltype(&zip_dir_add) dir_add;
        decltype(&zip_file_add) file_add;
        decltype(&zip_source_buffer) source_buffer;
        decltype(&zip_source_file) source_file;
        decltype(&zip_source_free) source_free;
        decltype(&zip_file_set_encryption) file_set_encryption;
        decltype(&zip_register_cancel_callback_with_state) register_cancel_callback_with_state;
    };

    // `fileName` as dlopen looks it up; tests name one that does not exist.
    explicit ZipLibrary(QByteArray fileName);
    ZipLibrary(const ZipLibrary &) = delete;
    ZipLibrary &operator=(const ZipLibrary &) = delete;

    // The libzip the program was built against, by its shared-object name.
    static const ZipLibrary &system();

    // The functions, or nullptr when the library or one of its functions cannot be found (see
    // errorText()). The first call loads, once for the life of the process (the library is never
    // closed: another thread may still hold an archive); any thread.
    const Functions *functions() const;
    // Why functions() gave nullptr: what is missing, and that package export and import need it.
    QString errorText() const;

private:
    void load() const;

    QByteArray m_fileName;
    mutable std::once_flag m_once;
    mutable Functions m_functions{};
    mutable bool m_loaded = false;
    mutable QString m_errorText;
};
