#pragma once

#include "Utilities/Expected.h"

#include <QByteArray>
#include <QString>

#include <memory>

struct zip;

// Builds a ZIP archive in memory of what to add and writes it at commit. Names are stored byte for
// byte as given. Failure texts are the archive library's own. Nothing is written before commit,
// and an archive dropped without commit leaves no file behind.
class ZipArchiveWriter {
public:
    // An archive that replaces whatever is at `path` when committed.
    static Expected<ZipArchiveWriter, QString> create(const QString &path);

    // Each returns the new entry's index. A folder's name gets its "/" when it lacks one.
    Expected<quint64, QString> addFolder(const QByteArray &name);
    Expected<quint64, QString> addFile(const QByteArray &name, const QByteArray &bytes);
    // The file's bytes are read at commit.
    Expected<quint64, QString> addFileFromPath(const QByteArray &name, const QString &path);
    // Records the entry as made on Unix with this mode (file type bits included).
    Expected<void, QString> setUnixMode(quint64 index, quint32 mode);
    Expected<void, QString> setEncryption(quint64 index, const QByteArray &password);

    Expected<void, QString> commit();

private:
    struct Discard {
        void operator()(zip *archive) const;
    };
    explicit ZipArchiveWriter(zip *archive) : m_archive(archive) {}
    Expected<quint64, QString> add(const QByteArray &name, struct zip_source *source);

    std::unique_ptr<zip, Discard> m_archive;
};
