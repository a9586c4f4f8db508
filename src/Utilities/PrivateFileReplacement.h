#pragma once

#include "Utilities/Expected.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <memory>

class UnfinishedExport;

// A file replaced as a whole by bytes given in pieces, for writes too large to hold in memory at
// once. The pieces go to a new file beside the destination that only the user may read and write
// (0600 from its creation), which takes the destination's name at commit(), after its bytes reached
// the disk. Dropped before commit(), or after a failure, it removes that file: the destination keeps
// its old content (or stays missing); a process killed meanwhile leaves a note (UnfinishedExport)
// by which the next start removes it. Failures come back as the reason, without the path. The
// written file is recorded as the application's own write (WrittenFiles). One thread at a time.
class PrivateFileReplacement {
public:
    explicit PrivateFileReplacement(QString path);
    ~PrivateFileReplacement();
    PrivateFileReplacement(const PrivateFileReplacement &) = delete;
    PrivateFileReplacement &operator=(const PrivateFileReplacement &) = delete;

    Expected<void, QString> open();
    // Every byte, or the reason; after a failure the replacement can only be dropped.
    Expected<void, QString> write(QByteArrayView bytes);
    Expected<void, QString> commit();

    // `bytes` as the whole of the file at `path`, in a folder kept the user's alone: made when
    // missing, narrowed when wider, refused when a link or another user's.
    static Expected<void, QString> writeInPrivateFolder(const QString &path, QByteArrayView bytes);

private:
    Expected<void, QString> fail(int code);
    void discard();

    QString m_path;
    QByteArray m_temporary;
    int m_fd = -1;
    std::unique_ptr<UnfinishedExport> m_unfinished;
};
