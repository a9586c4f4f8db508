#pragma once

#include "Utilities/Expected.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

struct zip;

// What an entry is, from the Unix mode an archive made on Unix records. Archives from other systems
// record no type: a name ending in "/" is a folder, anything else a regular file.
enum class ZipEntryType { regularFile, folder, symbolicLink, fifo, device, other };

// One entry of the central directory, as the archive states it; nothing here has been checked.
struct ZipEntry {
    quint64 index = 0;
    QByteArray name;  // as stored, not decoded
    quint64 size = 0; // declared, unpacked
    quint64 compressedSize = 0;
    quint16 encryptionMethod = 0; // 0: not encrypted
    ZipEntryType type = ZipEntryType::regularFile;
};

// Failure texts are the archive library's own, or say that the library could not be loaded.
class ZipArchiveReader {
public:
    // Why an archive could not be opened; `nameRepeated` when only a repeated entry name stopped
    // a consistency-checked open. The library's code is no guide to the cause (a damaged header
    // can read as "No such file"), so the kind is decided from the file itself.
    struct OpenError {
        enum class Kind {
            library,     // the archive library could not be loaded
            missingFile, // nothing at the path
            unreadable,  // the file could not be opened (the system's reason in the text)
            damaged,     // the file opened, its bytes are not a readable archive
        };
        QString text;
        bool nameRepeated = false;
        Kind kind = Kind::damaged;
    };
    // Why an entry's bytes could not be streamed: `damaged` when the bytes themselves are wrong (a
    // checksum that does not match, compressed data that does not decompress, data cut short),
    // `archive` for the library's other reasons.
    struct ReadError {
        enum class Kind { archive, damaged, limitExceeded, sinkFailed };
        Kind kind = Kind::archive;
        QString text;
    };
    // Receives the next piece of an entry; returns false to stop.
    using Sink = std::function<bool(QByteArrayView bytes)>;

    // Opens read-only. With `checkConsistency`, each local header is compared with the central
    // directory and a repeated name fails the open.
    static Expected<ZipArchiveReader, OpenError> open(const QString &path, bool checkConsistency = true);

    Expected<QList<ZipEntry>, QString> entries() const;
    // Streams the entry's bytes into `sink`. The library does not stop at the declared size, so the
    // bytes are counted here: more than `limit` of them fail with limitExceeded.
    Expected<void, ReadError> read(quint64 index, quint64 limit, const Sink &sink) const;

private:
    struct Close {
        void operator()(zip *archive) const;
    };
    explicit ZipArchiveReader(zip *archive) : m_archive(archive) {}

    std::unique_ptr<zip, Close> m_archive;
};
