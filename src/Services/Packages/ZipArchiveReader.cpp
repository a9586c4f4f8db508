/*
 * Reads zip archives through libzip, whose functions come from a table loaded at run time. Opening
 * checks that the table is there and sorts the causes of a failure; the reader it returns owns the
 * archive handle until it is destroyed. Listing gives each entry's index, raw name, declared sizes
 * and type, and that index is what streaming takes to hand the entry's bytes to a sink piece by
 * piece, counted against the caller's limit.
 */
#include "Services/Packages/ZipArchiveReader.h"

#include "Services/Packages/ZipUnixMode.h"
#include "Services/Packages/linux/ZipLibrary.h"
#include "Utilities/FileStatus.h"

#include <QFile>

#include <cerrno>

namespace {

using Zip = ZipLibrary::Functions;

QString errorText(const Zip &zip, zip_error_t *error)
{
    return QString::fromUtf8(zip.error_strerror(error));
}

QString archiveErrorText(const Zip &zip, zip_t *archive)
{
    return errorText(zip, zip.get_error(archive));
}

ZipEntryType entryType(const Zip &zip, zip_t *archive, zip_uint64_t index, const QByteArray &name)
{
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip.file_get_external_attributes(archive, index, 0, &system, &attributes) == 0 &&
        system == ZIP_OPSYS_UNIX) {
        // The upper 16 bits of the attributes hold the Unix mode: 0x81A40000 gives 0x81A4, octal
        // 100644, whose type bits say regular file and whose other bits are permissions.
        const quint32 mode = attributes >> 16;
        switch (mode & ZipUnixMode::typeMask) {
        case ZipUnixMode::regularFile:
            return ZipEntryType::regularFile;
        case ZipUnixMode::folder:
            return ZipEntryType::folder;
        case ZipUnixMode::symbolicLink:
            return ZipEntryType::symbolicLink;
        case ZipUnixMode::fifo:
            return ZipEntryType::fifo;
        case ZipUnixMode::characterDevice:
        case ZipUnixMode::blockDevice:
            return ZipEntryType::device;
        case 0:
            break; // some tools record permissions only
        default:
            return ZipEntryType::other;
        }
    }
    // Reached when the attributes cannot be read, come from another system or carry no type bits,
    // so a bare mode of 0644 on "docs/" still gives a folder.
    return name.endsWith('/') ? ZipEntryType::folder : ZipEntryType::regularFile;
}

ZipArchiveReader::ReadError readError(const Zip &zip, zip_error_t *error)
{
    using Kind = ZipArchiveReader::ReadError::Kind;
    // These codes mean that the entry's own data is wrong; any other code stays a general archive
    // error, so that a failure to read is not reported as a damaged package.
    switch (zip.error_code_zip(error)) {
    case ZIP_ER_CRC:
    case ZIP_ER_ZLIB:
    case ZIP_ER_EOF:
    case ZIP_ER_NOZIP:
    case ZIP_ER_INCONS:
    case ZIP_ER_COMPRESSED_DATA:
        return {Kind::damaged, errorText(zip, error)};
    default:
        break;
    }
    return {Kind::archive, errorText(zip, error)};
}

} // namespace

void ZipArchiveReader::Close::operator()(zip *archive) const
{
    loadedZip().discard(archive);
}

Expected<ZipArchiveReader, ZipArchiveReader::OpenError> ZipArchiveReader::open(const QString &path,
                                                                               bool checkConsistency)
{
    const ZipLibrary &library = ZipLibrary::system();
    const Zip *zip = library.functions();
    if (!zip)
        return unexpected(OpenError{library.errorText(), false, OpenError::Kind::library});
    int code = 0;
    const QByteArray native = QFile::encodeName(path);
    zip_t *archive =
        zip->open(native.constData(), ZIP_RDONLY | (checkConsistency ? ZIP_CHECKCONS : 0), &code);
    if (!archive) {
        // The library gives only a number when an open fails, as there is no archive to ask. The
        // text has to be copied out before error_fini releases the error object.
        zip_error_t error;
        zip->error_init_with_code(&error, code);
        OpenError failure{errorText(*zip, &error), code == ZIP_ER_EXISTS, OpenError::Kind::damaged};
        zip->error_fini(&error);
        // The file system is asked before the library's code is looked at. errno is that of the
        // failed status call, so nothing may come between the two tests. If neither branch
        // applies, the kind stays `damaged`.
        if (!FileStatus::of(path) && (errno == ENOENT || errno == ENOTDIR))
            failure.kind = OpenError::Kind::missingFile;
        else if (code == ZIP_ER_OPEN)
            failure.kind = OpenError::Kind::unreadable;
        return unexpected(failure);
    }
    return ZipArchiveReader(archive);
}

Expected<QList<ZipEntry>, QString> ZipArchiveReader::entries() const
{
    const Zip &zip = loadedZip();
    zip_t *archive = m_archive.get();
    const zip_int64_t count = zip.get_num_entries(archive, 0);
    if (count < 0)
        return unexpected(archiveErrorText(zip, archive));
    QList<ZipEntry> entries;
    entries.reserve(count);
    for (zip_int64_t index = 0; index < count; ++index) {
        const char *name = zip.get_name(archive, index, ZIP_FL_ENC_RAW);
        zip_stat_t stat;
        zip.stat_init(&stat);
        if (!name || zip.stat_index(archive, index, 0, &stat) != 0)
            return unexpected(archiveErrorText(zip, archive));
        ZipEntry entry;
        entry.index = index;
        entry.name = QByteArray(name);
        // The library marks which fields it could fill in; one it did not is left as 0, so a size
        // of 0 can also mean that none was given.
        entry.size = (stat.valid & ZIP_STAT_SIZE) ? stat.size : 0;
        entry.compressedSize = (stat.valid & ZIP_STAT_COMP_SIZE) ? stat.comp_size : 0;
        entry.encryptionMethod = (stat.valid & ZIP_STAT_ENCRYPTION_METHOD) ? stat.encryption_method : 0;
        entry.type = entryType(zip, archive, index, entry.name);
        entries.append(entry);
    }
    return entries;
}

// The limit is inclusive and tested before a piece is handed over. With a limit of 100000 and an
// entry of 131072 bytes, the first 65536 reach the sink and the second piece fails the read. After
// any failure the sink may already hold part of the entry, which the caller has to discard.
Expected<void, ZipArchiveReader::ReadError> ZipArchiveReader::read(quint64 index, quint64 limit,
                                                                   const Sink &sink) const
{
    const Zip &zip = loadedZip();
    zip_file_t *file = zip.fopen_index(m_archive.get(), index, 0);
    if (!file)
        return unexpected(readError(zip, zip.get_error(m_archive.get())));
    // Closes the entry on every return below; it must not outlive the archive it was opened from.
    std::unique_ptr<zip_file_t, decltype(zip.fclose)> closer(file, zip.fclose);
    QByteArray buffer(64 * 1024, Qt::Uninitialized);
    quint64 total = 0;
    for (;;) {
        const zip_int64_t got = zip.fread(file, buffer.data(), buffer.size());
        if (got < 0)
            return unexpected(readError(zip, zip.file_get_error(file)));
        // The end of the entry. libzip compares the checksum when it gets here, so a mismatch
        // comes as a negative count after the sink has taken the data.
        if (got == 0)
            return {};
        total += quint64(got);
        if (total > limit)
            return unexpected(ReadError{ReadError::Kind::limitExceeded, {}});
        if (!sink(QByteArrayView(buffer.constData(), got)))
            return unexpected(ReadError{ReadError::Kind::sinkFailed, {}});
    }
}
