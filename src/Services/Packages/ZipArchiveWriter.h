#pragma once

#include "Utilities/Expected.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

struct zip;

// How an archive is created.
struct ZipWriteOptions {
    // Refuse a path where something already is, instead of replacing it at commit.
    bool exclusive = false;
    // Mark every name as UTF-8 (a name that is not valid UTF-8 is refused); otherwise names are
    // stored byte for byte and their encoding left to the reader's guess.
    bool utf8Names = false;
};

// Builds a ZIP archive in memory of what to add and writes it at commit. Names are stored byte for
// byte as given (see ZipWriteOptions). Failure texts are the archive library's own, or say that the
// library could not be loaded. Nothing is written before commit, and an archive dropped without
// commit leaves no file behind.
class ZipArchiveWriter {
public:
    // An archive that replaces whatever is at `path` when committed (unless `exclusive`).
    static Expected<ZipArchiveWriter, QString> create(const QString &path, ZipWriteOptions options = {});

    // Each returns the new entry's index. A folder's name gets its "/" when it lacks one.
    Expected<quint64, QString> addFolder(const QByteArray &name);
    Expected<quint64, QString> addFile(const QByteArray &name, const QByteArray &bytes);
    // The file's bytes are read at commit.
    Expected<quint64, QString> addFileFromPath(const QByteArray &name, const QString &path);
    // Records the entry as made on Unix with this mode (file type bits included).
    Expected<void, QString> setUnixMode(quint64 index, quint32 mode);
    Expected<void, QString> setEncryption(quint64 index, const QByteArray &password);

    // Writes the archive. `cancelled`, when given, is asked between pieces of the work; once it
    // answers true the commit fails and no file is left. `progress`, when given, is told how much
    // of the work is done (0 to 1) as it goes.
    Expected<void, QString> commit(const std::function<bool()> &cancelled = {},
                                   const std::function<void(double)> &progress = {});

private:
    struct Discard {
        void operator()(zip *archive) const;
    };
    ZipArchiveWriter(zip *archive, quint32 nameFlags) : m_archive(archive), m_nameFlags(nameFlags) {}
    Expected<quint64, QString> add(const QByteArray &name, struct zip_source *source);

    std::unique_ptr<zip, Discard> m_archive;
    quint32 m_nameFlags;
};
