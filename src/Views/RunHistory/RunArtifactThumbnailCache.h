#pragma once

#include <QHash>
#include <QImage>
#include <QString>

#include <list>
#include <optional>

// The thumbnails of run artifacts, shared by every card of the process: at most 160 of them and at
// most 48 MiB of pixels (cost = bytes per line × height); the least recently used go first. GUI
// thread only.
class RunArtifactThumbnailCache {
public:
    static constexpr qsizetype countLimit = 160;
    static constexpr qint64 costLimit = 50'331'648;

    // The process's one cache, made on first use.
    static RunArtifactThumbnailCache &shared();

    RunArtifactThumbnailCache() = default;
    RunArtifactThumbnailCache(const RunArtifactThumbnailCache &) = delete;
    RunArtifactThumbnailCache &operator=(const RunArtifactThumbnailCache &) = delete;

    std::optional<QImage> image(const QString &key);
    // An image costing more than the whole limit is not kept.
    void insert(const QString &key, const QImage &image);
    void clear();

    qsizetype count() const { return m_entries.size(); }
    qint64 totalCost() const { return m_totalCost; }
    static qint64 cost(const QImage &image) { return qint64(image.bytesPerLine()) * image.height(); }

private:
    struct Entry {
        QImage image;
        qint64 cost = 0;
        std::list<QString>::iterator use;
    };
    void remove(const QString &key);

    QHash<QString, Entry> m_entries;
    // Most recently used first.
    std::list<QString> m_uses;
    qint64 m_totalCost = 0;
};
