/*
 * Opens libzip at run time through the base class, LibraryOnFirstUse, instead of linking to it.
 * The code here supplies what is particular to libzip: the shared object to open, the exported
 * name behind each function pointer, and the message shown when loading fails. One instance from
 * system() serves the whole process, and loadedZip() reads its function table from that same
 * instance.
 */
#include "Services/Packages/linux/ZipLibrary.h"

const ZipLibrary &ZipLibrary::system()
{
    // The build names the shared object of the libzip whose headers it compiled against.
    static const ZipLibrary library(VC_LIBZIP_SONAME);
    return library;
}

// Pairs each pointer of ZipLibraryFunctions with its exported name. The pointer types come from
// zip.h, but the names are plain strings, so the compiler notices neither a misspelt nor a swapped
// one. A function added to the struct needs its line here too.
void ZipLibrary::resolve(LibrarySymbols &symbols, Functions &functions) const
{
    symbols(functions.open, "zip_open");
    symbols(functions.close, "zip_close");
    symbols(functions.discard, "zip_discard");
    symbols(functions.get_error, "zip_get_error");
    symbols(functions.error_init_with_code, "zip_error_init_with_code");
    symbols(functions.error_fini, "zip_error_fini");
    symbols(functions.error_strerror, "zip_error_strerror");
    symbols(functions.error_code_zip, "zip_error_code_zip");
    symbols(functions.get_num_entries, "zip_get_num_entries");
    symbols(functions.get_name, "zip_get_name");
    symbols(functions.stat_init, "zip_stat_init");
    symbols(functions.stat_index, "zip_stat_index");
    symbols(functions.file_get_external_attributes, "zip_file_get_external_attributes");
    symbols(functions.file_set_external_attributes, "zip_file_set_external_attributes");
    symbols(functions.fopen_index, "zip_fopen_index");
    symbols(functions.fread, "zip_fread");
    symbols(functions.fclose, "zip_fclose");
    symbols(functions.file_get_error, "zip_file_get_error");
    symbols(functions.dir_add, "zip_dir_add");
    symbols(functions.file_add, "zip_file_add");
    symbols(functions.source_buffer, "zip_source_buffer");
    symbols(functions.source_file, "zip_source_file");
    symbols(functions.source_free, "zip_source_free");
    symbols(functions.file_set_encryption, "zip_file_set_encryption");
    symbols(functions.register_cancel_callback_with_state, "zip_register_cancel_callback_with_state");
    symbols(functions.register_progress_callback_with_state, "zip_register_progress_callback_with_state");
}

QString ZipLibrary::failureText(const QString &name, const QString &reason) const
{
    // Both values go into one arg() call, so a percent sign followed by a digit inside the file
    // name or the reason is not taken for a placeholder.
    return QStringLiteral("The ZIP archive library could not be started: %1 could not be loaded (%2). "
                          "Exporting and importing project packages needs libzip; install it and try "
                          "again.")
        .arg(name, reason);
}
