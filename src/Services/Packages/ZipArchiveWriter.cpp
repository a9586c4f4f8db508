/*
 * Builds a zip archive through libzip's run-time function table. Creating opens the archive,
 * adding folders and files queues entries and returns their indexes, and the mode and encryption
 * setters take those indexes. The entries' data is packed and written to disk in the commit, so
 * files added by path must stay in place until then. A writer destroyed without a successful
 * commit discards what was queued.
 */
#include "Services/Packages/ZipArchiveWriter.h"

#include "Services/Packages/linux/ZipLibrary.h"

#include <QFile>

#include <cstdlib>
#include <cstring>

namespace {

using Zip = ZipLibrary::Functions;

QString archiveErrorText(const Zip &zip, zip_t *archive)
{
    return QString::fromUtf8(zip.error_strerror(zip.get_error(archive)));
}

} // namespace

// Frees the archive without writing it, so the queued entries are dropped and a file already at
// the path stays as it was.
void ZipArchiveWriter::Discard::operator()(zip *archive) const
{
    loadedZip().discard(archive);
}

Expected<ZipArchiveWriter, QString> ZipArchiveWriter::create(const QString &path, ZipWriteOptions options)
{
    const ZipLibrary &library = ZipLibrary::system();
    const Zip *zip = library.functions();
    if (!zip)
        return unexpected(library.errorText());
    int code = 0;
    // Exclusive creation fails when the path exists. Otherwise an existing archive is treated as
    // empty, so its old entries do not turn up among the new ones.
    const int flags = ZIP_CREATE | (options.exclusive ? ZIP_EXCL : ZIP_TRUNCATE);
    zip_t *archive = zip->open(QFile::encodeName(path).constData(), flags, &code);
    if (!archive) {
        zip_error_t error;
        zip->error_init_with_code(&error, code);
        const QString text = QString::fromUtf8(zip->error_strerror(&error));
        zip->error_fini(&error);
        return unexpected(text);
    }
    return ZipArchiveWriter(archive, options.utf8Names ? ZIP_FL_ENC_UTF_8 : ZIP_FL_ENC_GUESS);
}

Expected<quint64, QString> ZipArchiveWriter::addFolder(const QByteArray &name)
{
    const Zip &zip = loadedZip();
    const zip_int64_t index = zip.dir_add(m_archive.get(), name.constData(), m_nameFlags);
    if (index < 0)
        return unexpected(archiveErrorText(zip, m_archive.get()));
    return quint64(index);
}

Expected<quint64, QString> ZipArchiveWriter::addFile(const QByteArray &name, const QByteArray &bytes)
{
    const Zip &zip = loadedZip();
    // The library copies nothing: the bytes must outlive the archive until commit, so hand it a
    // copy it frees itself.
    void *copy = ::malloc(qMax<qsizetype>(bytes.size(), 1));
    // At least one byte is asked for because malloc(0) may return null, which would make an empty
    // file look like a lack of memory.
    if (!copy)
        return unexpected(QStringLiteral("Out of memory"));
    ::memcpy(copy, bytes.constData(), bytes.size());
    zip_source_t *source = zip.source_buffer(m_archive.get(), copy, bytes.size(), 1);
    // The last argument above makes the source free the copy, but only once there is a source;
    // until then the copy has to be freed here.
    if (!source) {
        ::free(copy);
        return unexpected(archiveErrorText(zip, m_archive.get()));
    }
    return add(name, source);
}

Expected<quint64, QString> ZipArchiveWriter::addFileFromPath(const QByteArray &name, const QString &path)
{
    const Zip &zip = loadedZip();
    // Start 0 and length -1 take the whole file. Its contents are read during the commit, not
    // here.
    zip_source_t *source = zip.source_file(m_archive.get(), QFile::encodeName(path).constData(), 0, -1);
    if (!source)
        return unexpected(archiveErrorText(zip, m_archive.get()));
    return add(name, source);
}

Expected<quint64, QString> ZipArchiveWriter::add(const QByteArray &name, zip_source *source)
{
    const Zip &zip = loadedZip();
    const zip_int64_t index = zip.file_add(m_archive.get(), name.constData(), source, m_nameFlags);
    // A successful file_add takes over the source, and freeing it then would free it twice. After
    // a failure it still belongs to this method.
    if (index < 0) {
        zip.source_free(source);
        return unexpected(archiveErrorText(zip, m_archive.get()));
    }
    return quint64(index);
}

Expected<void, QString> ZipArchiveWriter::setUnixMode(quint64 index, quint32 mode)
{
    const Zip &zip = loadedZip();
    // The mode goes into the upper 16 bits, where ZipArchiveReader looks for it: octal 100644 is
    // 0x81A4 and is stored as 0x81A40000. The system has to be given as Unix for the mode to be
    // read that way.
    if (zip.file_set_external_attributes(m_archive.get(), index, 0, ZIP_OPSYS_UNIX, mode << 16) != 0)
        return unexpected(archiveErrorText(zip, m_archive.get()));
    return {};
}

Expected<void, QString> ZipArchiveWriter::setEncryption(quint64 index, const QByteArray &password)
{
    const Zip &zip = loadedZip();
    if (zip.file_set_encryption(m_archive.get(), index, ZIP_EM_AES_256, password.constData()) != 0)
        return unexpected(archiveErrorText(zip, m_archive.get()));
    return {};
}

// Does the actual packing, asking `cancelled` and telling `progress` from within zip.close on the
// calling thread. After success the handle is gone and the writer must not be used again; after a
// failure, a cancellation included, the writer still owns the archive and its destructor discards
// it.
Expected<void, QString> ZipArchiveWriter::commit(const std::function<bool()> &cancelled,
                                                 const std::function<void(double)> &progress)
{
    const Zip &zip = loadedZip();
    if (cancelled) {
        // The library takes a plain function pointer, so the lambda captures nothing and gets the
        // std::function through the state pointer. A result of 1 makes the close stop with an
        // error.
        const auto ask = [](zip_t *, void *state) {
            return (*static_cast<const std::function<bool()> *>(state))() ? 1 : 0;
        };
        zip.register_cancel_callback_with_state(m_archive.get(), ask, nullptr,
                                                const_cast<std::function<bool()> *>(&cancelled));
    }
    if (progress) {
        const auto tell = [](zip_t *, double done, void *state) {
            (*static_cast<const std::function<void(double)> *>(state))(done);
        };
        // Told at each thousandth of the work at most.
        zip.register_progress_callback_with_state(m_archive.get(), 0.001, tell, nullptr,
                                                  const_cast<std::function<void(double)> *>(&progress));
    }
    if (zip.close(m_archive.get()) != 0) {
        // A failed close leaves the archive allocated, so its error can still be read here.
        const QString text = archiveErrorText(zip, m_archive.get());
        // The archive outlives this call (it is discarded later); the callbacks' states do not.
        zip.register_cancel_callback_with_state(m_archive.get(), nullptr, nullptr, nullptr);
        zip.register_progress_callback_with_state(m_archive.get(), 0, nullptr, nullptr, nullptr);
        return unexpected(text);
    }
    (void)m_archive.release(); // zip_close freed it
    return {};
}
