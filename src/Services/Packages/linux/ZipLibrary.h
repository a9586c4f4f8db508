#pragma once

#include "Utilities/LibraryOnFirstUse.h"

#include <zip.h>

// The libzip functions the archive reader and writer call.
struct ZipLibraryFunctions {
    decltype(&zip_open) open;
    decltype(&zip_close) close;
    decltype(&zip_discard) discard;
    decltype(&zip_get_error) get_error;
    decltype(&zip_error_init_with_code) error_init_with_code;
    decltype(&zip_error_fini) error_fini;
    decltype(&zip_error_strerror) error_strerror;
    decltype(&zip_error_code_zip) error_code_zip;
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
    decltype(&zip_register_progress_callback_with_state) register_progress_callback_with_state;
};

// libzip, opened when the first package is written or read rather than linked: every launch would
// pay for loading it (and bzip2 under it), while only exporting and importing project packages use
// it. Only the functions the archive reader and writer call are looked up.
class ZipLibrary : public LibraryOnFirstUse<ZipLibraryFunctions> {
public:
    // `fileName` as dlopen looks it up; tests name one that does not exist.
    explicit ZipLibrary(QByteArray fileName) : LibraryOnFirstUse(std::move(fileName)) {}

    // The libzip the program was built against, by its shared-object name.
    static const ZipLibrary &system();

private:
    void resolve(LibrarySymbols &symbols, Functions &functions) const override;
    QString failureText(const QString &name, const QString &reason) const override;
};

// The system libzip's functions, for code holding an archive it opened or created: that already
// loaded them.
inline const ZipLibraryFunctions &loadedZip()
{
    return *ZipLibrary::system().functions();
}
